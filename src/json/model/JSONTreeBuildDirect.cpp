// The direct parse: one pass over the bytes that fills the tree's tables as it goes. It keeps
// no index of the text and no per-value frames, only one small record per open container.
#include "json/model/JSONTreeBuild.h"

#include "core/ThreadShares.h"


#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A container open on the walk. A part's walk begins inside containers it did not open
// (inherited): their nodes are another part's, and only the members it adds are counted here.
struct Open {
  uint32_t node;
  uint32_t record;
  uint32_t count;
  bool object;
  bool inherited;
};

// An inherited container the part closed: its members in the part and the part's values before
// its end.
struct Closing {
  uint32_t count;
  uint32_t end;
};

class DirectParser {
 public:
  DirectParser(const char* data, size_t length, JSONTree::Storage& storage, const std::atomic<bool>* cancelled)
      : mBase(data), mEnd(data + length), mStore(storage), mCancelled(cancelled) {}

  bool Run();
  // The values from p, a member's start inside the open containers kinds names (outermost
  // first: the top-level container, then one of its members' when there are two), on: up to the
  // first place after a comma in the top-level container or in one of its members at or past
  // stop, or past the top-level container's closing bracket (Closed()). Where it ended is End();
  // the containers still open there OpenAtEnd(), the inherited ones it closed Closings().
  bool RunPart(const char* p, const char* stop, const std::vector<bool>& kinds);
  bool Cancelled() const { return mWasCancelled; }
  const char* End() const { return mPartEnd; }
  bool Closed() const { return mPartClosed; }
  std::vector<Open> OpenAtEnd() const { return std::vector<Open>(mStack.items, mStack.items + mStack.count); }
  const std::vector<Closing>& Closings() const { return mClosings; }

 private:

  void SkipSpace(const char*& p) const {
    while (p < mEnd && JSONTree::IsSpace(*p)) ++p;
  }

  // From just after an opening quote to just after the closing one; nullptr for a string the
  // walk refuses (not closed, a control character, a bad escape or a lone surrogate).
  const char* String(const char* p) const;
  // The common case inline: the closing quote within 16 bytes, nothing to check before it.
  __attribute__((always_inline)) const char* QuickString(const char* p) const {
#if defined(__SSE2__)
    if (mEnd - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int quote = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
      const int other = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                                       _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v)));
      if (quote && (other == 0 || __builtin_ctz(static_cast<unsigned>(quote)) < __builtin_ctz(static_cast<unsigned>(other))))
        return p + __builtin_ctz(static_cast<unsigned>(quote)) + 1;
    }
#endif
    return String(p);
  }
  const char* Number(const char* p) const;
  // A member's key, its colon and the white space around it, up to where its value starts.
  __attribute__((always_inline)) bool Key(const char*& p) const {
    if (p >= mEnd || *p != '"') return false;
    p = QuickString(p + 1);
    if (!p) return false;
    SkipSpace(p);
    if (p >= mEnd || *p != ':') return false;
    ++p;
    SkipSpace(p);
    return true;
  }

  __attribute__((always_inline)) bool AddValue(const char* p, bool container, uint32_t* position = nullptr) {
    if (mStore.Count() >= 0xFFFFFFF0u) return false;
    if (__builtin_expect(mStore.Count() % JSONTreeBuild::kCancelEvery == 0, 0) && mCancelled &&
        mCancelled->load(std::memory_order_relaxed)) {
      mWasCancelled = true;
      return false;
    }
    if (!mStack.empty()) {
      Open& top = mStack.back();
      if (top.count == JSONTree::kChildMask) return false;
      ++top.count;
    }
    const uint32_t at = mStore.Add(static_cast<uint32_t>(p - mBase), container);
    if (position) *position = at;
    return true;
  }

  template <bool kPart>
  bool Walk(const char* p);

  const char* mBase;
  const char* mEnd;
  JSONTree::Storage& mStore;
  const std::atomic<bool>* mCancelled;
  bool mWasCancelled = false;
  // One record per open container, as deep as a tree may nest: no allocation, no call.
  struct Stack {
    Open items[JSONTree::kMaxDepth + 1];
    size_t count = 0;
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    Open& back() { return items[count - 1]; }
    void push_back(const Open& open) { items[count++] = open; }
    void pop_back() { --count; }
  };
  Stack mStack;
  // A part's stop, and where and how it ended.
  const char* mPartStop = nullptr;
  const char* mPartEnd = nullptr;
  bool mPartClosed = false;
  std::vector<Closing> mClosings;
};

const char* DirectParser::String(const char* p) const {
  for (;;) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (mEnd - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                                       _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
      const int mask = _mm_movemask_epi8(hit);
      if (mask) {
        p += __builtin_ctz(static_cast<unsigned>(mask));
        break;
      }
      p += 16;
    }
#endif
    while (p < mEnd && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    if (p >= mEnd) return nullptr;
    const char c = *p;
    if (c == '"') return p + 1;
    if (c != '\\') return nullptr;  // a control character
    if (mEnd - p < 2) return nullptr;
    switch (p[1]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        p += 2;
        break;
      case 'u': {
        uint32_t cp = 0;
        if (!JSONTreeBuild::ReadHex4(p + 2, mEnd - p - 2, cp)) return nullptr;
        p += 6;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return nullptr;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low = 0;
          if (mEnd - p < 6 || p[0] != '\\' || p[1] != 'u' || !JSONTreeBuild::ReadHex4(p + 2, 4, low) || low < 0xDC00 || low > 0xDFFF)
            return nullptr;
          p += 6;
        }
        break;
      }
      default:
        return nullptr;
    }
  }
}

const char* DirectParser::Number(const char* p) const {
  auto digit = [this](const char* q) { return q < mEnd && *q >= '0' && *q <= '9'; };
  if (p < mEnd && *p == '-') ++p;
  if (!digit(p)) return nullptr;
  if (*p == '0') {
    ++p;
  } else {
    while (digit(p)) ++p;
  }
  if (p < mEnd && *p == '.') {
    ++p;
    if (!digit(p)) return nullptr;
    while (digit(p)) ++p;
  }
  if (p < mEnd && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < mEnd && (*p == '+' || *p == '-')) ++p;
    if (!digit(p)) return nullptr;
    while (digit(p)) ++p;
  }
  return p;
}

bool DirectParser::Run() {
  const char* p = mBase;
  SkipSpace(p);
  return Walk<false>(p);
}

bool DirectParser::RunPart(const char* p, const char* stop, const std::vector<bool>& kinds) {
  // The containers the part starts in stand at the bottom of the stack: their members count
  // there, their nodes are the caller's, and the top-level one is never closed here.
  for (const bool object : kinds) mStack.push_back(Open{0, 0, 0, object, true});
  mPartStop = stop;
  if (kinds.back() && !Key(p)) return false;
  return Walk<true>(p);
}

// A part walks as the whole text does, with the top-level container's member boundaries as its
// ends; anything else stays the same, so the part's values are those of the whole walk.
template <bool kPart>
bool DirectParser::Walk(const char* p) {
  for (;;) {
    // A value starts at p.
    if (p >= mEnd) return false;
    // Tests in the order values are common; a jump table here mispredicts on alternating kinds.
    const char c = *p;
    if (c == '"') {
      if (!AddValue(p, false)) return false;
      p = QuickString(p + 1);
      if (!p) return false;
    } else if (c == '{' || c == '[') {
      const bool object = c == '{';
      if (mStack.size() >= static_cast<size_t>(JSONTree::kMaxDepth)) return false;
      uint32_t position = 0;
      if (!AddValue(p, true, &position)) return false;
      mStack.push_back(Open{mStore.Count() - 1, position, 0, object, false});
      ++p;
      SkipSpace(p);
      if (p < mEnd && *p == (object ? '}' : ']')) {
        ++p;
        mStore.Close(mStack.back().record, mStack.back().node, mStore.Count(), 0);
        mStack.pop_back();
      } else {
        if (object && !Key(p)) return false;
        continue;
      }
    } else if (c == 't') {
      if (mEnd - p < 4 || std::memcmp(p, "true", 4) != 0 || !AddValue(p, false)) return false;
      p += 4;
    } else if (c == 'f') {
      if (mEnd - p < 5 || std::memcmp(p, "false", 5) != 0 || !AddValue(p, false)) return false;
      p += 5;
    } else if (c == 'n') {
      if (mEnd - p < 4 || std::memcmp(p, "null", 4) != 0 || !AddValue(p, false)) return false;
      p += 4;
    } else {
      const char* start = p;
      p = Number(p);
      if (!p || !AddValue(start, false)) return false;
    }
    // After a value: a comma and the next one, or closing brackets.
    for (;;) {
      SkipSpace(p);
      if (!kPart && mStack.empty()) return p == mEnd;
      if (p >= mEnd) return false;
      Open& top = mStack.back();
      if (*p == ',') {
        ++p;
        SkipSpace(p);
        if (kPart && mStack.size() <= 2 && p >= mPartStop) {
          mPartEnd = p;
          return true;
        }
        if (top.object && !Key(p)) return false;
        break;
      }
      if (*p != (top.object ? '}' : ']')) return false;
      ++p;
      if (kPart && mStack.size() == 1) {
        mPartEnd = p;
        mPartClosed = true;
        return true;
      }
      if (kPart && top.inherited)
        mClosings.push_back(Closing{top.count, mStore.Count()});
      else
        mStore.Close(top.record, top.node, mStore.Count(), top.count);
      mStack.pop_back();
    }
  }
}

// ---- A large top-level container in parts ----------------------------------------------------
// The text is cut at guessed member boundaries and each part is walked on a thread of its own.
// A guess needs no proof beforehand: the part before it, walked from a start already proven,
// proves it by ending exactly there. A part whose start the one before did not prove is walked
// again on the calling thread from where that one ended, so a wrong guess costs time only.

struct Part {
  const char* begin = nullptr;
  const char* stop = nullptr;  // the next part's begin; the text's end for the last
  std::vector<bool> kinds;     // the containers begin lies in, as guessed
  JSONTree::Storage store;
  const char* end = nullptr;
  bool closed = false;
  std::vector<Open> openAtEnd;
  std::vector<Closing> closings;
  JSONTreeBuild::Direct outcome = JSONTreeBuild::Direct::Refused;
};

void WalkPart(Part& part, const char* data, size_t length, const std::atomic<bool>* cancelled) {
  part.store = JSONTree::Storage();
  DirectParser parser(data, length, part.store, cancelled);
  if (parser.RunPart(part.begin, part.stop, part.kinds)) {
    part.store.Finish();
    part.end = parser.End();
    part.closed = parser.Closed();
    part.openAtEnd = parser.OpenAtEnd();
    part.closings = parser.Closings();
    part.outcome = JSONTreeBuild::Direct::Built;
  } else {
    part.outcome = parser.Cancelled() ? JSONTreeBuild::Direct::Cancelled : JSONTreeBuild::Direct::Refused;
  }
}

bool IsNumberStart(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// What a member start of one container looks like: its first byte and, where the first member
// has a line of its own, its indent.
struct Shape {
  char first = 0;
  bool ownLine = false;
  const char* indent = nullptr;
  size_t indentLength = 0;
  bool Matches(const char* comma, const char* q) const {
    if (*q != first && !(IsNumberStart(first) && IsNumberStart(*q))) return false;
    if (!ownLine) return true;
    const auto run = static_cast<size_t>(q - comma - 1);
    return run > indentLength && q[-static_cast<std::ptrdiff_t>(indentLength) - 1] == '\n' &&
           std::memcmp(q - indentLength, indent, indentLength) == 0;
  }
};

// The shape of the members of the container opened at open, whose first member is at first.
Shape ShapeOf(const char* open, const char* first) {
  const char* lineStart = first;
  while (lineStart > open + 1 && lineStart[-1] != '\n') --lineStart;
  return Shape{*first, lineStart > open + 1, lineStart, static_cast<size_t>(first - lineStart)};
}

// The first likely member start in [from, limit): after a comma and white space, a start shaped
// like the top-level container's first member or, failing that, like the first member of its
// first member (inner, when given). level tells which.
const char* GuessBoundary(const char* from, const char* limit, const Shape& outer, const Shape* inner, int& level) {
  const char* p = from;
  while (p < limit) {
    p = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(limit - p)));
    if (!p) return nullptr;
    const char* q = p + 1;
    while (q < limit && JSONTree::IsSpace(*q)) ++q;
    if (q < limit) {
      if (outer.Matches(p, q)) {
        level = 1;
        return q;
      }
      if (inner && inner->Matches(p, q)) {
        level = 2;
        return q;
      }
    }
    p = q;
  }
  return nullptr;
}

// Where the value of the object member whose key starts at key begins; nullptr when it is not
// plain to see.
const char* MemberValue(const char* key, const char* end) {
  const char* p = key + 1;
  while (p < end && *p != '"') p += *p == '\\' ? 2 : 1;
  if (p >= end) return nullptr;
  ++p;
  while (p < end && JSONTree::IsSpace(*p)) ++p;
  if (p >= end || *p != ':') return nullptr;
  ++p;
  while (p < end && JSONTree::IsSpace(*p)) ++p;
  return p < end ? p : nullptr;
}

JSONTreeBuild::Direct BuildInParts(const char* data, size_t length, JSONTree::Storage& storage,
                                   const std::atomic<bool>* cancelled, int parts, int threads) {
  using JSONTreeBuild::Direct;
  const char* end = data + length;
  const char* open = data;
  while (open < end && JSONTree::IsSpace(*open)) ++open;
  if (open >= end || (*open != '[' && *open != '{')) return Direct::Refused;
  const bool object = *open == '{';
  const char* first = open + 1;
  while (first < end && JSONTree::IsSpace(*first)) ++first;
  if (first >= end || *first == (object ? '}' : ']')) return Direct::Refused;
  const Shape outer = ShapeOf(open, first);
  // A top-level container of a few large members is cut inside them too, between the members
  // of containers shaped like its first member's: where those have lines of their own only, so
  // that a guess rarely lands deeper.
  Shape innerShape;
  const Shape* inner = nullptr;
  bool innerObject = false;
  if (const char* value = object ? MemberValue(first, end) : first; value && (*value == '{' || *value == '[')) {
    innerObject = *value == '{';
    const char* innerFirst = value + 1;
    while (innerFirst < end && JSONTree::IsSpace(*innerFirst)) ++innerFirst;
    if (innerFirst < end && *innerFirst != (innerObject ? '}' : ']')) {
      innerShape = ShapeOf(value, innerFirst);
      if (innerShape.ownLine && innerShape.indentLength > (outer.ownLine ? outer.indentLength : 0)) inner = &innerShape;
    }
  }

  std::vector<Part> cut(1);
  cut[0].begin = first;
  cut[0].kinds = {object};
  const size_t span = static_cast<size_t>(end - first);
  for (int k = 1; k < parts; ++k) {
    const char* target = first + span / static_cast<size_t>(parts) * static_cast<size_t>(k);
    if (target <= cut.back().begin) continue;
    const char* limit = first + std::min(span, span / static_cast<size_t>(parts) * static_cast<size_t>(k + 1));
    int level = 1;
    const char* at = GuessBoundary(target, limit, outer, inner, level);
    if (!at) continue;
    cut.push_back(Part{});
    cut.back().begin = at;
    cut.back().kinds = level == 1 ? std::vector<bool>{object} : std::vector<bool>{object, innerObject};
  }
  for (size_t k = 0; k < cut.size(); ++k) cut[k].stop = k + 1 < cut.size() ? cut[k + 1].begin : end;

  // More parts than threads, each thread taking the next part not yet taken: the parts do not
  // all take the same time, and a thread that shares its core with another would otherwise hold
  // the join up.
  const size_t walkers = std::clamp<size_t>(static_cast<size_t>(threads), 1, cut.size());
  std::atomic<size_t> next{0};
  const auto walk = [&]() noexcept {
    for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < cut.size();) {
      try {
        WalkPart(cut[k], data, length, cancelled);
      } catch (...) {
        // no memory for the part: the whole walk below takes over, and reports what it meets
        cut[k].store = JSONTree::Storage();
        cut[k].outcome = JSONTreeBuild::Direct::Refused;
      }
    }
  };
  ThreadShares::Run(static_cast<int>(walkers), [&](int) { walk(); });

  // Each part in order, from where the one before it ended and inside the containers open
  // there. The containers open across parts get their records once all is joined.
  struct Spanning {
    uint32_t node;
    uint32_t record;
    uint64_t count;
    bool object;
  };
  struct Record {
    uint32_t record;
    uint32_t node;
    uint32_t end;
    uint32_t count;
  };
  std::vector<Spanning> openNow{Spanning{0, 0, 0, object}};
  std::vector<Record> records;
  uint64_t values = 1;
  uint64_t containers = 1;
  const char* at = first;
  size_t used = 0;
  for (size_t k = 0; k < cut.size(); ++k) {
    Part& part = cut[k];
    bool sameKinds = part.kinds.size() == openNow.size();
    for (size_t i = 0; sameKinds && i < openNow.size(); ++i) sameKinds = part.kinds[i] == openNow[i].object;
    if (part.begin != at || !sameKinds) {
      if (k + 1 < cut.size() && at >= part.stop) {
        part.store = JSONTree::Storage();
        part.outcome = Direct::Refused;
        continue;  // the part before went past this one's text
      }
      part.begin = at;
      part.kinds.clear();
      for (const Spanning& s : openNow) part.kinds.push_back(s.object);
      WalkPart(part, data, length, cancelled);
    }
    if (part.outcome != Direct::Built) return part.outcome;
    for (const Closing& c : part.closings) {
      Spanning& s = openNow.back();
      s.count += c.count;
      if (s.count > JSONTree::kChildMask || values + c.end > 0xFFFFFFF0u) return Direct::Refused;
      records.push_back(Record{s.record, s.node, static_cast<uint32_t>(values + c.end), static_cast<uint32_t>(s.count)});
      openNow.pop_back();
    }
    const size_t inherited = openNow.size();
    for (size_t i = 0; i < part.openAtEnd.size(); ++i) {
      const Open& o = part.openAtEnd[i];
      if (i < inherited) {
        openNow[i].count += o.count;
        if (openNow[i].count > JSONTree::kChildMask) return Direct::Refused;
      } else {
        if (values + o.node > 0xFFFFFFF0u) return Direct::Refused;
        openNow.push_back(Spanning{static_cast<uint32_t>(values + o.node), static_cast<uint32_t>(containers + o.record),
                                   o.count, o.object});
      }
    }
    values += part.store.Count();
    containers += part.store.ContainerCount();
    used = k + 1;
    at = part.end;
    if (part.closed) break;
  }
  if (!cut[used - 1].closed || openNow.size() != 1) return Direct::Refused;
  while (at < end && JSONTree::IsSpace(*at)) ++at;
  if (at != end) return Direct::Refused;

  // The whole walk's limits: as many values as it adds, as many members as one container holds.
  const uint64_t members = openNow[0].count;
  if (values > 0xFFFFFFF0u || members > JSONTree::kChildMask) return Direct::Refused;
  // The join runs on as many threads as the walk did: copied on one, it would be the longest
  // step left after the parts.
  std::vector<JSONTree::Storage*> built;
  for (size_t k = 0; k < used; ++k)
    if (cut[k].outcome == Direct::Built) built.push_back(&cut[k].store);
  storage.JoinParts(static_cast<uint32_t>(open - data), built, static_cast<uint32_t>(members), static_cast<int>(walkers));
  for (const Record& r : records) storage.Close(r.record, r.node, r.end, r.count);
  return Direct::Built;
}

}  // namespace

namespace JSONTreeBuild {

size_t FirstControlInString(const char* data, size_t length) {
  // As simdjson pairs quotes: a backslash escapes the byte after it, in a string or not.
  bool inString = false;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == '\\') {
      // The escaped byte is inside the string too: a control character there is still raw.
      if (inString && i + 1 < length && static_cast<unsigned char>(data[i + 1]) < 0x20) return i + 1;
      ++i;
    } else if (c == '"') {
      inString = !inString;
    } else if (inString && c < 0x20) {
      return i;
    }
  }
  return length;
}

Direct BuildDirect(const char* data, size_t length, JSONTree::Storage& storage, const std::atomic<bool>* cancelled,
                   bool checkedUtf8, int parts, int threads) {
  if (!checkedUtf8 && !simdjson::validate_utf8(data, length)) return Direct::Refused;
  if (parts > 1) {
    const Direct built = BuildInParts(data, length, storage, cancelled, parts, threads > 0 ? threads : parts);
    if (built != Direct::Refused) return built;
    // A text the parts refuse gets the whole walk, which refuses it as well or builds it.
    storage = JSONTree::Storage();
  }
  DirectParser direct(data, length, storage, cancelled);
  if (direct.Run()) return Direct::Built;
  return direct.Cancelled() ? Direct::Cancelled : Direct::Refused;
}

}  // namespace JSONTreeBuild
