// The direct parse: one pass over the bytes that fills the tree's tables as it goes. It keeps
// no index of the text and no per-value frames, only one small record per open container.
#include "docengine/JSONTreeBuild.h"

#include "core/ThreadShares.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

class DirectParser {
 public:
  DirectParser(const char* data, size_t length, JSONTree::Storage& storage, const std::atomic<bool>* cancelled)
      : mBase(data), mEnd(data + length), mStore(storage), mCancelled(cancelled) {}

  bool Run();
  // The members of a top-level container from p, the first of them, on: up to the first place
  // after a comma between them at or past stop, or past the container's closing bracket
  // (Closed()). Where it ended is End(), the members' number Members().
  bool RunPart(const char* p, const char* stop, bool object);
  bool Cancelled() const { return mWasCancelled; }
  const char* End() const { return mPartEnd; }
  bool Closed() const { return mPartClosed; }
  uint32_t Members() const { return mPartMembers; }

 private:
  struct Open {
    uint32_t node;
    uint32_t record;
    uint32_t count;
    bool object;
  };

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
  uint32_t mPartMembers = 0;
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

bool DirectParser::RunPart(const char* p, const char* stop, bool object) {
  // The container itself stands at the bottom of the stack: its members count there, it is
  // never closed here and its node is the caller's.
  mStack.push_back(Open{0, 0, 0, object});
  mPartStop = stop;
  if (object && !Key(p)) return false;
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
      mStack.push_back(Open{mStore.Count() - 1, position, 0, object});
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
        if (kPart && mStack.size() == 1 && p >= mPartStop) {
          mPartEnd = p;
          mPartMembers = top.count;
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
        mPartMembers = top.count;
        return true;
      }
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
  JSONTree::Storage store;
  const char* end = nullptr;
  uint32_t members = 0;
  bool closed = false;
  JSONTreeBuild::Direct outcome = JSONTreeBuild::Direct::Refused;
};

void WalkPart(Part& part, const char* data, size_t length, bool object, const std::atomic<bool>* cancelled) {
  part.store = JSONTree::Storage();
  DirectParser parser(data, length, part.store, cancelled);
  if (parser.RunPart(part.begin, part.stop, object)) {
    part.store.Finish();
    part.end = parser.End();
    part.members = parser.Members();
    part.closed = parser.Closed();
    part.outcome = JSONTreeBuild::Direct::Built;
  } else {
    part.outcome = parser.Cancelled() ? JSONTreeBuild::Direct::Cancelled : JSONTreeBuild::Direct::Refused;
  }
}

bool IsNumberStart(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// The first likely member start in [from, limit): after a comma and white space, a byte like the
// first member's first one and, where the first member has a line of its own, the same indent.
const char* GuessBoundary(const char* from, const char* limit, char first, bool ownLine, const char* indent,
                          size_t indentLength) {
  const char* p = from;
  while (p < limit) {
    p = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(limit - p)));
    if (!p) return nullptr;
    const char* q = p + 1;
    while (q < limit && JSONTree::IsSpace(*q)) ++q;
    if (q < limit && (*q == first || (IsNumberStart(first) && IsNumberStart(*q)))) {
      if (!ownLine) return q;
      const auto run = static_cast<size_t>(q - p - 1);
      if (run > indentLength && q[-static_cast<std::ptrdiff_t>(indentLength) - 1] == '\n' &&
          std::memcmp(q - indentLength, indent, indentLength) == 0)
        return q;
    }
    p = q;
  }
  return nullptr;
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
  // The first member's indent, when it starts a line.
  const char* lineStart = first;
  while (lineStart > open + 1 && lineStart[-1] != '\n') --lineStart;
  const bool ownLine = lineStart > open + 1;
  const size_t indentLength = static_cast<size_t>(first - lineStart);

  std::vector<Part> cut(1);
  cut[0].begin = first;
  const size_t span = static_cast<size_t>(end - first);
  for (int k = 1; k < parts; ++k) {
    const char* target = first + span / static_cast<size_t>(parts) * static_cast<size_t>(k);
    if (target <= cut.back().begin) continue;
    const char* limit = first + std::min(span, span / static_cast<size_t>(parts) * static_cast<size_t>(k + 1));
    const char* at = GuessBoundary(target, limit, *first, ownLine, lineStart, indentLength);
    if (!at) continue;
    cut.push_back(Part{});
    cut.back().begin = at;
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
        WalkPart(cut[k], data, length, object, cancelled);
      } catch (...) {
        // no memory for the part: the whole walk below takes over, and reports what it meets
        cut[k].store = JSONTree::Storage();
        cut[k].outcome = JSONTreeBuild::Direct::Refused;
      }
    }
  };
  ThreadShares::Run(static_cast<int>(walkers), [&](int) { walk(); });

  // Each part in order, from where the one before it ended.
  const char* at = first;
  size_t used = 0;
  for (size_t k = 0; k < cut.size(); ++k) {
    Part& part = cut[k];
    if (part.begin != at) {
      if (k + 1 < cut.size() && at >= part.stop) {
        part.store = JSONTree::Storage();
        part.outcome = Direct::Refused;
        continue;  // the part before went past this one's text
      }
      part.begin = at;
      WalkPart(part, data, length, object, cancelled);
    }
    if (part.outcome != Direct::Built) return part.outcome;
    used = k + 1;
    at = part.end;
    if (part.closed) break;
  }
  if (!cut[used - 1].closed) return Direct::Refused;
  while (at < end && JSONTree::IsSpace(*at)) ++at;
  if (at != end) return Direct::Refused;

  uint64_t values = 1;
  uint64_t members = 0;
  for (size_t k = 0; k < used; ++k) {
    if (cut[k].outcome != Direct::Built) continue;
    values += cut[k].store.Count();
    members += cut[k].members;
  }
  // The whole walk's limits: as many values as it adds, as many members as one container holds.
  if (values > 0xFFFFFFF0u || members > JSONTree::kChildMask) return Direct::Refused;
  // The join runs on as many threads as the walk did: copied on one, it would be the longest
  // step left after the parts.
  std::vector<JSONTree::Storage*> built;
  for (size_t k = 0; k < used; ++k)
    if (cut[k].outcome == Direct::Built) built.push_back(&cut[k].store);
  storage.JoinParts(static_cast<uint32_t>(open - data), built, static_cast<uint32_t>(members), static_cast<int>(walkers));
  return Direct::Built;
}

}  // namespace

namespace JSONTreeBuild {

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
