#include "json/JSONSearchScan.h"

#include "core/DocumentText.h"
#include "json/JSONRowPath.h"
#include "json/model/JSONTreeBuild.h"
#include "json/JSONSourceTask.h"

#include <QStringMatcher>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Of all characters beyond ASCII only the Kelvin sign and the long s fold to ASCII letters; any
// other one can never be part of a match for an ASCII query, so its bytes (all 0x80 and up, as
// no ASCII query byte is) may stand in the text as they are.
bool FoldsIntoASCII(const char* data, qsizetype length) {
  const std::string_view text(data, static_cast<size_t>(length));
  return text.find("\xE2\x84\xAA") != std::string_view::npos || text.find("\xC5\xBF") != std::string_view::npos;
}

void AppendLower(std::string& out, const char* data, qsizetype length) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(length));
  for (qsizetype i = 0; i < length; ++i) out[at + static_cast<size_t>(i)] = Lower(data[i]);
}

// The texts are short: a scan for the first byte beats memmem's set-up.
bool Contains(const std::string& haystack, const std::string& needle) {
  if (haystack.size() < needle.size()) return false;
  const char* p = haystack.data();
  const char* last = p + (haystack.size() - needle.size());
  const char first = needle.front();
  const size_t rest = needle.size() - 1;
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
    if (!p) return false;
    if (std::memcmp(p + 1, needle.data() + 1, rest) == 0) return true;
    ++p;
  }
  return false;
}

// "[index]", as the walk's labels write it.
void AppendIndexStep(std::string& out, quint32 index) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index);
  out.push_back('[');
  while (n) out.push_back(digits[--n]);
  out.push_back(']');
}

using JSONSearchScan::Answer;

// Node by node, building each node's search text: exact, for queries the raw pass cannot settle.
Answer NodeScan(const JSONTree& tree, const QString& query, const std::function<bool()>& cancelled) {
  std::string needle;
  for (QChar c : query) {
    // Folding is plain ASCII lower-casing only for an ASCII query.
    if (c.unicode() >= 0x80) return Answer::Unknown;
    needle.push_back(Lower(static_cast<char>(c.unicode())));
  }
  const QStringMatcher matcher(query, Qt::CaseInsensitive);
  const size_t reach = needle.size() - 1;  // a match can reach this far past a piece it starts in

  struct Frame {
    quint32 end;       // one past the container's last descendant
    size_t pathSize;   // size of the container's own path
    quint32 next = 0;  // position of the next child
    bool object = false;
  };
  std::vector<Frame> stack;
  std::string path = "$";
  std::string label;
  std::string head;  // label, space, the path's first bytes
  std::string tail;  // the path from where the parent's ends (less a match's reach), space, text
  QByteArray decoded;
  const char* text = tree.Text().constData();
  const quint32 count = tree.NodeCount();
  for (quint32 i = 0; i < count; ++i) {
    if ((i & 1023) == 0 && cancelled && cancelled()) return Answer::Unknown;
    while (!stack.empty() && stack.back().end <= i) stack.pop_back();
    path.resize(stack.empty() ? 1 : stack.back().pathSize);
    const size_t parentPath = stack.empty() ? 0 : path.size();  // the root's "$" is its own
    label.clear();
    if (stack.empty()) {
      label = "#root";
    } else if (!stack.back().object) {
      AppendIndexStep(label, stack.back().next++);
      path.append(label);
    } else {
      qsizetype start = 0;
      qsizetype length = 0;
      tree.KeyRange(i, start, length);
      const char* key = text + start;
      // A key is its own literal when it has no escape and no control character.
      for (qsizetype k = 0; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(key[k]);
        if (c >= 0x80 || c < 0x20 || c == '\\' || c == '"') return Answer::Unknown;
      }
      AppendLower(label, key, length);
      path.append("[\"");
      path.append(label);
      path.append("\"]");
    }

    head = label;
    head.push_back(' ');
    const bool shortPath = path.size() < needle.size();
    if (shortPath) {
      head.append(path);  // a match may run from the label through the path into the text
    } else {
      head.append(path, 0, reach);
      if (Contains(head, needle)) return Answer::Hit;
    }
    // The parent's path held no match, or the parent would have been a hit.
    const size_t from = shortPath ? 0 : (parentPath > reach ? parentPath - reach : 0);
    tail.assign(path, from, std::string::npos);

    const JSONTree::Kind kind = tree.KindOf(i);
    if (kind == JSONTree::Kind::Array || kind == JSONTree::Kind::Object) {
      Frame f;
      f.end = tree.NextSibling(i);
      f.pathSize = path.size();
      f.object = kind == JSONTree::Kind::Object;
      stack.push_back(f);
    } else {
      const JSONTree::Node& n = tree.At(i);
      const char* value = text + n.valueStart;
      qsizetype length = static_cast<qsizetype>(n.valueEnd - n.valueStart);
      if (kind == JSONTree::Kind::String) {
        ++value;
        length -= 2;
        if (std::memchr(value, '\\', static_cast<size_t>(length))) {
          decoded = tree.StringBytes(i);
          value = decoded.constData();
          length = decoded.size();
        }
      } else if (kind == JSONTree::Kind::Null) {
        value = "null";
        length = 4;
      }
      if (FoldsIntoASCII(value, length)) {
        // A character that folds into ASCII: the same text and matcher as the full walk.
        const QString whole = QString::fromLatin1(shortPath ? head : head.substr(0, label.size() + 1) + path) +
                              u' ' + DocumentText::FromUtf8(value, length);
        if (matcher.indexIn(whole) >= 0) return Answer::Hit;
        continue;
      }
      tail.push_back(' ');
      AppendLower(tail, value, length);
      if (shortPath) head.append(tail, path.size() - from, std::string::npos);
    }
    if (Contains(shortPath ? head : tail, needle)) return Answer::Hit;
  }
  return Answer::NoHit;
}

// Between the parts of a node's search text: label, space, "$", steps in brackets, quotes, space.
bool Separator(char16_t c) { return c == u' ' || c == u'$' || c == u'[' || c == u']' || c == u'"' || c == u'#'; }

// The longest ASCII piece of the query free of separators, lower-cased, that can only fall inside
// one key, string, number or literal of the document: not all digits (an index step) and not
// part of "root" (the root's label). Empty when the query has none.
std::string Anchor(const QString& query) {
  std::string best;
  std::string run;
  auto take = [&] {
    const bool digits = std::all_of(run.cbegin(), run.cend(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits && std::string_view("root").find(run) == std::string_view::npos && run.size() > best.size()) best = run;
    run.clear();
  };
  for (QChar c : query) {
    if (c.unicode() >= 0x80 || Separator(c.unicode()))
      take();
    else
      run.push_back(Lower(static_cast<char>(c.unicode())));
  }
  take();
  return best;
}

bool EqualFolded(const char* data, const std::string& needle) {
  for (size_t k = 0; k < needle.size(); ++k)
    if (Lower(data[k]) != needle[k]) return false;
  return true;
}

// Where the lower-case ASCII needle first occurs in the bytes, ASCII letters in either case; size
// when nowhere. Tests the needle's first and last bytes sixteen positions at a time, then the
// whole at those that pass.
size_t FindFolded(const char* data, size_t size, const std::string& needle) {
  const size_t m = needle.size();
  if (size < m) return size;
  const size_t last = size - m;  // the last place a match can start
  size_t i = 0;
#ifdef __SSE2__
  auto fold = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0); };
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i end = _mm_set1_epi8(needle.back());
  const __m128i foldFirst = _mm_set1_epi8(fold(needle.front()));
  const __m128i foldEnd = _mm_set1_epi8(fold(needle.back()));
  for (; i + 16 <= last + 1; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(_mm_or_si128(a, foldFirst), first), _mm_cmpeq_epi8(_mm_or_si128(b, foldEnd), end))));
    while (mask) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (EqualFolded(data + at, needle)) return at;
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= last; ++i)
    if (EqualFolded(data + i, needle)) return i;
  return size;
}

bool ContainsFolded(const char* data, size_t size, const std::string& needle) {
  return FindFolded(data, size, needle) < size;
}

// A decoded key or string: the anchor in its text, folded as the walk folds it.
bool TextHas(const QByteArray& text, const std::string& anchor, const QStringMatcher& matcher) {
  if (FoldsIntoASCII(text.constData(), text.size())) return matcher.indexIn(DocumentText::FromUtf8(text)) >= 0;
  return ContainsFolded(text.constData(), static_cast<size_t>(text.size()), anchor);
}

// Whether an odd run of backslashes stands right before the quote, within data.
bool Escaped(const char* data, const char* quote) {
  qsizetype run = 0;
  while (quote - run > data && quote[-run - 1] == '\\') ++run;
  return run % 2 == 1;
}

// Whether every escape from the first backslash to the closing quote stands for a character
// beyond ASCII that folds to no ASCII letter: then the decoded text's ASCII runs are the raw
// ones, which the raw search has already seen, and the string need not be decoded.
bool OnlyWideEscapes(const char* from, const char* end) {
  for (const char* p = from; p && p < end; p = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)))) {
    quint32 v = 0;
    if (end - p < 6 || p[1] != 'u' || !JSONTreeBuild::ReadHex4(p + 2, 4, v)) return false;
    if (v < 0x80 || v == 0x212A || v == 0x017F) return false;
    p += 6;
  }
  return true;
}

constexpr size_t kChunk = 256 * 1024;  // bytes between looks at the cancel flag

enum class Pass { Done, Stopped, Cancelled };

// Every match of the query puts its anchor inside one key, string or lexeme, so it lies at one of
// these offsets: where the anchor stands in the raw bytes, where a character beyond ASCII that
// folds into one of its letters does, and where a string opens that reads otherwise once decoded
// (or, for a key, quoted again in the path) and then holds the anchor. Each pass hands them to
// spot in ascending order, until spot answers false.
template <class Spot>
Pass FindSpots(const JSONTree& tree, const std::string& anchor, const std::function<bool()>& cancelled, Spot spot) {
  const char* data = tree.Text().constData();
  const size_t size = static_cast<size_t>(tree.Text().size());
  auto stop = [&] { return cancelled && cancelled(); };

  // Slices overlap by the needle less one byte: each start is seen in exactly one slice.
  auto each = [&](const std::string& needle, auto find) {
    for (size_t at = 0; at < size; at += kChunk) {
      if (stop()) return Pass::Cancelled;
      const size_t span = std::min(kChunk + needle.size() - 1, size - at);
      for (size_t from = 0;;) {
        const size_t found = find(data + at + from, span - from, needle);
        if (from + found >= span) break;
        if (!spot(static_cast<quint32>(at + from + found))) return Pass::Stopped;
        from += found + 1;
      }
    }
    return Pass::Done;
  };
  Pass pass = each(anchor, FindFolded);
  if (pass != Pass::Done) return pass;

  // Characters beyond ASCII that fold into the anchor's letters, written as they are.
  auto exact = [](const char* bytes, size_t length, const std::string& needle) {
    const size_t found = std::string_view(bytes, length).find(needle);
    return found == std::string_view::npos ? length : found;
  };
  if (anchor.find('k') != std::string::npos && (pass = each("\xE2\x84\xAA", exact)) != Pass::Done) return pass;
  if (anchor.find('s') != std::string::npos && (pass = each("\xC5\xBF", exact)) != Pass::Done) return pass;

  // A string with an escape reads otherwise once decoded, and a key with one is quoted again in
  // the path: each such string is decoded and, for a key, quoted as the walk quotes it.
  const QStringMatcher matcher(QString::fromLatin1(anchor.data(), static_cast<qsizetype>(anchor.size())),
                               Qt::CaseInsensitive);
  QByteArray decoded;
  size_t check = kChunk;
  for (size_t at = 0; at < size;) {
    const char* slash = static_cast<const char*>(std::memchr(data + at, '\\', size - at));
    if (!slash) break;
    if (static_cast<size_t>(slash - data) >= check) {
      if (stop()) return Pass::Cancelled;
      check = static_cast<size_t>(slash - data) + kChunk;
    }
    // An escape lies inside a string: its quotes are the nearest unescaped ones either side.
    // Where the text has none (it cannot be JSON), nothing is ruled out: the node pass decides.
    const char* open = nullptr;
    for (const char* p = slash; p > data && !open;) {
      --p;
      if (*p == '"' && !Escaped(data, p)) open = p;
    }
    if (!open) return Pass::Stopped;
    const char* close = slash;
    do {
      close = static_cast<const char*>(std::memchr(close + 1, '"', size - static_cast<size_t>(close + 1 - data)));
    } while (close && Escaped(data, close));
    if (!close) return Pass::Stopped;
    at = static_cast<size_t>(close + 1 - data);
    if (OnlyWideEscapes(slash, close)) continue;
    decoded.resize(0);  // keeps the buffer
    JSONTree::DecodeStringBody(open + 1, close - open - 1, decoded);
    bool holds = TextHas(decoded, anchor, matcher);
    if (!holds) {
      const char* after = close + 1;
      while (after < data + size && JSONTree::IsSpace(*after)) ++after;
      holds = after < data + size && *after == ':' &&
              matcher.indexIn(JSONRowPath::KeyLiteral(DocumentText::FromUtf8(decoded))) >= 0;
    }
    if (holds && !spot(static_cast<quint32>(open - data))) return Pass::Stopped;
  }
  return Pass::Done;
}

}  // namespace

namespace JSONSearchScan {

// Where the source holds no spot of the anchor, nothing can match and no node need be visited.
// Otherwise the node pass decides.
Answer Scan(const JSONTree& tree, const QString& query, const std::function<bool()>& cancelled) {
  if (query.isEmpty()) return Answer::Unknown;
  const std::string anchor = Anchor(query);
  if (anchor.empty()) return NodeScan(tree, query, cancelled);
  switch (FindSpots(tree, anchor, cancelled, [](quint32) { return false; })) {
    case Pass::Done: return Answer::NoHit;
    case Pass::Stopped: return NodeScan(tree, query, cancelled);
    case Pass::Cancelled: break;
  }
  return Answer::Unknown;
}

bool Spots::Find(const JSONTree& tree, const QString& query, const std::function<bool()>& cancelled) {
  mOffsets.clear();
  const std::string anchor = query.isEmpty() ? std::string() : Anchor(query);
  if (anchor.empty()) return false;
  mMatcher = QStringMatcher(QString::fromLatin1(anchor.data(), static_cast<qsizetype>(anchor.size())),
                            Qt::CaseInsensitive);
  // Beyond one spot in eight nodes most subtrees hold one and the walk would skip little.
  const size_t limit = tree.NodeCount() / 8 + 64;
  const Pass pass = FindSpots(tree, anchor, cancelled, [&](quint32 offset) {
    mOffsets.push_back(offset);
    return mOffsets.size() <= limit;
  });
  if (pass != Pass::Done) {
    mOffsets = {};
    return false;
  }
  std::sort(mOffsets.begin(), mOffsets.end());
  return true;
}

bool Spots::Within(quint32 from, quint32 to) const {
  const auto it = std::lower_bound(mOffsets.cbegin(), mOffsets.cend(), from);
  return it != mOffsets.cend() && *it < to;
}

bool Spots::InSubtree(const JSONTree& tree, quint32 node, bool member) const {
  quint32 from = tree.ValueStart(node);
  if (member) {
    qsizetype start = 0;
    qsizetype length = 0;
    tree.KeyRange(node, start, length);
    from = static_cast<quint32>(start - 1);  // the key's opening quote
  }
  // Keys and scalars end by the end of the last node in the subtree, a scalar or an empty
  // container; only brackets and white space come after it.
  const quint32 last = tree.NextSibling(node) - 1;
  return Within(from, tree.ValueEnd(last));
}

}  // namespace JSONSearchScan
