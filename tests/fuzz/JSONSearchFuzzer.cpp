// The search scan over whatever the JSON tree takes in: it reads only inside the text, and where
// a query has no spot at all, the scan finds no hit for it either.
#include "FuzzSupport.h"

#include "json/JSONSearchScan.h"
#include "json/model/JSONTree.h"

#include <cstring>

namespace {

constexpr const char* kName = "json_search";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first line is the query, the rest the document.
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  if (!end) return 0;
  const QString query = QString::fromUtf8(reinterpret_cast<const char*>(data), end - data);
  const size_t skip = size_t(end - data) + 1;
  // The document alone in a buffer of its own, so a read past its end is caught.
  const QByteArray text(reinterpret_cast<const char*>(data + skip), qsizetype(size - skip));
  JSONTree::ParseError error;
  const auto tree = JSONTree::Parse(text, error);
  if (!tree) return 0;
  for (const QString& q : {query, QStringLiteral("zz"), query.toUpper()}) {
    if (q.isEmpty()) continue;
    const JSONSearchScan::Answer answer = JSONSearchScan::Scan(*tree, q, {});
    JSONSearchScan::Spots spots;
    const bool found = spots.Find(*tree, q, {});
    if (found && spots.Empty())
      FUZZ_CHECK(answer == JSONSearchScan::Answer::NoHit, kName, QStringLiteral("no spot, yet a hit for ") + q);
  }
  return 0;
}
