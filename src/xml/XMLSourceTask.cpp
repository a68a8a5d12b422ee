#include "xml/XMLSourceTask.h"
#include "core/DocumentText.h"
#include "core/ByteOrderMark.h"

#include "core/InvalidArgumentException.h"
#include "core/ThreadShares.h"
#include "core/Transcoding.h"
#include "tree/SourceSnapshotCache.h"
#include "xml/XMLSnapshots.h"
#include "tree/base/StepCancelled.h"
#include "tree/StructuredSourceTask.h"
#include "xml/model/XMLChunkReader.h"
#include "xml/model/XMLDOM.h"
#include "xml/XMLNodeRows.h"
#include "xml/model/XMLTree.h"
#include "tree/ContentWorkerRequest.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/xmlsave.h>

#include <QThread>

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
#include <vector>

namespace {

// A syntax error of the XML parser, with the line and column it names (0 when none).
class XMLSyntaxError : public RuntimeException {
 public:
  XMLSyntaxError(QString message, int line, int column = 0)
      : RuntimeException(std::move(message)), mLine(line), mColumn(column) {}
  int Line() const { return mLine; }
  int Column() const { return mColumn; }

 private:
  int mLine;
  int mColumn;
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

// The text of a line of the source around a column (both counted from 1, the column in
// characters as the parser counts them), read in the source's own encoding: a byte-order mark
// or a "<" in UTF-16 or UTF-32, else the declared encoding, else UTF-8. Empty when the source
// has no such line.
QString FaultText(const QByteArray& bytes, int line, int column, qsizetype length) {
  if (line <= 0) return QString();
  const qsizetype head = std::min<qsizetype>(bytes.size(), 512);
  QByteArray mark;
  QString encoding = StructuredSourceTask::SourceEncoding(bytes, DeclaredEncoding(QString::fromLatin1(bytes.constData(), head)), mark);
  // Lines are found in code units of the encoding's width; every encoding the parser reads
  // otherwise writes a line feed as the one byte 0A.
  int unit = 1;
  bool little = false;
  if (encoding.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive) ||
      encoding.startsWith(QLatin1String("UTF-32"), Qt::CaseInsensitive)) {
    unit = encoding.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive) ? 2 : 4;
    little = encoding.endsWith(QLatin1String("LE"), Qt::CaseInsensitive);
    // A mark names its order; its bytes are not the text's.
    if (!encoding.endsWith(QLatin1String("LE"), Qt::CaseInsensitive) && !encoding.endsWith(QLatin1String("BE"), Qt::CaseInsensitive))
      encoding += QLatin1String("BE");
  }
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype size = bytes.size() - (bytes.size() - mark.size()) % unit;
  const auto isLineFeed = [&](qsizetype at) {
    quint32 c = 0;
    for (int k = 0; k < unit; ++k) c = c << 8 | data[at + (little ? unit - 1 - k : k)];
    return c == '\n';
  };
  qsizetype start = mark.size();
  for (int seen = 1; seen < line; ++seen) {
    qsizetype at = start;
    if (unit == 1) {
      const void* found = std::memchr(data + at, '\n', static_cast<size_t>(size - at));
      at = found ? static_cast<const uchar*>(found) - data : size;
    } else {
      while (at < size && !isLineFeed(at)) at += unit;
    }
    if (at >= size) return QString();
    start = at + unit;
  }
  qsizetype end = start;
  if (unit == 1) {
    const void* found = std::memchr(data + start, '\n', static_cast<size_t>(size - start));
    end = found ? static_cast<const uchar*>(found) - data : size;
  } else {
    while (end < size && !isLineFeed(end)) end += unit;
  }
  // The line up to a little past the column, at four bytes a character at most.
  const qsizetype wanted = (static_cast<qsizetype>(std::max(column, 1)) + length) * 4;
  const QByteArray lineBytes = bytes.mid(start, std::min(end - start, wanted - wanted % unit));
  QString text;
  QByteArray utf8;
  if (encoding.isEmpty() || Transcoding::IsUTF8Name(encoding)) {
    text = DocumentText::FromUtf8(lineBytes);
  } else {
    // What converts before a byte the encoding does not hold (or a character the cut split).
    Transcoding::Convert(lineBytes, encoding, QStringLiteral("UTF-8"), utf8, {Transcoding::Irreversible::Allowed, true});
    text = DocumentText::FromUtf8(utf8);
  }
  if (text.endsWith(u'\r')) text.chop(1);
  // The fault stands at the middle of what is shown where the line allows.
  const qsizetype characters = text.size();
  qsizetype from = column > 0 ? static_cast<qsizetype>(column) - 1 - length / 2 : 0;
  from = std::max<qsizetype>(0, std::min(from, characters - length));
  if (from > 0 && text.at(from).isLowSurrogate()) ++from;
  return DocumentText::LeftWhole(text.mid(from), length);
}

// The first NUL byte, a large text looked through in pieces at once (each piece's first NUL;
// the first piece that has one holds the text's).
const uchar* FirstNul(const uchar* data, qsizetype size) {
  constexpr qsizetype kPiece = qsizetype{32} << 20;
  const int pieces = static_cast<int>(std::min<qsizetype>(std::clamp(QThread::idealThreadCount(), 1, 8), size / kPiece));
  if (pieces < 2) return static_cast<const uchar*>(std::memchr(data, 0, static_cast<size_t>(size)));
  std::vector<const uchar*> found(static_cast<size_t>(pieces), nullptr);
  const qsizetype each = size / pieces;
  ThreadShares::Run(pieces, [&](int piece) {
    const qsizetype from = each * piece;
    const qsizetype to = piece + 1 == pieces ? size : from + each;
    found[static_cast<size_t>(piece)] = static_cast<const uchar*>(std::memchr(data + from, 0, static_cast<size_t>(to - from)));
  });
  for (const uchar* first : found)
    if (first) return first;
  return nullptr;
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
    const uchar* found = FirstNul(data, size);
    if (!found) return;
    at = found - data;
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
  int column = 0;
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
  first->column = error->int2;
}

void RecordEntityDeclaration(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                             xmlChar* content) {
  if (FirstParseError* first = gFirstError) first->declaresEntities = true;
  xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
}

// The parser names a limit it met in the words of the construct: "Name too long", "AttValue
// length too long", "Comment too big found", "CData section too big found", "PI x too big
// found", "huge text node", "Huge input lookup", "Excessive depth ... use XML_PARSE_HUGE".
bool IsLimitError(const FirstParseError& error) {
  return error.message.contains(QLatin1String("XML_PARSE_HUGE")) || error.message.contains(QLatin1String("too long")) ||
         error.message.contains(QLatin1String("too big")) || error.message.contains(QLatin1String("huge"), Qt::CaseInsensitive);
}

// A limit the parser still enforces, in the user's words rather than the parser's option names.
QString LimitMessage(const FirstParseError& error) {
  if (error.message.startsWith(QLatin1String("Excessive depth")))
    return QStringLiteral("The XML nests elements too deeply to be opened.");
  return QStringLiteral("The XML holds a text, name or value too large to be opened.");
}

}  // namespace

// The shared task's XML snapshot (XMLRoot, XMLTreeRoot, XMLSource, XMLDocumentSource) is
// defined here, beside the parser set-up and the failures it shares with the XML engine.

XMLDocumentHandle XMLSourceTask::XMLRoot(const QByteArray& bytes) {
  XMLDocumentHandle cached = SourceSnapshotCache::FindXML(bytes);
  if (cached.IsValid()) return cached;
  if (IsCancelled()) throw StepCancelled();  // as in XMLTreeRoot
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
          error.column = last ? last->int2 : 0;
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
    if (first.declaresEntities) throw XMLSyntaxError(LimitMessage(first), first.line, first.column);
    first = FirstParseError();
    document = parse(XML_PARSE_HUGE, first);
    if (!document && IsLimitError(first)) throw XMLSyntaxError(LimitMessage(first), first.line, first.column);
  }
  if (!document) {
    if (IsCancelled()) throw StepCancelled();
    throw XMLSyntaxError(first.message, first.line, first.column);
  }
  XMLDocumentHandle handle = XMLDocumentHandle::Counted(document);
  SourceSnapshotCache::StoreXML(bytes, handle);
  return handle;
}

std::shared_ptr<const XMLTree> XMLSourceTask::XMLTreeRoot(const QByteArray& bytes, XMLTree::Fallback* fallback) {
  if (fallback) *fallback = XMLTree::Fallback::None;
  if (auto cached = SourceSnapshotCache::FindXMLTree(bytes)) return cached;
  // A stop given before the parse starts: a small document's parse could end before the wait
  // below first looks at the stop, and the stopped step would answer with its tree.
  if (IsCancelled()) throw StepCancelled();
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

XMLDocumentHandle XMLSourceTask::XMLSource(const QByteArray& bytes) {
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
    if (e.Line() > 0) {
      message += e.Column() > 0 ? QStringLiteral(" (line %1, column %2)").arg(e.Line()).arg(e.Column())
                                : QStringLiteral(" (line %1)").arg(e.Line());
    }
    const QString line = FaultText(bytes, e.Line(), e.Column(), 40);
    if (!line.isEmpty()) message += QStringLiteral("\nLine: ") + line;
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
  details.displayPath = QStringLiteral("/") + XMLNodeRows::Label(element);
  if (!IsCancelled()) {
    // The window gets a preview of the document's text; Copy XML asks for the whole of it.
    PrepareXMLDetails(element, ContentWork::DetailsPurpose::Display, true, details, XMLDocumentPreview(document, bytes), true,
                      bytes.size());
  }
  result.rootDetails = details;
  result.bytes = bytes;
}

QString XMLSourceTask::XMLDocumentSource(const XMLDocumentHandle& document, const QByteArray& bytes) {
  try {
    return DecodeSource(bytes, document.Encoding());
  } catch (const InvalidArgumentException&) {
    // An encoding the parser reads but the decoder does not: the full document's own text.
    const XMLDocumentHandle full = document.Document() ? document : XMLRoot(bytes);
    return XMLDOM::Markup(reinterpret_cast<xmlNodePtr>(full.Document()));
  }
}

