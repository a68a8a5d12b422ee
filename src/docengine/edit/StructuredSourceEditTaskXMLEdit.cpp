#include "docengine/edit/StructuredSourceEditTask.h"
#include "core/DocumentText.h"

#include "core/GlobalHelpers.h"
#include "core/InvalidArgumentException.h"
#include "docengine/LargeText.h"
#include "docengine/XMLTextEscape.h"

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

QByteArray StructuredSourceEditTask::EditXMLTree(const QByteArray& source, const ContentWork::TreeEdit& request,
                                                 QString& path, ContentWork::TreeEditResult& result) {
  const XMLDocumentHandle document = XMLSource(request.treeBytes);
  const XMLNodeRef root = document.Root();
  if (!root) throw InvalidArgumentException(QStringLiteral("The XML source must have a document element."));
  QList<qint64> parts = XMLPathParts(request.path);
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
    return ReplaceTreeRange(source, at, selfClosing ? contentStart : at, written);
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
    return ReplaceTreeRange(source, open, finish, lineEndsMeet ? QByteArray("\r") : QByteArray());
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
    if (selfClosing && (!replace || text.isEmpty())) return ReplaceTreeRange(source, open + 1, nameEnd, newName);
    if (!replace) {
      // Both tags' names in one pass over the text.
      const qint64 endNameEnd = contentEnd + 2 + oldName.size();
      const QByteArrayView all(source);
      return LargeText::Join({all.first(open + 1), newName, all.sliced(nameEnd, contentEnd + 2 - nameEnd), newName,
                              all.sliced(endNameEnd)});
    }
    if (selfClosing)
      return ReplaceTreeRange(source, open, finish,
                              "<" + newName + tagRest.chopped(2) + ">" + text + "</" + newName + ">");
    const QByteArray content = replace ? text : source.mid(contentStart, contentEnd - contentStart);
    const qint64 endRestStart = contentEnd + 2 + oldName.size();
    const QByteArray endRest = source.mid(endRestStart, finish - endRestStart);
    return ReplaceTreeRange(source, open, finish,
                            "<" + newName + tagRest + content + "</" + newName + endRest);
  }

  throw InvalidArgumentException(QStringLiteral("This XML tree action is unavailable."));
}

QByteArray StructuredSourceEditTask::EditXMLLeaf(const QByteArray& source, const XMLDocumentHandle& document,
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
        const QByteArray data = bytes.mid(SkipTreeSpace(bytes, 0));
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
    const std::shared_ptr<const XMLTree>& tree = document.Tree();
    const quint32 node = child.TreeNode();
    if (tree && tree == mXMLEditTree && node != XMLTree::kNone && (kind == 3 || kind == 4 || kind == 8) &&
        !written.isEmpty() && written.size() < (1 << 20) && (kind != 3 || written == value.toUtf8()) &&
        element.TreeNode() != XMLTree::kNone) {
      const QByteArray old = tree->TextBytes(node);
      if (old.constData() == tree->Source().constData() + valueStart + mXMLEditMark && old.size() == valueEnd - valueStart) {
        XMLTreeChange change;
        change.element = element.TreeNode();
        change.name = tree->NameBytes(element.TreeNode());
        change.leaf = node;
        change.start = static_cast<quint32>(valueStart + mXMLEditMark);
        change.length = static_cast<quint32>(written.size());
        change.oldEnd = static_cast<quint32>(valueEnd + mXMLEditMark);
        change.delta = written.size() - (valueEnd - valueStart);
        mXMLChange = std::move(change);
      }
    }
    return ReplaceTreeRange(source, valueStart, valueEnd, written);
  }
  throw InvalidArgumentException(mismatch);
}
