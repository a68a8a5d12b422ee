/*
 * Finds where one XML element's start tag, content and end tag lie in the UTF-8 source, as byte
 * offsets an edit can splice at. XMLEditSpan first has TreeSpanReader derive the places from the
 * compact tree, and where that yields nothing it falls back to XMLSourceSpan, which runs an expat
 * pass over the whole text. During that pass the expat callbacks reach XMLReadOpen and
 * XMLReadClose, which share the scan members with XMLSourceSpan and depend on it having set them
 * up first. The remaining functions count children, turn element ordinals into row paths and check
 * element names.
 */
#include "xml/edit/XMLSourceEditTask.h"
#include "tree/edit/SourceSplice.h"
#include "core/DocumentText.h"

#include "core/InvalidArgumentException.h"
#include "xml/XMLRowPath.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <limits>
#include <unordered_map>

namespace {

// Expat hands its callbacks a single pointer, so this joins the task they call with the slot in
// which they leave an exception for XMLSourceSpan to raise again.
struct ReaderScope {
  XMLSourceEditTask* task = nullptr;
  std::exception_ptr error;
};

// Internal entity references reach this handler instead of being expanded, so the byte
// positions stay those of the text itself and no replacement text is ever built.
void IgnoreDefault(void*, const XML_Char*, int) {}

// True when scan is a prefix of path, the whole path included. For path 0, 2, 1 the scans (none),
// 0 and 0, 2 match, so the target's ancestors count as on the path, while 0, 1 does not.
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

namespace {

// An element's span read from the compact tree instead of a pass over the text: each node's
// place follows from its neighbours' (a text or section taken from the source knows its own,
// the document element's tags are noted by the parse, an element ends with its last child's
// end and its end tag, a node begins where the one before it ends) and is checked against the
// delimiters in the text. Any place that cannot be told or checked answers nothing, and the
// caller reads the text instead. Offsets are those of the tree's source.
class TreeSpanReader {
 public:
  TreeSpanReader(const XMLTree& tree) : mTree(tree), mText(tree.Source().constData()), mSize(tree.Source().size()) {}

  // The reader learns parents only from here and from its own sibling walks. Start fails for a
  // node whose parent was never recorded, so the chain from the document element down has to be
  // set before Span is called.
  void SetParent(quint32 node, quint32 parent) { mParents[node] = parent; }
  // The child of the node's parent just before it (kNone for the first), when known already.
  void SetPrevious(quint32 node, quint32 previous) {
    mPrevious[node] = previous;
    // A sibling shares its parent, which is copied only if the node's own is already known;
    // SetParent therefore has to come before SetPrevious.
    if (previous != XMLTree::kNone && mParents.count(node)) mParents[previous] = mParents[node];
  }

  std::optional<XMLElementSpan> Span(quint32 element) {
    const std::optional<qint64> open = Open(element);
    const std::optional<qint64> contentStart = open ? ContentStart(element) : std::nullopt;
    const std::optional<qint64> finish = contentStart ? End(element) : std::nullopt;
    // mFailed is tested as well as the result, so a failure noted anywhere on the way discards the
    // whole span.
    if (!finish || mFailed) return std::nullopt;
    XMLElementSpan span;
    span.open = *open;
    span.contentStart = *contentStart;
    // A quoted value ends in its quote, so "/" directly before ">" occurs only in a self-closing
    // tag. For "<a/>" at offset 10, open is 10 and the other three places are all 14.
    if (*contentStart >= 2 && mText[*contentStart - 1] == '>' && mText[*contentStart - 2] == '/') {
      if (*finish != *contentStart) return std::nullopt;
      span.contentEnd = *finish;
    } else {
      // An end tag holds no '<' but its first.
      qint64 at = *finish - 1;
      while (at > *contentStart && mText[at] != '<') --at;
      // In "<a>hi</a>" at offset 0, finish is 9 and the walk back from 8 stops at 5, which becomes
      // contentEnd, with contentStart at 3. The name is checked too, so the end tag of another
      // element is not taken for this one.
      if (!IsAt(at, "</") || !NameAt(at + 2, element)) return std::nullopt;
      span.contentEnd = at;
    }
    span.finish = *finish;
    return span;
  }

 private:
  // Start and End call each other, back through siblings and down into last children, so a long
  // run of nodes without known places would nest deeply. Past this depth the reader gives up and
  // the text is parsed instead.
  static constexpr int kDepth = 512;
  // The work limit for one reader, 67,108,864 steps: a sibling visited costs one step, and a scan
  // over bytes about one for every 64 bytes.
  static constexpr qint64 kSteps = qint64(64) << 20;

  bool IsAt(qint64 at, const char* what) const {
    const qint64 n = static_cast<qint64>(std::strlen(what));
    return at >= 0 && at + n <= mSize && std::memcmp(mText + at, what, static_cast<size_t>(n)) == 0;
  }
  bool BytesAt(qint64 at, const QByteArray& what) const {
    return at >= 0 && at + what.size() <= mSize && std::memcmp(mText + at, what.constData(), static_cast<size_t>(what.size())) == 0;
  }
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  // The node's name at at, followed by what may end a name in a tag.
  bool NameAt(qint64 at, quint32 node) const {
    // The byte after the name matters: without that test the name "a" would match in "<ab>". A
    // name that runs up to the end of the text is refused as well.
    const QByteArray name = mTree.NameBytes(node);
    if (!BytesAt(at, name) || at + name.size() >= mSize) return false;
    const char next = mText[at + name.size()];
    return Space(next) || next == '>' || next == '/';
  }
  // Failure is sticky: once mFailed is set, Start and End refuse any place not already stored, so
  // the search unwinds quickly instead of trying other routes.
  std::optional<qint64> Fail() {
    mFailed = true;
    return std::nullopt;
  }
  bool Spend(qint64 steps = 1) {
    mSteps += steps;
    return mSteps <= kSteps;
  }

  std::optional<quint32> Parent(quint32 node) const {
    const auto it = mParents.find(node);
    if (it == mParents.end()) return std::nullopt;
    return it->second;
  }

  // The child of parent just before node, or kNone for the first.
  std::optional<quint32> Previous(quint32 node, quint32 parent) {
    // A neighbour given by SetPrevious saves walking the siblings from the first child, which is
    // costly under a parent with very many children.
    if (const auto it = mPrevious.find(node); it != mPrevious.end()) return it->second;
    quint32 before = XMLTree::kNone;
    for (quint32 c = mTree.FirstChild(parent); c != XMLTree::kNone; c = mTree.NextSibling(c)) {
      if (!Spend()) return std::nullopt;
      if (c == node) {
        // Recording the parent here lets Start work for that sibling in turn when its own end has
        // to be worked out from its beginning.
        if (before != XMLTree::kNone) mParents[before] = parent;
        return before;
      }
      before = c;
    }
    // No value means that node is not among parent's children, which callers must keep apart from
    // kNone, the valid answer for a first child.
    return std::nullopt;
  }
  std::optional<quint32> LastChild(quint32 element) {
    quint32 last = XMLTree::kNone;
    for (quint32 c = mTree.FirstChild(element); c != XMLTree::kNone; c = mTree.NextSibling(c)) {
      if (!Spend()) return std::nullopt;
      last = c;
    }
    // End of this child may need its Start, which looks up the parent recorded here.
    if (last != XMLTree::kNone) mParents[last] = element;
    return last;
  }

  // Where the element's start tag begins.
  std::optional<qint64> Open(quint32 element) {
    std::optional<qint64> at;
    if (element == XMLTree::Root()) {
      // A prolog can stand before the document element, so its place cannot follow from a
      // preceding sibling and has to come from the parse.
      if (mTree.RootOpen() == XMLTree::kNone) return Fail();
      at = mTree.RootOpen();
    } else {
      at = Start(element);
    }
    if (!at || !IsAt(*at, "<") || !NameAt(*at + 1, element)) return Fail();
    return at;
  }

  // One past the start tag's '>': a start tag holds no '<', and a '>' in it only in a quoted
  // value.
  std::optional<qint64> ContentStart(quint32 element) {
    const std::optional<qint64> open = Open(element);
    if (!open) return Fail();
    char quote = 0;
    // The scan starts past the name and tracks the open quote. In "<a b="1>0">" the ">" at 7 lies
    // inside the value and is passed over; the one at 10 ends the tag, so the result is 11.
    for (qint64 at = *open + 1 + mTree.NameBytes(element).size(); at < mSize; ++at) {
      const char c = mText[at];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        return Fail();
      } else if (c == '>') {
        if (!Spend((at - *open) / 64 + 1)) return Fail();
        return at + 1;
      }
    }
    return Fail();
  }

  // Where the node begins: where the node before it ends, or past its parent's start tag.
  std::optional<qint64> Start(quint32 node) {
    // Places are stored once found, so chains that meet at the same node are followed only once.
    if (const auto it = mStarts.find(node); it != mStarts.end()) return it->second;
    if (++mDepth > kDepth || mFailed) return Fail();
    std::optional<qint64> at;
    const std::optional<quint32> parent = Parent(node);
    if (parent) {
      const std::optional<quint32> before = Previous(node, *parent);
      // A first child begins at its parent's content start, any other where its predecessor ends.
      // An unknown parent or predecessor leaves at empty, which fails below.
      if (before) at = *before == XMLTree::kNone ? ContentStart(*parent) : End(*before);
    }
    --mDepth;
    if (!at) return Fail();
    mStarts[node] = *at;
    return at;
  }

  // One past the node's last byte.
  std::optional<qint64> End(quint32 node) {
    if (const auto it = mEnds.find(node); it != mEnds.end()) return it->second;
    if (++mDepth > kDepth || mFailed) return Fail();
    const std::optional<qint64> at = EndOf(node);
    --mDepth;
    if (!at) return Fail();
    mEnds[node] = *at;
    return at;
  }

  // The tag has to stand exactly at at: if the text holds anything between the last known child
  // and the end tag, this gives no answer. White space is allowed after the name, as in "</a >".
  std::optional<qint64> EndTag(qint64 at, quint32 element) {
    if (!IsAt(at, "</") || !NameAt(at + 2, element)) return std::nullopt;
    at += 2 + mTree.NameBytes(element).size();
    while (at < mSize && Space(mText[at])) ++at;
    if (!IsAt(at, ">")) return std::nullopt;
    return at + 1;
  }

  // The first of the delimiter at or after at (and within a bounded look).
  std::optional<qint64> Find(qint64 at, const char* delimiter) {
    // Callers have just matched an opening delimiter that ends at or before at, which keeps the
    // remaining length from going negative.
    const QByteArrayView rest(mText + at, mSize - at);
    const qsizetype found = rest.indexOf(QByteArrayView(delimiter));
    if (found < 0 || !Spend(found / 64 + 1)) return std::nullopt;
    return at + found;
  }

  std::optional<qint64> EndOf(quint32 node) {
    const XMLTree::Kind kind = mTree.KindOf(node);
    if (kind == XMLTree::Kind::Element) {
      if (node == XMLTree::Root()) {
        // The end noted by the parse spares a walk through the last children, and kNone means none
        // was noted.
        if (mTree.RootFinish() == XMLTree::kNone) return std::nullopt;
        return mTree.RootFinish();
      }
      const std::optional<quint32> last = LastChild(node);
      if (!last) return std::nullopt;
      if (*last == XMLTree::kNone) {
        const std::optional<qint64> contentStart = ContentStart(node);
        if (!contentStart) return std::nullopt;
        // With no children the element either closed itself, ending where its start tag does, or
        // its end tag has to follow at once.
        if (mText[*contentStart - 2] == '/') return contentStart;
        return EndTag(*contentStart, node);
      }
      const std::optional<qint64> content = End(*last);
      if (!content) return std::nullopt;
      return EndTag(*content, node);
    }
    // The pointer itself tells whether the text is a slice of the source. Text held elsewhere, or
    // empty text, has no such place and is located through Start below.
    const QByteArray text = mTree.TextBytes(node);
    // A range of the source knows where it stands: its end follows without the nodes before it.
    if (!text.isEmpty() && text.constData() >= mText && text.constData() + text.size() <= mText + mSize) {
      const qint64 from = text.constData() - mText;
      const qint64 to = from + text.size();
      switch (kind) {
        case XMLTree::Kind::Text: return to;
        case XMLTree::Kind::CDATA:
          // The opening delimiter is 9 bytes long. A section opening at 20 with 5 bytes of content
          // has from 29 and to 34, and ends at 37.
          if (IsAt(from - 9, "<![CDATA[") && IsAt(to, "]]>")) return to + 3;
          return std::nullopt;
        case XMLTree::Kind::Comment:
          if (IsAt(from - 4, "<!--") && IsAt(to, "-->")) return to + 3;
          return std::nullopt;
        case XMLTree::Kind::Instruction:
          if (IsAt(to, "?>")) return to + 2;
          return std::nullopt;
        default: return std::nullopt;
      }
    }
    const std::optional<qint64> start = Start(node);
    if (!start) return std::nullopt;
    qint64 at = *start;
    switch (kind) {
      case XMLTree::Kind::Text: {
        // A text holds no '<'; an '&' in it begins a character or predefined reference, any
        // other reference is a node of its own.
        while (at < mSize && mText[at] != '<') {
          if (mText[at] == '&' && !(IsAt(at, "&#") || IsAt(at, "&lt;") || IsAt(at, "&gt;") || IsAt(at, "&amp;") ||
                                    IsAt(at, "&apos;") || IsAt(at, "&quot;")))
            break;
          ++at;
        }
        // An empty run means that no text stands where the tree has a text node, so the tree and
        // the bytes cannot be matched here. In "a&lt;b&x;" the walk passes "&lt;" and stops at 6,
        // before "&x;".
        if (at == *start || !Spend((at - *start) / 64 + 1)) return std::nullopt;
        return at;
      }
      case XMLTree::Kind::CDATA: {
        // Sections next to each other are one node, its text theirs with line ends as the
        // parser delivers them.
        QByteArray read;
        // Using <= lets an empty section after the last matching one still join the node. For text
        // "abcd" written as sections "ab" and "cd", read grows to 2 and then 4 bytes, and at ends
        // past the second section.
        while (read.size() <= text.size() && IsAt(at, "<![CDATA[")) {
          const std::optional<qint64> close = Find(at + 9, "]]>");
          if (!close) return std::nullopt;
          QByteArray section(mText + at + 9, *close - at - 9);
          // "\r\n" has to be replaced first; otherwise it would turn into two line ends and the
          // comparison with the node's text would fail.
          read += section.replace("\r\n", "\n").replace('\r', '\n');
          at = *close + 3;
        }
        // Comparing the joined content guards against taking too few or too many sections.
        if (at == *start || read != text) return std::nullopt;
        return at;
      }
      case XMLTree::Kind::Comment: {
        if (!IsAt(at, "<!--")) return std::nullopt;
        // XML forbids "--" inside a comment, so the first "-->" is its end.
        const std::optional<qint64> close = Find(at + 4, "-->");
        return close ? std::optional<qint64>(*close + 3) : std::nullopt;
      }
      case XMLTree::Kind::Instruction: {
        if (!IsAt(at, "<?") || !BytesAt(at + 2, mTree.NameBytes(node))) return std::nullopt;
        const std::optional<qint64> close = Find(at + 2 + mTree.NameBytes(node).size(), "?>");
        return close ? std::optional<qint64>(*close + 2) : std::nullopt;
      }
      case XMLTree::Kind::EntityReference: {
        const QByteArray name = mTree.NameBytes(node);
        if (!IsAt(at, "&") || !BytesAt(at + 1, name) || !IsAt(at + 1 + name.size(), ";")) return std::nullopt;
        // The name plus "&" and ";": a reference "&x;" at 6 ends at 9.
        return at + name.size() + 2;
      }
      case XMLTree::Kind::Element: break;
    }
    return std::nullopt;
  }

  // Held by reference, with mText pointing into its source, so the tree has to outlive the reader.
  const XMLTree& mTree;
  const char* mText;
  qint64 mSize;
  std::unordered_map<quint32, quint32> mParents;
  std::unordered_map<quint32, quint32> mPrevious;
  std::unordered_map<quint32, qint64> mStarts;
  std::unordered_map<quint32, qint64> mEnds;
  int mDepth = 0;
  qint64 mSteps = 0;
  bool mFailed = false;
};

}  // namespace

std::optional<XMLElementSpan> XMLSourceEditTask::XMLTreeSpan(const XMLTree& tree, const QList<XMLNodeRef>& scope,
                                                                    const XMLNodeRef& previous) {
  // The scope has to start at the document element, because the parent links are built from
  // consecutive entries and the search leans on that element's noted tags.
  if (scope.isEmpty() || scope.first().TreeNode() != XMLTree::Root()) return std::nullopt;
  TreeSpanReader reader(tree);
  for (qsizetype i = 1; i < scope.size(); ++i) {
    if (scope.at(i).TreeNode() == XMLTree::kNone) return std::nullopt;
    reader.SetParent(scope.at(i).TreeNode(), scope.at(i - 1).TreeNode());
  }
  if (scope.size() > 1 && !previous.IsNull() && previous.TreeNode() != XMLTree::kNone)
    reader.SetPrevious(scope.last().TreeNode(), previous.TreeNode());
  return reader.Span(scope.last().TreeNode());
}

XMLElementSpan XMLSourceEditTask::XMLEditSpan(const XMLDocumentHandle& document, const QByteArray& text,
                                                     const QList<XMLNodeRef>& scope, const QList<qint64>& path,
                                                     const QStringList& names, QList<qint64>& counts,
                                                     const XMLNodeRef& previous) {
  const std::shared_ptr<const XMLTree>& tree = document.Tree();
  // The text is compared only for a tree not yet accepted. Once mXMLEditTree is this tree, later
  // calls take its offsets as they are, so they have to pass the same text.
  if (tree && tree != mXMLEditTree) {
    // The text is the tree's source past its byte-order mark.
    const QByteArray& source = tree->Source();
    const qint64 mark = source.size() - text.size();
    // The length difference is taken as the mark: a source of 103 bytes and a text of 100 give 3.
    // Equal pointers spare the byte comparison.
    if (mark >= 0 && mark <= 4 &&
        (source.constData() + mark == text.constData() ||
         std::memcmp(source.constData() + mark, text.constData(), static_cast<size_t>(text.size())) == 0)) {
      mXMLEditTree = tree;
      mXMLEditMark = mark;
    }
  }
  if (tree && tree == mXMLEditTree) {
    if (std::optional<XMLElementSpan> span = XMLTreeSpan(*tree, scope, previous)) {
      // Tree offsets include the mark and text offsets do not: with a mark of 3, open 13 becomes
      // 10. Span fills all four places, so each can be dereferenced.
      for (std::optional<qint64>* at : {&span->open, &span->contentStart, &span->contentEnd, &span->finish})
        **at -= mXMLEditMark;
      return *span;
    }
  }
  // Only the missing entries are counted, and they stay in the caller's list. The tree route above
  // never needs them.
  for (qsizetype i = counts.size(); i < scope.size(); ++i) counts.append(XMLElementChildren(scope.at(i)));
  return XMLSourceSpan(text, path, names, counts);
}

XMLElementSpan XMLSourceEditTask::XMLSourceSpan(const QByteArray& text, const QList<qint64>& path,
                                                       const QStringList& names, const QList<qint64>& counts) {
  // These point at the caller's arguments rather than copies, so the arguments have to live
  // through the pass.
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
  // The callbacks receive only the scope, so the parser is kept here for them to ask for byte
  // positions.
  mXMLReader = parser;

  bool failed = false;
  const qint64 total = text.size();
  // XML_Parse takes its length as an int, which 1 GiB fits. A text of 2.5 GiB goes in as three
  // pieces, and only the third is marked last; an empty text still gets one call, marked last.
  constexpr qint64 kPiece = qint64(1) << 30;
  qint64 offset = 0;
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
  mXMLScanSource.clear();
  // Raised only after the parser is freed and the scan state released, so an exception from a
  // callback leaks neither.
  if (scope.error) std::rethrow_exception(scope.error);

  const QString unmatched =
      QStringLiteral("The selected element could not be matched to an editable tag in the XML source.");
  // finish is set only when the element at the path closes, so its absence means the path led
  // nowhere. XMLReadClose sets contentEnd together with it, which allows the plain dereference
  // below.
  if (failed || mXMLScanMismatch || !mXMLSpan.finish) throw InvalidArgumentException(unmatched);

  const qint64 open = mXMLSpan.open.value_or(-1);
  const qint64 contentStart = mXMLSpan.contentStart.value_or(-1);
  const qint64 contentEnd = *mXMLSpan.contentEnd;
  const qint64 finish = *mXMLSpan.finish;
  const QByteArray name = names.isEmpty() ? QByteArray() : names.last().toUtf8();
  const QString indirect = QStringLiteral("The selected element is not written directly in the XML source.");
  if (open < 0 || contentStart <= open || contentEnd < contentStart || finish < contentEnd || finish > total)
    throw InvalidArgumentException(indirect);
  // The bytes are checked once more against the expected name, since an edit will cut the text at
  // these offsets.
  if (text.at(open) != '<' || text.mid(open + 1, name.size()) != name) throw InvalidArgumentException(indirect);
  // For a self-closing tag contentStart equals finish, so there is no end tag to check.
  if (contentStart < finish && (text.mid(contentEnd, 2) != "</" || text.mid(contentEnd + 2, name.size()) != name))
    throw InvalidArgumentException(QStringLiteral("The element’s closing tag could not be located."));
  return mXMLSpan;
}

bool XMLSourceEditTask::XMLReaderOnPath() const {
  return mXMLOffsetPath && Contains(*mXMLOffsetPath, mXMLScanPath);
}

void XMLSourceEditTask::XMLReadOpen() {
  auto* parser = static_cast<XML_Parser>(mXMLReader);
  // mXMLScanCounts is a stack with one counter for each open element. The document element gets no
  // step, so its path is empty. When its third child element opens, counts goes from [2] to [3, 0]
  // and the path becomes [2].
  if (!mXMLScanCounts.isEmpty()) {
    mXMLScanPath.append(mXMLScanCounts.last());
    mXMLScanCounts.last() += 1;
  }
  mXMLScanCounts.append(0);
  // The stacks above are kept for every element, on the path or not, because XMLReadClose pops
  // them for every element.
  if (!XMLReaderOnPath()) return;
  const qsizetype depth = mXMLScanPath.size();
  const qint64 at = static_cast<qint64>(XML_GetCurrentByteIndex(parser));
  const qint64 count = XML_GetCurrentByteCount(parser);
  // names starts with the document element, so it is indexed by depth and holds one entry more
  // than the path. A missing entry gives an empty name, which matches any tag.
  const QByteArray name = depth < mXMLOffsetNames->size() ? mXMLOffsetNames->at(depth).toUtf8() : QByteArray();
  const QByteArray& text = mXMLScanSource;
  if (at < 0 || count <= 0 || at >= text.size() || text.at(at) != '<' || text.mid(at + 1, name.size()) != name) {
    mXMLScanMismatch = true;
  } else {
    const qint64 after = at + 1 + name.size();
    const char next = after < text.size() ? text.at(after) : '\0';
    // For the name "item", the tag "<items>" leaves "s" as the next byte, neither a delimiter nor
    // space, so it is a mismatch. A mismatch on an ancestor spoils the pass just as one on the
    // target does.
    if (next != '/' && next != '>' && SourceSplice::SkipSpace(text, after) == after) mXMLScanMismatch = true;
  }
  if (depth == mXMLOffsetPath->size()) {
    mXMLSpan.open = at;
    mXMLSpan.contentStart = at + count;
  }
}

void XMLSourceEditTask::XMLReadClose() {
  auto* parser = static_cast<XML_Parser>(mXMLReader);
  if (XMLReaderOnPath()) {
    const qsizetype depth = mXMLScanPath.size();
    // An element on the path has to close with as many element children as the tree gave it. A
    // different number shows that the text and the tree disagree, so the ordinals cannot be relied
    // on to pick the right element.
    if (mXMLScanCounts.isEmpty() || depth >= mXMLOffsetCounts->size() ||
        mXMLScanCounts.last() != mXMLOffsetCounts->at(depth))
      mXMLScanMismatch = true;
    if (depth == mXMLOffsetPath->size()) {
      const qint64 at = static_cast<qint64>(XML_GetCurrentByteIndex(parser));
      mXMLSpan.contentEnd = at;
      mXMLSpan.finish = at + XML_GetCurrentByteCount(parser);
    }
  }
  // Popped only after the checks, which read both stacks. The path is one entry shorter than the
  // counts, so it is already empty when the document element closes.
  if (!mXMLScanCounts.isEmpty()) mXMLScanCounts.removeLast();
  if (!mXMLScanPath.isEmpty()) mXMLScanPath.removeLast();
}

// Counts direct children only, leaving out text, comments and other kinds, to agree with the
// counters of the expat pass. Nodes of a compact tree are walked by number, others through their
// own links.
qint64 XMLSourceEditTask::XMLElementChildren(const XMLNodeRef& node) {
  qint64 count = 0;
  if (const XMLTree* tree = node.Tree()) {
    for (quint32 c = tree->FirstChild(node.TreeNode()); c != XMLTree::kNone; c = tree->NextSibling(c))
      if (tree->IsElement(c)) ++count;
    return count;
  }
  for (XMLNodeRef c = node.FirstChild(); c; c = c.Next())
    if (c.IsElement()) ++count;
  return count;
}

// Unlike XMLElementChildren, this counts children of every kind.
qint64 XMLSourceEditTask::XMLChildCount(const XMLNodeRef& node) {
  qint64 count = 0;
  if (const XMLTree* tree = node.Tree()) {
    for (quint32 c = tree->FirstChild(node.TreeNode()); c != XMLTree::kNone; c = tree->NextSibling(c)) ++count;
    return count;
  }
  for (XMLNodeRef c = node.FirstChild(); c; c = c.Next()) ++count;
  return count;
}

// Translates steps that count only elements into row steps that count every child, and returns one
// path for each level, beginning with that of start itself. With children text, a, text, b, the
// element step 1 means b and becomes row 3.
QStringList XMLSourceEditTask::XMLRevealPaths(const XMLNodeRef& start, const QString& ordinalPath) {
  QStringList paths{QString()};
  QString running;
  XMLNodeRef current = start;
  for (qint64 step : XMLRowPath::Parts(ordinalPath)) {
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
    // A step that leads to no element ends the walk, and the levels found so far are still
    // returned.
    if (!found) break;
    running += (running.isEmpty() ? QString() : QStringLiteral("/")) + QString::number(j);
    paths.append(running);
    current = found;
  }
  return paths;
}

namespace {

// The characters that may begin an XML name, without the colon, which ValidXMLName treats as the
// separator. The gaps are deliberate in the standard: 0xD7 and 0xF7, for instance, are not name
// characters.
bool NameStart(char32_t c) {
  return c == 0x5F || (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds what may follow the first character, such as digits, "-" and ".": "a-1" passes, "1a" does
// not.
bool NameRest(char32_t c) {
  return NameStart(c) || c == 0x2D || c == 0x2E || c == 0xB7 || (c >= 0x30 && c <= 0x39) ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

// Accepts a local name or a prefix and a local name. "a:b" passes; "a:", ":a" and "a:b:c" do not,
// and an empty name splits into one empty part and is refused.
bool XMLSourceEditTask::ValidXMLName(const QString& name) {
  const QStringList parts = name.split(u':');
  if (parts.size() > 2) return false;
  for (const QString& part : parts) {
    if (part.isEmpty()) return false;
    bool first = true;
    for (qsizetype i = 0; i < part.size(); ++i) {
      char32_t c = part.at(i).unicode();
      // A lone surrogate has no code point of its own and is never part of a name.
      if (QChar::isHighSurrogate(c) && i + 1 < part.size() && part.at(i + 1).isLowSurrogate()) {
        // The ranges above 0xFFFF can be tested only on the joined code point, and the extra step
        // keeps the low half from being read again by itself.
        c = QChar::surrogateToUcs4(part.at(i), part.at(i + 1));
        ++i;
      } else if (QChar::isSurrogate(c))
        return false;
      // first starts anew for each part, so the local name obeys the same rule as the prefix:
      // "a:1" is refused.
      if (first ? !NameStart(c) : !NameRest(c)) return false;
      first = false;
    }
  }
  return true;
}

QString XMLSourceEditTask::XMLQualifiedName(const XMLNodeRef& node) {
  // A null reference gives a null string without reaching Name().
  if (!node) return QString();
  return node.Name();
}
