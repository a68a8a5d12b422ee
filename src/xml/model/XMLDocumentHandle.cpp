#include "xml/model/XMLDocumentHandle.h"

#include <libxml/dict.h>

#include <cstring>

XMLDocumentHandle::XMLDocumentHandle(xmlDocPtr document) : mDocument(document, [](xmlDocPtr d) {
  if (d) xmlFreeDoc(d);
}) {}

namespace {

// Each block the heap hands out costs a header and rounding besides what was asked for.
constexpr qint64 kBlockOverhead = 16;

qint64 TextCost(const xmlNode* node) {
  if (node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE && node->type != XML_COMMENT_NODE &&
      node->type != XML_PI_NODE)
    return 0;
  // Compact text nodes keep short contents inside the node itself.
  if (!node->content || node->content == reinterpret_cast<const xmlChar*>(&node->properties)) return 0;
  return static_cast<qint64>(std::strlen(reinterpret_cast<const char*>(node->content))) + 1 + kBlockOverhead;
}

}  // namespace

XMLDocumentHandle XMLDocumentHandle::Counted(xmlDocPtr document) {
  XMLDocumentHandle handle(document);
  if (!document) return handle;
  qint64 total = static_cast<qint64>(sizeof(xmlDoc)) + kBlockOverhead;
  if (document->dict) total += static_cast<qint64>(xmlDictSize(document->dict)) * 48;  // interned names
  // Iterative depth-first walk over the nodes and their attributes' values.
  const xmlNode* current = document->children;
  while (current) {
    total += static_cast<qint64>(sizeof(xmlNode)) + kBlockOverhead + TextCost(current);
    if (current->type == XML_ELEMENT_NODE) {
      for (const xmlAttr* a = current->properties; a; a = a->next) {
        total += static_cast<qint64>(sizeof(xmlAttr)) + kBlockOverhead;
        for (const xmlNode* v = a->children; v; v = v->next)
          total += static_cast<qint64>(sizeof(xmlNode)) + kBlockOverhead + TextCost(v);
      }
      for (const xmlNs* ns = current->nsDef; ns; ns = ns->next) total += static_cast<qint64>(sizeof(xmlNs)) + kBlockOverhead;
    }
    // Entity references lead into the document type's declarations, which are not walked.
    if (current->children && current->type != XML_ENTITY_REF_NODE && current->type != XML_DTD_NODE) {
      current = current->children;
      continue;
    }
    while (current && !current->next) current = current->parent == reinterpret_cast<const xmlNode*>(document) ? nullptr : current->parent;
    if (current) current = current->next;
  }
  handle.mMemory = total;
  return handle;
}

XMLDocumentHandle XMLDocumentHandle::FromTree(std::shared_ptr<const XMLTree> tree) {
  XMLDocumentHandle handle;
  handle.mTree = std::move(tree);
  if (handle.mTree) handle.mMemory = static_cast<qint64>(handle.mTree->MemoryBytes());
  return handle;
}

QString XMLDocumentHandle::Encoding() const {
  if (mTree) return mTree->Encoding();
  if (!mDocument || !mDocument->encoding) return QString();
  return QString::fromUtf8(reinterpret_cast<const char*>(mDocument->encoding));
}
