#pragma once

#include <QtGlobal>

// FileBytesIO's sizes on their own, for the code that only needs a number (the hex editor's
// model, the measures) and not the reads and writes with everything they pull in.
namespace FileBytesIO {

inline constexpr qint64 kChunkSize = 262144;

// The most bytes the data editor and its hex dialog hold: 100 MiB.
inline constexpr qint64 kByteLimit = 104857600;

}  // namespace FileBytesIO
