#include <gtest/gtest.h>

#include "core/CharacterReferences.h"

namespace {

using CharacterReferences::Decode;
using CharacterReferences::Names;

// XML values read with exact-case names, server pages with any case; everything else the same.
TEST(CharacterReferences, DecodeTheSameSaveForTheCaseOfNames) {
  const struct {
    const char* in;
    QString exactCase;
    QString anyCase;
  } cases[] = {
      {"a &amp; b", "a & b", "a & b"},
      {"&AMP; &Lt; &NBSP;", "&AMP; &Lt; &NBSP;", QStringLiteral("& < \u00A0")},
      {"&lt;&gt;&quot;&apos;&nbsp;", QStringLiteral("<>\"'\u00A0"), QStringLiteral("<>\"'\u00A0")},
      {"&#233;&#xE9;&#XE9;&#0233;", QStringLiteral("\u00E9\u00E9\u00E9\u00E9"), QStringLiteral("\u00E9\u00E9\u00E9\u00E9")},
      {"&#x1F600;", QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600")},
      // Not one character: kept as written.
      {"&#0; &#xD800; &#x110000; &#; &#x; &#12a; &# 65; &#+65;", "&#0; &#xD800; &#x110000; &#; &#x; &#12a; &# 65; &#+65;",
       "&#0; &#xD800; &#x110000; &#; &#x; &#12a; &# 65; &#+65;"},
      {"&copy; &unknown; & alone; &amp", "&copy; &unknown; & alone; &amp", "&copy; &unknown; & alone; &amp"},
      // Decoded once: what a reference yields is not read again.
      {"&amp;amp; &amp;#65;", "&amp; &#65;", "&amp; &#65;"},
      {"&&amp;;", "&&;", "&&;"},
      {"&x &lt;", "&x <", "&x <"},
      // A ";" far past the "&" ends no reference.
      {"&#0000000065; &#00000000065;", "A &#00000000065;", "A &#00000000065;"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const QString in = QString::fromUtf8(c.in);
    EXPECT_EQ(Decode(in, Names::ExactCase), c.exactCase) << c.in;
    EXPECT_EQ(Decode(in, Names::AnyCase), c.anyCase) << c.in;
  }
}

}  // namespace
