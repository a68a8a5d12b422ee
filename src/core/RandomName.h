#pragma once

#include <QString>

namespace RandomName {

// The letters a part is drawn from.
enum class Letters {
  LowerAndDigits,  // "a" to "z", then "0" to "9": the temporary and work names of the saves
  MixedAndDigits,  // "A" to "Z", "a" to "z", "0" to "9": what a mkstemp template's "XXXXXX" becomes
};

// length letters, each drawn on its own from the system's random source.
QString Part(int length, Letters letters);

}  // namespace RandomName
