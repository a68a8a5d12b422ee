/*
 * Locates one element in XML text as byte offsets, by running expat over the text and counting
 * elements until the wanted path is reached. XMLSourceSpan resets the scan members and feeds the
 * parser, whose callbacks lead to XMLReadOpen and XMLReadClose; these keep the current path and
 * child counts in step and fill mXMLSpan. Tag names and child counts are compared with the
 * caller's on the way, so a text that differs from the tree is refused. The state lives in
 * members, so a task can run one such scan at a time. Further helpers count children, translate
 * paths and check names.
 */
#include "docengine/edit/StructuredSourceEditTask.h"
#include "core/DocumentText.h"

#include "core/InvalidArgumentException.h"

#include <expat.h>

#include <exception>
#include <limits>

namespace {

// The user data handed to expat. It lives on the stack of XMLSourceSpan, which frees the parser
// before this goes out of scope.
struct ReaderScope {
  StructuredSourceEditTask* task = nullptr;
  std::exception_ptr error;
};

// Internal entity references reach this handler instead of being expanded, so the byte
// positions stay those of the text itself and no replacement text is ever built.
void IgnoreDefault(void*, const XML_Char*, int) {}

// True if scan is a prefix of path: for path {2, 0}, the scans {}, {2} and {2, 0} pass, while {1}
// and {2, 0, 5} do not.
bool Contains(const QList<qint64>& path, const QList<qint64>& scan) {
  if (scan.size() > path.size()) return false;
  for (qsizetype i = 0; i < scan.size(); ++i)
    if (scan.at(i) != path.at(i)) return false;
  return true;
}

}  // namespace

namespace {

// Expat's handlers are C callbacks: an exception must not unwind through the parser, so it is
// kept, the pass is stopped and the exception raised again once the parser has returned.
struct XMLSpanReader {
  static void Start(void* data, const XML_Char*, const XML_Char**) {
    auto* scope = static_cast<ReaderScope*>(data);
    try {
      scope->task->XMLReadOpen();
    } catch (...) {
      scope->error = std::current_exception();
    }
  }
  static void End(void* data, const XML_Char*) {
    auto* scope = static_cast<ReaderScope*>(data);
    try {
      scope->task->XMLReadClose();
    } catch (...) {
      scope->error = std::current_exception();
    }
  }
};

}  // namespace

// The path holds ordinals among element children, and an empty one means the root. Both names and
// counts start with the root, so they are one longer than the path. Anything that does not match
// throws InvalidArgumentException.
XMLElementSpan StructuredSourceEditTask::XMLSourceSpan(const QByteArray& text, const QList<qint64>& path,
                                                       const QStringList& names, const QList<qint64>& counts) {
  // These point at the caller's lists and hold only while this call runs.
  mXMLOffsetPath = &path;
  mXMLOffsetNames = &names;
  mXMLOffsetCounts = &counts;
  mXMLScanPath.clear();
  mXMLScanCounts.clear();
  mXMLSpan = XMLElementSpan();
  mXMLScanSource = text;
  mXMLScanMismatch = false;

  // The text is UTF-8 whatever its declaration says; no external entity is ever read.
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) throw RuntimeException(QStringLiteral("The XML reader could not start."));
  ReaderScope scope{this, nullptr};
  XML_SetUserData(parser, &scope);
  XML_SetElementHandler(parser, &XMLSpanReader::Start, &XMLSpanReader::End);
  XML_SetDefaultHandler(parser, &IgnoreDefault);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  mXMLReader = parser;

  bool failed = false;
  const qint64 total = text.size();
  constexpr qint64 kPiece = qint64(1) << 30;
  qint64 offset = 0;
  // XML_Parse takes an int length, so long text goes in pieces: 2.5 GiB takes three calls, the
  // third marked as last. The body runs once even for empty text, so that expat can report the
  // missing root.
  do {
    const qint64 piece = std::min(kPiece, total - offset);
    const bool last = offset + piece >= total;
    if (XML_Parse(parser, text.constData() + offset, static_cast<int>(piece), last ? 1 : 0) != XML_STATUS_OK)
      failed = true;
    offset += piece;
    if (scope.error) {
      XML_StopParser(parser, XML_FALSE);
      break;
    }
  } while (!failed && offset < total);
  failed = failed || XML_GetErrorCode(parser) != XML_ERROR_NONE;

  mXMLReader = nullptr;
  XML_ParserFree(parser);
  // Dropping the shared copy keeps a later change to the text from having to detach.
  mXMLScanSource.clear();
  // Raised again only now, when the parser is freed and the members are cleared, so that an
  // exception leaves neither behind.
  if (scope.error) std::rethrow_exception(scope.error);

  const QString unmatched =
      QStringLiteral("The selected element could not be matched to an editable tag in the XML source.");
  if (failed || mXMLScanMismatch || !mXMLSpan.finish) throw InvalidArgumentException(unmatched);

  const qint64 open = mXMLSpan.open.value_or(-1);
  const qint64 contentStart = mXMLSpan.contentStart.value_or(-1);
  const qint64 contentEnd = *mXMLSpan.contentEnd;
  const qint64 finish = *mXMLSpan.finish;
  const QByteArray name = names.isEmpty() ? QByteArray() : names.last().toUtf8();
  const QString indirect = QStringLiteral("The selected element is not written directly in the XML source.");
  if (open < 0 || contentStart <= open || contentEnd < contentStart || finish < contentEnd || finish > total)
    throw InvalidArgumentException(indirect);
  if (text.at(open) != '<' || text.mid(open + 1, name.size()) != name) throw InvalidArgumentException(indirect);
  // For "<a>x</a>" the four offsets are 0, 3, 4 and 8. For "<a/>" expat reports the end as an
  // empty range just after the tag, giving 0, 4, 4 and 4; contentStart then equals finish and
  // there is no closing tag to check.
  if (contentStart < finish && (text.mid(contentEnd, 2) != "</" || text.mid(contentEnd + 2, name.size()) != name))
    throw InvalidArgumentException(QStringLiteral("The element’s closing tag could not be located."));
  return mXMLSpan;
}

bool StructuredSourceEditTask::XMLReaderOnPath() const {
  return mXMLOffsetPath && Contains(*mXMLOffsetPath, mXMLScanPath);
}

void StructuredSourceEditTask::XMLReadOpen() {
  auto* parser = static_cast<XML_Parser>(mXMLReader);
  // The parent's count so far is the ordinal of the new element: in "<a><b/><c/></a>", opening c
  // makes the path {1} and raises a's count to 2. The root has no parent, so its path stays empty.
  if (!mXMLScanCounts.isEmpty()) {
    mXMLScanPath.append(mXMLScanCounts.last());
    mXMLScanCounts.last() += 1;
  }
  mXMLScanCounts.append(0);
  if (!XMLReaderOnPath()) return;
  const qsizetype depth = mXMLScanPath.size();
  const qint64 at = static_cast<qint64>(XML_GetCurrentByteIndex(parser));
  const qint64 count = XML_GetCurrentByteCount(parser);
  const QByteArray name = depth < mXMLOffsetNames->size() ? mXMLOffsetNames->at(depth).toUtf8() : QByteArray();
  const QByteArray& text = mXMLScanSource;
  if (at < 0 || count <= 0 || at >= text.size() || text.at(at) != '<' || text.mid(at + 1, name.size()) != name) {
    mXMLScanMismatch = true;
  } else {
    const qint64 after = at + 1 + name.size();
    const char next = after < text.size() ? text.at(after) : '\0';
    // The name has to end here, or "item" would also accept the tag "<items>".
    if (next != '/' && next != '>' && SkipTreeSpace(text, after) == after) mXMLScanMismatch = true;
  }
  if (depth == mXMLOffsetPath->size()) {
    mXMLSpan.open = at;
    mXMLSpan.contentStart = at + count;
  }
}

void StructuredSourceEditTask::XMLReadClose() {
  auto* parser = static_cast<XML_Parser>(mXMLReader);
  if (XMLReaderOnPath()) {
    const qsizetype depth = mXMLScanPath.size();
    // The children counted in the text must equal the caller's count at every level of the path.
    // Elements that exist only inside an entity are not seen by this scan, so they show up here as
    // a difference.
    if (mXMLScanCounts.isEmpty() || depth >= mXMLOffsetCounts->size() ||
        mXMLScanCounts.last() != mXMLOffsetCounts->at(depth))
      mXMLScanMismatch = true;
    if (depth == mXMLOffsetPath->size()) {
      const qint64 at = static_cast<qint64>(XML_GetCurrentByteIndex(parser));
      mXMLSpan.contentEnd = at;
      mXMLSpan.finish = at + XML_GetCurrentByteCount(parser);
    }
  }
  if (!mXMLScanCounts.isEmpty()) mXMLScanCounts.removeLast();
  // The root added no step on opening, so the path is already empty when it closes.
  if (!mXMLScanPath.isEmpty()) mXMLScanPath.removeLast();
}

qint64 StructuredSourceEditTask::XMLElementChildren(const XMLNodeRef& node) {
  qint64 count = 0;
  for (XMLNodeRef c = node.FirstChild(); c; c = c.Next())
    if (c.IsElement()) ++count;
  return count;
}

// Counts children of every kind, as the indexes in tree paths do, whereas ordinals count elements
// only.
qint64 StructuredSourceEditTask::XMLChildCount(const XMLNodeRef& node) {
  qint64 count = 0;
  for (XMLNodeRef c = node.FirstChild(); c; c = c.Next()) ++count;
  return count;
}

// Translates ordinals into child indexes, with one path for each level starting at the root's
// empty one. If the children are text, b, text, c, the ordinal path "1" gives "" and "3".
QStringList StructuredSourceEditTask::XMLRevealPaths(const XMLNodeRef& start, const QString& ordinalPath) {
  QStringList paths{QString()};
  QString running;
  XMLNodeRef current = start;
  for (qint64 step : XMLPathParts(ordinalPath)) {
    qint64 elements = 0;
    qint64 j = 0;
    XMLNodeRef found;
    for (XMLNodeRef c = current.FirstChild(); c; c = c.Next(), ++j) {
      if (!c.IsElement()) continue;
      if (elements == step) {
        found = c;
        break;
      }
      ++elements;
    }
    // A step that no longer exists ends the list early, keeping the levels found so far.
    if (!found) break;
    running += (running.isEmpty() ? QString() : QStringLiteral("/")) + QString::number(j);
    paths.append(running);
    current = found;
  }
  return paths;
}

namespace {

// The name start characters of XML 1.0 except the colon, which ValidXMLName treats as the prefix
// separator.
bool NameStart(char32_t c) {
  return c == 0x5F || (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool NameRest(char32_t c) {
  return NameStart(c) || c == 0x2D || c == 0x2E || c == 0xB7 || (c >= 0x30 && c <= 0x39) ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

// Accepts "a" and "a:b" but refuses "", ":b", "a:" and "a:b:c". Whether the prefix is declared is
// not tested here.
bool StructuredSourceEditTask::ValidXMLName(const QString& name) {
  const QStringList parts = name.split(u':');
  if (parts.size() > 2) return false;
  for (const QString& part : parts) {
    if (part.isEmpty()) return false;
    // Reset for each part, so "a:1b" fails just as "1b" does.
    bool first = true;
    for (qsizetype i = 0; i < part.size(); ++i) {
      char32_t c = part.at(i).unicode();
      // A lone surrogate has no code point of its own and is never part of a name.
      if (QChar::isHighSurrogate(c) && i + 1 < part.size() && part.at(i + 1).isLowSurrogate()) {
        c = QChar::surrogateToUcs4(part.at(i), part.at(i + 1));
        ++i;
      } else if (QChar::isSurrogate(c))
        return false;
      if (first ? !NameStart(c) : !NameRest(c)) return false;
      first = false;
    }
  }
  return true;
}

QString StructuredSourceEditTask::XMLQualifiedName(const XMLNodeRef& node) {
  if (!node) return QString();
  return node.Name();
}
