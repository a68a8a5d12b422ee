#pragma once

#include <QList>
#include <QString>

#include <memory>

struct _xmlDoc;
struct _xmlNode;

// A node of a parsed or built XML document. It shares ownership of its document, so a node
// stays usable after every other handle of the document is gone. A default node is null.
class XMLNode {
 public:
  enum class Type { Null, Document, Element, Attribute, Text, CData, Comment, Other };

  XMLNode() = default;
  XMLNode(std::shared_ptr<_xmlDoc> document, _xmlNode* node);

  bool IsNull() const { return mNode == nullptr; }
  Type NodeType() const;
  QString Name() const;
  // Text, CDATA, comment and attribute nodes: their text. Elements and others: "".
  QString Value() const;

  int ChildCount() const;
  XMLNode Child(int index) const;
  XMLNode FirstChild() const;
  QList<XMLNode> Children() const;

  // "" when the attribute is missing.
  QString GetAttribute(const QString& name) const;
  bool HasAttribute(const QString& name) const;
  void SetAttribute(const QString& name, const QString& value);
  void AppendChild(const XMLNode& child);

  // The node itself when it is a document, else its owning document (null when none).
  XMLNode OwnerDocument() const;

  // The query (XPath) evaluated with this node as context; raises XMLException for a query
  // that cannot be read. Nodes in document order.
  QList<XMLNode> XQL(const QString& path) const;

  // The node written as XML text.
  QString ToString() const;

  _xmlNode* Raw() const { return mNode; }
  const std::shared_ptr<_xmlDoc>& Document() const { return mDocument; }

  bool operator==(const XMLNode& other) const { return mNode == other.mNode; }

 private:
  std::shared_ptr<_xmlDoc> mDocument;
  _xmlNode* mNode = nullptr;
};
