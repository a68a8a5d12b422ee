/*
 * Looks up the byte order mark at the start of sample data and checks its name and length, then
 * checks that its form leads back to the same bytes.
 */
#include <gtest/gtest.h>

#include "core/ByteOrderMark.h"

namespace {

using ByteOrderMark::Form;

TEST(ByteOrderMark, FindsTheLongestMarkAndWritesEachForm) {
  // FF FE 00 00 also begins with the UTF-16LE mark FF FE, so the longer mark has to win; cut to FF
  // FE 00 it is UTF-16LE again. Explicit sizes keep the zero bytes, where a C string would end.
  const struct {
    QByteArray data;
    const char* name;  // null: no mark
    qsizetype length;
  } cases[] = {
      {QByteArray("\xFF\xFE\x00\x00<", 5), "UTF-32LE", 4},
      {QByteArray("\x00\x00\xFE\xFF", 4), "UTF-32BE", 4},
      {QByteArray("\xFF\xFE<\x00", 4), "UTF-16LE", 2},
      {QByteArray("\xFF\xFE\x00", 3), "UTF-16LE", 2},
      {QByteArray("\xFE\xFF\x00<", 4), "UTF-16BE", 2},
      {QByteArray("\xEF\xBB\xBFx", 4), "UTF-8", 3},
      {QByteArray("\xEF\xBB", 2), nullptr, 0},
      {QByteArray("\x00\x00\xFE", 3), nullptr, 0},
      {QByteArray("<a/>"), nullptr, 0},
      {QByteArray(), nullptr, 0},
  };
  for (const auto& c : cases) {
    const ByteOrderMark::Mark* mark = ByteOrderMark::Find(c.data);
    if (!c.name) {
      EXPECT_EQ(mark, nullptr) << c.data.toHex().constData();
      continue;
    }
    ASSERT_NE(mark, nullptr) << c.data.toHex().constData();
    EXPECT_STREQ(mark->name, c.name);
    EXPECT_EQ(mark->bytes.size(), c.length);
    EXPECT_EQ(ByteOrderMark::Of(mark->form), c.data.left(c.length));
  }
  EXPECT_EQ(ByteOrderMark::Of(Form::UTF8), QByteArray("\xEF\xBB\xBF"));
}

}  // namespace
