#include <QVariant>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "prefs/PreferenceValues.h"

// How a preference read as text counts as a number, and which number it gives.
namespace {

TEST(PreferenceNumbers, TextsReadAsNumbersAsTheyAlwaysHave) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char16_t* text;
    bool numeric;
    double value;
  };
  const Case cases[] = {
      {u"5", true, 5},          {u"+5", true, 5},           {u"-5.", true, -5},
      {u".5", true, 0.5},       {u"-.5e-2", true, -0.005},  {u"5e3", true, 5000},
      {u"5E+3", true, 5000},    {u"5e", false, 5},          {u" 5", false, 0},
      {u"5 ", false, 5},        {u"", false, 0},            {u".", false, 0},
      {u"1e999", true, inf},    {u"-1e999", true, -inf},    {u"1e-999", true, 0},
      {u"abc", false, 0},       {u"12abc", false, 12},      {u"\u0663", false, 0},
      {u"0x10", false, 0},      {u"1,5", false, 1},         {u"++5", false, 0},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(PreferenceValues::IsNumeric(text), c.numeric) << text.toStdString();
    EXPECT_EQ(PreferenceValues::ToDouble(text), c.value) << text.toStdString();
  }
}

}  // namespace
