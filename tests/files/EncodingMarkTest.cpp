/*
 * Checks which byte-order mark is written for an encoding name, by capturing the output in memory
 * and comparing it with a table of expected bytes.
 */
#include <QBuffer>
#include <gtest/gtest.h>

#include "files/FolderItemExtension.h"

using namespace FolderItemExtension;

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  // Taking int lets callers list values such as 0xFE, and appending one char at a time keeps zero
  // bytes.
  for (int v : values) bytes.append(static_cast<char>(v));
  return bytes;
}

}  // namespace

TEST(EncodingBits, WritesOnlyTheMarkOfUnicodeForms) {
  // Plain "UTF-16" expects the little-endian mark FF FE, and a lower-case name counts too; UTF-8,
  // windows-1252 and an empty name expect no bytes.
  const struct {
    const char* encoding;
    QByteArray mark;
  } cases[] = {{"UTF-8", QByteArray()},        {"utf-16be", Bytes({0xFE, 0xFF})},
               {"UTF-16LE", Bytes({0xFF, 0xFE})}, {"UTF-32BE", Bytes({0, 0, 0xFE, 0xFF})},
               {"UTF-32LE", Bytes({0xFF, 0xFE, 0, 0})}, {"UTF-16", Bytes({0xFF, 0xFE})},
               {"windows-1252", QByteArray()},  {"", QByteArray()}};
  for (const auto& c : cases) {
    QByteArray out;
    QBuffer stream(&out);
    stream.open(QIODevice::WriteOnly);
    WriteEncodingBitsBRV(stream, EncodedText{"text", QString::fromUtf8(c.encoding)});
    EXPECT_EQ(out, c.mark) << c.encoding;
  }
}
