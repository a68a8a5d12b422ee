/*
 * Checks the property list reader and writer in the binary and XML forms, from raw bytes to
 * PlistObject trees and back. Bplist builds binary files byte by byte, so a test can break one
 * field and leave the rest valid; Parse recognises the form and returns a null reference for what
 * it refuses. The writing tests build trees by hand, pass them to Encode and compare what Parse
 * reads back. Reading and writing share a nesting bound, PlistCodec::kMaximumDepth, and the binary
 * writer must also refuse what its reader would not accept.
 */
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/plist/PlistCodec.h"
#include "dataeditor/plist/PropertyListDocumentBRV.h"

using PropertyListDocumentBRV::Encode;
using PropertyListDocumentBRV::Parse;
using Type = PlistObject::Type;

namespace {

// A binary property list from raw object bytes. Each object's references are one byte (or
// refSize bytes) and are written by the caller into the object bytes.
struct Bplist {
  // An object's place in this list is the number by which references and top name it.
  std::vector<QByteArray> objects;
  // Bytes for one entry of the offset table. One byte is enough while the objects start below
  // offset 256; a larger file must raise this, because Bytes cuts off the high part without
  // notice.
  int offsetSize = 1;
  int refSize = 1;
  quint64 top = 0;
  // A negative value means that the true figure is written. Zero or more goes into the trailer as
  // it is, which lets a test give a count or table position that does not match the bytes.
  qint64 countOverride = -1;
  qint64 tableOffsetOverride = -1;

  // Lays out the header, the objects, the offset table and a 32-byte trailer. For SmallArray the
  // objects start at 8 and 10, the table holds 08 0A at offset 12, and the trailer begins at 14,
  // which makes 46 bytes.
  QByteArray Bytes() const {
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    for (const QByteArray& object : objects) {
      // Taken before the object is appended, so it is the object's start counted from the
      // beginning of the file, the 8 header bytes included.
      offsets.push_back(quint64(out.size()));
      out += object;
    }
    const quint64 table = quint64(out.size());
    for (const quint64 offset : offsets) {
      // High byte first: with two bytes, offset 300 becomes 01 2C. With an offset size of 0 the
      // loop writes no table at all.
      for (int i = offsetSize - 1; i >= 0; --i) out.append(char(offset >> (8 * i)));
    }
    // Bytes 0 to 5 stay zero. The two sizes follow at 6 and 7, then three 8-byte big-endian
    // numbers: the object count, the top object and the position of the table.
    uchar trailer[32] = {};
    trailer[6] = uchar(offsetSize);
    trailer[7] = uchar(refSize);
    qToBigEndian<quint64>(countOverride >= 0 ? quint64(countOverride) : objects.size(), trailer + 8);
    qToBigEndian<quint64>(top, trailer + 16);
    qToBigEndian<quint64>(tableOffsetOverride >= 0 ? quint64(tableOffsetOverride) : table, trailer + 24);
    out.append(reinterpret_cast<const char*>(trailer), 32);
    return out;
  }
};

// Taking int lets callers write bytes above 0x7F in braces, which a list of char would reject as
// narrowing. The low eight bits are kept.
QByteArray B(std::initializer_list<int> bytes) {
  QByteArray out;
  for (const int b : bytes) out.append(char(b));
  return out;
}

// Array 0 holding the string "x" (object 1).
Bplist SmallArray() { return Bplist{{B({0xA1, 1}), B({0x51, 'x'})}}; }

// A chain of `depth` arrays, each holding the next, ending in an empty array.
Bplist NestedArrays(int depth) {
  Bplist plist;
  // Two-byte references are needed because the chains run past object 255, and two-byte offsets
  // because an array takes three bytes. Object i names object i + 1, high byte first.
  plist.refSize = 2;
  plist.offsetSize = 2;
  for (int i = 0; i < depth; ++i) plist.objects.push_back(B({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}));
  // The closing empty array comes on top of the chain, so the file holds depth + 1 arrays.
  plist.objects.push_back(B({0xA0}));
  return plist;
}

// Array 0 holds k references to array 1, which holds k references to the integer 0: k * k
// element slots once read, from a file of about 2k bytes.
Bplist SharedSquare(int k) {
  const auto array = [k](int element) {
    // A count below 15 fits in the low half of the marker. From 15 on the marker is 0xAF and the
    // count follows as a two-byte integer: 1000 gives AF 11 03 E8.
    QByteArray bytes = k < 15 ? B({0xA0 | k}) : B({0xAF, 0x11, k >> 8, k & 0xFF});
    return bytes + QByteArray(k, char(element));
  };
  Bplist plist{{array(1), array(2), B({0x10, 0})}};
  // Two arrays of 12,000 references push the last object past offset 24,000, far beyond what one
  // byte can hold.
  plist.offsetSize = 4;
  return plist;
}

// Gives exactly depth arrays, the innermost one empty. The plist element is not counted as a
// level.
QByteArray NestedXML(int depth) {
  QByteArray xml("<plist>");
  for (int i = 0; i < depth; ++i) xml += "<array>";
  for (int i = 0; i < depth; ++i) xml += "</array>";
  return xml + "</plist>";
}

}  // namespace

TEST(PlistBinaryReading, WellFormedSmallFiles) {
  const PlistRef root = Parse(SmallArray().Bytes());
  ASSERT_TRUE(root);
  ASSERT_EQ(root->GetType(), Type::Array);
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(root->At(0)->Text(), QStringLiteral("x"));
  EXPECT_FALSE(root->IsMutable());

  // A repeated key keeps the last value, in the place of the first.
  Bplist dict{{B({0xD3, 1, 2, 1, 3, 3, 4}), B({0x51, 'k'}), B({0x51, 'j'}), B({0x10, 7}), B({0x10, 9})}};
  // The key references stand first and the value references after them, so the entries are k = 7,
  // j = 7, k = 9. The second k replaces the value and adds no third entry.
  const PlistRef d = Parse(dict.Bytes());
  ASSERT_TRUE(d);
  ASSERT_EQ(d->Count(), 2);
  EXPECT_EQ(d->KeyAt(0), QStringLiteral("k"));
  EXPECT_EQ(d->ValueAt(0)->IntegerValue(), 9);
  EXPECT_EQ(d->ValueAt(1)->IntegerValue(), 7);

  // Sixteen-byte integers: the unsigned top range and negative values that fit.
  Bplist big{{B({0xA2, 1, 2}),
              B({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
              B({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0})}};
  // Marker 0x14 announces 2^4 = 16 bytes. A zero upper half leaves the lower half unsigned, here
  // 2^64 - 1; an upper half of ones is sign extension, and the lower half then reads as -2^63.
  const PlistRef b = Parse(big.Bytes());
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->At(0)->IsUnsigned());
  EXPECT_EQ(b->At(0)->UnsignedValue(), ~quint64(0));
  EXPECT_EQ(b->At(1)->IntegerValue(), std::numeric_limits<qint64>::min());

  // 500 levels are within the bound.
  EXPECT_TRUE(Parse(NestedArrays(500).Bytes()));
}

TEST(PlistBinaryReading, HostileInputIsRefused) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  std::vector<Case> cases;
  // The bytes are built at once, so p can be reset and reused for the next case.
  auto add = [&](const char* what, const Bplist& plist) { cases.push_back({what, plist.Bytes()}); };
  // p starts again from a valid file before each change, so a refusal comes from the one field
  // that was altered.
  Bplist p = SmallArray();
  p.offsetSize = 0;
  add("offset size 0", p);
  p = SmallArray();
  p.refSize = 9;
  add("reference size 9", p);
  p = SmallArray();
  p.countOverride = 0;
  add("no objects", p);
  p = SmallArray();
  // The two objects are numbered 0 and 1, so 2 is the first number out of range.
  p.top = 2;
  add("top object past the count", p);
  p = SmallArray();
  // At one byte an entry the table would need 1,000 bytes, but 2 stand before the trailer.
  p.countOverride = 1000;
  add("offset table past the trailer", p);
  p = SmallArray();
  p.tableOffsetOverride = 1 << 20;
  add("offset table outside the file", p);
  p = SmallArray();
  p.tableOffsetOverride = 3;
  add("offset table inside the header", p);
  add("reference past the objects", Bplist{{B({0xA1, 5}), B({0x51, 'x'})}});
  // The count is an eight-byte integer, 0x1000 = 4,096, with a single character behind it.
  add("string longer than the bytes", Bplist{{B({0x5F, 0x13, 0, 0, 0, 0, 0, 0, 0x10, 0, 'x'})}});
  // A count of 2^63 becomes negative in a signed 64-bit integer, so it must be refused before such
  // a conversion takes place.
  add("string count of 2^63", Bplist{{B({0x5F, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 0})}});
  // The count is 2^30 UTF-16 units. Doubled to bytes that is 2^31, which no longer fits a signed
  // 32-bit integer.
  add("UTF-16 longer than the bytes", Bplist{{B({0x6F, 0x12, 0x40, 0, 0, 0, 0, 'x'})}});
  // The count is 2^28 references, so it has to be compared with the bytes present before room is
  // made for the elements.
  add("array count past the bytes", Bplist{{B({0xAF, 0x12, 0x10, 0, 0, 0, 1}), B({0x09})}});
  // Five bytes are announced and two are there. The table and trailer that follow would supply the
  // other three, so objects must be bounded by the start of the table, not by the end of the file.
  add("data longer than the bytes", Bplist{{B({0x45, 1, 2})}});
  add("integer past the bytes", Bplist{{B({0x13, 1, 2})}});
  add("real of three bytes", Bplist{{B({0x21, 0, 0})}});
  // This case and the next two are cycles: through the array itself, through a second array and
  // through a dictionary value. Following them without a check would not end.
  add("self-referencing array", Bplist{{B({0xA1, 0})}});
  add("cycle of two arrays", Bplist{{B({0xA1, 1}), B({0xA1, 0})}});
  add("dictionary cycle through a value", Bplist{{B({0xD1, 1, 0}), B({0x51, 'k'})}});
  add("integer key", Bplist{{B({0xD1, 1, 1}), B({0x10, 1})}});
  add("null object", Bplist{{B({0xA1, 1}), B({0x00})}});
  add("fill byte", Bplist{{B({0x0F})}});
  add("set", Bplist{{B({0xC1, 1}), B({0x09})}});
  add("unknown marker", Bplist{{B({0x70})}});
  // The upper half is 1, so the value is 2^64, one more than the largest unsigned number held.
  add("sixteen-byte integer past 64 bits",
      Bplist{{B({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})}});
  add("ASCII string with a high byte", Bplist{{B({0x51, 0xE9})}});
  add("nesting past the bound", NestedArrays(PlistCodec::kMaximumDepth + 1));
  // Each array names the next one twice: 2^40 values if references were expanded freely.
  Bplist bomb;
  // Forty arrays of three bytes make a file of 203 bytes. Nesting is far below the depth bound, so
  // it is the number of values built that must be limited.
  for (int i = 0; i < 40; ++i) bomb.objects.push_back(B({0xA2, i + 1, i + 1}));
  bomb.objects.push_back(B({0x51, 'x'}));
  add("doubling bomb", bomb);
  cases.push_back({"magic only", QByteArray("bplist00")});
  // The body after the eight header bytes is that of a valid file, so the version alone is the
  // ground for refusal.
  cases.push_back({"other version", QByteArray("bplist15") + SmallArray().Bytes().mid(8)});

  for (const Case& c : cases) EXPECT_FALSE(Parse(c.bytes)) << c.what;

  // Every truncation of a valid file is refused without reading past the bytes.
  const QByteArray whole = Bplist{{B({0xD2, 1, 2, 3, 4}), B({0x51, 'a'}), B({0x51, 'b'}),
                                   B({0x23, 0x40, 9, 0x21, 0xF9, 0xF0, 0x1B, 0x86, 0x6E}),
                                   B({0x42, 0xDE, 0xAD})}}
                               .Bytes();
  // The full file must be readable first, or the refusals below would prove nothing. It has 66
  // bytes, so 66 shorter prefixes are tried, the empty one among them.
  ASSERT_TRUE(Parse(whole));
  for (qsizetype n = 0; n < whole.size(); ++n) EXPECT_FALSE(Parse(whole.left(n))) << n;
}

TEST(PlistBinaryReading, RepeatedReferencesAreBoundByTheFileSize) {
  // Repeats are legal and read as copies, while what they expand to stays within the budget.
  for (const int k : {3, 1000}) {
    // With k = 1000 about 2 KB expand to a million slots, some 500 for each byte, and this must
    // pass. With k = 4000 it is some 2,000 for each byte, which must not. A changed budget has to
    // stay between the two.
    const PlistRef root = Parse(SharedSquare(k).Bytes());
    ASSERT_TRUE(root) << k;
    ASSERT_EQ(root->Count(), k);
    EXPECT_EQ(root->At(k - 1)->Count(), k);
    EXPECT_EQ(root->At(k - 1)->At(k - 1)->IntegerValue(), 0);
  }
  // 16 million slots from 8 KB, 144 million from 24 KB: refused, not built.
  for (const int k : {4000, 12000}) EXPECT_FALSE(Parse(SharedSquare(k).Bytes())) << k;
}

TEST(PlistReading, NestingPastTheLimitIsToldApartFromMalformedBytes) {
  // A binary chain of arrays, each holding the next; the last is empty.
  const auto binaryChain = [](int depth) {
    Bplist plist;
    plist.offsetSize = 2;
    plist.refSize = 2;
    // The last of the depth arrays is the empty one, so unlike NestedArrays the file has exactly
    // depth levels and can sit right on the limit.
    for (int i = 0; i < depth; ++i) plist.objects.push_back(i + 1 < depth ? B({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}) : B({0xA0}));
    return plist.Bytes();
  };
  struct Case {
    const char* what;
    QByteArray bytes;
    bool read;
    bool tooDeep;
  };
  // The cut inputs come from chains that are too deep, but are damaged before that shows: 700
  // bytes of the XML hold the plist tag and 99 arrays, and 100 bytes of the binary have lost the
  // trailer. They must count as malformed, not as too deep.
  const Case cases[] = {
      {"XML 512 deep", NestedXML(PlistCodec::kMaximumDepth), true, false},
      {"XML 600 deep", NestedXML(600), false, true},
      {"binary 512 deep", binaryChain(PlistCodec::kMaximumDepth), true, false},
      {"binary 600 deep", binaryChain(600), false, true},
      {"XML cut short", NestedXML(600).left(700), false, false},
      {"binary cut short", binaryChain(600).left(100), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set to the opposite of what is expected, so the test fails unless Parse writes the flag,
    // after a successful read as well.
    bool tooDeep = !c.tooDeep;
    EXPECT_EQ(bool(Parse(c.bytes, nullptr, &tooDeep)), c.read);
    EXPECT_EQ(tooDeep, c.tooDeep);
  }
}

TEST(PlistXMLReading, ElementsAndLayout) {
  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><!-- note --><dict>\n"
      "  <key>b</key><integer> -12 </integer>\n"
      "  <key>a</key><real>2.5</real>\n"
      "  <key>b</key><string>last &amp; &#13;wins</string>\n"
      "  <key>h</key><integer>0x1F</integer>\n"
      "  <key>d</key><date>2001-01-02T00:00:01Z</date>\n"
      "  <key>y</key><date>2024Z</date>\n"
      "  <key>bytes</key><data>\n AAEC\n /w== </data>\n"
      "  <key>t</key><true/><key>f</key><false></false>\n"
      "  <key>e</key><array/>\n"
      "</dict></plist>";
  const PlistRef root = Parse(xml);
  ASSERT_TRUE(root);
  // Ten keys are written and b occurs twice, which leaves nine. The later string takes over the
  // place of the integer.
  ASSERT_EQ(root->Count(), 9);
  EXPECT_EQ(root->KeyAt(0), QStringLiteral("b"));
  // A carriage return given as a character reference survives; one written directly would be
  // turned into a line feed by XML's line-end rule.
  EXPECT_EQ(root->ValueAt(0)->Text(), QStringLiteral("last & \rwins"));
  EXPECT_EQ(root->Get("a")->RealValue(), 2.5);
  EXPECT_EQ(root->Get("h")->IntegerValue(), 31);
  // Time counts in seconds from the start of 2001 in UTC, so one day and one second later is
  // 86,401.
  EXPECT_EQ(root->Get("d")->AbsoluteTime(), 86401.0);
  EXPECT_EQ(root->Get("bytes")->Bytes(), QByteArray::fromHex("000102ff"));
  EXPECT_TRUE(root->Get("t")->BooleanValue());
  EXPECT_FALSE(root->Get("f")->BooleanValue());
  EXPECT_EQ(root->Get("e")->Count(), 0);
  // A date cut down to its year is accepted. The year alone is compared.
  EXPECT_EQ(PropertyListDocumentBRV::DateText(root->Get("y")->AbsoluteTime()).left(4), QStringLiteral("2024"));

  // A bare value without the plist element, and the 64-bit edges.
  EXPECT_EQ(Parse("<string>x</string>")->Text(), QStringLiteral("x"));
  EXPECT_EQ(Parse("<integer>-9223372036854775808</integer>")->IntegerValue(),
            std::numeric_limits<qint64>::min());
  // 2^64 - 1 lies above the signed range, so the value is kept as unsigned instead of being
  // refused.
  EXPECT_TRUE(Parse("<integer>18446744073709551615</integer>")->IsUnsigned());
  EXPECT_TRUE(Parse(NestedXML(500)));
}

// U+FEFF in UTF-8 has the same three bytes as a byte order mark, and a conversion such as
// QString::fromUtf8 drops a leading one. Here that would make the first two keys equal and lose an
// entry.
TEST(PlistXMLReading, LeadingFEFFIsACharacterOfKeysAndStrings) {
  const QString marked = QString(QChar(0xFEFF)) + QStringLiteral("a");
  // The literal is split after \xBF because the following a is a hexadecimal digit and would be
  // taken into the escape.
  const PlistRef root = Parse(
      "<plist><dict><key>\xEF\xBB\xBF" "a</key><integer>1</integer><key>a</key><integer>2</integer>"
      "<key>s</key><string>&#xFEFF;x</string><key>raw</key><string>\xEF\xBB\xBF\xEF\xBB\xBFy</string>"
      "</dict></plist>");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->Count(), 4);
  EXPECT_EQ(root->KeyAt(0), marked);
  EXPECT_EQ(root->Get(marked)->IntegerValue(), 1);
  EXPECT_EQ(root->Get("a")->IntegerValue(), 2);
  EXPECT_EQ(root->Get("s")->Text(), QString(QChar(0xFEFF)) + QStringLiteral("x"));
  EXPECT_EQ(root->Get("raw")->Text(), QString(2, QChar(0xFEFF)) + QStringLiteral("y"));
  // Both entries survive a save in either form.
  for (const bool binary : {true, false}) {
    QByteArray bytes;
    ASSERT_TRUE(Encode(root, binary, bytes)) << binary;
    const PlistRef back = Parse(bytes);
    ASSERT_TRUE(back) << binary;
    EXPECT_TRUE(PlistObject::Equal(root, back)) << binary;
    EXPECT_EQ(back->KeyAt(0), marked) << binary;
  }
}

TEST(PlistXMLReading, DataTextInWholeGroupsWhateverItsLayout) {
  const struct {
    const char* text;
    QByteArray bytes;
  } cases[] = {
      {"", QByteArray()},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {" Q U\n\t J D\r\n QQ =\n= ", "ABCA"},  // white space anywhere, also inside a group
      {"&#81;UJD", "ABC"},                     // a character reference is text like any other
      {"<![CDATA[QUJD]]>", "ABC"},
      {"QR==", "A"},                           // unused low bits are ignored
      {"+/AA", QByteArray("\xfb\xf0\x00", 3)},
  };
  for (const auto& c : cases) {
    // The text goes in unescaped, so the entries with a character reference or a CDATA section
    // reach the XML parser as markup.
    const PlistRef value = Parse(QByteArray("<data>") + c.text + "</data>");
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->Bytes(), c.bytes) << c.text;
  }
  // A value far longer than one callback of the parser, with the lines plistlib writes.
  QByteArray blob(300000, Qt::Uninitialized);
  // The pattern shifts with i >> 8, so neighbouring blocks of 256 bytes differ and a lost,
  // repeated or swapped piece would show in the comparison.
  for (qsizetype i = 0; i < blob.size(); ++i) blob[i] = char(i * 7919 + (i >> 8));
  QByteArray text = blob.toBase64();
  // A step of 70 covers 68 characters and the two just inserted, so the lines hold 68 characters,
  // which is 17 whole groups.
  for (qsizetype at = 68; at < text.size(); at += 70) text.insert(at, "\n\t");
  const PlistRef big = Parse("<plist><data>\n\t" + text + "\n</data></plist>");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->Bytes(), blob);
}

TEST(PlistXMLReading, HostileAndMalformedInputIsRefused) {
  // The nested entities would expand to 10 * 10 * 10 = 1,000 characters, so that case does not
  // depend on a large result. The integers lie one step outside the 64-bit ranges, 2^64 and -2^63
  // - 1, and 1900 was no leap year.
  const char* const cases[] = {
      // Entities: declared, expanded, external, parameter, undefined.
      ("<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><plist><string>&c;</string></plist>"),
      "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><plist><string>&x;</string></plist>",
      "<!DOCTYPE plist [<!ENTITY % p SYSTEM \"http://example.invalid/x.dtd\"> %p;]><plist><true/></plist>",
      "<!DOCTYPE plist SYSTEM \"http://example.invalid/x.dtd\"><plist><string>&undefined;</string></plist>",
      "<plist><string>&undefined;</string></plist>",
      // Vocabulary and structure.
      "<plist><foo/></plist>",
      "<plist><string><b>x</b></string></plist>",
      "<plist><key>k</key></plist>",
      "<plist><dict><string>v</string></dict></plist>",
      "<plist><dict><key>k</key></dict></plist>",
      "<plist><dict><key>k</key><key>j</key><true/></dict></plist>",
      "<plist><true/><false/></plist>",
      "<plist></plist>",
      "<plist><array>text<true/></array></plist>",
      "<plist><plist><true/></plist></plist>",
      "<plist><true>x</true></plist>",
      "<plist><string>unclosed</plist>",
      "",
      "not xml",
      // Values.
      "<integer>12x</integer>", "<integer></integer>", "<integer>18446744073709551616</integer>",
      "<integer>-9223372036854775809</integer>", "<real>1.5.2</real>", "<real></real>",
      "<date>2024-13-01T00:00:00Z</date>", "<date>1900-02-29T00:00:00Z</date>",
      "<date>0000-01-01T00:00:00Z</date>", "<date>2024-01-01T00:00:00</date>",
      "<date>2024-01-01 00:00:00Z</date>", "<data>AAE*</data>",
      // Base64 cut short of a whole group, padded or not, padding inside or past the last
      // group, and the URL alphabet.
      "<data>Q</data>", "<data>QQ</data>", "<data>QUJ</data>", "<data>QQ=</data>", "<data>Q===</data>",
      "<data>AAEC Q</data>", "<data>====</data>", "<data>QQ=Q</data>", "<data>QQ==QQ==</data>",
      "<data>QUJD====</data>", "<data>-_AA</data>",
  };
  for (const char* xml : cases) EXPECT_FALSE(Parse(QByteArray(xml))) << xml;
  EXPECT_FALSE(Parse(NestedXML(PlistCodec::kMaximumDepth + 1)));
}

TEST(PlistWriting, BothFormsRoundTripEveryKind) {
  PlistRef root = PlistObject::NewDictionary();
  root->Set("int", PlistObject::NewInteger(std::numeric_limits<qint64>::min()));
  root->Set("top", PlistObject::NewUnsigned(~quint64(0)));
  // Negative zero equals zero in a comparison, so Equal could miss a lost sign; std::signbit
  // checks it below.
  root->Set("neg zero", PlistObject::NewReal(-0.0));
  // The smallest positive double. Text with too few digits or a reader that rounds to zero would
  // lose it.
  root->Set("tiny", PlistObject::NewReal(5e-324));
  root->Set("cr", PlistObject::NewString("a\r\nb <&> 😀 é"));
  root->Set("date", PlistObject::NewDate(-63113904000.0));  // 0001-01-01T00:00:00Z
  // The length is given because the data begins with a zero byte, where a plain C string would
  // end.
  root->Set("data", PlistObject::NewData(QByteArray("\0\xff", 2)));
  root->Set("empty", PlistObject::NewArray());
  root->Set("z", PlistObject::NewDictionary());
  PlistRef array = PlistObject::NewArray();
  for (int i = 0; i < 20; ++i) array->Append(PlistObject::NewString("same"));  // count past 15
  root->Set("array", array);
  for (const bool binary : {true, false}) {
    QByteArray bytes;
    ASSERT_TRUE(Encode(root, binary, bytes)) << binary;
    EXPECT_EQ(bytes.startsWith("bplist00"), binary);
    const PlistRef back = Parse(bytes);
    ASSERT_TRUE(back) << binary;
    EXPECT_TRUE(PlistObject::Equal(root, back)) << binary;
    // Keys keep their order; -0.0 keeps its sign.
    for (qsizetype i = 0; i < root->Count(); ++i) EXPECT_EQ(back->KeyAt(i), root->KeyAt(i));
    EXPECT_TRUE(std::signbit(back->Get("neg zero")->RealValue()));
    QByteArray again;
    ASSERT_TRUE(Encode(back, binary, again));
    // Writing what was read gives the same bytes again, so repeated saves do not alter a file.
    EXPECT_EQ(again, bytes) << binary;
  }
  QByteArray xml;
  ASSERT_TRUE(Encode(root, false, xml));
  // The carriage return is written as a reference because an XML reader would turn a plain CR LF
  // into a single LF.
  EXPECT_TRUE(xml.contains("<string>a&#13;\nb &lt;&amp;&gt; 😀 é</string>"));
  EXPECT_TRUE(xml.contains("<date>0001-01-01T00:00:00Z</date>"));
  EXPECT_TRUE(xml.contains("<integer>18446744073709551615</integer>"));
  EXPECT_TRUE(xml.contains("<real>5e-324</real>"));

  // Binary keeps date fractions and object references; XML keeps whole seconds.
  PlistRef dates = PlistObject::NewArray();
  dates->Append(PlistObject::NewDate(-0.25));
  QByteArray bytes;
  ASSERT_TRUE(Encode(dates, true, bytes));
  EXPECT_EQ(Parse(bytes)->At(0)->AbsoluteTime(), -0.25);
  // Whole seconds are found by rounding down: -0.25 becomes -1, the last second of 2000. Cutting
  // toward zero would move the date into 2001.
  ASSERT_TRUE(Encode(dates, false, bytes));
  EXPECT_TRUE(bytes.contains("<date>2000-12-31T23:59:59Z</date>")) << bytes.constData();
  PlistRef uid = PlistObject::NewArray();
  // 70000 does not fit in two bytes, so a wider reference has to be written and read.
  uid->Append(PlistObject::NewUid(70000));
  ASSERT_TRUE(Encode(uid, true, bytes));
  EXPECT_EQ(Parse(bytes)->At(0)->UidValue(), 70000u);
}

TEST(PlistWriting, RefusesWhatTheFormCannotHold) {
  struct Case {
    const char* what;
    PlistRef value;
    bool binaryOk;
  };
  PlistRef badKey = PlistObject::NewDictionary();
  badKey->Set(QString(QChar(0x1)), PlistObject::NewBoolean(true));
  PlistRef deep = PlistObject::NewArray();
  // One empty array is wrapped kMaximumDepth times, which makes one level more than the bound. It
  // is the one case here that the binary form refuses too.
  for (int i = 0; i < PlistCodec::kMaximumDepth; ++i) {
    PlistRef outer = PlistObject::NewArray();
    outer->Append(deep);
    deep = outer;
  }
  // The two years are the nearest outside the four-digit range XML dates can hold: one second
  // before year 1, and the first second of year 10000.
  const Case cases[] = {
      {"control character", PlistObject::NewString(QStringLiteral("a\x01")), true},
      {"U+FFFE", PlistObject::NewString(QString(QChar(0xFFFE))), true},
      {"lone high surrogate", PlistObject::NewString(QString(QChar(0xD800)) + u'x'), true},
      {"lone low surrogate", PlistObject::NewString(QString(QChar(0xDC00))), true},
      {"control character in a key", badKey, true},
      {"year 0", PlistObject::NewDate(-63113904001.0), true},
      {"year 10000", PlistObject::NewDate(252423993600.0), true},
      {"nan date", PlistObject::NewDate(std::nan("")), true},
      {"UID", PlistObject::NewUid(1), true},
      {"nesting past the bound", deep, false},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a refused Encode empties the buffer, so a caller cannot save
    // old bytes by mistake.
    QByteArray bytes("stale");
    EXPECT_FALSE(Encode(c.value, false, bytes)) << c.what;
    EXPECT_TRUE(bytes.isEmpty()) << c.what;
    EXPECT_EQ(Encode(c.value, true, bytes), c.binaryOk) << c.what;
  }
  QByteArray bytes;
  EXPECT_FALSE(Encode(PlistRef(), true, bytes));
}

// k arrays, each holding the next twice, the last holding an integer: a value of k objects that
// reads back as 2^k arrays.
PlistRef SharedChain(int k) {
  // Both Append calls below hold the same inner array, so the tree in memory stays small while a
  // reading without sharing doubles at each step: k = 12 gives 1 + 2 + ... + 2,048 = 4,095 arrays.
  PlistRef inner = PlistObject::NewArray();
  inner->Append(PlistObject::NewInteger(7));
  for (int i = 1; i < k; ++i) {
    PlistRef outer = PlistObject::NewArray();
    outer->Append(inner);
    outer->Append(inner);
    inner = outer;
  }
  return inner;
}

TEST(PlistWriting, TheBinaryWriterWritesOnlyWhatItsReaderReadsBack) {
  struct Case {
    const char* what;
    PlistRef value;
    bool written;
  };
  PlistRef square = PlistObject::NewArray();
  PlistRef row = PlistObject::NewArray();
  for (int i = 0; i < 300; ++i) row->Append(PlistObject::NewInteger(i));
  // The same row goes in 300 times. Expanded, that is 300 * 300 = 90,000 element slots, which is
  // still within the budget.
  for (int i = 0; i < 300; ++i) square->Append(row);
  PlistRef itself = PlistObject::NewArray();
  itself->Append(PlistObject::NewBoolean(true));
  itself->Append(itself);
  const Case cases[] = {
      {"a chain of 12 shared arrays: 4,095 built from a few bytes", SharedChain(12), true},
      {"a row shared 300 times: 90,000 slots", square, true},
      {"a chain of 21 shared arrays: two million built from 127 bytes", SharedChain(21), false},
      {"a chain of 64 shared arrays", SharedChain(64), false},
      {"an array inside itself", itself, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray bytes("stale");
    EXPECT_EQ(PlistCodec::WriteBinary(c.value, bytes), c.written);
    if (!c.written) {
      EXPECT_TRUE(bytes.isEmpty());
      continue;
    }
    // The codec is called directly, so the check is on the binary reader itself and not on Parse
    // choosing a form.
    const PlistRef back = PlistCodec::ReadBinary(bytes, nullptr);
    ASSERT_TRUE(back) << "written, so read back";
    EXPECT_TRUE(PlistObject::Equal(back, c.value));
  }
  itself->RemoveAt(1);  // no cycle of references outlives the test
}

TEST(PlistWriting, RealTextIsShortestRoundTrip) {
  // The text is the shortest that reads back as the same double: 0.1 + 0.2 needs 17 digits, 2.5
  // needs two. The form changes to an exponent of at least two digits below 0.0001 and at 1e16.
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.001, "0.001"},    {0.0001, "0.0001"}, {0.00001, "1e-05"}, {3.14159, "3.14159"},
               {0.1 + 0.2, "0.30000000000000004"}, {1e16, "1e+16"}, {123456789012345.0, "123456789012345"},
               {-0.0, "-0"},        {2.5, "2.5"},       {1.7976931348623157e308, "1.7976931348623157e+308"},
               {std::nan(""), "nan"}, {-INFINITY, "-inf"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PlistCodec::RealText(c.value), QString::fromLatin1(c.text)) << c.text;
    // NaN is not equal even to itself, so it and the infinity are compared as text alone.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(c.text, nullptr), c.value) << c.text;
    }
  }
}

// The program's own preference file, as the preference store writes it: the data editor reads
// its own forms (a text with U+0001 as UTF-16 Base64, dates with milliseconds and as Unix
// milliseconds) as the values they stand for, and a save writes them back in those forms.
TEST(PlistPreferenceForms, OurPreferenceFileReadsAsItsValuesAndSavesBackUnchanged) {
  QFile file(QStringLiteral(NORVALK_FIXTURES "/preferences/norvalk-preferences.plist"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  bool preferenceForms = false;
  // Parse sets the flag when it takes the file for a preference file. It has to be handed on to
  // Encode, since the tree itself does not pick the form of the output.
  const PlistRef root = Parse(bytes, &preferenceForms);
  ASSERT_TRUE(root);
  EXPECT_TRUE(preferenceForms);
  EXPECT_EQ(root->Get(QStringLiteral("bell"))->Text(), QString::fromUtf16(u"a\u0001b"));
  EXPECT_EQ(PlistCodec::UnixMillisecondsFromAbsoluteTime(root->Get(QStringLiteral("LastCheck"))->AbsoluteTime()),
            1709644029250);
  // The time ends in 995 milliseconds, a fraction no double holds exactly. The way back to
  // milliseconds must therefore round to the nearest; cutting could be off by one.
  EXPECT_EQ(PlistCodec::UnixMillisecondsFromAbsoluteTime(root->Get(QStringLiteral("Ancient"))->AbsoluteTime()),
            -62154043199995);
  EXPECT_EQ(root->Get(QStringLiteral("ratio"))->RealValue(), 0.1);

  QByteArray saved;
  ASSERT_TRUE(Encode(root, false, saved, preferenceForms));
  // The comparison is byte for byte, so layout and key order must be kept as well as the values.
  EXPECT_EQ(saved, bytes);
  // The standard form still cannot hold them; the binary form holds them all.
  EXPECT_FALSE(Encode(root, false, saved));
  ASSERT_TRUE(Encode(root, true, saved));
  EXPECT_TRUE(PlistObject::Equal(Parse(saved), root));
}

TEST(PlistPreferenceForms, OtherFilesKeepTheStandardForms) {
  const QByteArray xml =
      "<plist><dict><key>d</key><date>2024-03-05T13:07:09Z</date><key>r</key><real>0.1</real>"
      "<key>i</key><real>-inf</real></dict></plist>";
  // Starts as true, so the check below holds only if Parse clears it for an ordinary file.
  bool preferenceForms = true;
  const PlistRef root = Parse(xml, &preferenceForms);
  ASSERT_TRUE(root);
  EXPECT_FALSE(preferenceForms);
  QByteArray saved;
  ASSERT_TRUE(Encode(root, false, saved));
  EXPECT_TRUE(saved.contains("<!DOCTYPE plist"));
  EXPECT_TRUE(saved.contains("\t<real>0.1</real>\n\t<key>i</key>\n\t<real>-inf</real>"));
  EXPECT_TRUE(saved.contains("<date>2024-03-05T13:07:09Z</date>"));

  // The standard reading holds whole seconds, as its writer does, so what it reads writes
  // back as the same value; a fraction tells that the file may be a preference file.
  PlistCodec::XMLReading reading;
  // The standard dialect reads the special forms but rounds down to whole seconds: 09.5 becomes
  // 09, and -1 millisecond becomes -1 second before the epochs are converted.
  const PlistRef fraction =
      PlistCodec::ReadXML("<plist><array><date>2024-03-05T13:07:09.5Z</date><date encoding=\"unix-ms\">-1</date>"
                          "</array></plist>",
                          PlistCodec::Dialect::Standard, &reading);
  ASSERT_TRUE(fraction);
  // The flag reports that such forms were met; it does not change how the values were read. A
  // caller can use it to decide on a second reading.
  EXPECT_TRUE(reading.preferenceForms);
  EXPECT_EQ(fraction->At(0)->AbsoluteTime(),
            Parse("<plist><date>2024-03-05T13:07:09Z</date></plist>")->AbsoluteTime());
  EXPECT_EQ(fraction->At(1)->AbsoluteTime(), -1.0 - double(PlistCodec::kEpoch2001FromUnix));
  // Since the fractions went when reading, the standard writer loses nothing more and the values
  // match after another round.
  ASSERT_TRUE(PlistCodec::WriteXML(fraction, saved, PlistCodec::Dialect::Standard));
  EXPECT_TRUE(PlistObject::Equal(PlistCodec::ReadXML(saved, PlistCodec::Dialect::Standard, nullptr), fraction));
  // Such an array is no preference file: the data editor keeps the standard reading.
  ASSERT_TRUE(Parse("<plist><array><date>2024-03-05T13:07:09.5Z</date></array></plist>", &preferenceForms));
  EXPECT_FALSE(preferenceForms);
  // Damaged preference forms are refused like any other damage.
  EXPECT_FALSE(Parse("<plist><string encoding=\"utf16-base64\">YQ</string></plist>"));
  EXPECT_FALSE(Parse("<plist><date encoding=\"unix-ms\">soon</date></plist>"));
}
