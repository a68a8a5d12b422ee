#pragma once

#include "json/model/JSONTree.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The simdjson pass that fills a tree's node array. It is compiled once per instruction set,
// free of Qt, and picked at run time for the processor at hand.
namespace JSONTreeBuild {

struct Outcome {
  std::string message;   // empty on success
  int64_t offset = -1;   // byte offset of a syntax error, -1 when unknown
  bool cancelled = false;
};

// The four hex digits of a \u escape at p, of which remaining bytes are there to read.
inline bool ReadHex4(const char* p, std::ptrdiff_t remaining, uint32_t& out) {
  if (remaining < 4) return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    const int h = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (h < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(h);
  }
  out = v;
  return true;
}

// Where a text the parser refuses as a whole goes wrong, for a reader: the first raw control
// character inside a string (as the parser pairs quotes); length when there is none. The first
// byte that is not UTF-8 is SourceUtf8's.
size_t FirstControlInString(const char* data, size_t length);

// Both builds look at the cancel flag once every this many values.
constexpr size_t kCancelEvery = 8192;

using BuildFunction = bool (*)(const char* data, size_t length, size_t capacity, JSONTree::NodeArray& nodes,
                               Outcome& outcome, const std::atomic<bool>* cancelled);

bool BuildHaswell(const char* data, size_t length, size_t capacity, JSONTree::NodeArray& nodes, Outcome& outcome,
                  const std::atomic<bool>* cancelled);
bool BuildGeneric(const char* data, size_t length, size_t capacity, JSONTree::NodeArray& nodes, Outcome& outcome,
                  const std::atomic<bool>* cancelled);

// The fastest function the processor runs.
BuildFunction Best();

// One pass over the text straight into the tree's tables, without simdjson's index of every
// structural character. It takes only what the simdjson walk takes and builds the same tree;
// on anything else (errors, limits) it gives up and the caller runs the walk for its message.
// With parts above one, a top-level array or object is walked in about that many parts, by up
// to threads at once (as many as parts when 0), joined into the same tree.
enum class Direct { Built, Refused, Cancelled };
Direct BuildDirect(const char* data, size_t length, JSONTree::Storage& storage,
                   const std::atomic<bool>* cancelled = nullptr, bool checkedUtf8 = false, int parts = 1,
                   int threads = 0);


}  // namespace JSONTreeBuild
