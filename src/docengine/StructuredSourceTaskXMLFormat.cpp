#include "docengine/StructuredSourceTask.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <vector>

namespace {

const char kFormatStylesheet[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xsl:transform version=\"1.0\" "
    "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output method=\"xml\" encoding=\"UTF-8\" "
    "indent=\"yes\"/><xsl:template match=\"/\"><xsl:copy-of select=\"/\"/></xsl:template></xsl:transform>";

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

QString FormatFailure() {
  return QStringLiteral(
      "The formatted XML would not hold the same elements, attributes and text as the document, so nothing was "
      "written.");
}

bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Index just past the end of what starts at from and ends with close, or -1.
qsizetype Past(const QString& text, qsizetype from, QLatin1String close) {
  const qsizetype at = text.indexOf(close, from);
  return at < 0 ? -1 : at + close.size();
}

// The document type declaration exactly as the source writes it: the prolog's comments,
// instructions and quoted literals are skipped, so a "]" or ">" inside them ends nothing.
QString DocumentTypeText(const QString& source) {
  qsizetype i = 0;
  if (source.startsWith(u'\uFEFF')) ++i;
  while (i >= 0 && i < source.size()) {
    if (IsSpace(source.at(i))) {
      ++i;
    } else if (source.mid(i, 4) == QLatin1String("<!--")) {
      i = Past(source, i + 4, QLatin1String("-->"));
    } else if (source.mid(i, 2) == QLatin1String("<?")) {
      i = Past(source, i + 2, QLatin1String("?>"));
    } else {
      break;
    }
  }
  if (i < 0 || source.mid(i, 9) != QLatin1String("<!DOCTYPE")) return QString();
  const qsizetype start = i;
  i += 9;
  bool subset = false;
  while (i >= 0 && i < source.size()) {
    const QChar c = source.at(i);
    if (c == u'"' || c == u'\'') {
      const qsizetype close = source.indexOf(c, i + 1);
      i = close < 0 ? -1 : close + 1;
    } else if (subset && source.mid(i, 4) == QLatin1String("<!--")) {
      i = Past(source, i + 4, QLatin1String("-->"));
    } else if (subset && source.mid(i, 2) == QLatin1String("<?")) {
      i = Past(source, i + 2, QLatin1String("?>"));
    } else if (c == u'[' && !subset) {
      subset = true;
      ++i;
    } else if (c == u']' && subset) {
      subset = false;
      ++i;
    } else if (c == u'>' && !subset) {
      return source.mid(start, i + 1 - start);
    } else {
      ++i;
    }
  }
  return QString();
}

// The node as the transform's own output writes it: UTF-8 characters as they are.
QByteArray DumpNode(xmlDocPtr document, xmlNodePtr node, int format) {
  std::unique_ptr<xmlOutputBuffer, int (*)(xmlOutputBufferPtr)> buffer(xmlAllocOutputBuffer(nullptr), xmlOutputBufferClose);
  if (!buffer) throw RuntimeException(QStringLiteral("The XML document could not be formatted."));
  xmlNodeDumpOutput(buffer.get(), document, node, 0, format, "UTF-8");
  if (xmlOutputBufferFlush(buffer.get()) < 0 || buffer->error)
    throw RuntimeException(QStringLiteral("The XML document could not be formatted."));
  return QByteArray(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer.get())),
                    static_cast<qsizetype>(xmlOutputBufferGetSize(buffer.get())));
}

QByteArray Bytes(const xmlChar* text) { return text ? QByteArray(reinterpret_cast<const char*>(text)) : QByteArray(); }

// The elements of a document one after another in document order, walked without recursion and
// never into entity references (their children are the declaration's).
class ElementWalk {
 public:
  explicit ElementWalk(xmlDocPtr document) : mNext(document->children) { Settle(); }
  xmlNodePtr Next() {
    xmlNodePtr current = mNext;
    if (!current) return nullptr;
    mNext = current->children ? current->children : After(current);
    Settle();
    return current;
  }

 private:
  static xmlNodePtr After(xmlNodePtr node) {
    while (node && !node->next) {
      xmlNodePtr parent = node->parent;
      node = parent && parent->type == XML_ELEMENT_NODE ? parent : nullptr;
    }
    return node ? node->next : nullptr;
  }
  void Settle() {
    while (mNext && mNext->type != XML_ELEMENT_NODE) mNext = After(mNext);
  }
  xmlNodePtr mNext;
};

bool HasReference(xmlAttrPtr attribute) {
  for (xmlNodePtr part = attribute->children; part; part = part->next)
    if (part->type == XML_ENTITY_REF_NODE) return true;
  return false;
}

// The transform's copy of an attribute drops the entity references in its value: they are put
// back as the source writes them, its document type being kept.
void RestoreAttributeReferences(xmlDocPtr source, xmlDocPtr output) {
  ElementWalk from(source);
  ElementWalk to(output);
  for (xmlNodePtr a = from.Next(), b = to.Next(); a && b; a = from.Next(), b = to.Next()) {
    xmlAttrPtr x = a->properties;
    xmlAttrPtr y = b->properties;
    for (; x && y; x = x->next, y = y->next) {
      if (!HasReference(x) || Bytes(x->name) != Bytes(y->name)) continue;
      xmlFreeNodeList(y->children);
      y->children = y->last = nullptr;
      for (xmlNodePtr part = x->children; part; part = part->next) {
        xmlNodePtr copy = part->type == XML_ENTITY_REF_NODE ? xmlNewReference(output, part->name)
                                                            : xmlNewDocText(output, part->content);
        if (!copy) throw RuntimeException(QStringLiteral("The XML document could not be formatted."));
        copy->parent = reinterpret_cast<xmlNodePtr>(y);
        if (y->last) {
          y->last->next = copy;
          copy->prev = y->last;
        } else {
          y->children = copy;
        }
        y->last = copy;
      }
    }
  }
}

// ---- Comparing the formatted document with its source ----------------------------------------

bool BlankText(xmlNodePtr node) {
  if (node->type != XML_TEXT_NODE) return false;
  for (const xmlChar* p = node->content; p && *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  return true;
}

bool IsCharacterData(xmlNodePtr node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

// Elements whose children are only elements, comments, instructions and white space: the
// indenting output adds and changes white space there and nowhere else.
bool ElementOnly(xmlNodePtr element) {
  if (xmlNodeGetSpacePreserve(element) == 1) return false;
  for (xmlNodePtr c = element->children; c; c = c->next)
    if ((IsCharacterData(c) && !BlankText(c)) || c->type == XML_ENTITY_REF_NODE) return false;
  return true;
}

// One comparable item of a node list: runs of character data joined (the output may split or
// join text and CDATA), entity references by name, elements by their node.
struct Item {
  int kind = 0;
  QByteArray name;
  QByteArray value;
  xmlNodePtr element = nullptr;
};

std::vector<Item> Items(xmlNodePtr first, bool dropBlanks) {
  std::vector<Item> items;
  for (xmlNodePtr c = first; c; c = c->next) {
    if (c->type == XML_DTD_NODE) continue;
    if (IsCharacterData(c)) {
      if (dropBlanks && BlankText(c)) continue;
      if (!items.empty() && items.back().kind == XML_TEXT_NODE)
        items.back().value += Bytes(c->content);
      else
        items.push_back({XML_TEXT_NODE, QByteArray(), Bytes(c->content), nullptr});
      continue;
    }
    Item item{static_cast<int>(c->type), Bytes(c->name), QByteArray(), nullptr};
    if (c->type == XML_ELEMENT_NODE)
      item.element = c;
    else if (c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE)
      item.value = Bytes(c->content);
    items.push_back(std::move(item));
  }
  return items;
}

QByteArray Namespace(xmlNsPtr ns) { return ns ? Bytes(ns->prefix) + '\x01' + Bytes(ns->href) : QByteArray(); }

// An attribute's value with its entity references as written: the same declarations read both.
QByteArray AttributeValue(xmlAttrPtr attribute) {
  QByteArray value;
  for (xmlNodePtr part = attribute->children; part; part = part->next) {
    if (part->type == XML_ENTITY_REF_NODE)
      value += '&' + Bytes(part->name) + ';';
    else
      value += Bytes(part->content);
  }
  return value;
}

bool SameElementTags(xmlNodePtr a, xmlNodePtr b) {
  if (Bytes(a->name) != Bytes(b->name) || Namespace(a->ns) != Namespace(b->ns)) return false;
  xmlAttrPtr x = a->properties;
  xmlAttrPtr y = b->properties;
  for (; x && y; x = x->next, y = y->next)
    if (Bytes(x->name) != Bytes(y->name) || Namespace(x->ns) != Namespace(y->ns) || AttributeValue(x) != AttributeValue(y))
      return false;
  if (x || y) return false;
  xmlNsPtr m = a->nsDef;
  xmlNsPtr n = b->nsDef;
  for (; m && n; m = m->next, n = n->next)
    if (Namespace(m) != Namespace(n)) return false;
  return !m && !n;
}

// Whether two documents hold the same nodes outside the document type, walked without recursion.
bool SameDocument(xmlDocPtr source, xmlDocPtr formatted) {
  if ((source->intSubset == nullptr) != (formatted->intSubset == nullptr)) return false;
  struct Pair {
    xmlNodePtr a;
    xmlNodePtr b;
  };
  std::vector<Pair> pending;
  const auto compare = [&](xmlNodePtr a, xmlNodePtr b, bool dropBlanks) {
    const std::vector<Item> left = Items(a, dropBlanks);
    const std::vector<Item> right = Items(b, dropBlanks);
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
      if (left[i].kind != right[i].kind || left[i].name != right[i].name || left[i].value != right[i].value) return false;
      if (left[i].element) {
        if (!SameElementTags(left[i].element, right[i].element)) return false;
        pending.push_back({left[i].element, right[i].element});
      }
    }
    return true;
  };
  if (!compare(source->children, formatted->children, true)) return false;
  while (!pending.empty()) {
    const Pair p = pending.back();
    pending.pop_back();
    if (!compare(p.a->children, p.b->children, ElementOnly(p.a))) return false;
  }
  return true;
}

// The formatted text parsed as a file reader would parse it: no network, no entity substitution,
// no DTD loading.
bool ParsesAsSource(const QByteArray& text, xmlDocPtr source) {
  const bool declaresEntities = text.contains("<!ENTITY");
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | (declaresEntities ? 0 : XML_PARSE_HUGE);
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> parsed(
      xmlReadMemory(text.constData(), static_cast<int>(text.size()), nullptr, "UTF-8", options), xmlFreeDoc);
  return parsed && SameDocument(source, parsed.get());
}

}  // namespace

QString StructuredSourceTask::FormatXMLDocument(const XMLDocumentHandle& document, const QString& sourceText) {
  xmlDocPtr source = document.Document();
  if (!source) throw RuntimeException(QStringLiteral("The XML document could not be formatted."));
  xmlDocPtr sheetDoc = xmlReadMemory(kFormatStylesheet, static_cast<int>(sizeof(kFormatStylesheet) - 1), nullptr, "UTF-8",
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!sheetDoc) throw RuntimeException(QStringLiteral("The XML formatting could not start."));
  xsltStylesheetPtr sheet = xsltParseStylesheetDoc(sheetDoc);  // owns sheetDoc from here
  if (!sheet) {
    xmlFreeDoc(sheetDoc);
    throw RuntimeException(QStringLiteral("The XML formatting could not start."));
  }
  // The transform may read or write nothing outside the document.
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                    XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
  // The transform takes the document type out of the tree it reads and numbers its elements in
  // their content fields: it gets a copy, since the document is shared and never changed.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> copy(xmlCopyDoc(source, 1), xmlFreeDoc);
  xsltTransformContextPtr context = copy ? xsltNewTransformContext(sheet, copy.get()) : nullptr;
  xmlDocPtr output = nullptr;
  if (context) {
    xsltSetCtxtSecurityPrefs(prefs, context);
    output = xsltApplyStylesheetUser(sheet, copy.get(), nullptr, nullptr, nullptr, context);
  }
  if (context) xsltFreeTransformContext(context);
  xsltFreeSecurityPrefs(prefs);
  xsltFreeStylesheet(sheet);
  if (!output) throw RuntimeException(QStringLiteral("The XML document could not be formatted."));
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> result(output, xmlFreeDoc);
  RestoreAttributeReferences(source, output);

  // The transform's tree has no document type, so its references and defaults would lose their
  // declarations: the declaration is written back where the source has it. Each node outside the
  // document element gets a line of its own, and the text ends with a line end.
  QByteArray text(kDeclaration);
  xmlNodePtr copied = output->children;
  for (xmlNodePtr node = source->children; node; node = node->next) {
    if (node->type == XML_DTD_NODE) {
      QString declaration = DocumentTypeText(sourceText);
      text += declaration.isEmpty() ? DumpNode(source, node, 0) : declaration.toUtf8();
    } else {
      if (!copied) throw RuntimeException(FormatFailure());
      text += DumpNode(output, copied, 1);
      copied = copied->next;
    }
    text += '\n';
  }
  if (copied || !ParsesAsSource(text, source)) throw RuntimeException(FormatFailure());
  return QString::fromUtf8(text);
}
