// The direct parse: one pass over the bytes that fills the tree's tables as it goes. It keeps
// no index of the text and no per-value frames, only one small record per open container.
#include "docengine/JSONTreeBuild.h"

#include <simdjson.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

class DirectParser {
 public:
  DirectParser(const char* data, size_t length, JSONTree::Storage& storage, const std::atomic<bool>* cancelled)
      : mBase(data), mEnd(data + length), mStore(storage), mCancelled(cancelled) {}

  bool Run();
  bool Cancelled() const { return mWasCancelled; }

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

  const char* mBase;
  const char* mEnd;
  JSONTree::Storage& mStore;
  const std::atomic<bool>* mCancelled;
  bool mWasCancelled = false;
  std::vector<Open> mStack;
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
  mStack.reserve(64);
  const char* p = mBase;
  SkipSpace(p);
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
      if (mStack.empty()) return p == mEnd;
      if (p >= mEnd) return false;
      Open& top = mStack.back();
      if (*p == ',') {
        ++p;
        SkipSpace(p);
        if (top.object && !Key(p)) return false;
        break;
      }
      if (*p != (top.object ? '}' : ']')) return false;
      ++p;
      mStore.Close(top.record, top.node, mStore.Count(), top.count);
      mStack.pop_back();
    }
  }
}

}  // namespace

namespace JSONTreeBuild {

Direct BuildDirect(const char* data, size_t length, JSONTree::Storage& storage, const std::atomic<bool>* cancelled,
                   bool checkedUtf8) {
  if (!checkedUtf8 && !simdjson::validate_utf8(data, length)) return Direct::Refused;
  DirectParser direct(data, length, storage, cancelled);
  if (direct.Run()) return Direct::Built;
  return direct.Cancelled() ? Direct::Cancelled : Direct::Refused;
}

}  // namespace JSONTreeBuild
