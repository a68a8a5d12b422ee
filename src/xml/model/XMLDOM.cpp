/*
 * Reads names, kinds, children, white-space visibility, expanded values and markup straight from
 * libxml2 nodes, without changing them. FirstChild decides what counts as a child, and ChildAt and
 * ChildCount both start from it, so an index and a count agree. SpacePreserved climbs the
 * ancestors, and the two visibility tests ask it only about blank text. ReferenceText and
 * AttributeValue collect their text in an XMLValueExpansion that looks entities up in the node's
 * own document, so that document has to stay alive during the call.
 */
#include "xml/model/XMLDOM.h"

#include "core/DocumentText.h"
#include "core/RuntimeException.h"
#include "xml/model/XMLValueExpansion.h"

#include <libxml/entities.h>
#include <libxml/tree.h>

#include <memory>

namespace {

QString FromXml(const xmlChar* text) { return text ? DocumentText::FromUtf8(reinterpret_cast<const char*>(text)) : QString(); }

// Missing content counts as blank, as does an empty string. Just the four characters XML calls
// white space pass, so a no-break space makes text visible.
bool OnlySpace(const xmlChar* text) {
  if (!text) return true;
  for (const xmlChar* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  return true;
}

// The document's own declarations answer an entity reference; nothing outside is read.
XMLValueExpansion::Lookup DocumentEntities(xmlDocPtr document) {
  // The lambda keeps the bare document pointer and owns nothing. An unknown name gives a default
  // Entity; predefined ones, such as amp, are marked so the expansion can tell them from declared
  // ones.
  return [document](const QByteArray& name) {
    XMLValueExpansion::Entity found;
    if (xmlEntityPtr entity = xmlGetDocEntity(document, reinterpret_cast<const xmlChar*>(name.constData()))) {
      found.content = reinterpret_cast<const char*>(entity->content);
      found.predefined = entity->etype == XML_INTERNAL_PREDEFINED_ENTITY;
    }
    return found;
  };
}

}  // namespace

namespace XMLDOM {

QString Name(xmlNodePtr node) {
  switch (node->type) {
    case XML_TEXT_NODE: return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE: return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE: return QStringLiteral("#comment");
    case XML_DOCUMENT_NODE: return QStringLiteral("#document");
    default: break;
  }
  if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
    const QString local = FromXml(node->name);
    if (node->ns && node->ns->prefix) return FromXml(node->ns->prefix) + u':' + local;
    return local;
  }
  return FromXml(node->name);
}

// The W3C numbers stop at 12, so libxml2's further types are folded in: its DTD node, 14 there,
// answers 10 like a document type.
int Kind(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE: return 1;
    case XML_ATTRIBUTE_NODE: return 2;
    case XML_TEXT_NODE: return 3;
    case XML_CDATA_SECTION_NODE: return 4;
    case XML_ENTITY_REF_NODE: return 5;
    case XML_ENTITY_NODE: return 6;
    case XML_PI_NODE: return 7;
    case XML_COMMENT_NODE: return 8;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return 9;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return 10;
    case XML_DOCUMENT_FRAG_NODE: return 11;
    case XML_NOTATION_NODE: return 12;
    default: return static_cast<int>(node->type);
  }
}

// An attribute's children are the pieces of its value, so it answers none here; AttributeValue
// reads them instead.
xmlNodePtr FirstChild(xmlNodePtr node) {
  // An entity reference points at its declaration in the DTD, which is not part of this tree.
  if (!node || node->type == XML_ENTITY_REF_NODE || node->type == XML_ATTRIBUTE_NODE) return nullptr;
  return node->children;
}

// Walks the sibling links, so the cost grows with index. With two children, index 2 steps off the
// end and gives null.
xmlNodePtr ChildAt(xmlNodePtr node, qint64 index) {
  if (index < 0) return nullptr;
  xmlNodePtr child = FirstChild(node);
  for (qint64 i = 0; child && i < index; ++i) child = child->next;
  return child;
}

qint64 ChildCount(xmlNodePtr node) {
  qint64 n = 0;
  for (xmlNodePtr child = FirstChild(node); child; child = child->next) ++n;
  return n;
}

bool SpacePreserved(xmlNodePtr parent) {
  // The nearest element with a recognised value decides, starting with parent itself; any other
  // value is passed over and the climb goes on.
  for (xmlNodePtr up = parent; up; up = up->parent) {
    if (up->type != XML_ELEMENT_NODE) continue;
    // Looked up by namespace, not by prefix; most elements have none, and that costs no copy.
    xmlAttrPtr attribute = xmlHasNsProp(up, reinterpret_cast<const xmlChar*>("space"), XML_XML_NAMESPACE);
    if (!attribute) continue;
    // Sixteen characters are enough: both words are shorter, and a longer value cut there still
    // matches neither.
    const QString value = AttributeValue(attribute, 16);
    if (value.compare(QLatin1String("preserve"), Qt::CaseInsensitive) == 0) return true;
    if (value.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) return false;
  }
  return false;
}

bool IsVisible(xmlNodePtr node) {
  if (!node) return false;
  if (node->type != XML_TEXT_NODE || !OnlySpace(node->content)) return true;
  return SpacePreserved(node->parent);
}

bool ChildIsVisible(xmlNodePtr child, int& parentPreserves) {
  if (child->type != XML_TEXT_NODE || !OnlySpace(child->content)) return true;
  // Only the first blank child pays for the climb. The cached answer belongs to one parent, so
  // reset it to -1 before another's children.
  if (parentPreserves < 0) parentPreserves = SpacePreserved(child->parent) ? 1 : 0;
  return parentPreserves == 1;
}

QString ReferenceText(xmlNodePtr reference, qsizetype limit, const std::function<bool()>& cancelled) {
  if (!reference || reference->type != XML_ENTITY_REF_NODE || !reference->name) return QString();
  XMLValueExpansion value(limit, DocumentEntities(reference->doc), cancelled);
  value.Reference(QByteArray(reinterpret_cast<const char*>(reference->name)));
  return value.Value();
}

QString AttributeValue(xmlAttrPtr attribute, qsizetype limit, const std::function<bool()>& cancelled) {
  if (!attribute) return QString();
  XMLValueExpansion value(limit, DocumentEntities(attribute->doc), cancelled);
  for (xmlNodePtr part = attribute->children; part && !value.Full(); part = part->next) {
    if (part->type == XML_TEXT_NODE) {
      // Text parts hold their characters decoded already: an '&' in them is a character.
      if (part->content) value.Text(reinterpret_cast<const char*>(part->content), qstrlen(reinterpret_cast<const char*>(part->content)));
    } else if (part->type == XML_ENTITY_REF_NODE) {
      value.Reference(QByteArray(reinterpret_cast<const char*>(part->name)));
    }
    if (cancelled && cancelled()) break;
  }
  return value.Value();
}

QString Markup(xmlNodePtr node) {
  if (!node) return QString();
  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
  if (!buffer) throw RuntimeException(QStringLiteral("The XML markup could not be prepared."));
  if (node->type == XML_DOCUMENT_NODE) {
    xmlChar* memory = nullptr;
    int size = 0;
    // A whole document has its own dump, which also writes the XML declaration; the memory comes
    // from libxml2 and goes back through xmlFree.
    xmlDocDumpMemoryEnc(reinterpret_cast<xmlDocPtr>(node), &memory, &size, "UTF-8");
    QString text = memory ? QString::fromUtf8(reinterpret_cast<const char*>(memory), size) : QString();
    if (memory) xmlFree(memory);
    return text;
  }
  if (xmlNodeDump(buffer.get(), node->doc, node, 0, 0) < 0)
    throw RuntimeException(QStringLiteral("The XML markup could not be prepared."));
  return QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())), xmlBufferLength(buffer.get()));
}

}  // namespace XMLDOM
