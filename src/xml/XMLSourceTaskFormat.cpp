#include "xml/XMLSourceTask.h"
#include "core/RuntimeException.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kFormatStylesheet[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xsl:transform version=\"1.0\" "
    "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output method=\"xml\" encoding=\"UTF-8\" "
    "indent=\"yes\"/><xsl:template match=\"/\"><xsl:copy-of select=\"/\"/></xsl:template></xsl:transform>";

// The XML declaration of the formatted text, written in UTF-8: the version and the standalone
// declaration the source gives.
QByteArray Declaration(xmlDocPtr source) {
  QByteArray declaration = "<?xml version=\"";
  declaration += source->version ? QByteArray(reinterpret_cast<const char*>(source->version)) : QByteArray("1.0");
  declaration += "\" encoding=\"UTF-8\"";
  if (source->standalone == 1) declaration += " standalone=\"yes\"";
  else if (source->standalone == 0) declaration += " standalone=\"no\"";
  return declaration + "?>\n";
}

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
      if (!HasReference(x) || !xmlStrEqual(x->name, y->name)) continue;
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

bool Same(const xmlChar* a, const xmlChar* b) { return xmlStrEqual(a, b) != 0; }

bool SameNamespace(xmlNsPtr a, xmlNsPtr b) {
  if (!a || !b) return a == b;
  return Same(a->prefix, b->prefix) && Same(a->href, b->href);
}

// An attribute's value with its entity references as written: the same declarations read both.
std::string AttributeValue(xmlAttrPtr attribute) {
  std::string value;
  for (xmlNodePtr part = attribute->children; part; part = part->next) {
    if (part->type == XML_ENTITY_REF_NODE) {
      value += '&';
      if (part->name) value += reinterpret_cast<const char*>(part->name);
      value += ';';
    } else if (part->content) {
      value += reinterpret_cast<const char*>(part->content);
    }
  }
  return value;
}

bool SameValue(xmlAttrPtr a, xmlAttrPtr b) {
  const xmlNodePtr x = a->children;
  const xmlNodePtr y = b->children;
  // The common case, one text each, without building anything.
  if (x && y && !x->next && !y->next && x->type == XML_TEXT_NODE && y->type == XML_TEXT_NODE) return Same(x->content, y->content);
  return AttributeValue(a) == AttributeValue(b);
}

bool SameElementTags(xmlNodePtr a, xmlNodePtr b) {
  if (!Same(a->name, b->name) || !SameNamespace(a->ns, b->ns)) return false;
  xmlAttrPtr x = a->properties;
  xmlAttrPtr y = b->properties;
  for (; x && y; x = x->next, y = y->next)
    if (!Same(x->name, y->name) || !SameNamespace(x->ns, y->ns) || !SameValue(x, y)) return false;
  if (x || y) return false;
  xmlNsPtr m = a->nsDef;
  xmlNsPtr n = b->nsDef;
  for (; m && n; m = m->next, n = n->next)
    if (!SameNamespace(m, n)) return false;
  return !m && !n;
}

// Two lists of children hold the same nodes: runs of character data compared joined (the output
// may split or join text and CDATA), white space left out where dropBlanks says it is layout,
// entity references by name; element pairs are queued for their own children.
template <typename Queue>
bool SameChildren(xmlNodePtr a, xmlNodePtr b, bool dropBlanks, Queue& pending) {
  const auto skip = [dropBlanks](xmlNodePtr n) {
    while (n && (n->type == XML_DTD_NODE || (dropBlanks && BlankText(n)))) n = n->next;
    return n;
  };
  const auto run = [&skip](xmlNodePtr& n, std::string& text) {
    for (; n && IsCharacterData(n); n = skip(n->next))
      if (n->content) text += reinterpret_cast<const char*>(n->content);
  };
  const auto textFollows = [&skip](xmlNodePtr n) {
    const xmlNodePtr next = skip(n->next);
    return next && IsCharacterData(next);
  };
  a = skip(a);
  b = skip(b);
  std::string left;
  std::string right;
  while (a && b) {
    if (IsCharacterData(a) || IsCharacterData(b)) {
      if (!IsCharacterData(a) || !IsCharacterData(b)) return false;
      if (!textFollows(a) && !textFollows(b)) {
        if (!Same(a->content, b->content)) return false;
        a = skip(a->next);
        b = skip(b->next);
        continue;
      }
      left.clear();
      right.clear();
      run(a, left);
      run(b, right);
      if (left != right) return false;
      continue;
    }
    if (a->type != b->type || !Same(a->name, b->name)) return false;
    if ((a->type == XML_COMMENT_NODE || a->type == XML_PI_NODE) && !Same(a->content, b->content)) return false;
    if (a->type == XML_ELEMENT_NODE) {
      if (!SameElementTags(a, b)) return false;
      pending.push_back({a, b});
    }
    a = skip(a->next);
    b = skip(b->next);
  }
  return !a && !b;
}

// Whether two documents hold the same nodes outside the document type, walked without recursion.
bool SameDocument(xmlDocPtr source, xmlDocPtr formatted) {
  if ((source->intSubset == nullptr) != (formatted->intSubset == nullptr)) return false;
  struct Pair {
    xmlNodePtr a;
    xmlNodePtr b;
  };
  std::vector<Pair> pending;
  if (!SameChildren(source->children, formatted->children, true, pending)) return false;
  while (!pending.empty()) {
    const Pair p = pending.back();
    pending.pop_back();
    if (!SameChildren(p.a->children, p.b->children, ElementOnly(p.a), pending)) return false;
  }
  return true;
}

// The formatted text parsed as a file reader would parse it: no network, no entity substitution,
// no DTD loading.
bool ParsesAsSource(const QByteArray& text, xmlDocPtr source) {
  if (text.size() > std::numeric_limits<int>::max()) return false;
  const bool declaresEntities = text.contains("<!ENTITY");
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | (declaresEntities ? 0 : XML_PARSE_HUGE);
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> parsed(
      xmlReadMemory(text.constData(), static_cast<int>(text.size()), nullptr, "UTF-8", options), xmlFreeDoc);
  return parsed && SameDocument(source, parsed.get());
}

}  // namespace

QString XMLSourceTask::FormatXMLDocument(const XMLDocumentHandle& document, const QString& sourceText) {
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
  copy.reset();  // each tree is freed once it has served: a large document is held several times
  if (!output) throw RuntimeException(QStringLiteral("The XML document could not be formatted."));
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> result(output, xmlFreeDoc);
  RestoreAttributeReferences(source, output);

  // The transform's tree has no document type, so its references and defaults would lose their
  // declarations: the declaration is written back where the source has it. Each node outside the
  // document element gets a line of its own, and the text ends with a line end.
  QByteArray text = Declaration(source);
  xmlNodePtr copied = output->children;
  for (xmlNodePtr node = source->children; node; node = node->next) {
    if (node->type == XML_DTD_NODE) {
      // The formatted text ends its lines in LF alone, inside the declaration too; a parser
      // reads every line end as one LF anyway.
      QString declaration = DocumentTypeText(sourceText);
      declaration.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
      text += declaration.isEmpty() ? DumpNode(source, node, 0) : declaration.toUtf8();
    } else {
      if (!copied) throw RuntimeException(FormatFailure());
      text += DumpNode(output, copied, 1);
      copied = copied->next;
    }
    text += '\n';
  }
  const bool leftOver = copied != nullptr;
  result.reset();
  if (leftOver || !ParsesAsSource(text, source)) throw RuntimeException(FormatFailure());
  return QString::fromUtf8(text);
}
