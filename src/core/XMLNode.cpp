/*
 * Gives value-like handles to libxml2 nodes, each pairing a raw pointer with a shared pointer to
 * the document that owns it. Reading methods answer a null or unsuitable node with an empty
 * result, while SetAttribute and AppendChild throw XMLException. Strings are copied out of libxml2
 * memory: FromXml leaves the source alone and TakeXml also frees it. The shared pointer keeps the
 * tree alive but does not protect a handle whose node is removed from the tree and freed.
 */
#include "core/XMLNode.h"
#include "core/DocumentText.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "core/XMLException.h"

namespace {

QString FromXml(const xmlChar* text) {
  return text ? DocumentText::FromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// For strings libxml2 allocates for the caller. Passing it a pointer that belongs to a node, such
// as its content, would free memory the tree still uses.
QString TakeXml(xmlChar* text) {
  QString out = FromXml(text);
  if (text) xmlFree(text);
  return out;
}

}  // namespace

XMLNode::XMLNode(std::shared_ptr<_xmlDoc> document, _xmlNode* node)
    : mDocument(std::move(document)), mNode(node) {}

XMLNode::Type XMLNode::NodeType() const {
  if (!mNode) return Type::Null;
  switch (mNode->type) {
    case XML_DOCUMENT_NODE: return Type::Document;
    case XML_ELEMENT_NODE: return Type::Element;
    case XML_ATTRIBUTE_NODE: return Type::Attribute;
    case XML_TEXT_NODE: return Type::Text;
    case XML_CDATA_SECTION_NODE: return Type::CData;
    case XML_COMMENT_NODE: return Type::Comment;
    // Entity references land here too; they stay in the tree as nodes of their own when a document
    // is parsed without substitution.
    default: return Type::Other;
  }
}

// Gives the local name, so x:item with a declared prefix x yields "item". Text nodes carry
// libxml2's own name, "text".
QString XMLNode::Name() const {
  if (!mNode || mNode->type == XML_DOCUMENT_NODE) return QString();
  return FromXml(mNode->name);
}

QString XMLNode::Value() const {
  if (!mNode) return QString();
  switch (mNode->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
      return FromXml(mNode->content);
    case XML_ATTRIBUTE_NODE:
      // An attribute keeps its value in child nodes, so libxml2 assembles a new string here that
      // has to be freed.
      return TakeXml(xmlNodeGetContent(mNode));
    default:
      return QString();
  }
}

int XMLNode::ChildCount() const {
  // The text nodes that hold an attribute's value are an internal detail, so an attribute counts
  // as childless here, in Child and in Children.
  if (!mNode || mNode->type == XML_ATTRIBUTE_NODE) return 0;
  int count = 0;
  for (xmlNode* child = mNode->children; child; child = child->next) ++count;
  return count;
}

// Walks the sibling list from the start on each call, so Children is the better choice for
// visiting them all. An index past the end gives a null node.
XMLNode XMLNode::Child(int index) const {
  if (!mNode || mNode->type == XML_ATTRIBUTE_NODE || index < 0) return {};
  xmlNode* child = mNode->children;
  for (int i = 0; child && i < index; ++i) child = child->next;
  return child ? XMLNode(mDocument, child) : XMLNode();
}

XMLNode XMLNode::FirstChild() const { return Child(0); }

QList<XMLNode> XMLNode::Children() const {
  QList<XMLNode> out;
  if (!mNode || mNode->type == XML_ATTRIBUTE_NODE) return out;
  for (xmlNode* child = mNode->children; child; child = child->next) {
    out.append(XMLNode(mDocument, child));
  }
  return out;
}

QString XMLNode::GetAttribute(const QString& name) const {
  if (!mNode || mNode->type != XML_ELEMENT_NODE) return QString();
  const QByteArray key = name.toUtf8();
  return TakeXml(xmlGetProp(mNode, reinterpret_cast<const xmlChar*>(key.constData())));
}

bool XMLNode::HasAttribute(const QString& name) const {
  if (!mNode || mNode->type != XML_ELEMENT_NODE) return false;
  const QByteArray key = name.toUtf8();
  return xmlHasProp(mNode, reinterpret_cast<const xmlChar*>(key.constData())) != nullptr;
}

void XMLNode::SetAttribute(const QString& name, const QString& value) {
  if (!mNode || mNode->type != XML_ELEMENT_NODE) {
    throw XMLException(QStringLiteral("Only an element can hold attributes."));
  }
  const QByteArray key = name.toUtf8();
  const QByteArray text = value.toUtf8();
  if (xmlValidateNCName(reinterpret_cast<const xmlChar*>(key.constData()), 0) != 0) {
    throw XMLException(QStringLiteral("Not a valid XML attribute name: ") + name);
  }
  // Replaces the value if the attribute already exists.
  xmlSetProp(mNode, reinterpret_cast<const xmlChar*>(key.constData()),
             reinterpret_cast<const xmlChar*>(text.constData()));
}

void XMLNode::AppendChild(const XMLNode& child) {
  if (!mNode || child.IsNull()) throw XMLException(QStringLiteral("Cannot append a missing node."));
  if (child.mDocument != mDocument) {
    throw XMLException(QStringLiteral("A node can only join the document that made it."));
  }
  if (mNode->type == XML_DOCUMENT_NODE && child.mNode->type == XML_ELEMENT_NODE) {
    // A document has one root element, so a new one displaces the old. The old root is freed with
    // everything below it, and handles into that subtree must not be used afterwards.
    xmlNode* old = xmlDocSetRootElement(reinterpret_cast<xmlDoc*>(mNode), child.mNode);
    if (old) {
      xmlUnlinkNode(old);
      xmlFreeNode(old);
    }
    return;
  }
  // When the last child is already text, libxml2 may merge an appended text node into it and free
  // the new one, so the text node's handle should not be used after this call.
  if (!xmlAddChild(mNode, child.mNode)) throw XMLException(QStringLiteral("Cannot append the node."));
}

XMLNode XMLNode::OwnerDocument() const {
  if (!mDocument) return {};
  // The cast works because xmlDoc and xmlNode begin with the same fields, including the type that
  // the other methods test first.
  return XMLNode(mDocument, reinterpret_cast<xmlNode*>(mDocument.get()));
}

QList<XMLNode> XMLNode::XQL(const QString& path) const {
  QList<XMLNode> out;
  if (!mNode || !mDocument) return out;
  xmlXPathContextPtr context = xmlXPathNewContext(mDocument.get());
  if (!context) throw XMLException(QStringLiteral("Out of memory for the XML query."));
  // Relative paths start at this node, while a path beginning with "/" starts at the document.
  context->node = mNode;
  const QByteArray expression = path.toUtf8();
  xmlXPathObjectPtr result =
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.constData()), context);
  // The result does not depend on the context, so the context can go first, which also covers the
  // failure exit below.
  xmlXPathFreeContext(context);
  if (!result) throw XMLException(QStringLiteral("The XML query could not be read: ") + path);
  // A query that yields a number, string or boolean, such as count(item), gives an empty list.
  if (result->type == XPATH_NODESET && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      out.append(XMLNode(mDocument, result->nodesetval->nodeTab[i]));
    }
  }
  // Frees the result set but not the tree nodes it pointed to, which the returned handles refer
  // to.
  xmlXPathFreeObject(result);
  return out;
}

QString XMLNode::ToString() const {
  if (!mNode) return QString();
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return QString();
  if (mNode->type == XML_DOCUMENT_NODE) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(reinterpret_cast<xmlDoc*>(mNode), &text, &size, "UTF-8");
    xmlBufferFree(buffer);
    return TakeXml(text);
  }
  // Level 0 and format 0 write the node without added indentation, and without an XML declaration.
  xmlNodeDump(buffer, mDocument.get(), mNode, 0, 0);
  // The buffer owns this text, so it is copied before the buffer is freed.
  QString out = FromXml(xmlBufferContent(buffer));
  xmlBufferFree(buffer);
  return out;
}
