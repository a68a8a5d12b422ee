/*
 * Checks NumberEntry with two tables: Swallows judges a single key against the text and caret, and
 * Normalised tidies a whole text when the field loses focus. Rows carry an entry configured by
 * Make, or a default one standing for a plain field. LocaleScope fixes Qt's default locale around
 * the calls, because the separators expected in the rows depend on it.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "controls/NumberEntry.h"

namespace {

enum Mode { Currency, Number };

// Exactly one of the two field flags is set, according to mode. The last two arguments default to
// false, so a row names them only when it needs them.
NumberEntry Make(Mode mode, bool negative, bool decimal, bool empty = false, bool plus = false) {
  NumberEntry entry;
  entry.CurrencyField = mode == Currency;
  entry.NumberField = mode == Number;
  entry.AllowNegative = negative;
  entry.AllowDecimal = decimal;
  entry.AllowEmpty = empty;
  entry.AllowFirstPlus = plus;
  return entry;
}

// Leaving the scope sets the C locale, not the one that was the default before, so scopes must not
// be nested.
struct LocaleScope {
  explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
  ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

TEST(NumberEntry, KeysThatPassAndKeysThatAreSwallowed) {
  const LocaleScope scope(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    const char* name;
    NumberEntry entry;
    const char* text;
    int caret;
    QString key;
    bool swallowed;
  };
  // This is the DEL character; unlike the backspace, it is expected to be swallowed in both kinds
  // of number field.
  const QString forwardDelete(QChar(127));
  // For a minus or plus the caret decides, not the text: a minus at caret 0 passes even before
  // "-5", while at caret 1 after "5" it is swallowed. Currency takes one decimal point although
  // AllowDecimal is false, and refuses a typed minus even with AllowNegative set.
  const Case cases[] = {
      {"currency digit", Make(Currency, false, false), "", 0, "7", false},
      {"currency first point", Make(Currency, false, false), "1", 1, ".", false},
      {"currency second point", Make(Currency, false, false), "1.5", 3, ".", true},
      {"currency minus, even when negatives are allowed", Make(Currency, true, false), "", 0, "-", true},
      {"currency letter", Make(Currency, false, false), "", 0, "a", true},
      {"currency backspace", Make(Currency, false, false), "1", 1, "\b", false},
      {"currency forward delete", Make(Currency, false, false), "1", 0, forwardDelete, true},
      {"number point without decimals", Make(Number, false, false), "1", 1, ".", true},
      {"number point with decimals", Make(Number, false, true), "1", 1, ".", false},
      {"number minus first", Make(Number, true, false), "-5", 0, "-", false},
      {"number minus elsewhere", Make(Number, true, false), "5", 1, "-", true},
      {"number minus not allowed", Make(Number, false, false), "5", 0, "-", true},
      {"number plus first", Make(Number, false, false, false, true), "5", 0, "+", false},
      {"number plus not allowed", Make(Number, false, false), "5", 0, "+", true},
      {"number tab", Make(Number, false, false), "5", 0, "\t", false},
      {"number forward delete", Make(Number, false, false), "5", 0, forwardDelete, true},
      {"plain field", NumberEntry(), "", 0, "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.entry.Swallows(c.key, c.text, c.caret), c.swallowed) << c.name;
}

TEST(NumberEntry, NormalisationOnFocusLoss) {
  struct Case {
    const char* name;
    QLocale locale;
    NumberEntry entry;
    const char* text;
    const char* expected;  // null: unchanged
  };
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  // Currency loses its grouping and gets two decimals: "  1,234.5  " becomes "1234.50", and in
  // German "1.234,5" becomes "1234,50". A whole number is cut, not rounded, so "12.9" gives "12".
  // Surplus signs and points are dropped while the digits around them stay, as "5-5" gives "55"
  // and "1.2.3" gives "1.23".
  const Case cases[] = {
      {"currency with grouping", us, Make(Currency, false, false), "  1,234.5  ", "1234.50"},
      {"currency of letters", us, Make(Currency, false, false), "abc", "0"},
      {"currency of letters, empty allowed", us, Make(Currency, false, false, true), "abc", ""},
      {"pasted minus survives in currency", us, Make(Currency, true, false), "-3", "-3.00"},
      {"whole number cut at the point", us, Make(Number, false, false), "12.9", "12"},
      {"decimals kept as written", us, Make(Number, false, true), "3.140", nullptr},
      {"second point dropped", us, Make(Number, false, true), "1.2.3", "1.23"},
      {"empty becomes zero", us, Make(Number, false, false), "", "0"},
      {"empty allowed", us, Make(Number, false, false, true), "", nullptr},
      {"minus alone allowed", us, Make(Number, false, false, true), "-", nullptr},
      {"negative not allowed", us, Make(Number, false, false), "-5", "5"},
      {"negative allowed, spaces around", us, Make(Number, true, false), " -7 ", "-7"},
      {"inner minus dropped", us, Make(Number, true, false), "5-5", "55"},
      {"only the first minus", us, Make(Number, true, false), "--5", "-5"},
      {"locale decimal comma", german, Make(Number, false, true), "1,5", nullptr},
      {"locale grouping dot", german, Make(Currency, false, false), "1.234,5", "1234,50"},
      {"locale whole number", german, Make(Number, false, false), "1,5", "1"},
      {"not a number field", us, NumberEntry(), "abc", nullptr},
  };
  for (const Case& c : cases) {
    // Made anew for each row, since the locale differs between rows and must be in place before
    // Normalised runs.
    const LocaleScope scope(c.locale);
    // No value means the text may stay as it is, which differs from an empty result: with
    // AllowEmpty, "abc" in a currency field gives an empty string, while an already empty number
    // field gives no value. The failure message below reads the result only when the check fails,
    // and then it holds a value.
    const std::optional<QString> result = c.entry.Normalised(c.text);
    if (c.expected)
      EXPECT_EQ(result.value_or("<unchanged>"), c.expected) << c.name;
    else
      EXPECT_FALSE(result.has_value()) << c.name << ": " << result->toStdString();
  }
}
