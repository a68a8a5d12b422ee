/*
 * Exercises path queries on parsed XML and the conversion of a Dictionary to typed XML text and
 * back. The query tests parse a small text or a fixture file into XMLData, then ask for values by
 * path with a default, so that what comes back tells a missing value from an empty or unreadable
 * one. The serialiser tests write with AsXMLStringBRV, check fragments of the text and read it
 * again with AsDictionaryFromXMLStringBRV. Where reports are counted, a Messages object must exist
 * before the call, since it collects log lines and alerts through static hooks.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "core/Color.h"
#include "core/CoreAlert.h"
#include "core/CoreLog.h"
#include "core/Dictionary.h"
#include "core/RuntimeException.h"
#include "core/SmartFileReference.h"
#include "core/XMLData.h"
#include "core/XMLDocument.h"
#include "core/XMLException.h"
#include "core/XMLExtension.h"

namespace {

// NORVALK_FIXTURES must expand to a string literal, because it is joined to "/core/" at compile
// time. The closing slash lets a test append a bare file name.
const QString kFixtures = QStringLiteral(NORVALK_FIXTURES "/core/");

// Collects what CoreLog and CoreAlert report while it lives. Both hooks are static and the
// destructor clears them, so lifetimes must not overlap: whichever instance went first would leave
// the other without messages. Tests that need counts from zero give each instance a block of its
// own.
class Messages {
 public:
  Messages() {
    // Both callbacks hold this, so the object must stay where it was built for as long as they are
    // installed.
    CoreLog::SetSink([this](const QString& line) { mLogged.append(line); });
    CoreAlert::SetPresenter([this](const QString& text) { mShown.append(text); });
  }
  ~Messages() {
    // The hooks are emptied before the lists are destroyed; a message sent later would otherwise
    // be appended to a list that is gone.
    CoreLog::SetSink({});
    CoreAlert::SetPresenter({});
  }
  QStringList mLogged;
  QStringList mShown;
};

// Passing false sends a parse failure to the log instead of an alert. A failure still returns a
// wrapper, one whose Exists() is false, so callers check that first.
XMLData Parse(const char* text) {
  return XMLData::CreateFromString(QString::fromUtf8(text), false);
}

TEST(XMLData, ValuesAttributesAndEmptyElements) {
  // The html and upper values are escaped twice. The XML parser takes off one layer, so the query
  // sees references that are still written out, and GetHTMLDecodedString has the second layer to
  // resolve.
  const XMLData data = Parse(
      "<root><a>42</a><neg>-12.9</neg><pos>12.9</pos><empty/><dup>first</dup><dup/>"
      "<dup>third</dup><attr k=\"\" n=\"7\"/><mixed>lead<i>x</i>tail</mixed>"
      "<url>caf%C3%A9%20x</url><html>a &amp;amp; &amp;#233; &amp;#x41;</html><upper>&amp;AMP;</upper><t>0</t></root>");
  ASSERT_TRUE(data.Exists());
  EXPECT_EQ(data.GetElementName(), QStringLiteral("root"));
  EXPECT_EQ(data.GetInteger(QStringLiteral("a"), -1), 42);
  EXPECT_EQ(data.GetInteger(QStringLiteral("b"), -1), -1);
  EXPECT_FALSE(data.HasValue(QStringLiteral("b")));
  // Fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12, where rounding down would
  // give -13.
  EXPECT_EQ(data.GetInteger(QStringLiteral("pos"), 0), 12);
  EXPECT_EQ(data.GetInteger(QStringLiteral("neg"), 0), -12);
  EXPECT_DOUBLE_EQ(data.GetDouble(QStringLiteral("neg"), 0), -12.9);

  // An element that is there but empty counts as a value for HasValue, yet GetRawString answers
  // with the default. GetArray finds it under the name EMPTY, so case is ignored, and returns one
  // empty string rather than an empty list.
  EXPECT_EQ(data.GetRawString(QStringLiteral("empty"), QStringLiteral("def")), QStringLiteral("def"));
  EXPECT_TRUE(data.HasValue(QStringLiteral("empty")));
  EXPECT_EQ(data.GetArray(QString(), QStringLiteral("EMPTY"), false, false), QStringList{QString()});

  // The same empty attribute answers differently by route. Asked for as @k in a path it is a
  // value: an empty string, 0 or false, never the default passed in. GetAttribute treats it as
  // absent and returns the default.
  const XMLData attr = data.GetXMLData(QStringLiteral("attr"));
  EXPECT_EQ(attr.GetRawString(QStringLiteral("@k"), QStringLiteral("def")), QString());
  EXPECT_EQ(attr.GetInteger(QStringLiteral("@k"), 5), 0);
  EXPECT_FALSE(attr.GetBoolean(QStringLiteral("@k"), true));
  EXPECT_EQ(attr.GetAttribute(QStringLiteral("n"), QStringLiteral("def")), QStringLiteral("7"));
  EXPECT_EQ(attr.GetAttribute(QStringLiteral("k"), QStringLiteral("def")), QStringLiteral("def"));

  EXPECT_EQ(data.GetRawString(QStringLiteral("dup"), QString()), QStringLiteral("first"));
  // The empty dup between the two filled ones is skipped here, whereas GetArray keeps empty
  // elements as empty strings.
  EXPECT_EQ(data.GetRawStrings(QStringLiteral("dup")),
            (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
  // Mixed content yields the text before the first child element, not the joined text "leadxtail".
  EXPECT_EQ(data.GetRawString(QStringLiteral("mixed"), QString()), QStringLiteral("lead"));
  EXPECT_EQ(data.GetURLDecodedString(QStringLiteral("url"), QString()), QStringLiteral("café x"));
  EXPECT_EQ(data.GetURLDecodedBytes(QStringLiteral("url"), {}), QByteArray("caf\xC3\xA9 x"));
  // A default is handed back as given: "a%20b" is not decoded, although the same text found in the
  // document would be.
  EXPECT_EQ(data.GetURLDecodedString(QStringLiteral("missing"), QStringLiteral("a%20b")),
            QStringLiteral("a%20b"));
  const XMLData list = Parse("<r><items><Item>a%20b</Item><other>x</other><item>%C3%A9</item>"
                             "<item/></items></r>");
  // Item and item both match, other is passed over, and the empty item keeps its place as an empty
  // string. With the third argument false the percent signs stay.
  EXPECT_EQ(list.GetArray(QStringLiteral("items"), QStringLiteral("item"), false, false),
            (QStringList{QStringLiteral("a%20b"), QStringLiteral("%C3%A9"), QString()}));
  EXPECT_EQ(list.GetArray(QStringLiteral("items"), QStringLiteral("item"), true, false),
            (QStringList{QStringLiteral("a b"), QStringLiteral("é"), QString()}));
  // The last argument changes how decoded bytes become characters: %C3%A9 turns into the two
  // characters U+00C3 and U+00A9, one for each byte, instead of the single é that UTF-8 gives.
  EXPECT_EQ(list.GetArray(QStringLiteral("items"), QStringLiteral("item"), true, true),
            (QStringList{QStringLiteral("a b"), QStringLiteral("\u00C3\u00A9"), QString()}));
  EXPECT_TRUE(list.GetArray(QStringLiteral("none"), QStringLiteral("item"), false, false).isEmpty());
  EXPECT_EQ(data.GetHTMLDecodedString(QStringLiteral("html"), QString()), QStringLiteral("a & é A"));
  // Names of references are matched as XML spells them.
  EXPECT_EQ(data.GetHTMLDecodedString(QStringLiteral("upper"), QString()), QStringLiteral("&AMP;"));
  // The text "0" is a readable false, so the default true must not come back.
  EXPECT_FALSE(data.GetBoolean(QStringLiteral("t"), true));

  // An empty path means the element itself, so wrapping it again leads to the same node.
  EXPECT_EQ(data.GetNode(QString()), data.GetXMLData(QString()).GetNode(QString()));
  EXPECT_TRUE(data.ToString().startsWith(QLatin1String("<root>")));
  // A malformed path throws instead of answering with the default, even though the document has an
  // element named a.
  EXPECT_THROW(data.GetRawString(QStringLiteral("a[["), QString()), XMLException);
}

TEST(XMLData, ColoursAndDates) {
  // After parsing, the first two colours read &hFF0000 and &c00FF00. Those prefixed forms are
  // understood; the hash form and the colour name are not, and give the fallback.
  const XMLData data = Parse("<r><h>&amp;hFF0000</h><c>&amp;c00FF00</c><hash>#FF0000</hash>"
                             "<name>red</name><d0>0</d0><d1>86400.5</d1><bad>abc</bad></r>");
  const Color fallback(1, 2, 3);
  EXPECT_EQ(data.GetColor(QStringLiteral("h"), fallback), Color(255, 0, 0));
  EXPECT_EQ(data.GetColor(QStringLiteral("c"), fallback), Color(0, 255, 0));
  EXPECT_EQ(data.GetColor(QStringLiteral("hash"), fallback), fallback);
  EXPECT_EQ(data.GetColor(QStringLiteral("name"), fallback), fallback);
  const QDateTime none;
  EXPECT_EQ(data.GetDate(QStringLiteral("d0"), none).toMSecsSinceEpoch(), 0);
  // Dates are seconds since 1970 with a fraction: 86400.5 is one day and half a second, or
  // 86,400,500 milliseconds.
  EXPECT_EQ(data.GetDate(QStringLiteral("d1"), none).toMSecsSinceEpoch(), 86400500);
  // Text that is no number reads as 0 and so as the start of 1970. The default is kept for an
  // element that is missing, as the next check shows with an invalid date.
  EXPECT_EQ(data.GetDate(QStringLiteral("bad"), none).toMSecsSinceEpoch(), 0);
  EXPECT_FALSE(data.GetDate(QStringLiteral("missing"), none).isValid());
}

// A wrapper around nothing must be usable without a check: queries give their default, an empty
// result or a null node, and none of them throws.
TEST(XMLData, EmptyWrapperAnswersDefaults) {
  const XMLData empty;
  EXPECT_FALSE(empty.Exists());
  EXPECT_EQ(empty.GetRawString(QStringLiteral("a"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_FALSE(empty.HasValue(QStringLiteral("a")));
  EXPECT_TRUE(empty.GetNode(QString()).IsNull());
  EXPECT_FALSE(empty.GetXMLData(QStringLiteral("a")).Exists());
  EXPECT_TRUE(empty.GetArray(QString(), QStringLiteral("a"), false, false).isEmpty());
  EXPECT_EQ(empty.GetElementName(), QString());
  EXPECT_EQ(empty.ToString(), QString());
}

TEST(XMLData, CreatorsReportOnceThroughTheChosenChannel) {
  {
    // Empty input, an empty path and a file that does not exist are ordinary cases. They stay
    // silent on both channels, even with true asking for an alert.
    Messages messages;
    EXPECT_FALSE(XMLData::CreateFromString(QString(), true).Exists());
    EXPECT_FALSE(XMLData::CreateFromFile(QString(), true).Exists());
    EXPECT_FALSE(XMLData::CreateFromFile(QStringLiteral("/no/such/file.xml"), true).Exists());
    EXPECT_TRUE(messages.mLogged.isEmpty());
    EXPECT_TRUE(messages.mShown.isEmpty());
  }
  {
    Messages messages;
    EXPECT_FALSE(XMLData::CreateFromString(QStringLiteral("not xml"), false).Exists());
    ASSERT_EQ(messages.mLogged.size(), 1);
    EXPECT_TRUE(messages.mShown.isEmpty());
    EXPECT_TRUE(messages.mLogged.first().startsWith(
        QLatin1String("The string could not be parsed as XML.\n\nDefaults will be used")));
    // The log text has a space after "Error Code:" while the alert text for a file, checked below,
    // has none. The patterns end in $, so nothing may follow the number.
    EXPECT_TRUE(messages.mLogged.first().contains(QRegularExpression(QStringLiteral("\nError Code: [0-9]+$"))));
  }
  {
    Messages messages;
    EXPECT_FALSE(XMLData::CreateFromFile(kFixtures + QStringLiteral("truncated.xml"), true).Exists());
    ASSERT_EQ(messages.mShown.size(), 1);
    EXPECT_TRUE(messages.mLogged.isEmpty());
    EXPECT_TRUE(messages.mShown.first().startsWith(QLatin1String("The file \"truncated.xml\" could not be read.")));
    EXPECT_TRUE(messages.mShown.first().contains(QRegularExpression(QStringLiteral("\nError Code:[0-9]+$"))));
  }
  // A folder exists but cannot be read as a document, so unlike a missing path it is reported,
  // once.
  const QString folder = TestEnvironment::NewScratchFolder();
  Messages messages;
  EXPECT_FALSE(XMLData::CreateFromFile(folder, false).Exists());
  EXPECT_EQ(messages.mLogged.size(), 1);
}

TEST(XMLData, OutsideXmlLoadsNothingAndExpandsNoEntities) {
  Messages messages;
  const XMLData entities = XMLData::CreateFromFile(kFixtures + QStringLiteral("external-entity.xml"), false);
  ASSERT_TRUE(entities.Exists());
  {
    QFile host(QStringLiteral("/etc/hostname"));
    // When the host file cannot be opened, U+0001 is searched for instead. An empty string would
    // not do, because any text contains it and the check below would fail.
    const QString secret = host.open(QIODevice::ReadOnly) ? QString::fromUtf8(host.readAll()).trimmed()
                                                          : QStringLiteral("\x01");
    EXPECT_FALSE(entities.ToString().contains(secret));
    // The default has three characters, so falling back to it fails this check too: the element
    // must yield at most one character.
    EXPECT_EQ(entities.GetRawString(QStringLiteral("a"), QStringLiteral("def")).size() < 2, true);
    EXPECT_EQ(entities.GetRawString(QStringLiteral("c"), QString()), QStringLiteral("plain"));
  }
  const XMLData expansion = XMLData::CreateFromFile(kFixtures + QStringLiteral("entity-expansion.xml"), false);
  // The parser may refuse the expansion bomb outright; either way nothing is expanded.
  if (expansion.Exists()) {
    EXPECT_LT(expansion.ToString().size(), 10000);
    EXPECT_EQ(expansion.GetRawString(QStringLiteral("w"), QString()), QStringLiteral("1"));
  } else {
    // The list has been filling since the start of the test, so a count of 1 also shows that
    // loading the entity fixture logged nothing.
    EXPECT_EQ(messages.mLogged.size(), 1);
  }
  const XMLData dtd = XMLData::CreateFromFile(kFixtures + QStringLiteral("external-dtd.xml"), false);
  ASSERT_TRUE(dtd.Exists());
  // The external DTD is not needed to read the document; its own content is still there.
  EXPECT_EQ(dtd.GetInteger(QStringLiteral("a"), 0), 42);
}

TEST(XMLData, FileReferencesResolveThroughTheFactory) {
  const QString folder = TestEnvironment::NewScratchFolder();
  // The space in the name makes percent-decoding matter: without it the path would name no file.
  const QString path = folder + QStringLiteral("/a b.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // toPercentEncoding encodes slashes, spaces and non-ASCII bytes alike, so its result is plain
  // ASCII and fromLatin1 loses nothing.
  const XMLData data = XMLData::CreateFromString(
      QStringLiteral("<r><f>") + QString::fromLatin1(QUrl::toPercentEncoding(path)) +
          QStringLiteral("</f><gone>%2Fno%2Fsuch</gone><e k=\"\"/></r>"),
      false);
  EXPECT_EQ(data.GetFile(QStringLiteral("f"), QString()), path);
  // A reference to a file that is not there gives an empty string, not the default; the default is
  // for a missing element.
  EXPECT_EQ(data.GetFile(QStringLiteral("gone"), QStringLiteral("def")), QString());
  EXPECT_EQ(data.GetFile(QStringLiteral("missing"), QStringLiteral("def")), QStringLiteral("def"));
  EXPECT_EQ(data.GetSmartFile(QStringLiteral("e/@k"), nullptr), nullptr);
  ASSERT_NE(data.GetSmartFile(QStringLiteral("f"), nullptr), nullptr);
}

// Keys are trimmed first, which is why "  x  " becomes x without marks for its spaces. Inner
// spaces become _r, a digit or minus sign in front gets an underscore before it, and a key with
// nothing left becomes a single underscore.
TEST(XMLSerialiser, KeyRule) {
  struct Case {
    const char* key;
    const char* name;
  } cases[] = {{"   ", "_"}, {"a b", "a_rb"}, {"12", "_12"}, {"1abc", "_1abc"},
               {"abc1", "abc1"}, {"  x  ", "x"}, {"-5", "_-5"}, {"1e3", "_1e3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(XMLExtension::SanitizeXMLKeyBRV(QString::fromUtf8(c.key)), QString::fromUtf8(c.name)) << c.key;
  }
}

TEST(XMLSerialiser, RoundTripKeepsTypesAsDocumented) {
  // An offset of 3,600 seconds, one hour, shows whether the zone survives; a time in UTC could
  // not.
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3600);
  Dictionary inner{{QStringLiteral("deep"), QStringLiteral("v")}};
  Dictionary source{
      {QStringLiteral("text"), QStringLiteral("<a & \"b\">\nline 2 % é")},
      {QStringLiteral("pi"), 3.14159},
      {QStringLiteral("two"), 2.0},
      {QStringLiteral("five"), qint64(5)},
      {QStringLiteral("single"), 1.25f},
      {QStringLiteral("yes"), true},
      {QStringLiteral("no"), false},
      {QStringLiteral("when"), when},
      {QStringLiteral("colour"), QVariant::fromValue(Color(10, 20, 30, 40))},
      {QStringLiteral("nil"), QVariant()},
      {QStringLiteral("nodate"), QDateTime()},
      {QStringLiteral("my key"), 1},
      {QStringLiteral("2024"), 1},
      {QStringLiteral("inner"), inner.ToVariant()},
      {QStringLiteral("list"), QVariantList{1, QStringLiteral("x"), QVariantList{true}}},
      {QStringLiteral("strings"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
  };
  const QString xml = XMLExtension::AsXMLStringBRV(source);
  EXPECT_TRUE(xml.contains(QLatin1String("<root datatype=\"Dictionary\">")));
  // Doubles are written with at most two decimals, so 3.14159 comes back as 3.14. The value 1.25
  // below survives because it needs no more than two.
  EXPECT_TRUE(xml.contains(QLatin1String("<pi datatype=\"Double\">3.14</pi>")));
  EXPECT_TRUE(xml.contains(QLatin1String("<two datatype=\"Double\">2</two>")));
  EXPECT_TRUE(xml.contains(QLatin1String("<yes datatype=\"Boolean\">true</yes>")));
  // Null values and invalid dates are left out altogether, so a reader cannot tell them from keys
  // that were never set.
  EXPECT_FALSE(xml.contains(QLatin1String("<nil")));
  EXPECT_FALSE(xml.contains(QLatin1String("<nodate")));

  const auto back = XMLExtension::AsDictionaryFromXMLStringBRV(xml);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Value(QStringLiteral("text")), source.Value(QStringLiteral("text")));
  EXPECT_EQ(back->Value(QStringLiteral("pi")), QVariant(3.14));
  EXPECT_EQ(back->Value(QStringLiteral("five")), QVariant(5.0));
  // QVariant compares numbers across types, so the check above would pass for an integer as well.
  // This one pins down that qint64 comes back as a double.
  EXPECT_EQ(back->Value(QStringLiteral("five")).metaType().id(), QMetaType::Double);
  EXPECT_EQ(back->Value(QStringLiteral("single")), QVariant(1.25f));
  EXPECT_EQ(back->Value(QStringLiteral("yes")), QVariant(true));
  EXPECT_EQ(back->Value(QStringLiteral("no")), QVariant(false));
  EXPECT_EQ(back->Value(QStringLiteral("when")).toDateTime(), when);
  // Two QDateTime values are equal when they mean the same instant, whatever their offset, so the
  // offset needs its own check.
  EXPECT_EQ(back->Value(QStringLiteral("when")).toDateTime().offsetFromUtc(), 3600);
  EXPECT_EQ(back->Value(QStringLiteral("colour")).value<Color>(), Color(10, 20, 30, 40));
  EXPECT_FALSE(back->HasKey(QStringLiteral("nil")));
  // Reading does not undo the key rule: "my key" comes back as my_rkey.
  EXPECT_TRUE(back->HasKey(QStringLiteral("my_rkey")));
  EXPECT_TRUE(back->HasKey(QStringLiteral("_2024")));
  EXPECT_EQ(back->Value(QStringLiteral("inner")).value<Dictionary>(), inner);
  const QVariantList list = back->Value(QStringLiteral("list")).toList();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list.at(1), QVariant(QStringLiteral("x")));
  EXPECT_EQ(list.at(2).toList(), QVariantList{true});
  EXPECT_EQ(back->Value(QStringLiteral("strings")).toList(),
            (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
  // Insertion order is kept through the text, so the first key written is the first one read.
  EXPECT_EQ(back->Keys().first(), QStringLiteral("text"));
}

TEST(XMLSerialiser, EdgesOfWritingAndReading) {
  EXPECT_EQ(XMLExtension::AsXMLStringBRV(QVariant()), QString());
  // An empty Dictionary still produces a document that reads back as empty, unlike the null value
  // above, which produces no text, and blank text, which gives no Dictionary.
  const QString empty = XMLExtension::AsXMLStringBRV(Dictionary());
  const auto emptyBack = XMLExtension::AsDictionaryFromXMLStringBRV(empty);
  ASSERT_TRUE(emptyBack.has_value());
  EXPECT_TRUE(emptyBack->IsEmpty());
  EXPECT_FALSE(XMLExtension::AsDictionaryFromXMLStringBRV(QStringLiteral("  \n")).has_value());
  {
    Messages messages;
    EXPECT_FALSE(XMLExtension::AsDictionaryFromXMLStringBRV(QStringLiteral("<oops")).has_value());
    EXPECT_EQ(messages.mLogged.size(), 1);
    EXPECT_TRUE(messages.mShown.isEmpty());
  }

  // The null in the middle is not written, but its number is used up: the names go from array_0 to
  // array_2. Reading closes the gap and returns two entries.
  const QVariantList withNil{Dictionary{{QStringLiteral("i"), 0}}.ToVariant(), QVariant(),
                             Dictionary{{QStringLiteral("i"), 2}}.ToVariant()};
  const QString arrayXml = XMLExtension::AsXMLStringBRV(Dictionary{{QStringLiteral("a"), withNil}});
  EXPECT_TRUE(arrayXml.contains(QLatin1String("array_0")));
  EXPECT_FALSE(arrayXml.contains(QLatin1String("array_1")));
  EXPECT_TRUE(arrayXml.contains(QLatin1String("array_2")));
  EXPECT_EQ(XMLExtension::AsDictionaryFromXMLStringBRV(arrayXml)->Value(QStringLiteral("a")).toList().size(), 2);

  const auto shuffled = XMLExtension::AsDictionaryFromXMLStringBRV(QStringLiteral(
      "<root><a datatype=\"Array\"><array_2>c</array_2><array_0>a</array_0><array_1>b</array_1>"
      "</a><b datatype=\"boolean\">no</b><raw>%41</raw><c datatype=\"Color\">bad</c>"
      "<d datatype=\"ISO8601TimeStampBRV\">never</d><n datatype=\"Double\">x</n>"
      "<a2 datatype=\"Array\"><x>first</x><array_0array_9>zero</array_0array_9></a2></root>"));
  ASSERT_TRUE(shuffled.has_value());
  // Entries are ordered by the number in their name, not by their place in the document.
  EXPECT_EQ(shuffled->Value(QStringLiteral("a")).toList(),
            (QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  // The type name is accepted in lower case, though the writer spells it Boolean.
  EXPECT_EQ(shuffled->Value(QStringLiteral("b")), QVariant(false));
  EXPECT_EQ(shuffled->Value(QStringLiteral("raw")), QVariant(QStringLiteral("%41")));
  // Damaged typed values do not fail the whole read. A colour falls back to Color(), a timestamp
  // to an invalid value and a double to 0.
  EXPECT_EQ(shuffled->Value(QStringLiteral("c")).value<Color>(), Color());
  EXPECT_FALSE(shuffled->Value(QStringLiteral("d")).isValid());
  EXPECT_EQ(shuffled->Value(QStringLiteral("n")), QVariant(0.0));
  // Array children whose names do not follow the array_N pattern are kept, not dropped.
  EXPECT_EQ(shuffled->Value(QStringLiteral("a2")).toList().size(), 2);
}

TEST(XMLSerialiser, FilesComeBackAsReferences) {
  const QString folder = TestEnvironment::NewScratchFolder();
  const QString xml = XMLExtension::AsXMLStringBRV(
      Dictionary{{QStringLiteral("f"), QUrl::fromLocalFile(folder)}});
  const auto back = XMLExtension::AsDictionaryFromXMLStringBRV(xml);
  ASSERT_TRUE(back.has_value());
  const QVariant value = back->Value(QStringLiteral("f"));
  // The type changes on the way: a QUrl goes in and a shared file reference comes out.
  ASSERT_EQ(value.metaType(), QMetaType::fromType<SmartFileReference::Pointer>());
  EXPECT_EQ(QDir(value.value<SmartFileReference::Pointer>()->GetFile()), QDir(folder));
}

TEST(XMLSerialiser, RefusesWhatItCannotWrite) {
  // The unsupported value sits one level down, so the refusal must pass out of the nested
  // Dictionary. The handlers are written out because the message and number are checked as well as
  // the type.
  try {
    XMLExtension::AsXMLStringBRV(Dictionary{
        {QStringLiteral("ok"), 1},
        {QStringLiteral("inner"), Dictionary{{QStringLiteral("bytes"), QByteArray("x")}}.ToVariant()}});
    FAIL() << "no exception";
  } catch (const XMLException&) {
    FAIL() << "wrong exception";
  } catch (const RuntimeException& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("UnsupportedObjectAsString in ToXMLStringBRV_ProcessDataType"));
    EXPECT_EQ(error.ErrorNumber(), 13371337);
  }
  // Keys whose names XML cannot hold are refused instead of written unreadable.
  for (const char* key : {"a<b", "x:y", "a&b", "\xC2\xA7"}) {
    EXPECT_THROW(XMLExtension::AsXMLStringBRV(Dictionary{{QString::fromUtf8(key), 1}}), XMLException) << key;
  }
  // A QChar is written as text under a type name of its own, where a QByteArray is refused.
  const QString unsupported = XMLExtension::AsXMLStringBRV(Dictionary{{QStringLiteral("c"), QVariant(QChar(u'q'))}});
  EXPECT_TRUE(unsupported.contains(QLatin1String("datatype=\"UnsupportedAsString\">q<")));
}

TEST(XMLSerialiser, SetStringWritesTheNameAsGiven) {
  XMLNode document = XMLDocument::Create();
  XMLNode root = XMLDocument::CreateElement(document, QStringLiteral("root"));
  // The node is a handle: children added to root after this still appear in the document's text.
  document.AppendChild(root);
  // With true the value is percent-encoded, slash included, before it is written; with false it
  // gets XML escaping alone. The name is not passed through the key rule.
  XMLExtension::SetString(root, QStringLiteral("url_path"), QStringLiteral("a b/é"), true);
  XMLExtension::SetString(root, QStringLiteral("plain"), QStringLiteral("a<b"), false);
  const QString text = XMLDocument::ToString(document);
  EXPECT_TRUE(text.contains(QLatin1String("<url_path>a%20b%2F%C3%A9</url_path>")));
  EXPECT_TRUE(text.contains(QLatin1String("<plain>a&lt;b</plain>")));
  const XMLData data = XMLData::CreateFromString(text, false);
  EXPECT_EQ(data.GetURLDecodedString(QStringLiteral("url_path"), QString()), QStringLiteral("a b/é"));
  EXPECT_THROW(XMLExtension::SetString(XMLNode(), QStringLiteral("x"), QString(), false), RuntimeException);
}

}  // namespace
