#pragma once

#include <cstddef>

// UTF-8 checks of a source's bytes, for either kind of document.
namespace SourceUtf8 {

// The first byte that does not begin a valid UTF-8 character; length when there is none.
size_t FirstInvalid(const char* data, size_t length);
// The same place by simdjson's check, and whether there is none, a large text checked in
// pieces at once.
size_t InvalidAt(const char* data, size_t length);
bool Valid(const char* data, size_t length);

}  // namespace SourceUtf8
