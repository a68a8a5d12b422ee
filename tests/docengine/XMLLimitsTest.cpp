/*
 * Holds XML loading, details and search to their limits: long attribute values, entity expansion,
 * depth, encoding marks, NUL characters and cancelling. Most tests send a small made-up document
 * through TaskHarness and look at the error text or the values in the result. The last two call
 * the task classes directly, to stop a running parse and to cut a preview.
 */
#include "TaskHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr auto kXML = ContentWork::SourceKind::XML;

// The request is made with empty bytes, and the document travels in initialBytes instead.
std::shared_ptr<ContentWork::LoadResult> Load(const QByteArray& bytes) {
  auto request = TaskHarness::Make<ContentWork::Load>(kXML, QByteArray());
  request.initialBytes = bytes;
  return TaskHarness::Run(request);
}

// Nested(2) gives <a><a></a></a>, so the count is the depth of the innermost element.
QByteArray Nested(int levels) {
  QByteArray xml;
  for (int i = 0; i < levels; ++i) xml += "<a>";
  for (int i = 0; i < levels; ++i) xml += "</a>";
  return xml;
}

// One 50,000-character entity referenced 20,000 times in one attribute: 110 KB that expand to
// a billion characters.
QByteArray AmplifiedAttribute() {
  QByteArray xml = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(50000, 'x') + "\">]><r a=\"";
  for (int i = 0; i < 20000; ++i) xml += "&e;";
  xml += "\">text</r>";
  return xml;
}

TEST(XMLLimitsTest, AnAmplifiedAttributeIsCutNotJoinedWhole) {
  const auto loaded = Load(AmplifiedAttribute());
  ASSERT_TRUE(loaded->error.isEmpty()) << loaded->error.toStdString();
  ASSERT_TRUE(loaded->rootDetails && loaded->rootDetails->attributes);
  ASSERT_EQ(loaded->rootDetails->attributes->size(), 1);
  // The value has exactly the limit's length, so it was cut there, with no note added to it.
  EXPECT_EQ(loaded->rootDetails->attributes->first().value.size(), StructuredSourceTask::kPreviewLimit);
  EXPECT_TRUE(loaded->rootDetails->attributes->first().value.startsWith(QStringLiteral("xxxx")));

  // Details and search read the same bounded value.
  auto details = TaskHarness::Make<ContentWork::Details>(kXML, AmplifiedAttribute());
  details.previewXML = false;
  const auto shown = TaskHarness::Run(details);
  ASSERT_TRUE(shown->attributes);
  EXPECT_EQ(shown->attributes->first().value.size(), StructuredSourceTask::kPreviewLimit);
  auto search = TaskHarness::Make<ContentWork::Search>(kXML, AmplifiedAttribute());
  search.query = QStringLiteral("xxx");
  const auto found = TaskHarness::Run(search);
  ASSERT_TRUE(found->rows);
  // The query occurs thousands of times in the one value, but the element still gives a single
  // row.
  EXPECT_EQ(found->rows->size(), 1);
}

// The character reference in "in" is resolved when the entity is declared, leaving i&amp;, which
// reads as i& when used. "out" then becomes [i&<], and the attribute joins 1, [i&<], 2, & and A,
// the last from hexadecimal 41.
TEST(XMLLimitsTest, AttributeValuesExpandReferencesInOrder) {
  const QByteArray xml =
      "<!DOCTYPE r [<!ENTITY in \"i&#38;amp;\"><!ENTITY out \"[&in;&lt;]\">]><r a=\"1&out;2&amp;&#x41;\" b=\"&lt;&gt;\"/>";
  const auto loaded = Load(xml);
  ASSERT_TRUE(loaded->error.isEmpty()) << loaded->error.toStdString();
  const auto& attributes = *loaded->rootDetails->attributes;
  ASSERT_EQ(attributes.size(), 2);
  EXPECT_EQ(attributes.at(0).value, QStringLiteral("1[i&<]2&A"));
  EXPECT_EQ(attributes.at(1).value, QStringLiteral("<>"));
}

// An element's content is what a reader of the document sees: an internal entity's reference
// gives its replacement text, nested references and character references included, for Copy
// Content as for the shown text; a reference loop is cut, not followed.
TEST(XMLLimitsTest, ElementContentExpandsInternalEntities) {
  struct Case {
    const char* name;
    QByteArray xml;
    const char* path;
    QString content;
  };
  // Path "0" picks the first child, the title. The empty path picks the root, whose content joins
  // its own text with that of the element inside: a, [i&<] and z.
  const Case cases[] = {
      {"one entity", "<!DOCTYPE r [<!ENTITY co \"Acme &amp; Co\">]><r><title type=\"text\">&co; \xE2\x82\xAC</title></r>", "0",
       QString::fromUtf8("Acme & Co \xE2\x82\xAC")},
      {"nested, below an element", "<!DOCTYPE r [<!ENTITY in \"i&#38;amp;\"><!ENTITY out \"[&in;&lt;]\">]><r>a<b>&out;</b>z</r>", "",
       QStringLiteral("a[i&<]z")},
  };
  for (const Case& c : cases) {
    // Copying and showing must give the same text, so each case runs with both purposes.
    for (const auto purpose : {ContentWork::DetailsPurpose::CopyValue, ContentWork::DetailsPurpose::Display}) {
      auto request = TaskHarness::Make<ContentWork::Details>(kXML, c.xml, QString::fromUtf8(c.path));
      request.purpose = purpose;
      request.previewXML = false;
      const auto result = TaskHarness::Run(request);
      EXPECT_EQ(result->error, QString()) << c.name;
      EXPECT_EQ(result->text.value_or(QString()), c.content) << c.name << " " << int(purpose);
    }
  }
}

TEST(XMLLimitsTest, LargeDocumentsOpenAndEntityAbuseIsRefused) {
  struct Case {
    const char* name;
    QByteArray xml;
    bool opens;
    const char* error;  // a part of the message when refused
  };
  QByteArray bigAttribute = "<r a=\"" + QByteArray(40 * 1024 * 1024, 'v') + "\"/>";
  // Each entity repeats the one before it ten times. From the 3 letters of "a", eight such steps
  // to "i" make 300 million characters for each reference, and the document has one in an
  // attribute and one in the content.
  const QByteArray laughs =
      "<!DOCTYPE l [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
      "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]><l a=\"&i;\">&i;</l>";
  // The same 1,000 levels open without a document type and are refused once an entity is declared,
  // so the depth allowed depends on more than the nesting.
  const Case cases[] = {
      {"1,000 levels", Nested(1000), true, ""},
      {"40 MB attribute", bigAttribute, true, ""},
      {"3,000 levels", Nested(3000), true, ""},
      {"deep with entities", "<!DOCTYPE a [<!ENTITY e \"x\">]>" + Nested(1000), false,
       "The XML nests elements too deeply to be opened."},
      {"entity loop", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r x=\"&a;\">&a;</r>", false, "loop"},
      {"billion laughs", laughs, false, "entity"},
  };
  for (const Case& c : cases) {
    const auto loaded = Load(c.xml);
    if (c.opens) {
      EXPECT_TRUE(loaded->error.isEmpty()) << c.name << ": " << loaded->error.toStdString();
      EXPECT_TRUE(loaded->rootRow.has_value()) << c.name;
    } else {
      // Only part of the message is compared, ignoring case, so its wording may change around the
      // key word.
      EXPECT_TRUE(loaded->error.contains(QLatin1String(c.error), Qt::CaseInsensitive))
          << c.name << ": " << loaded->error.toStdString();
      // The message is meant for a user and must not show the parser's internal error names.
      EXPECT_FALSE(loaded->error.contains(QLatin1String("XML_PARSE"))) << c.name;
    }
  }
}

TEST(XMLLimitsTest, AByteOrderMarkMustAgreeWithTheDeclaration) {
  // Writes the mark and then two bytes for each character: "<" becomes 3C 00 in little-endian
  // order and 00 3C in big-endian.
  const auto utf16 = [](bool little, const QString& text) {
    QByteArray bytes = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : text) {
      const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
      bytes.append(little ? lo : hi);
      bytes.append(little ? hi : lo);
    }
    return bytes;
  };
  struct Case {
    const char* name;
    QByteArray xml;
    bool opens;
  };
  // A mark is refused only when the declaration names a different encoding; a missing declaration
  // is no conflict, and the case of the name does not matter.
  const Case cases[] = {
      {"UTF-8 mark, Latin-1 declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><r/>", false},
      {"UTF-8 mark, UTF-8 declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding='utf-8'?><r/>", true},
      {"UTF-8 mark, none declared", "\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>", true},
      {"UTF-16LE mark, UTF-8 declared", utf16(true, "<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>"), false},
      {"UTF-16BE mark, UTF-8 declared", utf16(false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"), false},
      {"UTF-16LE mark, UTF-16 declared", utf16(true, "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"), true},
  };
  for (const Case& c : cases) {
    const auto loaded = Load(c.xml);
    EXPECT_EQ(loaded->error.isEmpty(), c.opens) << c.name << ": " << loaded->error.toStdString();
    // The refusal must name the mark, so that a failure for another reason does not pass.
    if (!c.opens) { EXPECT_TRUE(loaded->error.contains(QLatin1String("byte-order mark"))) << c.name; }
  }
}

TEST(XMLLimitsTest, ANulCharacterIsRefusedSayingWhereItIs) {
  // Widens ASCII to UTF-16 by adding a zero byte to each character. The mark is optional, so that
  // pieces can be joined without a second mark in the middle.
  const auto utf16 = [](bool little, bool mark, const QByteArray& ascii) {
    QByteArray bytes = !mark ? QByteArray() : little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (char c : ascii) {
      bytes.append(little ? c : '\0');
      bytes.append(little ? '\0' : c);
    }
    return bytes;
  };
  // Built by count, because a string literal would end at its first NUL.
  const QByteArray nul(1, '\0');
  struct Case {
    const char* name;
    QByteArray xml;
    const char* where;  // empty: opens
  };
  // Bytes count from 1 at the start of the file, mark included. In the first case 7 bytes come
  // before the NUL, so it is byte 8; in the little-endian case the mark takes 2 and the text 14,
  // so it is byte 17.
  const Case cases[] = {
      {"after the document element", "<doc/>\n" + nul + "<b>unclosed", "line 2, byte 8"},
      {"invalid UTF-8 after it", "<doc/>" + nul + "\xFF\xFE", "line 1, byte 7"},
      {"at the very end", "<?xml version=\"1.0\"?>\n<doc>\n</doc>" + nul, "line 3, byte 35"},
      {"UTF-16LE with a mark", utf16(true, true, "<doc/>\n") + QByteArray(2, '\0') + utf16(true, false, "x"),
       "line 2, byte 17"},
      {"UTF-16BE without a mark", utf16(false, false, "<?xml version=\"1.0\" encoding=\"UTF-16\"?><d/>") +
                                      QByteArray(2, '\0'), "line 1, byte 87"},
      {"UTF-16LE without a NUL", utf16(true, true, "<doc>\n<a>x</a>\n</doc>\n"), ""},
      {"UTF-8 without a NUL", "<doc>\xC3\xA9</doc>\n", ""},
  };
  for (const Case& c : cases) {
    const auto loaded = Load(c.xml);
    if (!*c.where) {
      EXPECT_TRUE(loaded->error.isEmpty()) << c.name << ": " << loaded->error.toStdString();
      continue;
    }
    // Even a NUL after a complete document element must prevent loading, so no root row may be
    // delivered.
    EXPECT_FALSE(loaded->rootRow.has_value()) << c.name;
    EXPECT_TRUE(loaded->error.contains(QStringLiteral("NUL character (") + QLatin1String(c.where) + u')'))
        << c.name << ": " << loaded->error.toStdString();
  }
}

TEST(XMLLimitsTest, AStoppedTaskEndsTheParse) {
  QByteArray many = "<r";
  for (int i = 0; i < 60000; ++i) many += " a" + QByteArray::number(i) + "=\"1\"";
  many += "/>";
  auto task = std::make_shared<XMLSourceTask>();
  // Such a tag keeps the parser busy for many seconds; a stop while it runs ends it, so the parse
  // fails instead of delivering the document.
  std::thread stopper([task] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    task->Cancel();
  });
  // Runs on this thread while the other one cancels, so the cancel has to reach a parse already
  // under way.
  EXPECT_THROW(task->XMLRoot(many), RuntimeException);
  // A thread that is still joinable when destroyed ends the whole program, so it is joined before
  // the test returns.
  stopper.join();
}

TEST(XMLLimitsTest, APreviewIsNeverCutInsideASurrogatePair) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  // The emoji takes two UTF-16 units, and its first would be the last one inside the limit. A cut
  // by count alone would keep that half and drop the other.
  const QString text = QString(StructuredSourceTask::kPreviewLimit - 1, u'a') + emoji + QStringLiteral("tail");
  const QString cut = StructuredSourceTask::CutPreview(text, QStringLiteral("Copy XML"));
  // The cut therefore falls one unit early, and the newline that begins the added note takes the
  // freed place.
  EXPECT_EQ(cut.left(StructuredSourceTask::kPreviewLimit), QString(StructuredSourceTask::kPreviewLimit - 1, u'a') + u'\n');
  EXPECT_FALSE(cut.contains(emoji.at(0)));
}

}  // namespace
