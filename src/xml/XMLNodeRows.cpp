/*
 * Turns one XML node into what its row shows, and a path of child positions into a readable path
 * of labels. Row parses the path and hands over to RowAt, which sets label and type and counts
 * visible children. DisplayPath walks down from the root, taking most steps' text from Label. Both
 * counts run over the compact tree's node numbers where they can and step through XMLNodeRef
 * otherwise. Nothing is kept between calls.
 */
#include "xml/XMLNodeRows.h"

#include "core/RuntimeException.h"
#include "xml/XMLRowPath.h"
#include "xml/model/XMLTree.h"

#include <QStringList>

#include <libxml/tree.h>

namespace XMLNodeRows {

QString Type(const XMLNodeRef& node) {
  switch (node.Kind()) {
    case 1: return QStringLiteral("Element");
    case 2: return QStringLiteral("Attribute");
    case 3: return QStringLiteral("Text");
    case 4: return QStringLiteral("CDATA");
    case 5: return QStringLiteral("EntityReference");
    case 7: return QStringLiteral("Instruction");
    case 8: return QStringLiteral("Comment");
    case 9: return QStringLiteral("Document");
    case 10: return QStringLiteral("DocType");
    default: break;
  }
  // The kinds the tree rarely shows (an entity kept as a reference, declarations inside a DTD)
  // are named too: a bare number tells the user nothing. Only a full document holds them.
  if (!node.Dom()) return QString::number(node.Kind());
  // Reached only with a full document's node, as the test above has returned for the rest. The
  // default still reports Kind(), not the libxml type.
  switch (node.Dom()->type) {
    case XML_ENTITY_REF_NODE: return QStringLiteral("EntityReference");
    case XML_ENTITY_NODE: return QStringLiteral("Entity");
    case XML_DOCUMENT_FRAG_NODE: return QStringLiteral("DocumentFragment");
    case XML_NOTATION_NODE: return QStringLiteral("Notation");
    case XML_ELEMENT_DECL: return QStringLiteral("ElementDeclaration");
    case XML_ATTRIBUTE_DECL: return QStringLiteral("AttributeDeclaration");
    case XML_ENTITY_DECL: return QStringLiteral("EntityDeclaration");
    case XML_NAMESPACE_DECL: return QStringLiteral("NamespaceDeclaration");
    case XML_XINCLUDE_START: return QStringLiteral("XIncludeStart");
    case XML_XINCLUDE_END: return QStringLiteral("XIncludeEnd");
    default: return QString::number(node.Kind());
  }
}

QString Label(const XMLNodeRef& node) {
  if (!node) return QString();
  switch (node.Kind()) {
    case 1: return node.Name();
    case 3: return QStringLiteral("#text");
    case 4: return QStringLiteral("#cdata");
    case 7: return QStringLiteral("?") + node.Name();
    case 8: return QStringLiteral("#comment");
    case 9: return QStringLiteral("#document");
    case 10: return QStringLiteral("<!DOCTYPE>");
    default: {
      const QString name = node.Name();
      return name.isEmpty() ? QStringLiteral("#node") : name;
    }
  }
}

SourceNodeRow Row(const XMLNodeRef& node, const QString& path, const QString& displayPath,
                  const std::function<bool()>& cancelled) {
  // Parts throws on a malformed path, so no row is made for one; an empty path gives empty
  // indices.
  return RowAt(node, path, XMLRowPath::Parts(path), displayPath, cancelled);
}

SourceNodeRow RowAt(const XMLNodeRef& node, const QString& path, QList<qint64> indices, const QString& displayPath,
                    const std::function<bool()>& cancelled) {
  SourceNodeRow row;
  row.indices = std::move(indices);
  row.label = Label(node);
  row.path = path;
  row.displayPath = displayPath;
  row.type = Type(node);
  qint64 visible = 0;
  int preserves = -1;
  if (const XMLTree* tree = node.Tree(); tree && node.IsElement()) {
    // The same count straight from the tree's nodes: a branch may hold millions.
    const bool keeps = tree->Preserves(node.TreeNode());
    quint32 seen = 0;
    for (quint32 c = tree->FirstChild(node.TreeNode()); c != XMLTree::kNone; c = tree->NextSibling(c)) {
      // Asks once per 65,536 children, so the callback costs little on a huge branch. Stopping
      // here still returns a filled row, with the count reached so far.
      if ((++seen & 0xFFFF) == 0 && cancelled && cancelled()) break;
      if (keeps || !tree->IsBlank(c)) ++visible;
    }
  } else {
    for (XMLNodeRef c = node.FirstChild(); c; c = c.Next()) {
      if (cancelled && cancelled()) break;
      if (node.ChildIsVisible(c, preserves)) ++visible;
    }
  }
  // Any node with a visible child can be expanded, but only an element reports how many it has.
  row.expandable = visible > 0;
  row.childCount = node.IsElement() ? visible : 0;
  return row;
}

QString DisplayPath(const XMLNodeRef& root, const QString& path, const std::function<bool()>& cancelled) {
  QStringList steps{Label(root)};
  const QList<qint64> positions = XMLRowPath::Parts(path);
  XMLNodeRef current = root;
  for (qint64 p : positions) {
    if (cancelled && cancelled()) return QString();
    const XMLNodeRef child = current.ChildAt(p);
    // A step that leads nowhere throws, while cancelling returns an empty string, so callers can
    // tell the two apart.
    if (!child) throw RuntimeException(QStringLiteral("The selected XML node is unavailable."));
    QString step;
    const int kind = child.Kind();
    switch (kind) {
      case 3: step = QStringLiteral("text()"); break;
      case 4: step = QStringLiteral("cdata()"); break;
      case 8: step = QStringLiteral("comment()"); break;
      default: step = Label(child);
    }
    // Position counts every sibling, blank ones too, because p is a raw child position; total and
    // ordinal count only visible siblings of the same kind and name. For children a, b, a under
    // root r and path "2", position 0 makes both 1 and position 2 makes both 2, giving "/r/a[2]".
    qint64 total = 0;
    qint64 ordinal = 0;
    qint64 position = 0;
    int preserves = -1;
    if (const XMLTree* tree = current.Tree()) {
      // The same count straight from the tree's nodes: a branch may hold millions.
      const bool keeps = tree->Preserves(current.TreeNode());
      const XMLTree::Kind childKind = tree->KindOf(child.TreeNode());
      const quint32 name = tree->NameId(child.TreeNode());
      for (quint32 s = tree->FirstChild(current.TreeNode()); s != XMLTree::kNone; s = tree->NextSibling(s), ++position) {
        if ((position & 0xFFFF) == 0 && cancelled && cancelled()) return QString();
        if (tree->KindOf(s) == childKind && tree->NameId(s) == name && (keeps || !tree->IsBlank(s))) {
          ++total;
          // The walk goes on past p, since a later match decides whether the first one needs an
          // index.
          if (position <= p) ++ordinal;
        }
      }
    } else {
      for (XMLNodeRef s = current.FirstChild(); s; s = s.Next(), ++position) {
        if (cancelled && cancelled()) return QString();
        if (s.Kind() == kind && s.SameName(child) && current.ChildIsVisible(s, preserves)) {
          ++total;
          if (position <= p) ++ordinal;
        }
      }
    }
    if (total > 1) step += u'[' + QString::number(ordinal) + u']';
    steps.append(step);
    current = child;
  }
  return u'/' + steps.join(u'/');
}

}  // namespace XMLNodeRows
