/*
 * Wraps libxml2 documents in XMLNode handles, whether built empty or parsed from text or bytes.
 * Both parsing entry points check the size and then go through Parse, which reports failure as a
 * null node plus an error number, while the building functions throw XMLException. Each document
 * is handed to a shared pointer that frees it with xmlFreeDoc, and new nodes copy that pointer
 * from the document they are made for. A new element or text node stays unlinked until AppendChild
 * places it in the tree.
 */
#include "core/XMLDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <mutex>

#include "core/XMLException.h"

namespace {

// No network, no DTD loading or validation, no entity substitution, no messages on stderr.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::shared_ptr<_xmlDoc> Own(xmlDoc* doc) {
  return std::shared_ptr<_xmlDoc>(doc, [](xmlDoc* d) { xmlFreeDoc(d); });
}

// Accepts a tree only when the parser also calls it well-formed. A null encoding leaves detection
// to libxml2.
XMLNode Parse(const QByteArray& bytes, const char* encoding, int& errorCode) {
  InitOnce();
  errorCode = 0;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    errorCode = XML_ERR_NO_MEMORY;
    return {};
  }
  xmlDoc* doc = xmlCtxtReadMemory(context, bytes.constData(), int(bytes.size()), nullptr,
                                  encoding, kParseOptions);
  // The error record lives in the context, so its code must be read before the context is freed.
  // The tree is separate and outlives the context.
  const xmlError* error = xmlCtxtGetLastError(context);
  const bool wellFormed = context->wellFormed != 0;
  if (!doc || !wellFormed) {
    errorCode = error && error->code != 0 ? error->code : XML_ERR_DOCUMENT_EMPTY;
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    return {};
  }
  xmlFreeParserCtxt(context);
  auto owned = Own(doc);
  return XMLNode(owned, reinterpret_cast<xmlNode*>(doc));
}

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

const xmlChar* X(const QByteArray& bytes) { return reinterpret_cast<const xmlChar*>(bytes.constData()); }

}  // namespace

namespace XMLDocument {

XMLNode Create() {
  InitOnce();
  xmlDoc* doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (!doc) throw XMLException(QStringLiteral("Out of memory for a new XML document."));
  auto owned = Own(doc);
  return XMLNode(owned, reinterpret_cast<xmlNode*>(doc));
}

XMLNode ParseText(const QString& text, int& errorCode) {
  // A UTF-16 unit takes at most three bytes in UTF-8, so this bound keeps the byte count within
  // the int that Parse passes on: 536,870,911 units give at most 1,610,612,733 bytes.
  if (text.size() > INT_MAX / 4) {
    errorCode = XML_ERR_NO_MEMORY;
    return {};
  }
  return Parse(Utf8(text), "UTF-8", errorCode);
}

XMLNode ParseBytes(const QByteArray& bytes, int& errorCode) {
  if (bytes.size() > INT_MAX) {
    errorCode = XML_ERR_NO_MEMORY;
    return {};
  }
  return Parse(bytes, nullptr, errorCode);
}

bool IsValidElementName(const QString& name) {
  if (name.isEmpty()) return false;
  const QByteArray utf8 = Utf8(name);
  // Zero means valid; the second argument 0 refuses blanks around the name.
  return xmlValidateNCName(X(utf8), 0) == 0;
}

XMLNode CreateElement(const XMLNode& document, const QString& name) {
  if (document.IsNull() || !document.Document()) {
    throw XMLException(QStringLiteral("An element needs a document."));
  }
  if (!IsValidElementName(name)) {
    throw XMLException(QStringLiteral("Not a valid XML element name: ") + name);
  }
  const QByteArray utf8 = Utf8(name);
  xmlNode* node = xmlNewDocNode(document.Document().get(), nullptr, X(utf8), nullptr);
  if (!node) throw XMLException(QStringLiteral("Out of memory for an XML element."));
  return XMLNode(document.Document(), node);
}

XMLNode CreateTextNode(const XMLNode& document, const QString& text) {
  if (document.IsNull() || !document.Document()) {
    throw XMLException(QStringLiteral("A text node needs a document."));
  }
  const QByteArray utf8 = Utf8(text);
  // The text goes in raw, since libxml2 escapes characters such as & and < when the tree is
  // written.
  xmlNode* node = xmlNewDocText(document.Document().get(), X(utf8));
  if (!node) throw XMLException(QStringLiteral("Out of memory for an XML text node."));
  return XMLNode(document.Document(), node);
}

QString ToString(const XMLNode& document) { return document.OwnerDocument().ToString(); }

}  // namespace XMLDocument
