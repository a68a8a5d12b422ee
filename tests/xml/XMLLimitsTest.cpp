/*
 * Feeds the XML loader documents that are very large, deeply nested, full of entity references or
 * wrongly encoded, and checks that each is opened, shortened or refused with a message a user can
 * read. Load runs a whole document through TaskHarness and returns its result; the details and
 * search requests go the same way with a path, where an empty path means the document element and
 * "0" its first child. Values are held to two bounds: a preview limit for what is shown, and
 * 10,000,000 characters for what can be copied. The last tests check stopping a parse from another
 * thread and where a preview may be cut.
 */
#include "tree/TaskHarness.h"
#include "core/RuntimeException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr auto kXML = ContentWork::SourceKind::XML;

// The document travels in initialBytes; the byte array given to Make stays empty.
std::shared_ptr<ContentWork::LoadResult> Load(const QByteArray& bytes) {
  auto request = TaskHarness::Make<ContentWork::Load>(kXML, QByteArray());
  request.initialBytes = bytes;
  return TaskHarness::Run(request);
}

// Opens all levels before closing any, so Nested(2) gives <a><a></a></a> and the depth equals the
// argument.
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

// The note for a value too long even for Copy. Long values under that bound get a different one,
// which points to Copy.
const QString kTooLongToCopy =
    QStringLiteral("\n\nPreview shortened. The whole value is more than 10,000,000 characters and cannot be copied.");

TEST(XMLLimitsTest, AnAmplifiedAttributeIsCutNotJoinedWhole) {
  const QString cut = QString(StructuredSourceTask::kPreviewLimit, u'x') + kTooLongToCopy;
  const auto loaded = Load(AmplifiedAttribute());
  ASSERT_TRUE(loaded->error.isEmpty()) << loaded->error.toStdString();
  ASSERT_TRUE(loaded->rootDetails && loaded->rootDetails->attributes);
  ASSERT_EQ(loaded->rootDetails->attributes->size(), 1);
  EXPECT_EQ(loaded->rootDetails->attributes->first().value, cut);
  // No whole value is kept for Copy, since building it would mean joining the billion characters
  // the cut avoids.
  EXPECT_FALSE(loaded->rootDetails->attributes->first().whole.has_value());

  // Details and search read the same bounded value.
  auto details = TaskHarness::Make<ContentWork::Details>(kXML, AmplifiedAttribute());
  details.previewXML = false;
  const auto shown = TaskHarness::Run(details);
  ASSERT_TRUE(shown->attributes);
  EXPECT_EQ(shown->attributes->first().value, cut);
  auto search = TaskHarness::Make<ContentWork::Search>(kXML, AmplifiedAttribute());
  search.query = QStringLiteral("xxx");
  const auto found = TaskHarness::Run(search);
  ASSERT_TRUE(found->rows);
  // The element's own text is "text", which does not contain the query, so the hit comes from the
  // expanded attribute. Its many matches in one value make a single row.
  EXPECT_EQ(found->rows->size(), 1);
}

// A value longer than the table shows (a drawing's path, an embedded picture) shows cut with a
// note saying so and comes whole for Copy; a short one comes as it is.
TEST(XMLLimitsTest, ALongAttributeValueShowsCutWithANoteAndComesWholeForCopy) {
  QByteArray path = "M0 0";
  while (path.size() < 232282) path += " L" + QByteArray::number(path.size() % 997) + " " + QByteArray::number(path.size() % 89);
  path = path.left(232282);
  const QByteArray xml = "<svg width=\"10\"><path id=\"p\" d=\"" + path + "\"/><g d=\"" + path.left(64000) + "\"/></svg>";
  const QString note = QStringLiteral("\n\nPreview shortened. Use Copy to copy the full selection.");
  struct Case {
    const char* path;
    QList<XMLNodeDetails::Attribute> attributes;
  };
  // The third field is the whole value for Copy. It is filled for the 232,282-character value,
  // which is shown cut, and left unset for the 64,000-character one, which is shown in full and
  // needs no second copy.
  const Case cases[] = {
      {"0", {{"id", "p"}, {"d", QString::fromLatin1(path.left(StructuredSourceTask::kPreviewLimit)) + note, QString::fromLatin1(path)}}},
      {"1", {{"d", QString::fromLatin1(path.left(64000))}}},
  };
  for (const Case& c : cases) {
    auto details = TaskHarness::Make<ContentWork::Details>(kXML, xml, QString::fromLatin1(c.path));
    const auto shown = TaskHarness::Run(details);
    ASSERT_EQ(shown->error, QString()) << c.path;
    ASSERT_TRUE(shown->attributes) << c.path;
    EXPECT_TRUE(*shown->attributes == c.attributes) << c.path;
  }
  // The document element's, as the load gives them.
  const auto loaded = Load("<svg d=\"" + path + "\"/>");
  ASSERT_TRUE(loaded->rootDetails && loaded->rootDetails->attributes);
  EXPECT_TRUE(*loaded->rootDetails->attributes ==
              (QList<XMLNodeDetails::Attribute>{{"d", QString::fromLatin1(path.left(StructuredSourceTask::kPreviewLimit)) + note,
                                                 QString::fromLatin1(path)}}));
}

// The same entity referred to 20,000 times in content: 150 KB that expand to a billion
// characters.
QByteArray AmplifiedContent() {
  // The references sit in the first child and "plain" in the second, so a test can ask for the
  // root, the amplified child or its harmless neighbour.
  QByteArray xml = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(50000, 'x') + "\">]><r><a>";
  for (int i = 0; i < 20000; ++i) xml += "&e; ";
  xml += "</a><b>plain</b></r>";
  return xml;
}

// Copy Content takes what the references add up to the bound the parser keeps for its own
// substitution; past it the copy is refused, saying why, while the preview stays a cut one.
TEST(XMLLimitsTest, ACopyOfContentWhoseEntitiesAmplifyIsRefusedSayingWhy) {
  // The same request serves for copying and for showing; just the purpose differs, so a difference
  // in the answers comes from it.
  const auto details = [](const QByteArray& xml, const char* path, ContentWork::DetailsPurpose purpose) {
    auto request = TaskHarness::Make<ContentWork::Details>(kXML, xml, QString::fromLatin1(path));
    request.purpose = purpose;
    request.previewXML = false;
    return TaskHarness::Run(request);
  };
  // The root is refused as well as the child, because its content includes the child's.
  for (const char* path : {"", "0"}) {
    const auto copy = details(AmplifiedContent(), path, ContentWork::DetailsPurpose::CopyValue);
    EXPECT_EQ(copy->error,
              QStringLiteral("The content was not copied.\nIts entity references would expand it to more than 10,000,000 characters."))
        << path;
    // told is set with the refusal and stays false for a copy that succeeds, as the end of this
    // test shows.
    EXPECT_TRUE(copy->told) << path;
    EXPECT_FALSE(copy->text.has_value()) << path;
    const auto shown = details(AmplifiedContent(), path, ContentWork::DetailsPurpose::Display);
    EXPECT_EQ(shown->error, QString()) << path;
    EXPECT_TRUE(shown->text.value_or(QString()).endsWith(u"Use Copy Content to copy the full selection.")) << path;
  }
  // The bound applies to the content asked for, not to the document: the second child copies
  // although its neighbour would not.
  EXPECT_EQ(details(AmplifiedContent(), "1", ContentWork::DetailsPurpose::CopyValue)->text, QStringLiteral("plain"));

  // Within the bound a copy is whole: 300 references of a 30,000-character entity.
  QByteArray within = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(30000, 'y') + "\">]><r>";
  // 300 times 30,000 is 9,000,000 characters, just under the bound of 10,000,000.
  for (int i = 0; i < 300; ++i) within += "&e;";
  within += "</r>";
  const auto whole = details(within, "", ContentWork::DetailsPurpose::CopyValue);
  EXPECT_EQ(whole->error, QString());
  EXPECT_FALSE(whole->told);
  EXPECT_EQ(whole->text.value_or(QString()), QString(9000000, u'y'));
}

// The character reference &#38; is resolved when the entity is declared, so "in" holds i&amp; and
// gives "i&" when used. "out" then becomes "[i&<]", and the attribute reads 1, [i&<], 2, & and A
// in that order.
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
  // In the nested case the root is asked for, so the text of <b> is joined between the root's own
  // "a" and "z".
  const Case cases[] = {
      {"one entity", "<!DOCTYPE r [<!ENTITY co \"Acme &amp; Co\">]><r><title type=\"text\">&co; \xE2\x82\xAC</title></r>", "0",
       QString::fromUtf8("Acme & Co \xE2\x82\xAC")},
      {"nested, below an element", "<!DOCTYPE r [<!ENTITY in \"i&#38;amp;\"><!ENTITY out \"[&in;&lt;]\">]><r>a<b>&out;</b>z</r>", "",
       QStringLiteral("a[i&<]z")},
  };
  for (const Case& c : cases) {
    // Both purposes must give the same text here; the content is short enough that the shown form
    // needs no cut and no note.
    for (const auto purpose : {ContentWork::DetailsPurpose::CopyValue, ContentWork::DetailsPurpose::Display}) {
      auto request = TaskHarness::Make<ContentWork::Details>(kXML, c.xml, QString::fromUtf8(c.path));
      request.purpose = purpose;
      request.previewXML = false;
      const auto result = TaskHarness::Run(request);
      EXPECT_EQ(result->error, QString()) << c.name;
      // value_or turns a missing text into an empty one, so a failure is reported as a mismatch
      // instead of reading an empty optional.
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
  // Past the parser's 10 MB for one construct without its large-document option.
  const QByteArray eleven(11 * 1024 * 1024, 'c');
  // The entity is declared but not used in the cases built on it. The declaration alone changes
  // the outcome: the same 11 MiB comment opens without it and is refused with it, and so are 1,000
  // levels of nesting.
  const QByteArray withEntities = "<!DOCTYPE r [<!ENTITY e \"x\">]>";
  // Each entity from b to i repeats the one before it ten times, so i stands for 10^8 copies of
  // "lol", or 300,000,000 characters. It is referenced twice, once in the attribute and once in
  // the content.
  const QByteArray laughs =
      "<!DOCTYPE l [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
      "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]><l a=\"&i;\">&i;</l>";
  const Case cases[] = {
      {"1,000 levels", Nested(1000), true, ""},
      {"40 MB attribute", bigAttribute, true, ""},
      {"3,000 levels", Nested(3000), true, ""},
      {"11 MiB CDATA section", "<r><![CDATA[" + eleven + "]]></r>", true, ""},
      {"11 MiB comment", "<r><!--" + eleven + "--></r>", true, ""},
      {"11 MiB instruction", "<r><?pi " + eleven + "?></r>", true, ""},
      {"11 MiB text", "<r>" + eleven + "</r>", true, ""},
      {"11 MiB CDATA section with entities", withEntities + "<r><![CDATA[" + eleven + "]]></r>", false,
       "The XML holds a text, name or value too large to be opened."},
      {"11 MiB comment with entities", withEntities + "<r><!--" + eleven + "--></r>", false,
       "The XML holds a text, name or value too large to be opened."},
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
      // Some rows give a full sentence and others a single word, so the check looks for a part of
      // the message and ignores case.
      EXPECT_TRUE(loaded->error.contains(QLatin1String(c.error), Qt::CaseInsensitive))
          << c.name << ": " << loaded->error.toStdString();
      // Names of parser options mean nothing to a user and must not show up in the message.
      EXPECT_FALSE(loaded->error.contains(QLatin1String("XML_PARSE"))) << c.name;
    }
  }
}

TEST(XMLLimitsTest, AByteOrderMarkMustAgreeWithTheDeclaration) {
  // Writes the mark and then two bytes for each UTF-16 unit, low byte first when little is set:
  // "<" becomes 3C 00, or 00 3C in the other order.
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
  // A refusal needs a declaration that contradicts the mark. A missing declaration passes, and the
  // encoding name may be in either case and either kind of quotes.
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
    // Compares the two flags, so a document that opens when it should be refused fails here just
    // as the reverse does.
    EXPECT_EQ(loaded->error.isEmpty(), c.opens) << c.name << ": " << loaded->error.toStdString();
    if (!c.opens) { EXPECT_TRUE(loaded->error.contains(QLatin1String("byte-order mark"))) << c.name; }
  }
}

TEST(XMLLimitsTest, ANulCharacterIsRefusedSayingWhereItIs) {
  // Each ASCII character gets a zero byte beside it. Those zeros are half of a character and must
  // not be taken for a NUL, which in UTF-16 is two zero bytes together.
  const auto utf16 = [](bool little, bool mark, const QByteArray& ascii) {
    QByteArray bytes = !mark ? QByteArray() : little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (char c : ascii) {
      bytes.append(little ? c : '\0');
      bytes.append(little ? '\0' : c);
    }
    return bytes;
  };
  // Built with a length, since a NUL in a plain string literal would end the text there.
  const QByteArray nul(1, '\0');
  // Large enough to be looked through in pieces: the first NUL of two in later pieces.
  QByteArray large(qsizetype{96} << 20, 'a');
  large.replace(0, 6, "<doc>\n");
  // Offset 40 * 1,048,576 is 41,943,040, which is byte 41,943,041 when counted from one. The NUL
  // at 90 MiB must not be the one reported.
  large[qsizetype{40} << 20] = '\0';
  large[qsizetype{90} << 20] = '\0';
  struct Case {
    const char* name;
    QByteArray xml;
    const char* where;  // empty: opens
  };
  // Lines and bytes count from one, and the byte is counted from the start of the document, not of
  // the line, with the mark included. In the UTF-16LE case the mark takes 2 bytes and the seven
  // characters 14, so the NUL is at byte 17. Several documents are also malformed around the NUL,
  // and the message must still name the NUL.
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
      {"in a large text", large, "line 2, byte 41943041"},
  };
  for (const Case& c : cases) {
    const auto loaded = Load(c.xml);
    if (!*c.where) {
      EXPECT_TRUE(loaded->error.isEmpty()) << c.name << ": " << loaded->error.toStdString();
      continue;
    }
    EXPECT_FALSE(loaded->rootRow.has_value()) << c.name;
    EXPECT_TRUE(loaded->error.contains(QStringLiteral("NUL character (") + QLatin1String(c.where) + u')'))
        << c.name << ": " << loaded->error.toStdString();
  }
}

TEST(XMLLimitsTest, AStoppedTaskEndsTheParse) {
  QByteArray many = "<r";
  // The names a0 to a59999 are all different, so the parse cannot fail early over a repeated
  // attribute.
  for (int i = 0; i < 60000; ++i) many += " a" + QByteArray::number(i) + "=\"1\"";
  many += "/>";
  auto task = std::make_shared<XMLSourceTask>();
  // Such a tag keeps the parser busy for many seconds; a stop while it runs ends it, so the parse
  // fails instead of delivering the document.
  std::thread stopper([task] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    task->Cancel();
  });
  // EXPECT_THROW rather than ASSERT_THROW, so that a failure still reaches the join below;
  // destroying a thread that was not joined ends the program.
  EXPECT_THROW(task->XMLRoot(many), RuntimeException);
  stopper.join();
}

TEST(XMLLimitsTest, APreviewIsNeverCutInsideASurrogatePair) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  // The emoji takes two UTF-16 units, and its first half lands on the last place within the limit,
  // where a plain cut would split the pair.
  const QString text = QString(StructuredSourceTask::kPreviewLimit - 1, u'a') + emoji + QStringLiteral("tail");
  const QString cut = StructuredSourceTask::CutPreview(text, QStringLiteral("Copy XML"));
  // The cut steps back by one unit, so the last place within the limit holds the newline that
  // begins the note.
  EXPECT_EQ(cut.left(StructuredSourceTask::kPreviewLimit), QString(StructuredSourceTask::kPreviewLimit - 1, u'a') + u'\n');
  EXPECT_FALSE(cut.contains(emoji.at(0)));
}

}  // namespace
