#pragma once

#include "xml/model/XMLTree.h"

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

#include <functional>
#include <optional>
#include <vector>

// One node of a document the reading side walks, in either form it keeps: a node of the
// parser's full document or of the compact tree. The reading side's walks, rows, paths, texts
// and markup are written once against it, so both forms give the same answers.
class XMLNodeRef {
 public:
  XMLNodeRef() = default;
  XMLNodeRef(xmlNodePtr node) : mDom(node) {}  // NOLINT: a full document's node is a node
  XMLNodeRef(const XMLTree* tree, quint32 node) : mTree(tree), mNode(tree ? node : XMLTree::kNone) {}

  bool IsNull() const { return mTree ? mNode == XMLTree::kNone : mDom == nullptr; }
  explicit operator bool() const { return !IsNull(); }
  bool operator==(const XMLNodeRef& other) const { return mDom == other.mDom && mTree == other.mTree && mNode == other.mNode; }
  xmlNodePtr Dom() const { return mDom; }
  // The node's number in its compact tree (XMLTree::kNone for a full document's node).
  quint32 TreeNode() const { return mTree ? mNode : XMLTree::kNone; }
  // The compact tree the node is of (null for a full document's node).
  const XMLTree* Tree() const { return mTree; }

  // The W3C DOM node type number.
  int Kind() const;
  bool IsElement() const { return Kind() == 1; }
  // No children below entity references and attributes (their declarations lie elsewhere).
  XMLNodeRef FirstChild() const;
  XMLNodeRef Next() const;
  // The child at index, walking no further than it; none past the end.
  XMLNodeRef ChildAt(qint64 index) const;

  // Elements and attributes: the qualified name; instructions: the target; texts, CDATA
  // sections and comments: empty; kinds only a full document holds: the parser's name.
  QString Name() const;
  // Whether two siblings of the same kind have the same name.
  bool SameName(const XMLNodeRef& other) const;
  // Texts, CDATA sections, comments and instructions: the content as UTF-8.
  QByteArray Content() const;
  // A text of white space only.
  bool IsBlankText() const;
  // Elements: whether xml:space keeps white-space texts among the children.
  bool SpacePreserved() const;
  // Whether a child of this element is listed: all but white-space texts the element's
  // xml:space does not keep (parentPreserves caches the answer; start it at -1).
  bool ChildIsVisible(const XMLNodeRef& child, int& parentPreserves) const;

  struct Attribute {
    xmlAttrPtr dom = nullptr;
    std::optional<XMLTree::Attribute> compact;
  };
  std::vector<Attribute> Attributes() const;
  QString AttributeName(const Attribute& attribute) const;
  // The value with references expanded, cut at limit characters (see XMLDOM::AttributeValue).
  QString AttributeValue(const Attribute& attribute, qsizetype limit, const std::function<bool()>& cancelled = {}) const;
  // An entity reference: its replacement text, references in it expanded, cut at limit
  // characters (see XMLTree::ReferenceText); empty for any other node.
  QString ReferenceText(qsizetype limit, const std::function<bool()>& cancelled = {}) const;

  // Calls visit(attribute) for each attribute in order while it answers true.
  template <typename Visit>
  void ForEachAttribute(Visit&& visit) const {
    if (mTree) {
      const quint32 count = mTree->AttributeCount(mNode);
      for (quint32 i = 0; i < count; ++i) {
        const XMLTree::Attribute a = mTree->AttributeAt(mNode, i);
        if (!XMLTree::IsDeclaration(a) && !visit(Attribute{nullptr, a})) return;
      }
    } else if (mDom && mDom->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr a = mDom->properties; a; a = a->next)
        if (!visit(Attribute{a, std::nullopt})) return;
    }
  }
  // Elements: whether the start tag itself declares this namespace prefix (xmlns:prefix).
  bool DeclaresPrefix(const QByteArray& prefix) const;
  // AttributeValue appended to out; a short ASCII value of the tree without a string of its own.
  void AppendAttributeValue(QString& out, const Attribute& attribute, qsizetype limit,
                            const std::function<bool()>& cancelled = {}) const;

  // The node's markup as the parser's serializer writes it (no declaration, no indent).
  QString Markup() const;

 private:
  xmlNodePtr mDom = nullptr;
  const XMLTree* mTree = nullptr;
  quint32 mNode = XMLTree::kNone;
};
