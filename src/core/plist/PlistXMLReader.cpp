/*
 * Turns the bytes of an XML property list into a tree of PlistObject values in one pass, or
 * reports why it could not. ReadXML gives the bytes to an XMLReader, which feeds expat; expat
 * calls back on tags and text, and the callbacks share the reader's state. A start tag marks a
 * leaf or pushes a collection frame, text gathers in a buffer, and the end tag converts it and
 * hands the value to the enclosing frame or makes it the root. The first failure stops the parser
 * and stays the reported one. The dialect chooses which leaf converters run.
 */
#include <expat.h>

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <vector>

#include "core/DocumentText.h"
#include "core/Base64.h"
#include "core/plist/PlistCodec.h"

namespace {

// The four characters XML itself counts as white space. The C library's isspace would also take
// vertical tabs and form feeds, and it follows the process locale.
bool IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text that is all white space comes back empty; the number readers refuse that, and the true and
// false elements of the Standard dialect require it.
std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsXMLSpace(text[begin])) ++begin;
  while (end > begin && IsXMLSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Decimal or (unless decimalOnly) hexadecimal, up to 2^64 − 1 and down to −2^63.
bool ReadInteger(const std::string& raw, PlistRef& value, bool decimalOnly = false) {
  const std::string text = Trimmed(raw);
  size_t at = 0;
  bool negative = false;
  // One sign at most is taken here; a second one fails in the loop as a character that is no
  // digit.
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int base = 10;
  // More than two characters must remain, so a bare "0x" is not taken as a prefix: it stays
  // decimal and fails at the x. The sign is already passed, so "-0x10" reads as −16.
  if (!decimalOnly && text.size() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  if (at >= text.size()) return false;
  quint64 magnitude = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    // Tested before multiplying, as unsigned arithmetic would wrap silently. In decimal,
    // 1844674407370955161 may still take a final 5, which makes 2^64 − 1, but with a final 6 the
    // limit drops to 1844674407370955160 and the number is refused.
    if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base)) return false;
    magnitude = magnitude * quint64(base) + quint64(digit);
  }
  if (negative) {
    // A negative magnitude may be 2^63 itself, one more than the signed maximum. The subtraction
    // is done unsigned, where it wraps by definition: 0 − 2^63 is 2^63 again, which converts to
    // the smallest qint64.
    if (magnitude > quint64(1) << 63) return false;
    value = PlistObject::NewInteger(qint64(0 - magnitude));
  } else {
    value = PlistObject::NewUnsigned(magnitude);
  }
  return true;
}

// The whole trimmed text must be one number as strtod reads it, so "inf" and "nan" are taken too.
// An overflowing text such as "1e999" gives infinity here, while ReadPreferenceReal refuses it.
bool ReadReal(const std::string& raw, PlistRef& value) {
  const std::string text = Trimmed(raw);
  if (text.empty()) return false;
  bool ok = false;
  const double real = PlistCodec::CLocaleDouble(text.c_str(), text.size(), ok);
  if (!ok) return false;
  value = PlistObject::NewReal(real);
  return true;
}

// YYYY[-MM[-DD[Thh[:mm[:ss[.fff]]]]]]Z, as the property-list peers read and write it. The
// fraction of a second is the preference files' own: it sets `fraction` and is dropped, since
// this form holds whole seconds and its writer writes them.
bool ReadDate(const std::string& raw, PlistRef& value, bool& fraction) {
  const std::string text = Trimmed(raw);
  PlistCodec::CalendarFields fields;
  size_t at = 0;
  // Takes exactly the given count of digits, without sign or space. The position and the output
  // change only on success, so a failed part leaves nothing half read.
  auto number = [&](int digits, qint64& out) {
    if (at + size_t(digits) > text.size()) return false;
    qint64 n = 0;
    for (int i = 0; i < digits; ++i) {
      const char c = text[at + size_t(i)];
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    at += size_t(digits);
    out = n;
    return true;
  };
  auto separator = [&](char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  };
  // Each part is looked for only once the separator before it was found, so a date may stop after
  // any whole part but cannot skip one: "2001-05Z" passes, while "2001T10Z" meets a T where the Z
  // must be. Parts left out keep the initial values of CalendarFields.
  if (!number(4, fields.year)) return false;
  if (separator('-')) {
    if (!number(2, fields.month)) return false;
    if (separator('-')) {
      if (!number(2, fields.day)) return false;
      if (separator('T')) {
        if (!number(2, fields.hour)) return false;
        if (separator(':')) {
          if (!number(2, fields.minute)) return false;
          if (separator(':')) {
            if (!number(2, fields.second)) return false;
            if (separator('.')) {
              const size_t first = at;
              while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
              if (at == first) return false;
              fraction = true;
            }
          }
        }
      }
    }
  }
  // Nothing may follow the Z; white space around the date was trimmed beforehand.
  if (!separator('Z') || at != text.size()) return false;
  // February has 29 here so that the table serves all years; the leap test below takes the day
  // back. The month is checked before it indexes the table, so the order of these conditions
  // matters.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (fields.year < 1 || fields.month < 1 || fields.month > 12 || fields.day < 1 ||
      fields.day > kDays[fields.month - 1] || fields.hour > 23 || fields.minute > 59 ||
      fields.second > 59) {
    return false;
  }
  // Gregorian rule: 2000 is a leap year as it divides by 400, 1900 is not, so 1900-02-29 is
  // refused.
  const bool leap = (fields.year % 4 == 0 && fields.year % 100 != 0) || fields.year % 400 == 0;
  if (fields.month == 2 && fields.day == 29 && !leap) return false;
  value = PlistObject::NewDate(PlistCodec::AbsoluteTimeFromFields(fields));
  return true;
}

// The preference reader's reals: the names of NaN and the infinities, else a decimal number
// that does not overflow.
bool ReadPreferenceReal(const std::string& raw, PlistRef& value) {
  // Lower case first, so that "NaN" and "+Infinity" match the names below in whatever case they
  // are written.
  const QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size())).trimmed().toLower();
  double real = 0;
  bool ok = true;
  if (text == QLatin1String("nan")) {
    real = std::numeric_limits<double>::quiet_NaN();
  } else if (text == QLatin1String("+infinity") || text == QLatin1String("infinity") || text == QLatin1String("inf") ||
             text == QLatin1String("+inf")) {
    real = std::numeric_limits<double>::infinity();
  } else if (text == QLatin1String("-infinity") || text == QLatin1String("-inf")) {
    real = -std::numeric_limits<double>::infinity();
  } else {
    real = text.toDouble(&ok);
  }
  if (!ok) return false;
  value = PlistObject::NewReal(real);
  return true;
}

// The preference reader's data: Base64 once its white space is gone.
bool ReadPreferenceData(const std::string& raw, PlistRef& value) {
  // The text is copied without its line breaks and indentation before it goes to the decoder, so
  // the whole element is held twice for a moment. The Standard dialect avoids this with
  // Base64Stream.
  QByteArray compact;
  compact.reserve(qsizetype(raw.size()));
  for (const char c : raw) {
    if (!IsXMLSpace(c)) compact.append(c);
  }
  const std::optional<QByteArray> decoded = Base64::DecodeStrict(compact);
  if (!decoded) return false;
  value = PlistObject::NewData(*decoded);
  return true;
}

// The preference reader's date texts: ISO 8601 as Qt reads it, milliseconds included.
bool ReadISODate(const std::string& raw, PlistRef& value) {
  const std::string text = Trimmed(raw);
  const QDateTime date = QDateTime::fromString(QString::fromUtf8(text.data(), qsizetype(text.size())), Qt::ISODateWithMs);
  if (!date.isValid()) return false;
  value = PlistObject::NewDate(PlistCodec::AbsoluteTimeFromUnixMilliseconds(date.toMSecsSinceEpoch()));
  return true;
}

// Unix milliseconds; whole seconds (toward the past) unless the dialect keeps milliseconds.
bool ReadUnixMilliseconds(const std::string& raw, PlistRef& value, bool milliseconds) {
  const QByteArray text = QByteArray::fromStdString(Trimmed(raw));
  bool ok = false;
  qint64 instant = text.toLongLong(&ok);
  if (!ok) return false;
  // The remainder of a negative number is negative in C++, so it is first brought into 0–999. For
  // −1500 the remainder is −500, which becomes 500, and the instant moves down to −2000; plain
  // truncation would give −1000, a later second.
  if (!milliseconds) instant -= ((instant % 1000) + 1000) % 1000;
  value = PlistObject::NewDate(PlistCodec::AbsoluteTimeFromUnixMilliseconds(instant));
  return true;
}

// A text stored as Base64 of its UTF-16 code units, low byte first.
bool ReadUtf16Base64(const std::string& raw, QString& text) {
  const std::optional<QByteArray> decoded = Base64::DecodeStrict(QByteArray::fromStdString(Trimmed(raw)));
  // Two bytes make one unit, so an odd count cannot be a text. Lone surrogates and control
  // characters pass unchecked, since carrying them is the purpose of this form.
  if (!decoded || decoded->size() % 2 != 0) return false;
  const QByteArray& units = *decoded;
  text.resize(units.size() / 2);
  // The bytes go through quint8 because a plain char may be signed, and a low byte such as 0xE9
  // would then fill the high byte with ones. Bytes 41 00 give U+0041, "A".
  for (qsizetype i = 0; i < text.size(); ++i)
    text[i] = QChar(char16_t(quint8(units.at(2 * i)) | (quint8(units.at(2 * i + 1)) << 8)));
  return true;
}

// The value of one attribute in expat's name, value, …, null list.
bool HasAttribute(const XML_Char** attributes, const char* name, const char* value) {
  // Names and values alternate, hence the step of two. Well-formed XML has no attribute twice on a
  // tag, so the first match decides.
  for (const XML_Char** at = attributes; at && *at; at += 2) {
    if (std::strcmp(at[0], name) == 0) return std::strcmp(at[1], value) == 0;
  }
  return false;
}

// All three marks are negative while real digits are 0–63, so one sign test tells digits from
// everything else.
constexpr signed char kBase64Bad = -1, kBase64Space = -2, kBase64Pad = -3;

// Built at compile time. Entries not set below stay bad, bytes of 128 and above included, which is
// why lookups must go through unsigned char.
constexpr std::array<signed char, 256> MakeBase64Table() {
  std::array<signed char, 256> table{};
  for (auto& entry : table) entry = kBase64Bad;
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  table[' '] = table['\t'] = table['\n'] = table['\r'] = kBase64Space;
  table['='] = kBase64Pad;
  return table;
}
constexpr std::array<signed char, 256> kBase64Table = MakeBase64Table();

// Base64 as the text of a data element arrives, decoded in the same pass that skips its white
// space: whole groups of four, "=" only to fill the last group. The bytes are written straight
// into the value's own buffer, which grows in place and is trimmed to its size at the end.
class Base64Stream {
 public:
  // Must run before the text of each new data element, because a failed or finished stream keeps
  // its flags and its pad count.
  void Reset() {
    mOut = QByteArray();
    mSize = 0;
    mQuad = 0;
    mHave = 0;
    mPads = 0;
    mBad = false;
  }

  // May be called many times for one element, with the text cut anywhere, even inside a group of
  // four: the unfinished group is carried over in mQuad and mHave. After a bad character the rest
  // is ignored and Finish reports the failure.
  void Feed(const char* text, size_t length) {
    if (mBad) return;
    // Room for the worst case. Up to three characters may be waiting, so a piece of 5 can complete
    // two groups and write 6 bytes, which is just 5 / 4 * 3 + 3.
    const qsizetype room = mSize + qsizetype(length / 4 * 3 + 3);
    if (mOut.size() < room) mOut.resize(room);
    // Locals, not members, in the loop: stores through a char pointer may alias any member.
    char* out = mOut.data() + mSize;
    quint32 quad = mQuad;
    int have = mHave;
    const char* p = text;
    const char* const end = text + length;
    while (p != end) {
      // Whole groups between line breaks, the bulk of the text.
      if (have == 0 && mPads == 0 && end - p >= 4) {
        const int a = kBase64Table[static_cast<unsigned char>(p[0])];
        const int b = kBase64Table[static_cast<unsigned char>(p[1])];
        const int c = kBase64Table[static_cast<unsigned char>(p[2])];
        const int d = kBase64Table[static_cast<unsigned char>(p[3])];
        // Any mark sets the sign bit of the combined value, so this one test proves all four are
        // digits. Otherwise nothing is consumed and the slower path below takes one character.
        if ((a | b | c | d) >= 0) {
          const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
          out[0] = char(group >> 16);
          out[1] = char(group >> 8);
          out[2] = char(group);
          out += 3;
          p += 4;
          continue;
        }
      }
      const signed char v = kBase64Table[static_cast<unsigned char>(*p++)];
      // Once a pad has been seen a digit no longer passes this test and ends as bad, so "QQ=Q" is
      // refused.
      if (v >= 0 && mPads == 0) {
        quad = (quad << 6) | quint32(v);
        if (++have == 4) {
          out[0] = char(quad >> 16);
          out[1] = char(quad >> 8);
          out[2] = char(quad);
          out += 3;
          quad = 0;
          have = 0;
        }
      } else if (v == kBase64Space) {
        continue;
      } else if (v == kBase64Pad && have >= 2) {
        // "=" fills the last group: one after three characters, two after two.
        ++mPads;
        // A pad counts as six zero bits, which keeps the byte positions of a full group. "QQ=="
        // gives 16, 16 and two pads: the group is 4259840, and shifted right by 16 that is 65, the
        // single byte "A".
        quad <<= 6;
        if (++have == 4) {
          *out++ = char(quad >> 16);
          if (mPads == 1) *out++ = char(quad >> 8);
          have = 0;
          mPads = 3;  // ended: nothing but white space may follow
        }
      } else {
        mBad = true;
        return;
      }
    }
    // Reached only when the piece had no bad character. The size counts bytes really written,
    // while the buffer itself may be longer.
    mSize = out - mOut.data();
    mQuad = quad;
    mHave = have;
  }

  // A group left open, such as "QUI" without its pad, is a failure. An element without any text
  // gives empty data.
  bool Finish(PlistRef& value) {
    if (mBad || mHave != 0) return false;
    mOut.resize(mSize);
    mOut.squeeze();
    value = PlistObject::NewData(mOut);
    mOut = QByteArray();
    return true;
  }

 private:
  QByteArray mOut;
  qsizetype mSize = 0;
  quint32 mQuad = 0;
  int mHave = 0;
  // Pad characters of the last group; 3 once that group is complete.
  int mPads = 0;
  bool mBad = false;
};

// Reads the XML form with libexpat: no DTD is loaded, no entity is declared or expanded and
// nothing is fetched; any element outside the property-list vocabulary ends the reading.
class XMLReader {
 public:
  // Keeps a reference to the caller's reading, which must outlive the reader. One reader serves
  // one document, as Read does not reset the state.
  XMLReader(PlistCodec::Dialect dialect, PlistCodec::XMLReading& reading)
      : mPreferences(dialect == PlistCodec::Dialect::Preferences), mReading(reading) {}

  // Gives the root, or null with the reason left in the reading. When expat cannot create a parser
  // the result is null and the failure stays as it was.
  PlistRef Read(const QByteArray& bytes) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return {};
    mParser = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XMLReader::Start, &XMLReader::End);
    XML_SetCharacterDataHandler(parser, &XMLReader::Characters);
    XML_SetEntityDeclHandler(parser, &XMLReader::EntityDeclaration);
    // When a document names an external DTD, expat may pass over an entity it knows no declaration
    // for instead of failing, and the text would lose it without notice. This handler makes that a
    // failure.
    XML_SetSkippedEntityHandler(parser, &XMLReader::SkippedEntity);
    XML_SetExternalEntityRefHandler(parser, &XMLReader::ExternalEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // The last piece goes in as the final one: ending with a separate empty call costs expat
    // about half as much again on a large file.
    bool ok = true;
    // XML_Parse takes its length as an int, so a document of more than 2 GiB could not go in one
    // call. Empty input still runs the loop once, and expat then reports that no element was
    // found.
    const qsizetype chunk = 1 << 24;
    qsizetype at = 0;
    do {
      const qsizetype length = std::min(chunk, bytes.size() - at);
      const bool last = at + length >= bytes.size();
      ok = XML_Parse(parser, bytes.constData() + at, int(length), last ? 1 : 0) == XML_STATUS_OK;
      at += length;
    } while (ok && at < bytes.size());
    // A stop requested by Fail also makes XML_Parse return an error. Testing mFailed keeps the
    // reason already recorded from being replaced by expat's generic one. The words must be
    // fetched before the parser is freed.
    if (!ok && !mFailed) {
      mReading.failure = PlistCodec::ReadFailure::Malformed;
      mReading.detail = QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)));
    }
    XML_ParserFree(parser);
    if (!ok || mFailed) return {};
    if (!mRoot || !mFrames.empty()) {
      mReading.failure = mPreferences ? PlistCodec::ReadFailure::NotDictionary : PlistCodec::ReadFailure::Malformed;
      return {};
    }
    return mRoot;
  }

 private:
  enum class Leaf { None, Key, String, Integer, Real, Date, Data, True, False };

  // One open collection. In a dictionary haveKey tells that a key was read and waits for its
  // value; in an array it stays false.
  struct Frame {
    PlistRef collection;
    bool haveKey = false;
    QString key;
  };

  // Stops expat and records the first reason; later calls change nothing. Expat may still deliver
  // a few callbacks after a stop, such as the end of an empty element, so the handlers test
  // mFailed before they touch any state.
  void Fail(PlistCodec::ReadFailure why) {
    if (!mFailed) {
      XML_StopParser(mParser, XML_FALSE);
      mReading.failure = why;
    }
    mFailed = true;
  }

  static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XMLReader*>(data)->OnStart(name, attributes);
  }
  static void XMLCALL End(void* data, const XML_Char*) { static_cast<XMLReader*>(data)->OnEnd(); }
  static void XMLCALL Characters(void* data, const XML_Char* text, int length) {
    static_cast<XMLReader*>(data)->OnCharacters(text, length);
  }
  static void XMLCALL EntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                                        const XML_Char*, const XML_Char*, const XML_Char*,
                                        const XML_Char*) {
    static_cast<XMLReader*>(data)->Fail(PlistCodec::ReadFailure::DeclaresEntities);
  }
  static void XMLCALL SkippedEntity(void* data, const XML_Char*, int) {
    static_cast<XMLReader*>(data)->Fail(PlistCodec::ReadFailure::UsesEntities);
  }
  static int XMLCALL ExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                    const XML_Char*) {
    // Returning the error status makes expat give up, and Read then reports the document as
    // malformed.
    return XML_STATUS_ERROR;
  }

  void OnStart(const char* name, const XML_Char** attributes) {
    using Failure = PlistCodec::ReadFailure;
    if (mFailed) return;
    // Only whitespace may stand between elements, and leaves hold no elements.
    if (mLeaf != Leaf::None || !mStray.empty()) {
      // Set before Fail so that the reader's own words stand; Read writes expat's words only where
      // Fail was not called.
      if (mLeaf != Leaf::None) mReading.detail = QStringLiteral("Expected character data.");
      return Fail(Failure::Malformed);
    }
    const std::string tag(name);
    if (tag == "plist") {
      // A <plist> may come once and only outermost. The Standard dialect also takes a bare value
      // without it, which is why a root already read must be tested too.
      if (mSeenPlist || mRoot || !mFrames.empty()) return Fail(Failure::UnknownElement);
      mSeenPlist = true;
      mInPlist = true;
      return;
    }
    if (mPreferences && !mSeenPlist) return Fail(Failure::NotPropertyList);
    if (mRoot && mFrames.empty()) return Fail(Failure::MoreThanOneRoot);  // a second top-level value
    if (mPreferences && mFrames.empty() && tag != "dict") return Fail(Failure::NotDictionary);
    // This pointer into the vector is valid until a frame is pushed, so it must not be used after
    // the push_back below.
    Frame* parent = mFrames.empty() ? nullptr : &mFrames.back();
    const bool inDictionary =
        parent && parent->collection->GetType() == PlistObject::Type::Dictionary;
    // Cleared for every value and key, so that the encoding of an earlier sibling cannot carry
    // over to this element.
    mEncoded = false;
    if (tag == "key") {
      // Two keys in a row are refused here, at the second key, and a key in an array or at the
      // root likewise.
      if (!inDictionary || parent->haveKey) return Fail(Failure::MisplacedKey);
      mLeaf = Leaf::Key;
      mText.clear();
      mEncoded = HasAttribute(attributes, "encoding", "utf16-base64");
      return;
    }
    if (inDictionary && !parent->haveKey) return Fail(Failure::ValueWithoutKey);  // a value without its key
    if (tag == "dict" || tag == "array") {
      // Tested before the push, so the limit is the number of collections that may be open at
      // once: with 256, the 256th nested one is read and the 257th fails. The writer stops at the
      // same level.
      if (int(mFrames.size()) >= (mPreferences ? PlistCodec::kPreferenceDepth : PlistCodec::kMaximumDepth))
        return Fail(Failure::TooDeep);
      Frame frame;
      frame.collection = tag == "dict" ? PlistObject::NewDictionary(false)
                                       : PlistObject::NewArray(false);
      mFrames.push_back(std::move(frame));
      return;
    }
    static const std::pair<const char*, Leaf> kLeaves[] = {
        {"string", Leaf::String}, {"integer", Leaf::Integer}, {"real", Leaf::Real},
        {"date", Leaf::Date},     {"data", Leaf::Data},       {"true", Leaf::True},
        {"false", Leaf::False}};
    for (const auto& [leafName, leaf] : kLeaves) {
      if (tag == leafName) {
        mLeaf = leaf;
        mText.clear();
        // The Standard dialect decodes data as it arrives and leaves mText unused for it; the
        // preference reader gathers the text like that of other leaves.
        if (leaf == Leaf::Data && !mPreferences) mData.Reset();
        if (leaf == Leaf::String) mEncoded = HasAttribute(attributes, "encoding", "utf16-base64");
        if (leaf == Leaf::Date) mEncoded = HasAttribute(attributes, "encoding", "unix-ms");
        return;
      }
    }
    Fail(Failure::UnknownElement);
  }

  // Expat may split one text over several calls, at line breaks or at the end of a piece for
  // instance, so text is only appended here and is converted in OnEnd.
  void OnCharacters(const char* text, int length) {
    if (mFailed) return;
    if (mLeaf == Leaf::Data && !mPreferences) {
      mData.Feed(text, size_t(length));
      return;
    }
    if (mLeaf != Leaf::None) {
      mText.append(text, size_t(length));
      return;
    }
    // The preference reader has always passed over text between elements.
    if (mPreferences) return;
    for (int i = 0; i < length; ++i) {
      if (!IsXMLSpace(text[i])) {
        mStray.assign(1, text[i]);
        return Fail(PlistCodec::ReadFailure::Malformed);
      }
    }
  }

  void OnEnd() {
    using Failure = PlistCodec::ReadFailure;
    if (mFailed) return;
    PlistRef value;
    if (mLeaf != Leaf::None) {
      const Leaf leaf = mLeaf;
      // Cleared before anything can return; otherwise the next start tag would be taken for an
      // element inside a leaf.
      mLeaf = Leaf::None;
      bool ok = true;
      Failure failure = Failure::Malformed;
      switch (leaf) {
        case Leaf::Key:
          if (mEncoded) {
            mReading.preferenceForms = true;
            // OnStart accepts a key only inside a dictionary, so a frame is open here. The key
            // waits in that frame until the next value ends.
            if (!ReadUtf16Base64(mText, mFrames.back().key)) return Fail(Failure::BadKey);
          } else {
            mFrames.back().key = DocumentText::FromUtf8(mText.data(), qsizetype(mText.size()));
          }
          mFrames.back().haveKey = true;
          return;
        case Leaf::String:
          if (mEncoded) {
            mReading.preferenceForms = true;
            QString text;
            ok = ReadUtf16Base64(mText, text);
            value = PlistObject::NewString(text);
          } else {
            value = PlistObject::NewString(DocumentText::FromUtf8(mText.data(), qsizetype(mText.size())));
          }
          failure = Failure::BadString;
          break;
        case Leaf::Integer:
          // The range test comes after a successful read because value is null when ReadInteger
          // fails. A preference file may hold 9223372036854775807 but not one more.
          ok = ReadInteger(mText, value, mPreferences) && !(mPreferences && value->IsUnsigned());
          failure = Failure::BadInteger;
          break;
        case Leaf::Real:
          ok = mPreferences ? ReadPreferenceReal(mText, value) : ReadReal(mText, value);
          failure = Failure::BadReal;
          break;
        case Leaf::Date: {
          bool fraction = false;
          if (mEncoded) {
            ok = ReadUnixMilliseconds(mText, value, mPreferences);
            // Unix milliseconds are a preference form even when they name a whole second, so the
            // flag is set whatever the number.
            fraction = true;
          } else if (mPreferences) {
            ok = ReadISODate(mText, value);
          } else {
            ok = ReadDate(mText, value, fraction);
          }
          if (fraction) mReading.preferenceForms = true;
          failure = Failure::BadDate;
          break;
        }
        case Leaf::Data:
          ok = mPreferences ? ReadPreferenceData(mText, value) : mData.Finish(value);
          failure = Failure::BadData;
          break;
        case Leaf::True:
        case Leaf::False:
          ok = mPreferences || Trimmed(mText).empty();
          value = PlistObject::NewBoolean(leaf == Leaf::True);
          break;
        case Leaf::None:
          break;
      }
      if (!ok) return Fail(failure);
    } else if (!mFrames.empty()) {
      Frame& frame = mFrames.back();
      // A key still waiting at the end tag has no value. This must be tested before the frame is
      // popped.
      if (frame.haveKey) return Fail(Failure::KeyWithoutValue);  // a key without its value
      value = std::move(frame.collection);
      mFrames.pop_back();
    } else {
      // The end of <plist>: it must have held exactly one value.
      if (!mInPlist || !mRoot) return Fail(mPreferences ? Failure::NotDictionary : Failure::Malformed);
      mInPlist = false;
      return;
    }
    // With no collection open the finished value is the root itself, be it a scalar or the
    // outermost collection whose frame was just popped.
    if (mFrames.empty()) {
      mRoot = std::move(value);
      return;
    }
    Frame& parent = mFrames.back();
    if (parent.collection->GetType() == PlistObject::Type::Dictionary) {
      parent.collection->Set(parent.key, std::move(value));  // a repeated key: the last wins
      // The dictionary is ready for its next key; while this stays true a further key would be
      // refused.
      parent.haveKey = false;
    } else {
      parent.collection->Append(std::move(value));
    }
  }

  XML_Parser mParser = nullptr;
  const bool mPreferences;
  PlistCodec::XMLReading& mReading;
  // The leaf being read carries the encoding attribute of its kind.
  bool mEncoded = false;
  bool mFailed = false;
  bool mSeenPlist = false;
  bool mInPlist = false;
  Leaf mLeaf = Leaf::None;
  std::string mText;
  Base64Stream mData;
  std::string mStray;
  std::vector<Frame> mFrames;
  PlistRef mRoot;
};

}  // namespace

namespace PlistCodec {

// The text must end with a null character at text[length], because strtod_l takes no length.
// Success needs the whole length to be consumed, so "1.5x" and a text with a null inside both
// fail.
double CLocaleDouble(const char* text, size_t length, bool& ok) {
  // Made once and kept for the life of the process. Under a locale with a decimal comma, plain
  // strtod would stop at the point of "1.5".
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  char* end = nullptr;
  const double value = strtod_l(text, &end, cLocale);
  ok = length > 0 && end == text + length;
  return value;
}

// The reading is optional. One that is passed in is not cleared first, so it should be fresh: a
// success leaves its failure field as it was.
PlistRef ReadXML(const QByteArray& bytes, Dialect dialect, XMLReading* reading) {
  XMLReading local;
  XMLReader reader(dialect, reading ? *reading : local);
  return reader.Read(bytes);
}

}  // namespace PlistCodec
