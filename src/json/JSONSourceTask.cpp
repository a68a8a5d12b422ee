/*
 * Turns the bytes of a JSON source into a shared parsed tree and reads types, previews, texts and
 * rows from its nodes. ParseSource checks the encoding and rejects blank input, then goes through
 * ParseJSONTree, which asks the snapshot cache before it parses; JSONRoot takes the same way to a
 * bare root value. A JSONValue pairs the const tree with a node index, 0 being the root, so the
 * readers work on one tree without copying it. A stopped parse is told by error.cancelled, while a
 * stopped SortedMembers answers an empty list.
 */
#include "json/JSONSourceTask.h"
#include "core/DocumentText.h"
#include "core/ByteOrderMark.h"

#include "core/InvalidArgumentException.h"
#include "core/ThreadShares.h"
#include "json/JSONRowPath.h"
#include "json/model/JSONTreeBuild.h"
#include "tree/base/SourceUtf8.h"
#include "json/JSONSnapshots.h"
#include "tree/SourceSnapshotCache.h"
#include "tree/base/StepCancelled.h"
#include "tree/StructuredSourceTask.h"
#include "tree/ContentWorkerRequest.h"

#include <QThread>

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const QByteArray kUtf8Mark = ByteOrderMark::Of(ByteOrderMark::Form::UTF8);

// One line of at most 80 characters; cut tells whether the text was longer.
QString PreviewText(QString text, bool* cut = nullptr) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  // Trimming comes after line ends have become spaces and before the length is measured, so
  // surrounding white space neither shows nor counts as a cut.
  text = text.trimmed();
  if (cut) *cut = text.size() > 80;
  // 77 characters and three dots make the 80 allowed.
  if (text.size() > 80) text = DocumentText::LeftWhole(text, 77) + QLatin1String("...");
  return text;
}

// Where a parser offset stands, for a reader: its line and column (in characters, from 1) and
// the character there.
QString PlaceOfOffset(const char* data, qsizetype length, qsizetype offset) {
  // A parser may report an offset at or past the end; clamping keeps the reads below inside the
  // data.
  offset = std::clamp<qsizetype>(offset, 0, length);
  qint64 line = 1;
  qsizetype start = 0;
  for (qsizetype i = 0; i < offset; ++i) {
    // CR LF is one line end, as a lone CR or LF is.
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= length || data[i + 1] != '\n'))) {
      ++line;
      start = i + 1;
    }
  }
  // Counted in code points, not bytes or UTF-16 units: an emoji of four bytes before the offset
  // moves the column by one.
  const qint64 column = QString::fromUtf8(data + start, offset - start).toUcs4().size() + 1;
  QString at;
  if (offset >= length) {
    at = QStringLiteral("at the end of the file");
  } else {
    const unsigned char c = static_cast<unsigned char>(data[offset]);
    // The lead byte tells how long the character should be. The span is then held to the bytes
    // left, and a stray continuation byte or a sequence broken off by the end fails the check
    // below and is shown as a hex byte instead of a replacement character.
    const qsizetype bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const qsizetype span = std::min(bytes, length - offset);
    const QString character = QString::fromUtf8(data + offset, span);
    const bool whole = SourceUtf8::FirstInvalid(data + offset, size_t(span)) == size_t(span);
    if (!whole) at = QStringLiteral("at the byte 0x") + QString::number(c, 16).toUpper().rightJustified(2, u'0');
    else if (c == ' ') at = QStringLiteral("at a space");
    else if (c == '\t') at = QStringLiteral("at a tab");
    else if (c == '\n' || c == '\r') at = QStringLiteral("at the end of the line");
    else if (c < 0x20) at = QStringLiteral("at the control character U+") + QString::number(c, 16).toUpper().rightJustified(4, u'0');
    else at = QStringLiteral("at \u201C") + character + QStringLiteral("\u201D");
  }
  return QStringLiteral("Line %1, column %2, %3.").arg(line).arg(column).arg(at);
}

// The text after a UTF-8 byte-order mark, with spare capacity for the parser.
QByteArray WithoutMark(const QByteArray& bytes) {
  static const QByteArray kMark = ByteOrderMark::Of(ByteOrderMark::Form::UTF8);
  // Without a mark the same buffer is handed on, which StoreJSON notices and so does not count the
  // text twice in the cache cost.
  if (!bytes.startsWith(kMark)) return bytes;
  QByteArray text;
  text.reserve(bytes.size() - kMark.size() + 64);
  text.append(bytes.constData() + kMark.size(), bytes.size() - kMark.size());
  return text;
}

}  // namespace

// Answers the tree from the cache or from a fresh parse, or null with parsed false when the parse
// failed or was stopped; error tells which. On a cache hit error is left as the caller passed it,
// so it should come in fresh. checkedUtf8 says that the caller has already validated the bytes.
std::shared_ptr<const JSONTree> JSONSourceTask::ParseJSONTree(const QByteArray& bytes, JSONTree::ParseError& error, bool& parsed,
                                                             bool checkedUtf8) {
  parsed = true;
  if (auto cached = SourceSnapshotCache::FindJSON(bytes)) return cached;
  auto tree = JSONTree::Parse(WithoutMark(bytes), error, CancelFlag(), checkedUtf8);
  if (!tree) {
    parsed = false;
    return nullptr;
  }
  // The key is the source with its mark, as in the lookup above, and only a finished tree is
  // stored, so a failed or stopped parse is tried again next time.
  SourceSnapshotCache::StoreJSON(bytes, tree);
  return tree;
}

JSONValue JSONSourceTask::JSONRoot(const QByteArray& bytes) {
  JSONTree::ParseError error;
  bool parsed = false;
  auto tree = ParseJSONTree(bytes, error, parsed);
  // Tested before the null tree, since a stopped parse has no tree either and would otherwise be
  // raised as a JSON error.
  if (error.cancelled) throw StepCancelled();
  if (!tree) throw RuntimeException(error.message);
  return JSONValue{tree, 0};
}

// Fills result from the source. Bad UTF-8 and blank input set errorShown and then throw a shorter
// message; a syntax error is put in result.error without a throw; a stopped parse returns with
// neither. The root, display, encoding and bytes are set only on success.
void JSONSourceTask::ParseSource(const QByteArray& bytes, ContentWork::ParsedSource& result) {
  // Offsets from the UTF-8 check and the parser both count from after the mark, so the places
  // shown are worked out from this same start.
  const qsizetype skip = bytes.startsWith(kUtf8Mark) ? kUtf8Mark.size() : 0;
  const char* data = bytes.constData() + skip;
  const size_t length = static_cast<size_t>(bytes.size() - skip);
  if (const size_t bad = SourceUtf8::InvalidAt(data, length); bad < length) {
    const QString message = QStringLiteral("The JSON source must be valid UTF-8.");
    result.errorShown = message + u'\n' + PlaceOfOffset(data, qsizetype(length), qsizetype(bad)) +
                        QStringLiteral("\nCorrect it in a text editor and open the file again.");
    throw InvalidArgumentException(message);
  }
  // An empty range passes this test too, so an empty file lands here and is told apart by its
  // length.
  if (std::all_of(data, data + length, JSONTree::IsSpace)) {
    result.errorShown = length == 0 ? QStringLiteral("The file is empty: a JSON document holds a value, such as {} or [].\n"
                                                     "Open a file that holds one, or write one into this file in a text "
                                                     "editor and open it again.")
                                    : QStringLiteral("The file holds only white space: a JSON document holds a value, such "
                                                     "as {} or [].\nOpen a file that holds one, or write one into this file "
                                                     "in a text editor and open it again.");
    throw InvalidArgumentException(QStringLiteral("Enter a JSON value, such as {} or []."));
  }
  JSONTree::ParseError error;
  bool parsed = false;
  auto tree = ParseJSONTree(bytes, error, parsed, true);
  if (error.cancelled) return;  // like a read the flag stopped: nothing to report
  if (!tree) {
    QString message = error.message.left(1200);
    if (message.isEmpty()) message = QStringLiteral("The JSON is invalid.");
    // A negative offset means the parser named no place; then only result.error is set. Otherwise
    // errorShown takes the line and column, and the raw offset is added to message afterwards so
    // that it stays out of the text for the reader.
    if (error.offset >= 0) {
      result.errorShown = message + u'\n' + PlaceOfOffset(data, qsizetype(length), qsizetype(error.offset)) +
                          QStringLiteral("\nCorrect it in a text editor and open the file again.");
      message += QStringLiteral("\nParser offset: ") + QString::number(error.offset);
    }
    result.error = message;
    return;
  }
  const JSONValue root{tree, 0};
  result.root = root;
  // The full text stays reachable through DETAILS for copying; the window gets a preview.
  QString display;
  if (tree->IsContainer(0))
    display = JSONPreviewText(root);
  else
    display = JSONText(root, false);
  result.rootDisplay = CutPreview(display, QStringLiteral("Copy Value"));
  result.encoding = QStringLiteral("UTF-8");
  result.bytes = bytes;
}

QString JSONSourceTask::JSONPreviewText(const JSONValue& value) {
  if (value.IsNull() || !value.tree->IsContainer(value.index)) return JSONText(value, false);
  // Build no more of a big container than the cut keeps: start with one byte per character and
  // allow more only when multi-byte text leaves the preview short.
  for (qsizetype limit = kPreviewLimit + 16;; limit *= 4) {
    const QByteArray text = value.tree->Generate(value.index, limit);
    QString preview = QString::fromUtf8(text);
    if (text.size() <= limit || preview.size() > kPreviewLimit) return preview;
  }
}

QString JSONSourceTask::JSONType(const JSONValue& value) {
  if (value.IsNull()) return QStringLiteral("Null");
  switch (value.Kind()) {
    case JSONTree::Kind::Object: return QStringLiteral("Dictionary");
    case JSONTree::Kind::Array: return QStringLiteral("Array");
    case JSONTree::Kind::Boolean: return QStringLiteral("Boolean");
    case JSONTree::Kind::String: return QStringLiteral("String");
    case JSONTree::Kind::Number: return QStringLiteral("Number");
    case JSONTree::Kind::Null: break;
  }
  return QStringLiteral("Null");
}

QString JSONSourceTask::JSONPreview(const JSONValue& value) {
  if (value.IsNull()) return QStringLiteral("null");
  const JSONTree& tree = *value.tree;
  switch (value.Kind()) {
    case JSONTree::Kind::Object: return QStringLiteral("{dictionary}");
    case JSONTree::Kind::Array: return QStringLiteral("[array]");
    case JSONTree::Kind::Boolean: return tree.BooleanValue(value.index) ? QStringLiteral("true") : QStringLiteral("false");
    case JSONTree::Kind::Number: return PreviewText(QString::fromUtf8(tree.RawValue(value.index)));
    case JSONTree::Kind::String: {
      const JSONTree::Node& n = tree.At(value.index);
      // The span includes both quotes, hence the 2 taken off.
      const qint64 raw = static_cast<qint64>(n.valueEnd - n.valueStart) - 2;
      // Only a string without escapes can be read from its head, because there the raw bytes are
      // the text; an escape could be split at byte 4096.
      if (raw > 4096 && !tree.StringEscaped(value.index)) {
        // A long string previews from its head; only a head of white space needs the whole text.
        QString head = DocumentText::FromUtf8(tree.Text().constData() + n.valueStart + 1, 4096);
        bool cut = false;
        const QString preview = PreviewText(head, &cut);
        // A character split at byte 4096 cannot show here: a cut means more than 80 characters
        // were left, and only the first 77 are kept.
        if (cut) return preview;
      }
      return PreviewText(DocumentText::FromUtf8(tree.StringBytes(value.index)));
    }
    case JSONTree::Kind::Null: break;
  }
  return QStringLiteral("null");
}

QString JSONSourceTask::JSONText(const JSONValue& value, bool asJSON) {
  if (value.IsNull()) return QStringLiteral("null");
  const JSONTree& tree = *value.tree;
  // With asJSON a string comes out as a JSON literal, quotes included; without it the decoded text
  // is returned. Containers are written as JSON either way.
  if (asJSON || tree.IsContainer(value.index)) return QString::fromUtf8(tree.Generate(value.index));
  switch (value.Kind()) {
    case JSONTree::Kind::Boolean: return tree.BooleanValue(value.index) ? QStringLiteral("true") : QStringLiteral("false");
    case JSONTree::Kind::String: return DocumentText::FromUtf8(tree.StringBytes(value.index));
    default: return QString::fromUtf8(tree.RawValue(value.index));
  }
}

SourceNodeRow JSONSourceTask::JSONRow(const JSONValue& value, const QString& label, const QString& path) {
  return JSONRowWithParts(value, label, path, JSONRowPath::Parts(path));
}

// For callers that already hold the parts, which saves reading the path again. The parts must be
// those of path, as nothing here compares the two.
SourceNodeRow JSONSourceTask::JSONRowWithParts(const JSONValue& value, const QString& label, const QString& path,
                                                     QVariantList parts) {
  SourceNodeRow row;
  row.parts = std::move(parts);
  row.label = label;
  row.path = path;
  FillJSONRow(row, value);
  return row;
}

// Sets what depends on the value and leaves label, path and parts alone. The count is of children
// for containers and of bytes for scalars, with countKind naming the unit.
void JSONSourceTask::FillJSONRow(SourceNodeRow& row, const JSONValue& value) {
  row.type = JSONType(value);
  row.preview = JSONPreview(value);
  if (value.IsNull()) {
    row.count = 0;
  } else {
    const JSONTree& tree = *value.tree;
    switch (value.Kind()) {
      case JSONTree::Kind::Object:
        row.count = tree.ChildCount(value.index);
        row.countKind = QStringLiteral("entries");
        break;
      case JSONTree::Kind::Array:
        row.count = tree.ChildCount(value.index);
        row.countKind = QStringLiteral("items");
        break;
      case JSONTree::Kind::String: {
        const JSONTree::Node& n = tree.At(value.index);
        // The size is that of the decoded text: the body a\n written with an escape takes three
        // bytes in the source but counts as 2. Decoding is done only for escaped strings.
        row.count = tree.StringEscaped(value.index) ? tree.StringBytes(value.index).size()
                                                    : static_cast<qint64>(n.valueEnd - n.valueStart) - 2;
        row.countKind = QStringLiteral("bytes");
        break;
      }
      default: {
        const JSONTree::Node& n = tree.At(value.index);
        row.count = static_cast<qint64>(n.valueEnd - n.valueStart);
        row.countKind = QStringLiteral("bytes");
      }
    }
  }
  // The unit is tested as well as the count, since a scalar of several bytes has a count above
  // zero but no children; an empty {} or [] has children to offer neither.
  row.expandable = (row.countKind == QLatin1String("entries") || row.countKind == QLatin1String("items")) && row.count > 0;
}

JSONValue JSONSourceTask::ResolveJSON(const JSONValue& root, const QString& path) {
  // Both steps watch the flag. A stopped reading of the path gives only its first parts, so once
  // the task is cancelled the result need not be the node that path names.
  return JSONRowPath::Resolve(root, JSONRowPath::Parts(path, [this] { return IsCancelled(); }), [this] { return IsCancelled(); });
}

// Orders keys by their UTF-8 bytes, the shorter first when one begins the other: "Z" (0x5A) comes
// before "a" (0x61), and "a" before "ab".
bool JSONSourceTask::JSONKeyLess(const char* a, qsizetype aLength, const char* b, qsizetype bLength) {
  const int c = std::memcmp(a, b, static_cast<size_t>(std::min(aLength, bLength)));  // unsigned bytes
  return c != 0 ? c < 0 : aLength < bLength;
}

bool JSONSourceTask::JSONKeyLess(const QByteArray& a, const QByteArray& b) {
  return JSONKeyLess(a.constData(), a.size(), b.constData(), b.size());
}

// Converted first so that the order agrees with the one over source bytes. Comparing UTF-16 units
// would put U+1F600 (first unit D83D) before U+FF5E, while in UTF-8 its lead byte F0 comes after
// EF.
bool JSONSourceTask::JSONKeyLess(const QString& a, const QString& b) { return JSONKeyLess(a.toUtf8(), b.toUtf8()); }

QList<quint32> JSONSourceTask::SortedMembers(const JSONValue& object) {
  const std::vector<quint32> members = SortedMembers(object, nullptr);
  return QList<quint32>(members.cbegin(), members.cend());
}

// Answers the member nodes in key order. When positions is given it comes back empty if all names
// differ; otherwise it runs parallel to the result, with the document place of each member whose
// name is repeated and kByName for the others. A cancelled call returns an empty list and leaves
// positions untouched, so an empty result alone does not prove an empty object.
std::vector<quint32> JSONSourceTask::SortedMembers(const JSONValue& object, std::vector<quint32>* positions) {
  // Keys are compared where they stand in the source; only escaped ones are decoded.
  struct Member {
    const char* key;
    qsizetype length;
    quint32 node;
    quint32 position;
  };
  std::vector<Member> members;
  std::vector<QByteArray> decoded;  // owns the decoded escaped keys
  const JSONTree& tree = *object.tree;
  const quint32 count = tree.ChildCount(object.index);
  members.reserve(count);
  quint32 child = tree.FirstChild(object.index);
  for (quint32 i = 0; i < count; ++i, child = tree.NextSibling(child)) {
    if (IsCancelled()) return {};
    qsizetype start = 0;
    qsizetype length = 0;
    tree.KeyRange(child, start, length);
    const char* key = tree.Text().constData() + start;
    if (std::memchr(key, '\\', static_cast<size_t>(length))) {
      decoded.push_back(tree.KeyBytes(child));
      key = decoded.back().constData();  // QByteArray data stays put when the vector grows
      length = decoded.back().size();
    }
    members.push_back({key, length, child, i});
  }
  // The last look at the flag, as the sort below runs to its end once begun.
  if (IsCancelled()) return {};
  // Stability keeps members of one name in document order.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return JSONKeyLess(a.key, a.length, b.key, b.length); });
  std::vector<quint32> order;
  order.reserve(count);
  for (const Member& m : members) order.push_back(m.node);
  if (positions) {
    positions->clear();
    // Members of one name sit side by side in the sorted order.
    const auto same = [&](size_t a, size_t b) {
      return members[a].length == members[b].length &&
             std::memcmp(members[a].key, members[b].key, static_cast<size_t>(members[a].length)) == 0;
    };
    // Written as m + 1 < size because size - 1 would wrap around for an object without members.
    // For {"b":1,"a":2,"b":3} the order is a, b, b and positions become kByName, 0, 2.
    for (size_t m = 0; m + 1 < members.size(); ++m) {
      if (!same(m, m + 1)) continue;
      if (positions->empty()) positions->assign(members.size(), JSONChildRows::kByName);
      (*positions)[m] = members[m].position;
      (*positions)[m + 1] = members[m + 1].position;
    }
  }
  return order;
}

QString JSONSourceTask::FormattedJSONView(const JSONValue& root, const QByteArray& head) {
  // Three bytes at most per UTF-16 unit, as above; the writers stop only past their limit.
  if (head.size() <= kPreviewLimit || !root.tree) return QString::fromUtf8(head);
  const JSONTree& tree = *root.tree;
  qint64 lines = 0;
  // Nodes lie in document order, so one run over the indices covers the whole subtree without
  // recursion. A container with children takes an opening and a closing line, anything else one:
  // {"a":1,"b":[]} gives 2 + 1 + 1 = 4.
  for (quint32 i = root.index, end = tree.NextSibling(root.index); i < end; ++i)
    lines += tree.IsContainer(i) && tree.ChildCount(i) > 0 ? 2 : 1;
  return CutDocumentView(QString::fromUtf8(head), head.size() <= kFormattedViewHead, lines,
                         QStringLiteral("formatted document"));
}
