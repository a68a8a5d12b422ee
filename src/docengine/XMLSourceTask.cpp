#include "docengine/XMLSourceTask.h"
#include "core/DocumentText.h"
#include "core/ByteOrderMark.h"

#include "core/InvalidArgumentException.h"
#include "core/Transcoding.h"
#include "docengine/StructuredSourceTask.h"
#include "docengine/XMLChunkReader.h"
#include "docengine/XMLTree.h"
#include "docengine/XMLValueExpansion.h"

#include <simdjson.h>

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// A syntax error of the XML parser, with the line it names (0 when none).
class XMLSyntaxError : public RuntimeException {
 public:
  XMLSyntaxError(QString message, int line) : RuntimeException(std::move(message)), mLine(line) {}
  int Line() const { return mLine; }

 private:
  int mLine;
};

// Outside documents never reach the network or the file system through entities or DTDs.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void InitialiseXML() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

QString FromXml(const xmlChar* text) { return text ? DocumentText::FromUtf8(reinterpret_cast<const char*>(text)) : QString(); }

bool OnlySpace(const xmlChar* text) {
  if (!text) return true;
  for (const xmlChar* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  return true;
}

// The canonical form of one path step: the decimal text of its (possibly negative) value.
bool CanonicalStep(QStringView part, qint64& value) {
  if (part.isEmpty() || part.size() > 20) return false;
  qsizetype i = 0;
  bool negative = false;
  if (part.at(0) == u'-') {
    negative = true;
    i = 1;
    if (part.size() == 1) return false;
  }
  if (part.size() - i > 1 && part.at(i) == u'0') return false;
  if (negative && part.size() == 2 && part.at(1) == u'0') return false;  // "-0" reads back as "0"
  qint64 v = 0;
  for (; i < part.size(); ++i) {
    const QChar c = part.at(i);
    if (c < u'0' || c > u'9') return false;
    const qint64 d = c.unicode() - u'0';
    if (v > (std::numeric_limits<qint64>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  value = negative ? -v : v;
  return true;
}

// The node's name as a document model reports it, for the search text.
QString DOMName(xmlNodePtr node) {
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

QString LineText(const QByteArray& bytes, int line) {
  if (line <= 0) return QString();
  qsizetype start = 0;
  for (int i = 1; i < line; ++i) {
    const qsizetype next = bytes.indexOf('\n', start);
    if (next < 0) return QString();
    start = next + 1;
  }
  qsizetype end = bytes.indexOf('\n', start);
  if (end < 0) end = bytes.size();
  // Only a little is shown; decode no more than needed.
  const qsizetype take = std::min<qsizetype>(end - start, 400);
  QString text = DocumentText::FromUtf8(bytes.constData() + start, take);
  if (text.endsWith(u'\r')) text.chop(1);
  return text;
}



// The encoding a declaration names, read from the first bytes in the given form; empty when
// the prolog names none.
QString DeclaredEncoding(const QString& head) {
  if (!head.startsWith(QLatin1String("<?xml"))) return QString();
  const qsizetype end = head.indexOf(QLatin1String("?>"));
  const QString declaration = end < 0 ? head : head.left(end);
  const qsizetype at = declaration.indexOf(QLatin1String("encoding"));
  if (at < 0) return QString();
  qsizetype i = at + 8;
  while (i < declaration.size() && declaration.at(i).isSpace()) ++i;
  if (i >= declaration.size() || declaration.at(i) != u'=') return QString();
  ++i;
  while (i < declaration.size() && declaration.at(i).isSpace()) ++i;
  if (i >= declaration.size() || (declaration.at(i) != u'"' && declaration.at(i) != u'\'')) return QString();
  const QChar quote = declaration.at(i);
  const qsizetype close = declaration.indexOf(quote, i + 1);
  if (close < 0) return QString();
  return declaration.mid(i + 1, close - i - 1).trimmed();
}

// A byte-order mark and a declaration that name different encodings make the document not
// well-formed; the parser itself lets the mark win silently.
void CheckMarkAgainstDeclaration(const QByteArray& bytes) {
  const auto mismatch = [](const QString& declared, const char* mark) {
    throw RuntimeException(QStringLiteral("The XML declares the encoding \u201C") + declared +
                           QStringLiteral("\u201D but starts with a ") + QLatin1String(mark) +
                           QStringLiteral(" byte-order mark."));
  };
  using ByteOrderMark::Form;
  const ByteOrderMark::Mark* found = ByteOrderMark::Find(bytes);
  if (!found || found->form == Form::UTF32BE) return;
  const qsizetype head = std::min<qsizetype>(bytes.size(), 512);
  if (found->form == Form::UTF8) {
    const qsizetype skip = found->bytes.size();
    const QString declared = DeclaredEncoding(QString::fromLatin1(bytes.constData() + skip, head - skip));
    if (!declared.isEmpty() && !Transcoding::IsUTF8Name(declared)) mismatch(declared, "UTF-8");
    return;
  }
  // A UTF-32LE mark begins with the UTF-16LE one and is read past those two bytes the same way.
  const bool little = found->form != Form::UTF16BE;
  QString text;
  for (qsizetype i = 2; i + 1 < head; i += 2) {
    const uchar a = static_cast<uchar>(bytes.at(i)), b = static_cast<uchar>(bytes.at(i + 1));
    text.append(QChar(little ? (b << 8 | a) : (a << 8 | b)));
  }
  const QString declared = DeclaredEncoding(text);
  if (!declared.isEmpty() && !declared.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive) &&
      !declared.startsWith(QLatin1String("UTF16"), Qt::CaseInsensitive) &&
      declared.compare(QLatin1String("ISO-10646-UCS-2"), Qt::CaseInsensitive) != 0)
    mismatch(declared, "UTF-16");
}

// XML holds no NUL character anywhere. The parser refuses one inside the document element but
// ends the document at one after it, which would hide every byte past it and leave a file that
// no edit could write back faithfully: such a source is refused, saying where the NUL is.
// Offsets count bytes of the file; a UTF-16 or UTF-32 source is read in its own code units.
void RefuseNulCharacter(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype size = bytes.size();
  const auto starts = [&](const char* head, qsizetype n) {
    return size >= n && std::memcmp(data, head, static_cast<size_t>(n)) == 0;
  };
  using ByteOrderMark::Form;
  const ByteOrderMark::Mark* mark = ByteOrderMark::Find(bytes);
  const auto marked = [&](Form form) { return mark && mark->form == form; };
  int unit = 1;
  bool little = false;
  if (marked(Form::UTF32LE) || starts("<\0\0\0", 4)) {
    unit = 4;
    little = true;
  } else if (marked(Form::UTF32BE) || starts("\0\0\0<", 4)) {
    unit = 4;
  } else if (marked(Form::UTF16LE) || starts("<\0?\0", 4)) {
    unit = 2;
    little = true;
  } else if (marked(Form::UTF16BE) || starts("\0<\0?", 4)) {
    unit = 2;
  }
  qsizetype at = -1;
  qint64 line = 1;
  if (unit == 1) {
    const void* found = std::memchr(data, 0, static_cast<size_t>(size));
    if (!found) return;
    at = static_cast<const uchar*>(found) - data;
    line += std::count(data, data + at, uchar('\n'));
  } else {
    for (qsizetype i = 0; i + unit <= size; i += unit) {
      quint32 c = 0;
      for (int k = 0; k < unit; ++k) c = c << 8 | data[i + (little ? unit - 1 - k : k)];
      if (c == 0) {
        at = i;
        break;
      }
      if (c == '\n') ++line;
    }
    if (at < 0) return;
  }
  throw XMLSyntaxError(QStringLiteral("The XML holds a NUL character (line %1, byte %2), which XML does not allow.")
                           .arg(line)
                           .arg(at + 1),
                       0);
}

// The first failure the parser reports, which names the limit a later one only follows from.
struct FirstParseError {
  int code = 0;
  QString message;
  int line = 0;
  // Whether the document type declares entities, as far as the parse read (a failure inside the
  // document type counts as declaring them: more may follow).
  bool declaresEntities = false;
};

// The parse in progress on this thread; the parser hands its own context to the callback.
thread_local FirstParseError* gFirstError = nullptr;

void RecordFirstError(void* ctx, xmlErrorPtr error) {
  FirstParseError* first = gFirstError;
  if (!first || !error || first->code != 0) return;
  if (ctx && static_cast<xmlParserCtxtPtr>(ctx)->inSubset != 0) first->declaresEntities = true;
  // A namespace the document uses without declaring, or a warning, leaves it readable: the
  // report kept is the one that stops the parse.
  if (error->domain == XML_FROM_NAMESPACE || error->level == XML_ERR_WARNING) return;
  first->code = error->code ? error->code : -1;
  first->message = error->message ? QString::fromUtf8(error->message).trimmed() : QString();
  first->line = error->line;
}

void RecordEntityDeclaration(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                             xmlChar* content) {
  if (FirstParseError* first = gFirstError) first->declaresEntities = true;
  xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
}

bool IsLimitError(const FirstParseError& error) {
  return error.message.contains(QLatin1String("XML_PARSE_HUGE")) || error.message.contains(QLatin1String("too long")) ||
         error.message.contains(QLatin1String("huge"), Qt::CaseInsensitive);
}

// A limit the parser still enforces, in the user's words rather than the parser's option names.
QString LimitMessage(const FirstParseError& error) {
  if (error.message.startsWith(QLatin1String("Excessive depth")))
    return QStringLiteral("The XML nests elements too deeply to be opened.");
  return QStringLiteral("The XML holds a text, name or value too large to be opened.");
}

// The document's own declarations answer an entity reference; nothing outside is read.
XMLValueExpansion::Lookup DocumentEntities(xmlDocPtr document) {
  return [document](const QByteArray& name) {
    XMLValueExpansion::Entity found;
    if (xmlEntityPtr entity = xmlGetDocEntity(document, reinterpret_cast<const xmlChar*>(name.constData()))) {
      found.content = reinterpret_cast<const char*>(entity->content);
      found.predefined = entity->etype == XML_INTERNAL_PREDEFINED_ENTITY;
    }
    return found;
  };
}

// What a copy of an element's content takes of one entity's replacement text at most.
constexpr qsizetype kEntityTextLimit = qsizetype{1} << 24;

}  // namespace

// The shared task's XML snapshot (XMLRoot, XMLTreeRoot, XMLSource, XMLDocumentSource) is
// defined here, beside the parser set-up and the failures it shares with the XML engine.

XMLDocumentHandle StructuredSourceTask::XMLRoot(const QByteArray& bytes) {
  XMLDocumentHandle cached = SourceSnapshotCache::FindXML(bytes);
  if (cached.IsValid()) return cached;
  InitialiseXML();
  if (bytes.size() > std::numeric_limits<int>::max())
    throw RuntimeException(QStringLiteral("The XML source is too large to parse."));
  CheckMarkAgainstDeclaration(bytes);
  RefuseNulCharacter(bytes);
  // No network, no DTD loading, no entity substitution, blanks kept; errors come back, not printed.
  // Compact text nodes save memory; the tree is never changed after parsing (see the handle).
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
  // The parse runs on a thread of its own that this one waits for while watching the cancel
  // flag: inside one construct (tens of thousands of attributes on one tag) the parser works for
  // many seconds without a read, so a stop could not otherwise end the step. A parse given up
  // finishes on its own and frees what it made; it holds its own share of the bytes.
  const auto parse = [&](int extra, FirstParseError& first) -> xmlDocPtr {
    struct Shared {
      std::mutex lock;
      std::condition_variable done;
      bool finished = false;
      std::atomic<bool> abandoned{false};
      xmlDocPtr document = nullptr;
      FirstParseError first;
    };
    auto shared = std::make_shared<Shared>();
    const QByteArray source = bytes;
    const int flags = options | extra;
    const auto body = [shared, source, flags] {
      FirstParseError error;
      xmlDocPtr document = nullptr;
      if (xmlParserCtxtPtr context = xmlNewParserCtxt()) {
        context->sax->serror = RecordFirstError;
        context->sax->entityDecl = RecordEntityDeclaration;
        XMLChunkReader reader{&source, 0, &shared->abandoned};
        gFirstError = &error;
        document = xmlCtxtReadIO(context, XMLChunkReader::Read, XMLChunkReader::Close, &reader, nullptr, nullptr, flags);
        gFirstError = nullptr;
        if (document && !context->wellFormed) {
          xmlFreeDoc(document);
          document = nullptr;
        }
        if (!document && error.code == 0) {
          const xmlError* last = xmlCtxtGetLastError(context);
          error.code = -1;
          error.message = last && last->message ? QString::fromUtf8(last->message).trimmed() : QString();
          error.line = last ? last->line : 0;
        }
        xmlFreeParserCtxt(context);
      } else {
        error.code = -1;
        error.message = QStringLiteral("The XML parser could not start.");
      }
      std::lock_guard<std::mutex> guard(shared->lock);
      if (shared->abandoned.load()) {
        if (document) xmlFreeDoc(document);
      } else {
        shared->document = document;
        shared->first = error;
      }
      shared->finished = true;
      shared->done.notify_all();
    };
    try {
      std::thread(body).detach();
    } catch (const std::system_error&) {
      body();  // no thread to spare: parse here, unstoppable but complete
    }
    std::unique_lock<std::mutex> guard(shared->lock);
    while (!shared->finished) {
      if (IsCancelled()) {
        shared->abandoned.store(true);
        return nullptr;
      }
      shared->done.wait_for(guard, std::chrono::milliseconds(20));
    }
    first = shared->first;
    return shared->document;
  };
  // The parser's own limits (depth 256, 10 MB per text or value) refuse documents that are
  // simply large. Without them it also stops checking how far entities amplify, so the large
  // form is used only for documents whose parse met no entity declaration.
  FirstParseError first;
  xmlDocPtr document = parse(0, first);
  if (!document && !IsCancelled() && IsLimitError(first)) {
    if (first.declaresEntities) throw XMLSyntaxError(LimitMessage(first), first.line);
    first = FirstParseError();
    document = parse(XML_PARSE_HUGE, first);
    if (!document && IsLimitError(first)) throw XMLSyntaxError(LimitMessage(first), first.line);
  }
  if (!document) {
    if (IsCancelled()) throw StepCancelled();
    throw XMLSyntaxError(first.message, first.line);
  }
  XMLDocumentHandle handle = XMLDocumentHandle::Counted(document);
  SourceSnapshotCache::StoreXML(bytes, handle);
  return handle;
}

std::shared_ptr<const XMLTree> StructuredSourceTask::XMLTreeRoot(const QByteArray& bytes, XMLTree::Fallback* fallback) {
  if (fallback) *fallback = XMLTree::Fallback::None;
  if (auto cached = SourceSnapshotCache::FindXMLTree(bytes)) return cached;
  InitialiseXML();
  if (bytes.size() > std::numeric_limits<int>::max()) return nullptr;
  // The same checks and options as the full document's parse: what one refuses the other does.
  try {
    CheckMarkAgainstDeclaration(bytes);
    RefuseNulCharacter(bytes);
  } catch (const RuntimeException&) {
    return nullptr;
  }
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
  // On a thread of its own, watched for a stop, as the full document's parse is.
  const auto parse = [&](int extra, XMLTree::Outcome& outcome, QString& firstError, XMLTree::Fallback& reason,
                         bool& declaresEntities) -> std::shared_ptr<const XMLTree> {
    struct Shared {
      std::mutex lock;
      std::condition_variable done;
      bool finished = false;
      std::atomic<bool> abandoned{false};
      std::shared_ptr<const XMLTree> tree;
      XMLTree::Outcome outcome = XMLTree::Outcome::Refused;
      QString firstError;
      XMLTree::Fallback reason = XMLTree::Fallback::None;
      bool declaresEntities = false;
    };
    auto shared = std::make_shared<Shared>();
    const QByteArray source = bytes;
    const int flags = options | extra;
    const auto body = [shared, source, flags] {
      XMLTree::Outcome result = XMLTree::Outcome::Refused;
      QString error;
      XMLTree::Fallback why = XMLTree::Fallback::None;
      bool declares = false;
      std::shared_ptr<const XMLTree> tree = XMLTree::Parse(source, flags, &shared->abandoned, result, &error, &why, &declares);
      std::lock_guard<std::mutex> guard(shared->lock);
      if (!shared->abandoned.load()) {
        shared->tree = std::move(tree);
        shared->outcome = result;
        shared->firstError = error;
        shared->reason = why;
        shared->declaresEntities = declares;
      }
      shared->finished = true;
      shared->done.notify_all();
    };
    try {
      std::thread(body).detach();
    } catch (const std::system_error&) {
      body();
    }
    std::unique_lock<std::mutex> guard(shared->lock);
    while (!shared->finished) {
      if (IsCancelled()) {
        shared->abandoned.store(true);
        outcome = XMLTree::Outcome::Cancelled;
        return nullptr;
      }
      shared->done.wait_for(guard, std::chrono::milliseconds(20));
    }
    outcome = shared->outcome;
    firstError = shared->firstError;
    reason = shared->reason;
    declaresEntities = shared->declaresEntities;
    return shared->tree;
  };
  XMLTree::Outcome outcome = XMLTree::Outcome::Refused;
  QString firstError;
  XMLTree::Fallback reason = XMLTree::Fallback::None;
  bool declaresEntities = false;
  std::shared_ptr<const XMLTree> tree = parse(0, outcome, firstError, reason, declaresEntities);
  if (outcome == XMLTree::Outcome::Refused) {
    FirstParseError first;
    first.message = firstError;
    // The parser's own limits refuse documents that are simply large; the large form is taken
    // where the full document takes it: no entity declared. Otherwise the full document says
    // which limit.
    if (IsLimitError(first)) {
      if (declaresEntities) {
        outcome = XMLTree::Outcome::NeedsDocument;
        reason = XMLTree::Fallback::EntityLimit;
      } else {
        tree = parse(XML_PARSE_HUGE, outcome, firstError, reason, declaresEntities);
      }
    }
  }
  if (outcome == XMLTree::Outcome::Cancelled) throw StepCancelled();
  if (fallback) *fallback = outcome == XMLTree::Outcome::NeedsDocument ? reason : XMLTree::Fallback::None;
  if (outcome != XMLTree::Outcome::Built) return nullptr;
  SourceSnapshotCache::StoreXMLTree(bytes, tree);
  return tree;
}

QString XMLSourceTask::XMLReferenceText(xmlNodePtr reference, qsizetype limit, const std::function<bool()>& cancelled) {
  if (!reference || reference->type != XML_ENTITY_REF_NODE || !reference->name) return QString();
  XMLValueExpansion value(limit, DocumentEntities(reference->doc), cancelled);
  value.Reference(QByteArray(reinterpret_cast<const char*>(reference->name)));
  return value.Value();
}

QString XMLSourceTask::XMLAttributeValue(xmlAttrPtr attribute, qsizetype limit, const std::function<bool()>& cancelled) {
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

XMLDocumentHandle StructuredSourceTask::XMLSource(const QByteArray& bytes) {
  if (XMLDocumentHandle cached = SourceSnapshotCache::FindXML(bytes); cached.IsValid()) return cached;
  if (std::shared_ptr<const XMLTree> tree = XMLTreeRoot(bytes)) return XMLDocumentHandle::FromTree(std::move(tree));
  if (IsCancelled()) throw StepCancelled();
  // A document type, or a document the parse refuses: the full document, which says why.
  return XMLRoot(bytes);
}

void XMLSourceTask::ParseSource(const QByteArray& bytes, ContentWork::ParsedSource& result) {
  XMLDocumentHandle document;
  try {
    document = XMLSource(bytes);
  } catch (const XMLSyntaxError& e) {
    QString message = e.Message().left(1200);
    if (message.isEmpty()) message = QStringLiteral("The XML is invalid.");
    const QString line = LineText(bytes, e.Line());
    if (!line.isEmpty()) message += QStringLiteral("\nLine: ") + line.left(40);
    result.error = message;
    return;
  }
  const XMLNodeRef element = document.Root();
  if (!element) throw InvalidArgumentException(QStringLiteral("The XML source must have a document element."));
  result.root = document;
  QString encoding = document.Encoding();
  if (encoding.isEmpty()) {
    QByteArray mark;
    encoding = SourceEncoding(bytes, QString(), mark);
  }
  result.encoding = encoding;
  result.rootRow = XMLRow(element, QString(), QString());
  XMLNodeDetails details;
  details.displayPath = QStringLiteral("/") + XMLLabel(element);
  if (!IsCancelled()) {
    // The window gets a preview of the document's text; Copy XML asks for the whole of it.
    PrepareXMLDetails(element, ContentWork::DetailsPurpose::Display, true, details, XMLDocumentPreview(document, bytes), true);
  }
  result.rootDetails = details;
  result.bytes = bytes;
}

QList<qint64> XMLSourceTask::XMLPathParts(const QString& path) {
  QList<qint64> parts;
  if (path.isEmpty()) return parts;
  for (QStringView part : QStringView(path).split(u'/')) {
    qint64 value = 0;
    if (!CanonicalStep(part, value) || value < 0)
      throw RuntimeException(QStringLiteral("The selected XML path is invalid."));
    parts.append(value);
  }
  return parts;
}

XMLNodeRef XMLSourceTask::ResolveXMLNode(XMLNodeRef root, const QString& path) {
  if (path.isEmpty()) return root;
  XMLNodeRef current = root;
  for (QStringView part : QStringView(path).split(u'/')) {
    qint64 value = 0;
    if (!current || !CanonicalStep(part, value)) throw RuntimeException(QStringLiteral("The selected XML path is unavailable."));
    XMLNodeRef child = current.ChildAt(value);
    if (!child) throw RuntimeException(QStringLiteral("The selected XML node is unavailable."));
    current = child;
  }
  return current;
}

xmlNodePtr XMLSourceTask::ResolveXML(xmlNodePtr root, const QString& path) {
  return ResolveXMLNode(XMLNodeRef(root), path).Dom();
}

xmlNodePtr XMLSourceTask::XMLFirstChild(xmlNodePtr node) {
  // An entity reference points at its declaration in the DTD, which is not part of this tree.
  if (!node || node->type == XML_ENTITY_REF_NODE || node->type == XML_ATTRIBUTE_NODE) return nullptr;
  return node->children;
}

xmlNodePtr XMLSourceTask::XMLChildAt(xmlNodePtr node, qint64 index) {
  if (index < 0) return nullptr;
  xmlNodePtr child = XMLFirstChild(node);
  for (qint64 i = 0; child && i < index; ++i) child = child->next;
  return child;
}

qint64 XMLSourceTask::XMLChildCount(xmlNodePtr node) {
  qint64 n = 0;
  for (xmlNodePtr child = XMLFirstChild(node); child; child = child->next) ++n;
  return n;
}

int XMLSourceTask::XMLNodeKind(xmlNodePtr node) {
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

QString XMLSourceTask::XMLDOMName(xmlNodePtr node) { return DOMName(node); }

QString XMLSourceTask::XMLType(const XMLNodeRef& node) {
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

QString XMLSourceTask::XMLLabel(const XMLNodeRef& node) { return XMLNodeLabel(node); }

QString XMLSourceTask::XMLNodeLabel(const XMLNodeRef& node) {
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

bool XMLSourceTask::XMLSpacePreserved(xmlNodePtr parent) {
  for (xmlNodePtr up = parent; up; up = up->parent) {
    if (up->type != XML_ELEMENT_NODE) continue;
    // Looked up by namespace, not by prefix; most elements have none, and that costs no copy.
    xmlAttrPtr attribute = xmlHasNsProp(up, reinterpret_cast<const xmlChar*>("space"), XML_XML_NAMESPACE);
    if (!attribute) continue;
    const QString value = XMLAttributeValue(attribute, 16);
    if (value.compare(QLatin1String("preserve"), Qt::CaseInsensitive) == 0) return true;
    if (value.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) return false;
  }
  return false;
}

bool XMLSourceTask::XMLNodeIsVisible(xmlNodePtr node) {
  if (!node) return false;
  if (node->type != XML_TEXT_NODE || !OnlySpace(node->content)) return true;
  return XMLSpacePreserved(node->parent);
}

bool XMLSourceTask::XMLChildIsVisible(xmlNodePtr child, int& parentPreserves) {
  if (child->type != XML_TEXT_NODE || !OnlySpace(child->content)) return true;
  if (parentPreserves < 0) parentPreserves = XMLSpacePreserved(child->parent) ? 1 : 0;
  return parentPreserves == 1;
}

SourceNodeRow XMLSourceTask::XMLRow(const XMLNodeRef& node, const QString& path, const QString& displayPath) {
  return XMLRowAt(node, path, XMLPathParts(path), displayPath);
}

SourceNodeRow XMLSourceTask::XMLRowAt(const XMLNodeRef& node, const QString& path, QList<qint64> indices,
                                             const QString& displayPath) {
  SourceNodeRow row;
  row.indices = std::move(indices);
  row.label = XMLLabel(node);
  row.path = path;
  row.displayPath = displayPath;
  row.type = XMLType(node);
  qint64 visible = 0;
  int preserves = -1;
  if (const XMLTree* tree = node.Tree(); tree && node.IsElement()) {
    // The same count straight from the tree's nodes: a branch may hold millions.
    const bool keeps = tree->Preserves(node.TreeNode());
    quint32 seen = 0;
    for (quint32 c = tree->FirstChild(node.TreeNode()); c != XMLTree::kNone; c = tree->NextSibling(c)) {
      if ((++seen & 0xFFFF) == 0 && IsCancelled()) break;
      if (keeps || !tree->IsBlank(c)) ++visible;
    }
  } else {
    for (XMLNodeRef c = node.FirstChild(); c; c = c.Next()) {
      if (IsCancelled()) break;
      if (node.ChildIsVisible(c, preserves)) ++visible;
    }
  }
  row.expandable = visible > 0;
  row.childCount = node.IsElement() ? visible : 0;
  return row;
}

QString XMLSourceTask::XMLDisplayPath(const XMLNodeRef& root, const QString& path) {
  QStringList steps{XMLLabel(root)};
  const QList<qint64> positions = XMLPathParts(path);
  XMLNodeRef current = root;
  for (qint64 p : positions) {
    if (IsCancelled()) return QString();
    const XMLNodeRef child = current.ChildAt(p);
    if (!child) throw RuntimeException(QStringLiteral("The selected XML node is unavailable."));
    QString step;
    const int kind = child.Kind();
    switch (kind) {
      case 3: step = QStringLiteral("text()"); break;
      case 4: step = QStringLiteral("cdata()"); break;
      case 8: step = QStringLiteral("comment()"); break;
      default: step = XMLLabel(child);
    }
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
        if ((position & 0xFFFF) == 0 && IsCancelled()) return QString();
        if (tree->KindOf(s) == childKind && tree->NameId(s) == name && (keeps || !tree->IsBlank(s))) {
          ++total;
          if (position <= p) ++ordinal;
        }
      }
    } else {
      for (XMLNodeRef s = current.FirstChild(); s; s = s.Next(), ++position) {
        if (IsCancelled()) return QString();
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

QString XMLSourceTask::RootText(const XMLNodeRef& node, qsizetype limit) {
  QString text;
  if (!node) return text;
  // Iterative depth-first walk below the node, with the way back kept on a stack.
  std::vector<XMLNodeRef> stack;
  XMLNodeRef current = node.FirstChild();
  while (current) {
    if (IsCancelled()) break;
    const int kind = current.Kind();
    if (kind == 3 || kind == 4) {
      text += DocumentText::FromUtf8(current.Content());
      if (limit >= 0 && text.size() > limit) break;
    } else if (kind == 5) {
      // A reference to an internal entity reads as its replacement text, as the document's
      // reader sees it (its declaration is not walked as a branch of the tree).
      text += current.ReferenceText(limit >= 0 ? std::max<qsizetype>(limit - text.size(), 0) + 1 : kEntityTextLimit,
                                    [this] { return IsCancelled(); });
      if (limit >= 0 && text.size() > limit) break;
    }
    if (XMLNodeRef first = current.FirstChild()) {
      stack.push_back(current);
      current = first;
      continue;
    }
    current = current.Next();
    while (!current && !stack.empty()) {
      current = stack.back().Next();
      stack.pop_back();
    }
  }
  return text;
}

QString XMLSourceTask::XMLMarkup(xmlNodePtr node) {
  if (!node) return QString();
  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
  if (!buffer) throw RuntimeException(QStringLiteral("The XML markup could not be prepared."));
  if (node->type == XML_DOCUMENT_NODE) {
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(reinterpret_cast<xmlDocPtr>(node), &memory, &size, "UTF-8");
    QString text = memory ? QString::fromUtf8(reinterpret_cast<const char*>(memory), size) : QString();
    if (memory) xmlFree(memory);
    return text;
  }
  if (xmlNodeDump(buffer.get(), node->doc, node, 0, 0) < 0)
    throw RuntimeException(QStringLiteral("The XML markup could not be prepared."));
  return QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())), xmlBufferLength(buffer.get()));
}

void XMLSourceTask::PrepareXMLDetails(const XMLNodeRef& node, ContentWork::DetailsPurpose purpose, bool markup,
                                             XMLNodeDetails& details, const QString& documentText, bool nodeInfo) {
  if (!node || IsCancelled()) return;
  const bool display = purpose == ContentWork::DetailsPurpose::Display;
  QString text;
  const int kind = node.Kind();
  if (!documentText.isEmpty())
    text = documentText;
  else if (markup)
    text = node.Markup();
  else if (kind == 1)
    // A display is cut at the preview's length: the rest of a large element's text is not made.
    text = RootText(node, display ? kPreviewLimit + 2 : -1);
  else if (kind == 3 || kind == 4 || kind == 7 || kind == 8)
    text = node.Dom() ? FromXml(node.Dom()->content) : DocumentText::FromUtf8(node.Content());
  else if (kind == 2)
    text = XMLAttributeValue(reinterpret_cast<xmlAttrPtr>(node.Dom()));
  if (display && documentText.isEmpty())
    text = CutPreview(text, markup ? QStringLiteral("Copy XML") : QStringLiteral("Copy Content"));
  details.text = text;
  if (display && nodeInfo) {
    QList<XMLNodeDetails::Attribute> attributes;
    for (const XMLNodeRef::Attribute& a : node.Attributes()) {
      if (IsCancelled()) return;
      attributes.append({node.AttributeName(a), node.AttributeValue(a, kPreviewLimit, [this] { return IsCancelled(); })});
    }
    details.attributes = attributes;
  }
}

QString StructuredSourceTask::XMLDocumentSource(const XMLDocumentHandle& document, const QByteArray& bytes) {
  try {
    return DecodeSource(bytes, document.Encoding());
  } catch (const InvalidArgumentException&) {
    // An encoding the parser reads but the decoder does not: the full document's own text.
    const XMLDocumentHandle full = document.Document() ? document : XMLRoot(bytes);
    return XMLSourceTask::XMLMarkup(reinterpret_cast<xmlNodePtr>(full.Document()));
  }
}

QString XMLSourceTask::XMLDocumentPreview(const XMLDocumentHandle& document, const QByteArray& bytes) {
  const QString copyXML = QStringLiteral("Copy XML");
  QByteArray mark;
  if (Transcoding::IsUTF8Name(SourceEncoding(bytes, document.Encoding(), mark))) {
    const char* data = bytes.constData() + mark.size();
    const size_t length = static_cast<size_t>(bytes.size() - mark.size());
    if (simdjson::validate_utf8(data, length)) {
      // Four bytes per character at most: this head holds the whole preview.
      const size_t head = std::min<size_t>(length, static_cast<size_t>(kPreviewLimit) * 4 + 16);
      const QString text = QString::fromUtf8(data, static_cast<qsizetype>(head));
      if (head == length || text.size() > kPreviewLimit) return CutPreview(text, copyXML);
    }
  }
  return CutPreview(XMLDocumentSource(document, bytes), copyXML);
}
