#pragma once

#include "docengine/JSONTree.h"

#include <cstdint>
#include <string>
#include <vector>

// The simdjson pass that fills a tree's node array. It is compiled once per instruction set,
// free of Qt, and picked at run time for the processor at hand.
namespace JSONTreeBuild {

struct Outcome {
  std::string message;   // empty on success
  int64_t offset = -1;   // byte offset of a syntax error, -1 when unknown
};

using BuildFunction = bool (*)(const char* data, size_t length, size_t capacity, JSONTree::NodeArray& nodes,
                               Outcome& outcome);

bool BuildHaswell(const char* data, size_t length, size_t capacity, JSONTree::NodeArray& nodes, Outcome& outcome);
bool BuildGeneric(const char* data, size_t length, size_t capacity, JSONTree::NodeArray& nodes, Outcome& outcome);

// The fastest function the processor runs.
BuildFunction Best();


}  // namespace JSONTreeBuild
