#include "xml/edit/XMLSourceEditTask.h"
#include "core/DocumentText.h"
#include "core/ByteOrderMark.h"

#include "core/GlobalHelpers.h"
#include "core/IOException.h"
#include "core/InvalidArgumentException.h"
#include "core/Transcoding.h"
#include "tree/SourceSnapshotCache.h"
#include "xml/XMLSnapshots.h"
#include "xml/model/XMLMovedNodes.h"
#include "tree/StructuredSourceTask.h"
#include "xml/XMLRowPath.h"
#include "tree/edit/SourceTranscoding.h"
#include "tree/edit/SourceFileSnapshots.h"
#include "tree/edit/SourceSplice.h"

#include <QRegularExpression>
#include "tree/base/LargeText.h"
#include "xml/model/XMLTextEscape.h"

namespace {

QByteArray EscapeText(const QString& value) {
  QByteArray text;
  XMLTextEscape::AppendText(text, value.toUtf8());
  return text;
}

QString WithLineFeeds(QString value) {
  value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  value.replace(u'\r', u'\n');
  return value;
}

// Characters that an XML 1.0 document cannot hold, not even as a character reference: the
// control characters other than tab and the line ends, lone surrogates and U+FFFE, U+FFFF.
void RefuseUnstorableText(const QString& value) {
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t c = value.at(i).unicode();
    bool fits = c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r';
    if (QChar::isHighSurrogate(c)) {
      fits = i + 1 < value.size() && value.at(i + 1).isLowSurrogate();
      ++i;
    } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
      fits = false;
    }
    if (!fits)
      throw InvalidArgumentException(
          QStringLiteral("XML cannot hold a control character other than tab and line ends. Remove it from the text."));
  }
}

// A prefixed name needs its prefix declared on the element or an outer one; "xml" is always
// declared, "xmlns" never names an element.
void RefuseUndeclaredPrefix(const QString& name, const QList<XMLNodeRef>& scope) {
  const qsizetype colon = name.indexOf(u':');
  if (colon < 0) return;
  const QString prefix = name.left(colon);
  if (prefix == QLatin1String("xml")) return;
  const QByteArray bytes = prefix.toUtf8();
  for (const XMLNodeRef& element : scope)
    if (element.DeclaresPrefix(bytes)) return;
  throw InvalidArgumentException(QStringLiteral("The namespace prefix “") + prefix +
                                 QStringLiteral("” is not declared for this element. Use a declared prefix or a "
                                                "name without one."));
}

// A name of ASCII letters, digits, '_', '-' and '.' that no parser reads otherwise: no prefix
// to resolve, no character whose class differs between editions of XML.
bool PlainXMLName(const QByteArray& name) {
  if (name.isEmpty() || name.size() > 1024) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char c = name.at(i);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '-' || c == '.'))) return false;
  }
  return true;
}

QString JoinOrdinals(const QList<qint64>& ordinals) {
  QStringList parts;
  for (qint64 o : ordinals) parts.append(QString::number(o));
  return parts.join(u'/');
}

}  // namespace

QByteArray XMLSourceEditTask::EditXMLTree(const QByteArray& source, const ContentWork::TreeEdit& request,
                                                 QString& path, ContentWork::TreeEditResult& result) {
  const XMLDocumentHandle document = XMLSource(request.treeBytes);
  const XMLNodeRef root = document.Root();
  if (!root) throw InvalidArgumentException(QStringLiteral("The XML source must have a document element."));
  QList<qint64> parts = XMLRowPath::Parts(request.path);
  auto is = [&](ContentWork::TreeEditAction action) { return request.action == action; };

  const bool leaf = is(ContentWork::TreeEditAction::EditLeaf);
  qint64 leafIndex = -1;
  if (leaf) {
    if (parts.isEmpty()) throw InvalidArgumentException(QStringLiteral("Select an XML value to edit."));
    leafIndex = parts.takeLast();
  }

  XMLNodeRef element = root;
  XMLNodeRef parent;
  QList<qint64> ordinals;
  QStringList names{XMLQualifiedName(root)};
  // The element children of each element of scope, counted only where the text must be read.
  QList<qint64> counts;
  QList<XMLNodeRef> scope{root};  // the element and its ancestors
  XMLNodeRef previous;            // the child before the element
  for (qint64 n : parts) {
    XMLNodeRef child;
    qint64 ordinal = 0;
    qint64 i = 0;
    previous = XMLNodeRef();
    if (const XMLTree* tree = element.Tree()) {
      // Straight through the tree's nodes: a branch may hold millions.
      quint32 before = XMLTree::kNone;
      quint32 c = tree->FirstChild(element.TreeNode());
      for (; c != XMLTree::kNone && i < n; c = tree->NextSibling(c), ++i) {
        if (tree->IsElement(c)) ++ordinal;
        before = c;
      }
      child = XMLNodeRef(tree, c);
      if (c != XMLTree::kNone && before != XMLTree::kNone) previous = XMLNodeRef(tree, before);
    } else {
      for (XMLNodeRef c = element.FirstChild(); c; c = c.Next(), ++i) {
        if (i == n) {
          child = c;
          break;
        }
        if (c.IsElement()) ++ordinal;
        previous = c;
      }
    }
    if (!child) throw InvalidArgumentException(QStringLiteral("The selected XML element could not be found."));
    if (!child.IsElement()) throw InvalidArgumentException(QStringLiteral("Select an XML element in the tree."));
    ordinals.append(ordinal);
    names.append(XMLQualifiedName(child));
    scope.append(child);
    parent = element;
    element = child;
  }
  mXMLChange.reset();
  const XMLElementSpan span = XMLEditSpan(document, source, scope, ordinals, names, counts, previous);

  if (leaf) {
    if (!request.value) throw RuntimeException(QStringLiteral("The tree edit has no value."));
    RefuseUnstorableText(*request.value);
    path = JoinOrdinals(ordinals);
    return EditXMLLeaf(source, document, scope, leafIndex, span, ordinals, names, counts, *request.value, result);
  }

  const qint64 open = *span.open;
  const qint64 contentStart = *span.contentStart;
  const qint64 contentEnd = *span.contentEnd;
  const qint64 finish = *span.finish;
  const QByteArray oldName = names.last().toUtf8();
  const QByteArray newName = request.name.trimmed().toUtf8();
  const QByteArray text = EscapeText(request.value.value_or(QString()));
  const bool selfClosing = contentStart >= 2 && source.mid(contentStart - 2, 2) == "/>";

  if (is(ContentWork::TreeEditAction::Add)) {
    if (!ValidXMLName(request.name.trimmed()))
      throw InvalidArgumentException(QStringLiteral("Enter a valid XML element name."));
    RefuseUndeclaredPrefix(request.name.trimmed(), scope);
    RefuseUnstorableText(request.value.value_or(QString()));
    const QByteArray child = text.isEmpty() ? "<" + newName + "/>" : "<" + newName + ">" + text + "</" + newName + ">";
    path = JoinOrdinals(ordinals + QList<qint64>{XMLElementChildren(element)});
    const QByteArray written = selfClosing ? ">" + child + "</" + oldName + ">" : child;
    const qint64 at = selfClosing ? contentStart - 2 : contentEnd;
    // A new element of a plain name, holding a text the parser reads as written (nothing
    // escaped) or none: the parser reads the edited tree's nodes as they were, with these two
    // after the element's last child. Declared attributes could default some on it.
    if (mXMLEditTree && mXMLEditTree == document.Tree() && !mXMLEditTree->DeclaresAttributes() &&
        element.TreeNode() != XMLTree::kNone && PlainXMLName(newName) && text.size() < (1 << 20) &&
        text == request.value.value_or(QString()).toUtf8()) {
      XMLTreeChange change;
      change.element = element.TreeNode();
      change.name = newName;
      change.added = true;
      change.at = static_cast<quint32>(at + mXMLEditMark);
      change.delta = written.size() - (selfClosing ? 2 : 0);
      change.start = text.isEmpty() ? 0 : static_cast<quint32>(at + mXMLEditMark + (selfClosing ? 1 : 0) + newName.size() + 2);
      change.length = static_cast<quint32>(text.size());
      mXMLChange = std::move(change);
    }
    return SourceSplice::Replace(source, at, selfClosing ? contentStart : at, written);
  }

  if (is(ContentWork::TreeEditAction::Remove)) {
    if (ordinals.isEmpty()) throw InvalidArgumentException(QStringLiteral("The XML root cannot be removed."));
    const qint64 index = parts.last();
    const qint64 count = XMLChildCount(parent);
    result.oldChildCount = count;
    if (index > 0 && index + 1 < count) {
      const XMLNodeRef before = parent.ChildAt(index - 1);
      const XMLNodeRef after = parent.ChildAt(index + 1);
      result.adjacentText = before && after && before.Kind() == 3 && after.Kind() == 3;
    }
    path = JoinOrdinals(ordinals.mid(0, ordinals.size() - 1));
    // A bare CR before the element and an LF after it would meet as one CR LF, read as one line
    // end where the text held two: a CR in the element's place keeps them two.
    const bool lineEndsMeet =
        open > 0 && source.at(open - 1) == '\r' && finish < source.size() && source.at(finish) == '\n';
    // Without the element the parser reads the nodes around it as they were, unless they are
    // texts (or sections) of one kind, which it joins.
    const XMLTree* tree = mXMLEditTree.get();
    if (tree && !lineEndsMeet && mXMLEditTree == document.Tree() && element.TreeNode() != XMLTree::kNone &&
        parent.TreeNode() != XMLTree::kNone) {
      const quint32 after = tree->NextSibling(element.TreeNode());
      const bool joins =
          previous && after != XMLTree::kNone &&
          (previous.TreeNode() == XMLTree::kNone ||
           (tree->KindOf(previous.TreeNode()) == tree->KindOf(after) &&
            (tree->KindOf(after) == XMLTree::Kind::Text || tree->KindOf(after) == XMLTree::Kind::CDATA)));
      if (!joins) {
        XMLTreeChange change;
        change.element = parent.TreeNode();
        change.name = tree->NameBytes(parent.TreeNode());
        change.removed = element.TreeNode();
        change.at = static_cast<quint32>(open + mXMLEditMark);
        change.delta = -(finish - open);
        mXMLChange = std::move(change);
      }
    }
    return SourceSplice::Replace(source, open, finish, lineEndsMeet ? QByteArray("\r") : QByteArray());
  }

  if (is(ContentWork::TreeEditAction::Edit)) {
    if (!ValidXMLName(request.name.trimmed()))
      throw InvalidArgumentException(QStringLiteral("Enter a valid XML element name."));
    RefuseUndeclaredPrefix(request.name.trimmed(), scope);
    if (request.replaceValue) RefuseUnstorableText(request.value.value_or(QString()));
    path = JoinOrdinals(ordinals);
    const qint64 nameEnd = open + 1 + oldName.size();
    const QByteArray tagRest = source.mid(nameEnd, contentStart - nameEnd);
    const bool replace = request.replaceValue;
    // New text in place of the content would silently take the child elements with it.
    if (replace && !selfClosing && !request.replaceContent && XMLElementChildren(element) > 0)
      throw InvalidArgumentException(QStringLiteral(
          "This element contains other elements. Replacing its text would remove them; edit the text values "
          "inside it instead."));
    // A name alone changes nothing but the name to the parser, unless the document type
    // declares attributes (their defaults and types go by the element's name): the tree can
    // then be had from the edited one's.
    const qint64 delta = newName.size() - oldName.size();
    const bool renameOnly = selfClosing ? (!replace || text.isEmpty()) : !replace;
    if (renameOnly && mXMLEditTree && mXMLEditTree == document.Tree() && !mXMLEditTree->DeclaresAttributes() &&
        newName.size() <= 1024 && element.TreeNode() != XMLTree::kNone) {
      XMLTreeChange rename;
      rename.element = element.TreeNode();
      rename.name = newName;
      rename.shifts.push_back({static_cast<quint32>(nameEnd + mXMLEditMark), delta});
      if (!selfClosing)
        rename.shifts.push_back({static_cast<quint32>(contentEnd + 2 + oldName.size() + mXMLEditMark), delta});
      mXMLChange = std::move(rename);
    }
    // A new text for an element whose one child is a text read unchanged from the source, the
    // name kept and written so that the parser reads it unchanged too (nothing escaped, not
    // empty): the new tree is the edited one's with that text's range changed.
    const std::shared_ptr<const XMLTree>& tree = document.Tree();
    if (replace && !selfClosing && newName == oldName && tree && tree == mXMLEditTree &&
        element.TreeNode() != XMLTree::kNone && !text.isEmpty() && text == request.value.value_or(QString()).toUtf8()) {
      const quint32 only = tree->FirstChild(element.TreeNode());
      if (only != XMLTree::kNone && tree->NextSibling(only) == XMLTree::kNone && tree->KindOf(only) == XMLTree::Kind::Text)
        NoteLeafText(document, element.TreeNode(), only, contentStart, contentEnd, text);
    }
    if (selfClosing && (!replace || text.isEmpty())) return SourceSplice::Replace(source, open + 1, nameEnd, newName);
    if (!replace) {
      // Both tags' names in one pass over the text.
      const qint64 endNameEnd = contentEnd + 2 + oldName.size();
      const QByteArrayView all(source);
      return LargeText::Join({all.first(open + 1), newName, all.sliced(nameEnd, contentEnd + 2 - nameEnd), newName,
                              all.sliced(endNameEnd)});
    }
    if (selfClosing)
      return SourceSplice::Replace(source, open, finish,
                              "<" + newName + tagRest.chopped(2) + ">" + text + "</" + newName + ">");
    const QByteArray content = replace ? text : source.mid(contentStart, contentEnd - contentStart);
    const qint64 endRestStart = contentEnd + 2 + oldName.size();
    const QByteArray endRest = source.mid(endRestStart, finish - endRestStart);
    return SourceSplice::Replace(source, open, finish,
                            "<" + newName + tagRest + content + "</" + newName + endRest);
  }

  throw InvalidArgumentException(QStringLiteral("This XML tree action is unavailable."));
}

QByteArray XMLSourceEditTask::EditXMLLeaf(const QByteArray& source, const XMLDocumentHandle& document,
                                                 const QList<XMLNodeRef>& scope, qint64 leafIndex,
                                                 const XMLElementSpan& span, QList<qint64>& ordinals,
                                                 QStringList& names, QList<qint64>& counts, const QString& value,
                                                 ContentWork::TreeEditResult& result) {
  const XMLNodeRef& element = scope.last();
  const qint64 childCount = XMLChildCount(element);
  if (leafIndex < 0 || leafIndex >= childCount)
    throw InvalidArgumentException(QStringLiteral("The selected XML value could not be found."));
  qint64 pos = *span.contentStart;
  const qint64 limit = *span.contentEnd;

  // Start after the nearest element sibling before the value: its span is known exactly.
  XMLNodeRef lastElement;
  qint64 elements = 0;
  qint64 first = 0;
  qint64 i = 0;
  for (XMLNodeRef c = element.FirstChild(); c && i < leafIndex; c = c.Next(), ++i) {
    if (IsCancelled()) return source;
    if (c.IsElement()) {
      lastElement = c;
      ++elements;
      first = i + 1;
    }
  }
  if (lastElement) {
    ordinals.append(elements - 1);
    names.append(XMLQualifiedName(lastElement));
    pos = *XMLEditSpan(document, source, scope + QList<XMLNodeRef>{lastElement}, ordinals, names, counts).finish;
  }

  const QString mismatch =
      QStringLiteral("The selected value could not be matched to an editable span in the XML source.");
  XMLNodeRef child = element.ChildAt(first);
  for (qint64 index = first; index <= leafIndex; ++index, child = child.Next()) {
    if (IsCancelled()) return source;
    if (!child) throw InvalidArgumentException(mismatch);
    QByteArray opening;
    QByteArray closing;
    const int kind = child.Kind();
    switch (kind) {
      case 3: closing = "<"; break;
      case 4: opening = "<![CDATA["; closing = "]]>"; break;
      case 8: opening = "<!--"; closing = "-->"; break;
      case 7:
        opening = "<?" + child.Name().toUtf8();
        closing = "?>";
        break;
      case 5:
        // The text the reader sees here is partly the entity's: where the reference ends in
        // the source is not known to the tree, so nothing after it is matched.
        throw InvalidArgumentException(
            QStringLiteral("The text of \u201C%1\u201D is partly made by the entity reference \u201C&%2;\u201D, so the "
                           "part after it cannot be changed here. Change it in a text editor.")
                .arg(XMLQualifiedName(element), child.Name()));
      default: throw InvalidArgumentException(mismatch);
    }
    if (pos >= limit) throw InvalidArgumentException(mismatch);
    if (!opening.isEmpty() && source.mid(pos, opening.size()) != opening) throw InvalidArgumentException(mismatch);
    const qint64 valueStart = pos + opening.size();
    qint64 valueEnd = source.indexOf(closing, valueStart);
    if (valueEnd < 0) throw InvalidArgumentException(mismatch);
    qint64 nodeEnd = opening.isEmpty() ? valueEnd : valueEnd + closing.size();
    // The parser joins sections that follow each other into one value: the value runs to the
    // last of them, and a new one is written as a single section in their place.
    while (kind == 4 && nodeEnd < limit && QByteArrayView(source).sliced(nodeEnd).startsWith(opening)) {
      const qint64 close = source.indexOf(closing, nodeEnd + opening.size());
      if (close < 0) throw InvalidArgumentException(mismatch);
      valueEnd = close;
      nodeEnd = close + closing.size();
    }
    if (nodeEnd > limit || nodeEnd <= pos) throw InvalidArgumentException(mismatch);
    if (index < leafIndex) {
      pos = nodeEnd;
      continue;
    }

    QByteArray written;
    QString recorded;
    int type = 3;
    if (kind == 3) {
      written = EscapeText(value);
      recorded = value;
    } else {
      const QString lf = WithLineFeeds(value);
      if (kind == 4) {
        type = 4;
        if (lf.contains(QLatin1String("]]>"))) throw InvalidArgumentException(QStringLiteral("CDATA cannot contain ]]>."));
        written = lf.toUtf8();
        recorded = lf;
      } else if (kind == 8) {
        type = 8;
        if (lf.contains(QLatin1String("--")) || lf.endsWith(u'-'))
          throw InvalidArgumentException(
              QStringLiteral("An XML comment cannot contain two consecutive hyphens or end with a hyphen."));
        written = lf.toUtf8();
        recorded = lf;
      } else {
        type = 7;
        if (lf.contains(QLatin1String("?>")))
          throw InvalidArgumentException(QStringLiteral("Processing instruction data cannot contain ?>."));
        const QByteArray bytes = lf.toUtf8();
        const QByteArray data = bytes.mid(SourceSplice::SkipSpace(bytes, 0));
        written = data.isEmpty() ? QByteArray() : " " + data;
        recorded = DocumentText::FromUtf8(data);
      }
    }
    result.oldChildCount = childCount;
    result.leafIndex = leafIndex;
    result.leafType = type;
    result.leafValue = recorded;
    // A text, section or comment read unchanged from the source, written so that the parser
    // reads the new content unchanged from it too (a text with nothing escaped, no empty
    // content): the new tree is the edited one's with that node's range changed.
    if ((kind == 3 || kind == 4 || kind == 8) && !written.isEmpty() && (kind != 3 || written == value.toUtf8()))
      NoteLeafText(document, element.TreeNode(), child.TreeNode(), valueStart, valueEnd, written);
    return SourceSplice::Replace(source, valueStart, valueEnd, written);
  }
  throw InvalidArgumentException(mismatch);
}

void XMLSourceEditTask::NoteLeafText(const XMLDocumentHandle& document, quint32 element, quint32 leaf, qint64 start,
                                     qint64 end, const QByteArray& written) {
  const std::shared_ptr<const XMLTree>& tree = document.Tree();
  if (!tree || tree != mXMLEditTree || element == XMLTree::kNone || leaf == XMLTree::kNone || written.size() >= (1 << 20))
    return;
  // Only a node whose bytes are the source's own at that range, so the range is all that moves.
  const QByteArray old = tree->TextBytes(leaf);
  if (old.constData() != tree->Source().constData() + start + mXMLEditMark || old.size() != end - start) return;
  XMLTreeChange change;
  change.element = element;
  change.name = tree->NameBytes(element);
  change.leaf = leaf;
  change.start = static_cast<quint32>(start + mXMLEditMark);
  change.length = static_cast<quint32>(written.size());
  change.oldEnd = static_cast<quint32>(end + mXMLEditMark);
  change.delta = written.size() - (end - start);
  mXMLChange = std::move(change);
}

namespace {

// Encoding names compared as one encoding: letter case, "-" and "_" do not matter.
QString EncodingKey(const QString& name) {
  QString key = name.toUpper();
  key.remove(u'-');
  key.remove(u'_');
  return key;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether the encoded new text keeps every byte of the original body outside the range that
// the edit changed. Decoding and encoding again is not always the identity (two byte
// sequences may stand for one character), and then bytes far from the edit would change.
bool KeepsBytesOutsideEdit(const QByteArray& text, const QByteArray& newText, const QByteArray& body,
                           const QByteArray& encoded, const QString& encoding) {
  const qsizetype shorter = std::min(text.size(), newText.size());
  qsizetype prefix = 0;
  while (prefix < shorter && text.at(prefix) == newText.at(prefix)) ++prefix;
  while (prefix > 0 && prefix < text.size() && IsContinuation(text.at(prefix))) --prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && text.at(text.size() - 1 - suffix) == newText.at(newText.size() - 1 - suffix))
    ++suffix;
  while (suffix > 0 && IsContinuation(text.at(text.size() - suffix))) --suffix;

  QByteArray head;
  QByteArray tail;
  if (!SourceTranscoding::Convert(text.left(prefix), QStringLiteral("UTF-8"), encoding, head, false)) return false;
  if (!SourceTranscoding::Convert(text.right(suffix), QStringLiteral("UTF-8"), encoding, tail)) return false;
  if (head.size() + tail.size() > body.size() || head.size() + tail.size() > encoded.size()) return false;
  return body.startsWith(head) && encoded.startsWith(head) && body.endsWith(tail) && encoded.endsWith(tail);
}

}  // namespace

void XMLSourceEditTask::PrepareTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result) {
  const SourceFileSnapshots::Beside snapshot = SourceFileSnapshots::KeepBeside(request.source, *this);
  PrepareXMLTreeEdit(request, result);
}

void XMLSourceEditTask::PrepareXMLTreeEdit(const ContentWork::TreeEdit& request,
                                                  ContentWork::TreeEditResult& result) {
  const QByteArray& source = request.treeBytes;
  const QString& encodingName = request.treeEncoding;
  const QByteArray text = DecodeSourceUtf8(source, encodingName);
  QString revealPath;
  const QByteArray newText = EditXMLTree(text, request, revealPath, result);
  if (IsCancelled() || newText == text) return;

  QByteArray mark;
  const QString encoding = SourceEncoding(source, encodingName, mark);
  const QString unsaveable = QStringLiteral("Some characters cannot be saved in this XML file’s encoding.");
  QByteArray encoded;
  if (!SourceTranscoding::Encode(newText, encoding, encoded)) throw InvalidArgumentException(unsaveable);
  if (!Transcoding::IsUTF8Name(encoding) && !KeepsBytesOutsideEdit(text, newText, source.mid(mark.size()), encoded, encoding))
    throw InvalidArgumentException(
        QStringLiteral("This edit cannot be saved in the XML file’s encoding without changing other parts of the file."));
  const QByteArray bytes = mark + encoded;

  // A rename leaves every other node as it was, at offsets moved by the name's change: the new
  // tree is the edited one's with those changes, as a parse of the new bytes would build it.
  // So does a new text, section or comment content, and an added or removed element (the nodes
  // after it numbered on).
  std::shared_ptr<const XMLTree> made;  // the new tree when made from the edited one's
  quint32 added = XMLTree::kNone;        // an added element's node in it
  if (mXMLChange && mXMLEditTree && mark.size() == mXMLEditMark && encoded.constData() == newText.constData()) {
    const XMLTreeChange& c = *mXMLChange;
    if (c.added) added = mXMLEditTree->SubtreeEnd(c.element);
    if (std::shared_ptr<const XMLTree> changed =
            c.added ? mXMLEditTree->WithChild(bytes, c.element, c.name, c.at, c.delta, c.start, c.length)
            : c.removed != XMLTree::kNone ? mXMLEditTree->WithoutChild(bytes, c.element, c.removed, c.at, c.delta)
            : c.leaf == XMLTree::kNone    ? mXMLEditTree->Renamed(bytes, c.element, c.name, c.shifts)
                                          : mXMLEditTree->WithText(bytes, c.leaf, c.start, c.length, c.oldEnd, c.delta)) {
      made = changed;
      // A rename or a new text keeps every number; an added element's nodes come where its
      // parent's subtree ended, a removed one's go.
      ContentWork::MovedXMLNodes moved;
      moved.from = mXMLEditTree;
      moved.first = c.added ? added : c.removed != XMLTree::kNone ? c.removed : mXMLEditTree->NodeCount();
      moved.last = c.removed != XMLTree::kNone ? mXMLEditTree->SubtreeEnd(c.removed) : moved.first;
      moved.delta = qint64(made->NodeCount()) - qint64(mXMLEditTree->NodeCount());
      result.moved = std::move(moved);
      SourceSnapshotCache::StoreXMLTree(bytes, std::move(changed));
    }
  }
  const std::optional<XMLTreeChange> change = std::move(mXMLChange);
  mXMLChange.reset();
  // The task may outlive the edit: the edited tree, and its text, is not kept for it.
  mXMLEditTree.reset();

  const XMLDocumentHandle document = XMLSource(bytes);
  if (IsCancelled()) return;
  const XMLNodeRef documentElement = document.Root();
  if (!documentElement) throw InvalidArgumentException(QStringLiteral("The XML source must have a document element."));
  QStringList reveal;
  XMLNodeRef node;
  XMLNodeRef parent;  // the node's parent once known
  if (change && change->added && made && document.Tree() == made && added < made->NodeCount() &&
      made->IsElement(added) && made->NameBytes(added) == change->name) {
    // The added element is the last child of the element the path names, numbered where that
    // element's subtree ended.
    parent = XMLNodeRef(made.get(), change->element);
    reveal.append(QString());
    for (qint64 step : XMLRowPath::Parts(request.path))
      reveal.append(reveal.size() == 1 ? QString::number(step) : reveal.last() + u'/' + QString::number(step));
    const QString position = QString::number(XMLChildCount(parent) - 1);
    reveal.append(reveal.size() == 1 ? position : reveal.last() + u'/' + position);
    node = XMLNodeRef(made.get(), added);
  } else if (change && !change->added && (change->removed == XMLTree::kNone || made) && document.Tree() &&
             change->element < document.Tree()->NodeCount() && document.Tree()->IsElement(change->element) &&
             document.Tree()->NameBytes(change->element) == change->name) {
    // Such an edit keeps every node where it was, numbered as it was: the element and the rows
    // above it are found without walking their siblings.
    QList<qint64> steps = XMLRowPath::Parts(request.path);
    // A leaf's path and a removed child's name the child; an element's new text names the element.
    const bool childPath = (change->leaf != XMLTree::kNone && request.action == ContentWork::TreeEditAction::EditLeaf) ||
                           change->removed != XMLTree::kNone;
    if (childPath && !steps.isEmpty()) steps.removeLast();
    reveal.append(QString());
    for (qint64 step : steps)
      reveal.append(reveal.size() == 1 ? QString::number(step) : reveal.last() + u'/' + QString::number(step));
    node = XMLNodeRef(document.Tree().get(), change->element);
  } else {
    reveal = XMLRevealPaths(documentElement, revealPath);
    node = XMLRowPath::Resolve(documentElement, reveal.last());
  }
  QString selectedPath = reveal.last();

  const bool leaf = request.action == ContentWork::TreeEditAction::EditLeaf;
  if (leaf) {
    const qint64 oldChildCount = result.oldChildCount.value_or(-1);
    const qint64 leafIndex = result.leafIndex.value_or(-1);
    const int leafType = result.leafType.value_or(0);
    const QString leafValue = result.leafValue.value_or(QString());
    const qint64 count = XMLChildCount(node);
    if (leafType == 3 && leafValue.isEmpty() && count == oldChildCount - 1) {
      result.leafHidden = true;
    } else {
      if (count != oldChildCount || leafIndex < 0 || leafIndex >= count)
        throw InvalidArgumentException(QStringLiteral("Editing this value would change the surrounding XML."));
      const XMLNodeRef child = node.ChildAt(leafIndex);
      const QString childValue = child ? DocumentText::FromUtf8(child.Content()) : QString();
      if (!child || child.Kind() != leafType || childValue.toUtf8() != leafValue.toUtf8())
        throw InvalidArgumentException(QStringLiteral("The edit could not be matched to the selected XML value."));
      int preserves = -1;
      const bool visible = node.ChildIsVisible(child, preserves);
      result.leafHidden = !visible;
      if (visible) {
        selectedPath = selectedPath.isEmpty() ? QString::number(leafIndex)
                                              : selectedPath + u'/' + QString::number(leafIndex);
        parent = node;
        node = child;
        reveal.append(selectedPath);
      }
    }
  }

  const SourceNodeRow selectedRow = XMLRow(node, selectedPath, QString());
  result.rootRow = selectedPath.isEmpty() ? selectedRow : XMLRow(documentElement, QString(), QString());
  if (request.action == ContentWork::TreeEditAction::Add) {
    if (!parent) {
      const qsizetype slash = selectedPath.lastIndexOf(u'/');
      parent = XMLRowPath::Resolve(documentElement, slash < 0 ? QString() : selectedPath.left(slash));
    }
    result.parentRow = XMLRow(parent, request.path, QString());
  } else if (request.action == ContentWork::TreeEditAction::Edit) {
    const XMLNodeRef only = node.FirstChild();
    int preserves = -1;
    if (only && !only.Next() && only.Kind() == 3 && node.ChildIsVisible(only, preserves))
      result.valueRow =
          XMLRow(only, selectedPath.isEmpty() ? QStringLiteral("0") : selectedPath + QStringLiteral("/0"), QString());
  }
  result.selectedRow = selectedRow;

  XMLNodeDetails details;
  details.displayPath = XMLDisplayPath(documentElement, selectedPath);
  const bool previewXML = request.previewXML.value_or(false);
  // The document element's preview is the whole text, cut like the one the load gives; Copy XML
  // asks the worker for all of it.
  const QString sourceText =
      previewXML && selectedPath.isEmpty() ? CutPreview(QString::fromUtf8(newText), QStringLiteral("Copy XML")) : QString();
  PrepareXMLDetails(node, ContentWork::DetailsPurpose::Display, previewXML, details, sourceText, true, bytes.size());

  result.root = document;
  if (!made || document.Tree() != made) result.moved.reset();
  result.bytes = bytes;
  result.changed = SourceSplice::Difference(source, bytes);
  result.reveal = reveal;
  result.details = details;
  // The edited version is replaced: its tree is not kept beside the new one's (a late request
  // on it parses it again).
  if (!IsCancelled() && bytes.constData() != source.constData()) SourceSnapshotCache::Drop(source);
}

void XMLSourceEditTask::FormatExport(const ContentWork::Export& request, QByteArray& bytes) {
  if (!request.formatXML) return;
  const XMLDocumentHandle document = XMLRoot(bytes);
  if (IsCancelled()) return;
  const QString formatted = FormatXMLDocument(document, XMLDocumentSource(document, bytes));
  if (formatted.isEmpty()) throw IOException(QStringLiteral("The XML could not be formatted."));
  bytes = formatted.toUtf8();
}

void XMLSourceEditTask::ChooseDraftEncoding(const QString& text, const QString& sourceEncoding, QString& output,
                                            QByteArray& mark) const {
  // Only a declaration at the very start counts: one quoted in a comment or CDATA section
  // further down must not choose the encoding.
  static const QRegularExpression declaration(
      QStringLiteral("\\A\\x{FEFF}?<\\?xml\\s+[^?]*?\\bencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = declaration.match(text);
  if (!match.hasMatch()) {
    if (!mark.isEmpty() && !sourceEncoding.isEmpty()) output = sourceEncoding;
  } else {
    const QString declared = match.captured(1).toUpper();
    const QString sourceKey = EncodingKey(sourceEncoding);
    if (declared == QLatin1String("UTF-16")) {
      const bool big = sourceKey == QLatin1String("UTF16BE");
      output = big ? QStringLiteral("UTF-16BE") : QStringLiteral("UTF-16LE");
      mark = ByteOrderMark::Of(big ? ByteOrderMark::Form::UTF16BE : ByteOrderMark::Form::UTF16LE);
    } else if (declared == QLatin1String("UTF-32")) {
      const bool big = sourceKey == QLatin1String("UTF32BE");
      output = big ? QStringLiteral("UTF-32BE") : QStringLiteral("UTF-32LE");
      mark = ByteOrderMark::Of(big ? ByteOrderMark::Form::UTF32BE : ByteOrderMark::Form::UTF32LE);
    } else {
      if (!SourceTranscoding::IsKnownEncoding(declared))
        throw InvalidArgumentException(QStringLiteral("The XML declaration specifies an unsupported encoding."));
      output = declared;
      if (EncodingKey(declared) != sourceKey) mark.clear();
    }
  }
}
