#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every harness shares: a private HOME for anything that looks at settings, and one way to
// report a broken property, so the fuzzer and the corpus replay both stop at it with the reason.
namespace FuzzSupport {

// Prints the property that failed and aborts.
[[noreturn]] void Fail(const char* harness, const QString& what);

// The bytes as a QByteArray without a copy (the fuzzer's buffer outlives one run).
inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Splits an input at its first byte: that byte picks among choices, the rest is the payload.
inline unsigned Choice(const uint8_t*& data, size_t& size, unsigned choices) {
  if (size == 0 || choices == 0) return 0;
  const unsigned choice = data[0] % choices;
  ++data;
  --size;
  return choice;
}

}  // namespace FuzzSupport

#define FUZZ_CHECK(condition, harness, what)             \
  do {                                                   \
    if (!(condition)) FuzzSupport::Fail(harness, what);  \
  } while (0)
