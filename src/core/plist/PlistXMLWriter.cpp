/*
 * Writes a tree of PlistObject values as XML text, and holds the calendar and number conversions
 * that the reader shares. WriteXML gives the root to an XMLWriter, whose Value function calls
 * itself for each element and appends to one buffer; a value the dialect cannot hold returns false
 * through all levels, and the caller's output then stays untouched. Dates pass from seconds since
 * 2001 through whole days to calendar fields, and the reader takes the way back.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/plist/PlistCodec.h"

namespace {

// Days from 0001-01-01 ... counted from 1970-01-01, proleptic Gregorian.
qint64 DaysFromCivil(qint64 year, qint64 month, qint64 day) {
  // January and February count as months of the year before, so a year starts in March and the
  // leap day is its last day. For 2001-01-01 the year becomes 2000, the era 5 and the day of the
  // year 306, which gives 5 · 146097 + 306 − 719468 = 11323.
  year -= month <= 2;
  const qint64 era = (year >= 0 ? year : year - 399) / 400;
  const qint64 yoe = year - era * 400;
  const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. Day 11323 becomes 730791, era 5 and day 306 of it, which is month
// 10 counted from March: January, so one is added to the year and 2001-01-01 comes out.
void CivilFromDays(qint64 days, qint64& year, qint64& month, qint64& day) {
  days += 719468;
  // Division truncates toward zero, so negative days are moved down first; without that, the days
  // just before the era 0 would land in it with a negative remainder.
  const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
  const qint64 doe = days - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp + (mp < 10 ? 3 : -9);
  year = yoe + era * 400 + (month <= 2);
}

constexpr qint64 kDaysFrom1970To2001 = PlistCodec::kEpoch2001FromUnix / 86400;
// The epoch is a whole number of days, 11323, so shifting by days alone loses no seconds.
static_assert(kDaysFrom1970To2001 * 86400 == PlistCodec::kEpoch2001FromUnix);

// What XML 1.0 cannot carry as it stands: control characters (a carriage return included, as
// parsers turn it into a line feed), lone surrogates, U+FFFE and U+FFFF. The preference
// dialect writes such texts as Base64 of their UTF-16 units.
bool NeedsEncoding(const QString& text) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    // Text has the same limits but lets a carriage return through as a reference, so the two
    // functions must be changed together.
    if (c < 0x20 && c != u'\t' && c != u'\n') return true;
    if (c == 0xFFFE || c == 0xFFFF) return true;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= n || !QChar::isLowSurrogate(text.at(i + 1).unicode())) return true;
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return true;
    }
  }
  return false;
}

// The byte order is fixed by hand, whatever the machine's own, and matches ReadUtf16Base64. "A"
// becomes the bytes 41 00 and the text "QQA=".
QByteArray Utf16Base64(const QString& text) {
  QByteArray units;
  units.reserve(text.size() * 2);
  for (const QChar c : text) {
    units.append(char(c.unicode() & 0xFF));
    units.append(char(c.unicode() >> 8));
  }
  return units.toBase64();
}

class XMLWriter {
 public:
  explicit XMLWriter(PlistCodec::Dialect dialect) : mDialect(dialect) {}

  bool Write(const PlistRef& root, QByteArray& out) {
    mOut.clear();
    if (Preferences()) {
      mOut.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n");
    } else {
      mOut.append(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
          "<plist version=\"1.0\">\n");
    }
    // The preference files indent the root under <plist>, one space a level.
    if (!Value(*root, Preferences() ? 1 : 0)) return false;
    mOut.append("</plist>\n");
    // Handed over only after the whole tree was written.
    out = std::move(mOut);
    return true;
  }

 private:
  bool Preferences() const { return mDialect == PlistCodec::Dialect::Preferences; }
  void Indent(int depth) { mOut.append(QByteArray(depth, Preferences() ? ' ' : '\t')); }

  // <tag>text</tag>, or its Base64 form where the dialect has one and XML cannot carry it.
  bool TextElement(const char* tag, const QString& text) {
    // In the preference dialect a text that gets past this test cannot be refused by Text, so the
    // failure below concerns the Standard dialect.
    if (Preferences() && NeedsEncoding(text)) {
      mOut.append('<').append(tag).append(" encoding=\"utf16-base64\">").append(Utf16Base64(text));
    } else {
      mOut.append('<').append(tag).append('>');
      if (!Text(text)) return false;
    }
    mOut.append("</").append(tag).append(">\n");
    return true;
  }

  // Escapes markup and refuses what XML 1.0 cannot carry (control characters, lone
  // surrogates, U+FFFE and U+FFFF). A carriage return becomes a reference: read raw, any XML
  // parser turns it into a line feed.
  bool Text(const QString& text) {
    const qsizetype n = text.size();
    QString escaped;
    bool plain = true;
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = text[i].unicode();
      if (c == '&' || c == '<' || c == '>' || c == '\r') plain = false;
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      if (c == 0xFFFE || c == 0xFFFF) return false;
      if (QChar::isHighSurrogate(c)) {
        if (i + 1 >= n || !QChar::isLowSurrogate(text[i + 1].unicode())) return false;
        ++i;
      } else if (QChar::isLowSurrogate(c)) {
        return false;
      }
    }
    // Most texts need no escaping and go out without the second pass and its copy.
    if (plain) {
      mOut.append(text.toUtf8());
      return true;
    }
    escaped.reserve(n + 16);
    for (const QChar c : text) {
      switch (c.unicode()) {
        case '&': escaped += QLatin1String("&amp;"); break;
        case '<': escaped += QLatin1String("&lt;"); break;
        case '>': escaped += QLatin1String("&gt;"); break;
        case '\r': escaped += QLatin1String("&#13;"); break;
        default: escaped += c;
      }
    }
    mOut.append(escaped.toUtf8());
    return true;
  }

  // The content is not escaped, so it must be free of markup: numbers, dates and Base64 are. It
  // returns true so that Value can end with the call.
  bool Leaf(const char* tag, const QByteArray& content, int depth) {
    Indent(depth);
    mOut.append('<').append(tag).append('>').append(content).append("</").append(tag).append(">\n");
    return true;
  }

  // Elements must not be null, since they are dereferenced here. Recursion is bounded by the depth
  // test on collections.
  bool Value(const PlistObject& value, int depth) {
    switch (value.GetType()) {
      case PlistObject::Type::String:
        Indent(depth);
        return TextElement("string", value.Text());
      case PlistObject::Type::Boolean:
        Indent(depth);
        mOut.append(value.BooleanValue() ? "<true/>\n" : "<false/>\n");
        return true;
      case PlistObject::Type::Number:
        if (value.IsReal()) return Leaf("real", PlistCodec::RealText(value.RealValue(), mDialect).toLatin1(), depth);
        // Tested before the signed case because both read the same storage: 2^63 would otherwise
        // be written as a negative number.
        if (value.IsUnsigned()) return Leaf("integer", QByteArray::number(value.UnsignedValue()), depth);
        return Leaf("integer", QByteArray::number(value.IntegerValue()), depth);
      case PlistObject::Type::Date: {
        if (Preferences()) return PreferenceDate(value.AbsoluteTime(), depth);
        PlistCodec::CalendarFields f;
        // Four digits hold no other years. A fraction of a second is lost here, as the fields are
        // taken from the second at or before the instant.
        if (!PlistCodec::FieldsFromAbsoluteTime(value.AbsoluteTime(), f) || f.year < 1 || f.year > 9999) {
          return false;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", f.year,
                      f.month, f.day, f.hour, f.minute, f.second);
        return Leaf("date", text, depth);
      }
      case PlistObject::Type::Data:
        return Leaf("data", value.Bytes().toBase64(), depth);
      case PlistObject::Type::Uid:
        return false;  // only the binary form holds object references
      case PlistObject::Type::Array:
      case PlistObject::Type::Dictionary: {
        // The preference files count the root as the first level.
        if (Preferences() ? depth > PlistCodec::kPreferenceDepth : depth >= PlistCodec::kMaximumDepth) return false;
        const bool dictionary = value.GetType() == PlistObject::Type::Dictionary;
        const char* tag = dictionary ? "dict" : "array";
        Indent(depth);
        // Comes after the depth test, so an empty collection that lies too deep is refused as
        // well, just as the reader refuses it.
        if (value.Count() == 0) {
          mOut.append('<').append(tag).append("/>\n");
          return true;
        }
        mOut.append('<').append(tag).append(">\n");
        for (qsizetype i = 0; i < value.Count(); ++i) {
          if (dictionary) {
            Indent(depth + 1);
            if (!TextElement("key", value.KeyAt(i))) return false;
            if (!Value(*value.ValueAt(i), depth + 1)) return false;
          } else if (!Value(*value.At(i), depth + 1)) {
            return false;
          }
        }
        Indent(depth);
        mOut.append("</").append(tag).append(">\n");
        return true;
      }
    }
    return false;
  }

  // Milliseconds where the instant has them; outside years 1–9999, which four digits cannot
  // hold, the instant as Unix milliseconds.
  bool PreferenceDate(double absoluteTime, int depth) {
    if (!std::isfinite(absoluteTime)) return false;
    const qint64 unixMilliseconds = PlistCodec::UnixMillisecondsFromAbsoluteTime(absoluteTime);
    const qint64 sinceEpoch = unixMilliseconds - PlistCodec::kEpoch2001FromUnix * 1000;
    qint64 wholeSeconds = sinceEpoch / 1000;
    qint64 milliseconds = sinceEpoch % 1000;
    // Keeps the milliseconds in 0–999 for instants before 2001. One millisecond before the epoch
    // gives 0 and −1, which become second −1 and 999, written as 2000-12-31T23:59:59.999Z.
    if (milliseconds < 0) {
      milliseconds += 1000;
      --wholeSeconds;
    }
    PlistCodec::CalendarFields f;
    // The fields may also be missing altogether for very distant instants; these take the same
    // numeric form.
    if (!PlistCodec::FieldsFromAbsoluteTime(double(wholeSeconds), f) || f.year < 1 || f.year > 9999) {
      Indent(depth);
      mOut.append("<date encoding=\"unix-ms\">").append(QByteArray::number(unixMilliseconds)).append("</date>\n");
      return true;
    }
    char text[40];
    if (milliseconds != 0) {
      std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", f.year, f.month,
                    f.day, f.hour, f.minute, f.second, milliseconds);
    } else {
      std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", f.year, f.month, f.day,
                    f.hour, f.minute, f.second);
    }
    return Leaf("date", text, depth);
  }

  const PlistCodec::Dialect mDialect;
  QByteArray mOut;
};

}  // namespace

namespace PlistCodec {

// Returns false for a null root or a value the dialect cannot hold, and leaves out as it was in
// both cases.
bool WriteXML(const PlistRef& root, QByteArray& out, Dialect dialect) {
  if (!root) return false;
  XMLWriter writer(dialect);
  return writer.Write(root, out);
}

QString RealText(double value, Dialect dialect) {
  const bool preferences = dialect == Dialect::Preferences;
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) {
    if (preferences) return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
  }
  // Seventeen significant digits are enough for any double to be read back as the same value.
  if (preferences) return QString::number(value, 'g', 17);
  // Shortest digits first, then laid out plainly unless the exponent is far from zero.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  // to_chars writes no terminating null, so the end comes from result.ptr. The text has a form
  // such as "1.2345e+03", which is taken apart into the digits 12345 and the exponent 3.
  const std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const int exponent = std::stoi(text.substr(e + 1));
  const bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  std::string out;
  // Four layouts by exponent: 1.5e-07 keeps its exponent; 0.001 has digit 1 and exponent −3, so
  // two zeros follow "0."; 100 has digit 1 and is filled with zeros to three places; 1234.5 gets
  // its point after exponent + 1 = 4 digits.
  if (exponent < -4 || exponent >= 16) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exp;
  } else if (exponent < 0) {
    out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
  } else if (size_t(exponent) + 1 >= digits.size()) {
    out = digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
  } else {
    out = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
  }
  if (negative) out.insert(0, "-");
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool FieldsFromAbsoluteTime(double absoluteTime, CalendarFields& fields) {
  // Past ±10^15 s (some 30 million years) no calendar reading is of use.
  if (!std::isfinite(absoluteTime) || std::fabs(absoluteTime) > 1e15) return false;
  // Rounded down, not toward zero, so half a second before the epoch is second −1. The remainder
  // is then made positive in the same way: −1 becomes 86399 of the day before, 23:59:59 on
  // 2000-12-31.
  const qint64 seconds = qint64(std::floor(absoluteTime));
  qint64 days = seconds / 86400;
  qint64 rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilFromDays(days + kDaysFrom1970To2001, fields.year, fields.month, fields.day);
  fields.hour = rest / 3600;
  fields.minute = rest / 60 % 60;
  fields.second = rest % 60;
  return true;
}

qint64 UnixMillisecondsFromAbsoluteTime(double absoluteTime) {
  const double scaled = absoluteTime * 1000.0;
  // Written as a negated comparison so that NaN is caught too and gives the maximum. The bound
  // leaves room to add the epoch later without overflow.
  if (!(std::fabs(scaled) < 9.0e18)) return scaled < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
  // The nearest millisecond whose own reading is this double, where one is.
  const qint64 guess = std::llround(scaled);
  // The rounded guess is tried first, then its neighbours, so that an instant read from
  // milliseconds is written with the same number. A time finer than a millisecond matches none and
  // keeps the guess.
  for (const qint64 step : {qint64(0), qint64(-1), qint64(1)}) {
    if (double(guess + step) / 1000.0 == absoluteTime) return guess + step + kEpoch2001FromUnix * 1000;
  }
  return guess + kEpoch2001FromUnix * 1000;
}

double AbsoluteTimeFromUnixMilliseconds(qint64 milliseconds) {
  // Counted from 2001 first, so that the division is the only rounding.
  const qint64 epoch = kEpoch2001FromUnix * 1000;
  // Subtracting the epoch from a number this low would overflow, so here the subtraction is done
  // in doubles instead.
  if (milliseconds < std::numeric_limits<qint64>::min() + epoch) return double(milliseconds) / 1000.0 - double(kEpoch2001FromUnix);
  return double(milliseconds - epoch) / 1000.0;
}

// Does not check the fields; ReadDate does so before it calls. The sum is made in integers and
// converted once: 2001-01-02 at midnight gives 86400.
double AbsoluteTimeFromFields(const CalendarFields& f) {
  const qint64 days = DaysFromCivil(f.year, f.month, f.day) - kDaysFrom1970To2001;
  return double(days * 86400 + f.hour * 3600 + f.minute * 60 + f.second);
}

}  // namespace PlistCodec
