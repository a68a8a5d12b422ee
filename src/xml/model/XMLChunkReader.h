#pragma once

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>

// Feeds libxml2's parser from bytes in memory in chunks, so it keeps no second copy of the whole
// source (reading from memory would copy it into the parser's input buffer first). Once
// abandoned (or also) is set, the next read fails and ends the parse. With prefixEnd set it
// reads the bytes before prefixEnd and then those from partStart on, as one text.
struct XMLChunkReader {
  const QByteArray* bytes;
  qsizetype offset = 0;
  const std::atomic<bool>* abandoned = nullptr;
  const std::atomic<bool>* also = nullptr;
  qsizetype prefixEnd = 0;
  qsizetype partStart = 0;

  static int Read(void* context, char* buffer, int length) {
    auto* reader = static_cast<XMLChunkReader*>(context);
    if (reader->abandoned && reader->abandoned->load(std::memory_order_relaxed)) return -1;
    if (reader->also && reader->also->load(std::memory_order_relaxed)) return -1;
    int written = 0;
    while (written < length) {
      qsizetype from = reader->offset;
      qsizetype end = reader->bytes->size();
      if (reader->prefixEnd > 0) {
        if (from < reader->prefixEnd) end = reader->prefixEnd;
        else from += reader->partStart - reader->prefixEnd;
      }
      const qsizetype n = std::min<qsizetype>(length - written, end - from);
      if (n <= 0) break;
      std::memcpy(buffer + written, reader->bytes->constData() + from, static_cast<size_t>(n));
      reader->offset += n;
      written += static_cast<int>(n);
    }
    return written;
  }
  static int Close(void*) { return 0; }
};
