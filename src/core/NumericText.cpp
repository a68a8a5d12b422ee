/*
 * Decides whether text is a number and reads its value without regard to locale. NumberLength
 * holds the grammar: IsNumeric asks whether it covers the whole text, while Val converts just the
 * part it covers. ValidJSONNumber stands apart, with stricter patterns of its own.
 */
#include "core/NumericText.h"

#include <QRegularExpression>

#include <charconv>
#include <limits>
#include <string>

namespace {

// ASCII digits only, because the conversion in Val reads no others.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Length of the number at `from`, 0 when there is none.
qsizetype NumberLength(const QString& text, qsizetype from) {
  qsizetype i = from;
  const qsizetype n = text.size();
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  qsizetype digits = 0;
  while (i < n && IsDigit(text[i])) {
    ++i;
    ++digits;
  }
  if (i < n && text[i] == u'.') {
    qsizetype j = i + 1;
    qsizetype fraction = 0;
    while (j < n && IsDigit(text[j])) {
      ++j;
      ++fraction;
    }
    // "5." and ".5" both count, but a lone "." does not.
    if (fraction > 0 || digits > 0) {
      digits += fraction;
      i = j;
    }
  }
  if (digits == 0) return 0;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    qsizetype j = i + 1;
    if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
    qsizetype exponent = 0;
    while (j < n && IsDigit(text[j])) {
      ++j;
      ++exponent;
    }
    // An exponent mark without digits is left out: "2em" has length 1 and reads as 2.
    if (exponent > 0) i = j;
  }
  return i - from;
}

}  // namespace

namespace NumericText {

bool IsNumeric(const QString& text) {
  return !text.isEmpty() && NumberLength(text, 0) == text.size();
}

// `integer` is left untouched when the text is no number. It follows the spelling, not the value:
// "1e3" does not count as an integer.
bool IsNumeric(const QString& text, bool& integer) {
  if (!IsNumeric(text)) return false;
  integer = !text.contains(u'.') && !text.contains(u'e', Qt::CaseInsensitive);
  return true;
}

double Val(const QString& text, bool skipBlanks) {
  qsizetype start = 0;
  while (skipBlanks && start < text.size() && (text[start] == u' ' || text[start] == u'\t')) ++start;
  const qsizetype length = NumberLength(text, start);
  if (length == 0) return 0.0;
  // from_chars ignores the process locale, which Qt sets from the environment.
  std::string number = text.mid(start, length).toStdString();
  // from_chars accepts no plus sign, so the sign is taken off first. That also puts the first
  // digit or point at index 0 for the range test below.
  bool negative = false;
  if (number[0] == '+' || number[0] == '-') {
    negative = number[0] == '-';
    number.erase(0, 1);
  }
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars leaves `value` unchanged on this error, so the result is chosen here: "1e999"
  // becomes infinity and "1e-999" zero. Reading the character after the "e" is within bounds,
  // since NumberLength accepts an exponent only with digits.
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero.
    const auto e = number.find_first_of("eE");
    const bool tiny = e != std::string::npos ? number[e + 1] == '-'
                                             : (number[0] == '0' || number[0] == '.');
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

bool ValidJSONNumber(const QString& text, bool partial) {
  // \z admits no trailing newline, which $ would. "01" and "1." match just the growing form; ".5"
  // and "+1" match neither.
  static const QRegularExpression complete(QStringLiteral(R"(\A-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?\z)"));
  static const QRegularExpression growing(QStringLiteral(R"(\A(?:-?|-?[0-9]+(?:\.[0-9]*)?(?:[eE][+-]?[0-9]*)?)\z)"));
  return (partial ? growing : complete).match(text).hasMatch();
}

}  // namespace NumericText
