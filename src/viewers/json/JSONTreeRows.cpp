/*
 * Builds the texts of a JSON tree row from its value. Containers are described by their number of
 * children, scalars by their byte length and a one-line form of their text. Null values are
 * answered first, because the scalar helpers dereference the value's tree without a check. No
 * state is kept between calls.
 */
#include "viewers/json/JSONTreeRows.h"

#include "core/DocumentText.h"

#include "core/GlobalHelpers.h"
#include "files/FolderItemExtension.h"

namespace JSONNodeTexts {

namespace {

// The plain text a scalar shows and is measured by. Numbers keep their source lexeme, as every
// other view of the tree does, so the root row reads like the rows the worker prepares.
QString ScalarText(const JSONValue& value) {
  const JSONTree& tree = *value.tree;
  switch (value.Kind()) {
    case JSONTree::Kind::String: return DocumentText::FromUtf8(tree.StringBytes(value.index));
    case JSONTree::Kind::Number: return QString::fromUtf8(tree.RawValue(value.index));
    // NodeValuePreview has already answered booleans and containers before it asks for this text.
    default: return QString();
  }
}

qint64 ScalarByteLength(const JSONValue& value) {
  const JSONTree& tree = *value.tree;
  switch (value.Kind()) {
    case JSONTree::Kind::Boolean:
      // Sized as its display text "Yes" or "No".
      return tree.BooleanValue(value.index) ? 3 : 2;
    // Counts UTF-8 bytes, not characters: a string holding only é measures 2.
    case JSONTree::Kind::String: return tree.StringBytes(value.index).size();
    // The source lexeme is measured, so 1.50 is 4 bytes.
    case JSONTree::Kind::Number: return tree.RawValue(value.index).size();
    default: return 0;
  }
}

}  // namespace

QString OneLine(const QString& text) {
  QString line;
  line.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\r') {
      // Steps over the line feed of a CR LF pair, so the pair gives one space; two line feeds in a
      // row give two.
      if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      line.append(u' ');
    } else if (c == u'\n') {
      line.append(u' ');
    } else {
      line.append(c);
    }
  }
  line = line.trimmed();
  // Sizes are UTF-16 units. A line of 80 passes whole; one of 81 becomes 77 plus three dots, 80
  // again.
  if (line.size() > 80) {
    // When the unit at index 76 opens a surrogate pair, the cut moves back to 76 and the finished
    // line is 79 long.
    qsizetype cut = 77;
    // Never split a surrogate pair.
    if (line.at(cut - 1).isHighSurrogate()) --cut;
    line = line.left(cut) + QStringLiteral("...");
  }
  return line;
}

QString NodeTypeName(const JSONValue& value) {
  if (value.IsNull()) return QStringLiteral("Null");
  switch (value.Kind()) {
    case JSONTree::Kind::Object: return QStringLiteral("Dictionary");
    case JSONTree::Kind::Array: return QStringLiteral("Array");
    case JSONTree::Kind::String: return QStringLiteral("String");
    case JSONTree::Kind::Boolean: return QStringLiteral("Boolean");
    case JSONTree::Kind::Number: return QStringLiteral("Number");
    case JSONTree::Kind::Null: break;
  }
  return QStringLiteral("Null");
}

qint64 NodeChildCount(const JSONValue& value) {
  if (value.IsNull() || !value.tree->IsContainer(value.index)) return 0;
  return value.tree->ChildCount(value.index);
}

QString NodeCountText(const JSONValue& value) {
  if (value.IsNull()) return QString();
  switch (value.Kind()) {
    case JSONTree::Kind::Object: return CountText(NodeChildCount(value), QStringLiteral("entries"));
    case JSONTree::Kind::Array: return CountText(NodeChildCount(value), QStringLiteral("items"));
    default: return CountText(ScalarByteLength(value), QStringLiteral("bytes"));
  }
}

QString NodeValuePreview(const JSONValue& value) {
  if (value.IsNull()) return QStringLiteral("null");
  switch (value.Kind()) {
    case JSONTree::Kind::Object: return QStringLiteral("{dictionary}");
    case JSONTree::Kind::Array: return QStringLiteral("[array]");
    case JSONTree::Kind::Boolean:
      return value.tree->BooleanValue(value.index) ? QStringLiteral("true") : QStringLiteral("false");
    default: break;
  }
  const JSONTree& tree = *value.tree;
  // Without escapes the bytes between the quotes are the text itself, so a slice of the source can
  // be decoded directly. An escaped string goes through StringBytes instead.
  if (value.Kind() == JSONTree::Kind::String && !tree.StringEscaped(value.index)) {
    // A long string previews from its head; a head of white space needs more of the text.
    const JSONTree::Node& n = tree.At(value.index);
    // The node's range includes both quotes, hence the 2: a value spanning 5002 bytes gives 5000,
    // and only its first 4096 are decoded for the head.
    const qsizetype raw = static_cast<qsizetype>(n.valueEnd - n.valueStart) - 2;
    if (raw > 4096) {
      const QString head = OneLine(DocumentText::FromUtf8(tree.Text().constData() + n.valueStart + 1, 4096));
      // A line cut at 77 is 80 long with its dots. A shorter head, left by trimmed white space or
      // a cut before a surrogate pair, falls through to the whole text.
      if (head.size() == 80) return head;
    }
  }
  return OneLine(ScalarText(value));
}

// An empty object or array counts 0 children and so gets no triangle.
bool NodeShouldBeExpandable(const JSONValue& value) { return NodeChildCount(value) > 0; }

// The unit is matched by its plural word in any letter case, so "Items" works; for another word
// the count is dropped and the text is empty.
QString CountText(qint64 count, const QString& countKind) {
  if (countKind.compare(QLatin1String("entries"), Qt::CaseInsensitive) == 0)
    return QString::number(count) + GlobalMethods::PluralizeBRV(static_cast<double>(count), QStringLiteral(" entry"), QStringLiteral(" entries"));
  if (countKind.compare(QLatin1String("items"), Qt::CaseInsensitive) == 0)
    return QString::number(count) + GlobalMethods::PluralizeBRV(static_cast<double>(count), QStringLiteral(" item"), QStringLiteral(" items"));
  if (countKind.compare(QLatin1String("bytes"), Qt::CaseInsensitive) == 0)
    return FolderItemExtension::FormatFileSize(static_cast<double>(count), 0, true);
  return QString();
}

}  // namespace JSONNodeTexts
