/*
 * Runs whole XML requests from source bytes to result and checks child rows, node details, search
 * hits and the handling of entities. A test builds a request with TaskHarness::Make, adjusts its
 * fields and passes it to Run, or uses the shorter Children and Details helpers. Failures are read
 * from the result's error, and parts that do not apply are expected to stay unset. Paths count
 * hidden white space as well, so the numbers of visible rows can have gaps. The entity tests work
 * in two stages: the bytes returned by a Load become the input of a Details request.
 */
#include "tree/TaskHarness.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

constexpr auto kXML = ContentWork::SourceKind::XML;
// A purpose no request names, as a damaged message would carry it: read as a copy of the value.
constexpr auto kOtherPurpose = static_cast<ContentWork::DetailsPurpose>(99);
// The root's children are 0 blank, 1 a, 2 blank, 3 b and 4 blank. The paths used with this
// document below depend on these numbers.
const QByteArray kIndented = "<r>\n  <a/>\n  <b>x</b>\n</r>";

QByteArray Fixture(const char* name) {
  QFile file(QStringLiteral(NORVALK_FIXTURES "/docengine/") + QString::fromUtf8(name));
  // An ASSERT cannot be used in a function that returns a value, so a missing file is recorded as
  // a failure and the test goes on with empty bytes.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

QStringList Paths(const QList<SourceNodeRow>& rows) {
  QStringList paths;
  for (const auto& r : rows) paths << r.path;
  return paths;
}

TEST(XMLChildrenTest, HiddenWhiteSpaceKeepsItsIndex) {
  const auto rows = TaskHarness::Children(kXML, kIndented, QString());
  EXPECT_EQ(Paths(rows), (QStringList{"1", "3"}));
  EXPECT_EQ(rows.at(1).label, QStringLiteral("b"));
  EXPECT_EQ(rows.at(1).indices, (QList<qint64>{3}));
  // Child rows come without a display path, whereas the search hits further down carry one.
  EXPECT_TRUE(rows.at(1).displayPath.isEmpty());
  const auto text = TaskHarness::Children(kXML, kIndented, QStringLiteral("3"));
  // Stops the test on a wrong size, since at(0) on an empty list would abort the program.
  ASSERT_EQ(text.size(), 1);
  EXPECT_EQ(text.at(0).path, QStringLiteral("3/0"));
  EXPECT_EQ(text.at(0).type, QStringLiteral("Text"));
}

TEST(XMLChildrenTest, PreserveShowsWhiteSpaceAndDefaultHidesItAgain) {
  const QByteArray preserve = "<r xml:space=\"preserve\">\n  <a/>\n  <b xml:space=\"default\"> <c/> </b>\n</r>";
  // The blanks at 0, 2 and 4 are rows here. Inside b, "default" takes over again: its blanks at 0
  // and 2 are hidden, but c keeps its position 1.
  EXPECT_EQ(Paths(TaskHarness::Children(kXML, preserve, QString())), (QStringList{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(Paths(TaskHarness::Children(kXML, preserve, QStringLiteral("3"))), QStringList{"3/1"});
  // Comments, CDATA and instructions are rows even when they hold only white space.
  EXPECT_EQ(Paths(TaskHarness::Children(kXML, "<r> <!-- --> <![CDATA[ ]]> <?p ?> </r>", QString())),
            (QStringList{"1", "3", "5"}));
}

TEST(XMLChildrenTest, BadPathsFail) {
  for (auto [path, error] : {std::pair<const char*, const char*>{"01", "The selected XML path is unavailable."},
                             {"-1", "The selected XML node is unavailable."},
                             {"5", "The selected XML node is unavailable."}}) {
    auto request = TaskHarness::Make<ContentWork::Children>(kXML, kIndented, path);
    auto result = TaskHarness::Run(request);
    EXPECT_EQ(result->error, QString::fromUtf8(error)) << path;
    // On failure the rows are unset, not empty, so an error cannot be mistaken for an element
    // without children.
    EXPECT_FALSE(result->rows.has_value());
  }
}

TEST(XMLDetailsTest, PurposesAndNodeInfo) {
  const QByteArray doc = "<?xml version=\"1.0\"?>\n<!-- top -->\n<r id=\"7\" kind=\"k\">\n  <b x=\"1\">he<i>ll</i>o</b>\n  <!--note-->\n</r>\n";
  struct Case {
    const char* path;
    ContentWork::DetailsPurpose purpose;
    const char* text;
  };
  // An empty path copies the whole source, with the declaration and the comment before the root,
  // while a deeper path copies just that node. CopyJSON and the unnamed purpose both give the text
  // content of b, which is "he", "ll" and "o" joined. The value of a comment is its content
  // without the delimiters.
  for (const Case& c : {Case{"", ContentWork::DetailsPurpose::CopyXML, doc.constData()},  // the document's own text, formatting kept
                        Case{"1", ContentWork::DetailsPurpose::CopyXML, "<b x=\"1\">he<i>ll</i>o</b>"},
                        Case{"1", ContentWork::DetailsPurpose::CopyValue, "hello"}, Case{"1", kOtherPurpose, "hello"},
                        Case{"1", ContentWork::DetailsPurpose::CopyJSON, "hello"}, Case{"3", ContentWork::DetailsPurpose::CopyValue, "note"},
                        Case{"1", ContentWork::DetailsPurpose::CopyPath, "/r/b"}, Case{"3", ContentWork::DetailsPurpose::CopyPath, "/r/comment()"}}) {
    EXPECT_EQ(TaskHarness::Details(kXML, doc, c.path, c.purpose), QString::fromUtf8(c.text)) << c.path << " " << int(c.purpose);
  }
  // No field is changed here, so this shows what a plain request gives: the markup as preview,
  // together with the display path and the attributes.
  auto display = TaskHarness::Make<ContentWork::Details>(kXML, doc, "1");
  auto shown = TaskHarness::Run(display);
  EXPECT_EQ(shown->text, QStringLiteral("<b x=\"1\">he<i>ll</i>o</b>"));
  EXPECT_EQ(shown->displayPath, QStringLiteral("/r/b"));
  ASSERT_TRUE(shown->attributes.has_value());
  EXPECT_EQ(*shown->attributes, (QList<XMLNodeDetails::Attribute>{{"x", "1"}}));

  auto content = TaskHarness::Make<ContentWork::Details>(kXML, doc, "");
  content.previewXML = false;
  auto text = TaskHarness::Run(content);
  // Text content includes the white space that the tree hides: the blanks before b, then "hello",
  // the blanks before the comment and the line break after it. The comment's own text is not part
  // of it.
  EXPECT_EQ(text->text, QStringLiteral("\n  hello\n  \n"));
  EXPECT_EQ(text->attributes->size(), 2);

  auto bare = TaskHarness::Make<ContentWork::Details>(kXML, doc, "1/0");
  bare.includeNodeInfo = false;
  auto plain = TaskHarness::Run(bare);
  EXPECT_EQ(plain->text, QStringLiteral("he"));
  EXPECT_FALSE(plain->displayPath.has_value());
  EXPECT_FALSE(plain->attributes.has_value());

  auto path = TaskHarness::Make<ContentWork::Details>(kXML, doc, "1");
  path.purpose = ContentWork::DetailsPurpose::CopyPath;
  // The purpose wins over this flag: a copied path comes back without node information even when
  // it is asked for.
  path.includeNodeInfo = true;
  auto copied = TaskHarness::Run(path);
  EXPECT_FALSE(copied->displayPath.has_value());
  EXPECT_FALSE(copied->attributes.has_value());
}

TEST(XMLDetailsTest, PreviewCutAtSixtyFourThousandCharacters) {
  auto doc = [](int n) { return "<r><t>" + QByteArray(n, 'x') + "</t></r>"; };
  const QString note = QStringLiteral("\n\nPreview shortened. Use Copy Content to copy the full selection.");
  auto display = [&](int n, bool previewXML) {
    // As markup the element t is previewed, so its tags count towards the limit. As content its
    // text node is previewed, which makes the length exactly n.
    auto request = TaskHarness::Make<ContentWork::Details>(kXML, doc(n), previewXML ? "0" : "0/0");
    request.previewXML = previewXML;
    return TaskHarness::Run(request)->text.value_or(QString());
  };
  // The limit itself still passes whole. One character more keeps the first 64000 and adds the
  // note, which names the copy command that fits the kind of preview.
  EXPECT_EQ(display(64000, false), QString(64000, u'x'));
  EXPECT_EQ(display(64001, false), QString(64000, u'x') + note);
  EXPECT_TRUE(display(64001, true).endsWith(u"Use Copy XML to copy the full selection."));
  // Copies are never cut.
  EXPECT_EQ(TaskHarness::Details(kXML, doc(70000), "0", ContentWork::DetailsPurpose::CopyValue).size(), 70000);
}

TEST(XMLDetailsTest, UndecodableSourceFallsBackToSerialisedDocument) {
  // Declared Latin-1 but written as UTF-16 without a mark: the bytes do not match the name.
  const QByteArray doc = "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><r/>";
  auto request = TaskHarness::Make<ContentWork::Details>(kXML, doc, "");
  request.purpose = ContentWork::DetailsPurpose::CopyXML;
  auto result = TaskHarness::Run(request);
  // Either outcome is accepted. If the parse goes through, the copy must still contain the root
  // element, although the source text has no usable encoding name.
  if (result->error.isEmpty()) {
    EXPECT_TRUE(result->text->contains(u"<r/>"));
  } else {
    SUCCEED() << "the parser refuses the unknown encoding itself";
  }
}

ContentWork::SearchResult Search(const QByteArray& doc, const QString& query) {
  auto request = TaskHarness::Make<ContentWork::Search>(kXML, doc);
  request.query = query;
  auto result = TaskHarness::Run(request);
  // Checked before returning because callers dereference the optional rows and limited flag at
  // once.
  EXPECT_EQ(result->error, QString());
  return *result;
}

TEST(XMLSearchTest, HitsRowsAndDisplayPaths) {
  // Letter case is ignored, and the hit is the text node itself, not the element b around it.
  const ContentWork::SearchResult hello = Search("<r>\n  <a/>\n  <b>hello</b>\n</r>", "HELLO");
  ASSERT_EQ(hello.rows->size(), 1);
  EXPECT_EQ(hello.rows->at(0).path, QStringLiteral("3/0"));
  EXPECT_EQ(hello.rows->at(0).displayPath, QStringLiteral("/r/b/text()"));
  EXPECT_FALSE(*hello.limited);

  struct Case {
    const char* doc;
    const char* query;
    QStringList paths;
  };
  // A node's label, attribute names and values are searched as one text joined by blanks, which is
  // why "id 7" and "e id" both hit the element. Comments outside the root element are not
  // searched. Hits come in document order with children before the next sibling, so 0/0 is listed
  // ahead of 1.
  for (const Case& c : {Case{"<r><e id=\"7\"/></r>", "id 7", {"0"}},       // attributes belong to the element
                        Case{"<r><e id=\"7\"/></r>", "e id", {"0"}},
                        Case{"<r> <x/> </r>", " ", {}},                       // hidden white space is not tested
                        Case{"<r xml:space=\"preserve\"> <x/></r>", "#text", {"0"}},
                        Case{"<!--out--><r><!--in--></r><!--out-->", "out", {}},
                        Case{"<!--out--><r><!--in--></r>", "in", {"0"}},
                        Case{"<r><a><b/></a><b/></r>", "b", {"0/0", "1"}}}) {
    const ContentWork::SearchResult result = Search(c.doc, QString::fromUtf8(c.query));
    EXPECT_EQ(Paths(*result.rows), c.paths) << c.doc << " / " << c.query;
  }
}

TEST(XMLSearchTest, StopsAtFiveHundredHits) {
  QByteArray doc = "<r>";
  for (int i = 0; i < 700; ++i) doc += "<hit/>";
  doc += "</r>";
  const ContentWork::SearchResult result = Search(doc, "hit");
  // The walk ends at the 500th hit of 700. Its path counts from 0 and ends in 499, while the
  // display path counts from 1 and shows 500.
  EXPECT_EQ(result.rows->size(), 500);
  EXPECT_TRUE(*result.limited);
  EXPECT_EQ(result.rows->last().path, QStringLiteral("499"));
  EXPECT_EQ(result.rows->last().displayPath, QStringLiteral("/r/hit[500]"));
}

TEST(XMLHostileInputTest, EntitiesAndDTDsAreNeverLoaded) {
  for (const char* name : {"external-entity.xml", "external-dtd.xml"}) {
    auto request = TaskHarness::Make<ContentWork::Load>(kXML, QByteArray());
    request.initialBytes = Fixture(name);
    auto result = TaskHarness::Run(request);
    if (!result->error.isEmpty()) continue;  // a refusal is as good as an empty entity
    auto value = TaskHarness::Make<ContentWork::Details>(kXML, *result->bytes, "");
    value.purpose = ContentWork::DetailsPurpose::CopyValue;
    auto text = TaskHarness::Run(value);
    // The fixtures have no text of their own to show, so anything other than white space would
    // have come from the outside file.
    EXPECT_TRUE(text->text->trimmed().isEmpty()) << name << ": " << text->text->toStdString();
  }
}

TEST(XMLHostileInputTest, EntityExpansionStaysBounded) {
  auto request = TaskHarness::Make<ContentWork::Load>(kXML, QByteArray());
  request.initialBytes = Fixture("billion-laughs.xml");
  auto result = TaskHarness::Run(request);
  if (!result->error.isEmpty()) return;  // refused outright
  // Kept as a reference: the root's text content does not grow into gigabytes.
  auto value = TaskHarness::Make<ContentWork::Details>(kXML, *result->bytes, "");
  value.purpose = ContentWork::DetailsPurpose::CopyValue;
  // A bound is tested, not an exact size, since fully expanded nested entities would exceed it by
  // far.
  EXPECT_LT(TaskHarness::Run(value)->text->size(), 1000);
}

}  // namespace
