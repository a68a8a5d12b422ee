#pragma once

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>

// Feeds libxml2's parser from bytes in memory in chunks, so it keeps no second copy of the whole
// source (reading from memory would copy it into the parser's input buffer first). Once
// abandoned is set, the next read fails and ends the parse.
struct XMLChunkReader {
  const QByteArray* bytes;
  qsizetype offset = 0;
  const std::atomic<bool>* abandoned = nullptr;

  static int Read(void* context, char* buffer, int length) {
    auto* reader = static_cast<XMLChunkReader*>(context);
    if (reader->abandoned && reader->abandoned->load(std::memory_order_relaxed)) return -1;
    const qsizetype n = std::min<qsizetype>(length, reader->bytes->size() - reader->offset);
    std::memcpy(buffer, reader->bytes->constData() + reader->offset, static_cast<size_t>(n));
    reader->offset += n;
    return static_cast<int>(n);
  }
  static int Close(void*) { return 0; }
};
