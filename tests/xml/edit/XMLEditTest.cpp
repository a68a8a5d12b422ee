/*
 * Checks that an XML tree edit changes the bytes it has to and reports what the viewer needs to
 * follow it. The table tests call EditXMLTree and compare the output byte for byte. The later
 * tests go through PrepareTreeEdit, which also deals with the file's encoding, parses the new
 * bytes and fills in the rows, the paths to reveal and the details. Failure turns an exception
 * into its message, which is empty when nothing was thrown. SourceSnapshotCache is shared by all
 * tasks, so the tests that depend on its content clear it first and again at the end.
 */
#include "tree/edit/EditTestSupport.h"

#include "common/CaseName.h"
#include "tree/SourceSnapshotCache.h"
#include "xml/XMLSnapshots.h"
#include "tree/StructuredSourceTask.h"
#include "tree/edit/SourceTranscoding.h"

#include <gtest/gtest.h>

using EditTestSupport::ActionNamed;
using EditTestSupport::Failure;
using EditTestSupport::Fixture;

namespace {

// One edit with its outcome. The rows of the tables fill the fields by position, so a new field
// belongs at the end with a default, as the last two have; anywhere else it would shift the values
// of the existing rows.
struct XMLCase {
  const char* label;
  const char* source;
  const char* path;
  const char* action;
  const char* name;
  // For the edit action, says whether value takes the place of the element's text. When false,
  // just the name changes and value is not even looked at.
  bool replaceValue;
  const char* value;     // nullptr: key absent
  const char* expected;  // the new text, or the message when error is set
  // The path handed back for the element to select, counted among elements alone, unlike the
  // request's path, which counts all child nodes. In the first row the new c is child 3, after
  // blank, b and blank, but its ordinal is 1. An add names the new element, a remove its parent,
  // and a leaf edit the element that holds the leaf. It is not checked in rows that expect an
  // error.
  const char* ordinalPath;
  bool error = false;
  bool replaceContent = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of XMLCase.
// Without it a failing case is printed as the raw bytes of the struct.
void PrintTo(const XMLCase& c, std::ostream* os) { *os << c.label; }

// Sets what all edits share. Name, value, encoding and flags keep their defaults until the test
// sets them.
ContentWork::TreeEdit XMLRequest(const QByteArray& bytes, const QString& path, ContentWork::TreeEditAction action) {
  ContentWork::TreeEdit r;
  r.treeBytes = bytes;
  r.path = path;
  r.action = action;
  return r;
}

class XMLEditBytes : public ::testing::TestWithParam<XMLCase> {};

TEST_P(XMLEditBytes, ChangesOnlyTheEditedBytes) {
  const XMLCase& c = GetParam();
  XMLSourceEditTask task;
  // ActionNamed runs outside Failure, so the made-up name "zap" must still give a value here.
  // Refusing it is the job of EditXMLTree.
  ContentWork::TreeEdit r = XMLRequest(c.source, QString::fromUtf8(c.path), ActionNamed(c.action));
  r.name = QString::fromUtf8(c.name);
  r.replaceValue = c.replaceValue;
  r.replaceContent = c.replaceContent;
  // A null value leaves the field untouched, which is not the same as sending an empty text: an
  // add without a value writes an empty-element tag.
  if (c.value) r.value = QString::fromUtf8(c.value);
  ContentWork::TreeEditResult result;
  QString path;
  QByteArray out;
  const QString error = Failure([&] { out = task.EditXMLTree(QByteArray(c.source), r, path, result); });
  // Rows that expect an error end here, because the output and the path mean nothing after an
  // exception.
  if (c.error) {
    EXPECT_EQ(error, QString::fromUtf8(c.expected));
    return;
  }
  ASSERT_EQ(error, QString());
  EXPECT_EQ(out, QByteArray(c.expected));
  EXPECT_EQ(path, QString::fromUtf8(c.ordinalPath));
}

// An added element goes right before the end tag without indentation, and an empty-element tag is
// opened for it with the blank before its slash kept. Removing an element between CR and LF writes
// one more CR in its place, since CR and LF brought together would be read as a single line end.
// After a CR LF pair nothing is added. An empty replacement leaves an empty-element tag as it is,
// but keeps both tags of a pair. "path past the children" uses the action "zap" and still gets the
// path error, so the element is looked up before the action is judged.
INSTANTIATE_TEST_SUITE_P(
    Elements, XMLEditBytes,
    ::testing::Values(
        XMLCase{"add before the end tag", "<a>\n  <b/>\n</a>", "", "add", "c", false, nullptr, "<a>\n  <b/>\n<c/></a>", "1"},
        XMLCase{"add to a self-closing tag", "<r><a x='1' /></r>", "0", "add", "  c  ", false, "x<y",
                "<r><a x='1' ><c>x&lt;y</c></a></r>", "0/0"},
        XMLCase{"add with a bad name", "<a/>", "", "add", "1c", false, nullptr, "Enter a valid XML element name.", "", true},
        XMLCase{"remove", "<a>t1<b/>t2</a>", "1", "remove", "", false, nullptr, "<a>t1t2</a>", ""},
        XMLCase{"remove nested", "<a><b><c/> </b></a>", "0/0", "remove", "", false, nullptr, "<a><b> </b></a>", "0"},
        // A bare CR and an LF around the element stay two line ends, not one CR LF.
        XMLCase{"remove between a CR and an LF", "<r>\r<c/>\n</r>", "1", "remove", "", false, nullptr, "<r>\r\r\n</r>", ""},
        XMLCase{"remove with content between a CR and an LF", "<r>\r<c>x<d/></c>\n</r>", "1", "remove", "", false,
                nullptr, "<r>\r\r\n</r>", ""},
        XMLCase{"remove a middle sibling between a CR and an LF", "<r><a/>\r<c/>\n<b/></r>", "2", "remove", "", false,
                nullptr, "<r><a/>\r\r\n<b/></r>", ""},
        XMLCase{"remove between a CR and an LF in a typed document", "<!DOCTYPE r><r>\r<c/>\n</r>", "1", "remove", "",
                false, nullptr, "<!DOCTYPE r><r>\r\r\n</r>", ""},
        XMLCase{"remove after a CR LF", "<r>\r\n<c/>\n</r>", "1", "remove", "", false, nullptr, "<r>\r\n\n</r>", ""},
        XMLCase{"remove the root", "<a/>", "", "remove", "", false, nullptr, "The XML root cannot be removed.", "", true},
        XMLCase{"rename", "<a x='1'>t</a >", "", "edit", "b", false, nullptr, "<b x='1'>t</b >", ""},
        XMLCase{"rename non-ASCII", "<r><\xC3\xA9 k='v'>t</\xC3\xA9\n></r>", "0", "edit", "f", false, nullptr,
                "<r><f k='v'>t</f\n></r>", "0"},
        XMLCase{"rename self-closing", "<a x='1'/>", "", "edit", "b", false, nullptr, "<b x='1'/>", ""},
        XMLCase{"replace self-closing with nothing", "<a x='1'/>", "", "edit", "b", true, "", "<b x='1'/>", ""},
        XMLCase{"replace self-closing", "<a x='1' />", "", "edit", "b", true, "v", "<b x='1' >v</b>", ""},
        XMLCase{"empty the text", "<a>old</a>", "", "edit", "a", true, "", "<a></a>", ""},
        XMLCase{"text escapes", "<a>old</a>", "", "edit", "a", true, "A&B\r\n>", "<a>A&amp;B&#13;\n&gt;</a>", ""},
        XMLCase{"replace text over child elements", "<a><b/>t</a>", "", "edit", "a", true, "x",
                "This element contains other elements. Replacing its text would remove them; edit the text values "
                "inside it instead.",
                "", true},
        XMLCase{"replace content when asked", "<a><b/>t</a>", "", "edit", "a", true, "x", "<a>x</a>", "", false, true},
        XMLCase{"path through text", "<a>t<b/></a>", "0/0", "edit", "c", false, nullptr, "Select an XML element in the tree.",
                "", true},
        XMLCase{"path past the children", "<a/>", "3", "zap", "", false, nullptr,
                "The selected XML element could not be found.", "", true},
        XMLCase{"unknown action", "<a/>", "", "zap", "", false, nullptr, "This XML tree action is unavailable.", "", true}),
    CaseName::By(&XMLCase::label));

// The same value is written differently in each kind of leaf. In text, CR becomes a character
// reference, because a parser would turn a raw CR LF into LF. CDATA has no references, so its line
// ends all become LF: a, CR LF, b, CR, c is stored as three lines. Instruction data loses its
// leading blanks and gets one blank after the target, or none when it is empty. Values that would
// end a comment, section or instruction early are refused, because nothing can escape them there.
INSTANTIATE_TEST_SUITE_P(
    Leaves, XMLEditBytes,
    ::testing::Values(
        XMLCase{"text", "<a>x</a>", "0", "edit-leaf", "", false, "l1\r\nl2 & <", "<a>l1&#13;\nl2 &amp; &lt;</a>", ""},
        XMLCase{"text after an element", "<a><b>no</b>yes</a>", "1", "edit-leaf", "", false, "Y", "<a><b>no</b>Y</a>", ""},
        XMLCase{"text after comment and CDATA", "<a><!--c--><![CDATA[d]]>t</a>", "2", "edit-leaf", "", false, "T",
                "<a><!--c--><![CDATA[d]]>T</a>", ""},
        XMLCase{"text after an entity reference",
                "<!DOCTYPE r [<!ENTITY co \"Acme &amp; Co\">]><r><title type=\"text\">&co; \xE2\x82\xAC</title></r>", "0/1",
                "edit-leaf", "", false, " $",
                "The text of \xE2\x80\x9Ctitle\xE2\x80\x9D is partly made by the entity reference \xE2\x80\x9C&co;\xE2\x80\x9D, "
                "so the part after it cannot be changed here. Change it in a text editor.",
                "", true},
        XMLCase{"comment", "<a><!--c--></a>", "0", "edit-leaf", "", false, "-x", "<a><!---x--></a>", ""},
        XMLCase{"comment ending in a hyphen", "<a><!--c--></a>", "0", "edit-leaf", "", false, "x-",
                "An XML comment cannot contain two consecutive hyphens or end with a hyphen.", "", true},
        XMLCase{"comment with two hyphens", "<a><!--c--></a>", "0", "edit-leaf", "", false, "a--b",
                "An XML comment cannot contain two consecutive hyphens or end with a hyphen.", "", true},
        XMLCase{"instruction", "<a><?pi   old?></a>", "0", "edit-leaf", "", false, "  new", "<a><?pi new?></a>", ""},
        XMLCase{"instruction emptied", "<a><?pi   old?></a>", "0", "edit-leaf", "", false, "", "<a><?pi?></a>", ""},
        XMLCase{"instruction with its end", "<a><?pi x?></a>", "0", "edit-leaf", "", false, "a?>b",
                "Processing instruction data cannot contain ?>.", "", true},
        XMLCase{"cdata", "<a><![CDATA[x]]></a>", "0", "edit-leaf", "", false, "a\r\nb\rc", "<a><![CDATA[a\nb\nc]]></a>", ""},
        XMLCase{"cdata with its end", "<a><![CDATA[x]]></a>", "0", "edit-leaf", "", false, "]]>",
                "CDATA cannot contain ]]>.", "", true},
        XMLCase{"nested text", "<a> <b>x</b></a>", "1/0", "edit-leaf", "", false, "y", "<a> <b>y</b></a>", "0"},
        XMLCase{"empty-element tag", "<a><e/></a>", "0/0", "edit-leaf", "", false, "v",
                "The selected XML value could not be found.", "", true},
        XMLCase{"no value selected", "<a>x</a>", "", "edit-leaf", "", false, "v", "Select an XML value to edit.", "", true}),
    CaseName::By(&XMLCase::label));

// A macro, because the prefix has to be a literal that the compiler joins with its neighbours.
// Ending the literal after the opening quote's bytes also keeps a prefix such as "a" from being
// read as more digits of the hex escape. The rows below show where a declaration counts: on the
// element itself or an ancestor, not on a sibling. For an added element, the one it is added to
// counts. The prefix xml needs no declaration, and xmlns is refused.
#define UNDECLARED(prefix) \
  "The namespace prefix \xE2\x80\x9C" prefix "\xE2\x80\x9D is not declared for this element. Use a declared prefix or " \
  "a name without one."
// One wording serves elements, text and comments. The check covers values that would be written:
// the row that renames an element while its unused value holds character 1 succeeds.
#define UNSTORABLE "XML cannot hold a control character other than tab and line ends. Remove it from the text."

// A name's prefix must be declared where the element stands, and a text must hold only
// characters XML can store: each is refused before anything is spliced, in its own words.
INSTANTIATE_TEST_SUITE_P(
    NamesAndCharacters, XMLEditBytes,
    ::testing::Values(
        XMLCase{"rename to an undeclared prefix", "<root><a/><b/></root>", "0", "edit", "x:y", false, nullptr,
                UNDECLARED("x"), "", true},
        XMLCase{"rename to a prefix of an ancestor", "<root xmlns:x='u'><a/></root>", "0", "edit", "x:y", false, nullptr,
                "<root xmlns:x='u'><x:y/></root>", "0"},
        XMLCase{"rename to a prefix the element declares", "<r><a xmlns:x='u'/></r>", "0", "edit", "x:a", false, nullptr,
                "<r><x:a xmlns:x='u'/></r>", "0"},
        XMLCase{"rename to a prefix of a sibling", "<r><s xmlns:x='u'/><a/></r>", "1", "edit", "x:a", false, nullptr,
                UNDECLARED("x"), "", true},
        XMLCase{"the xml prefix is always declared", "<r><a/></r>", "0", "edit", "xml:a", false, nullptr, "<r><xml:a/></r>",
                "0"},
        XMLCase{"the xmlns prefix names no element", "<r xmlns:p='u'><a/></r>", "0", "edit", "xmlns:a", false, nullptr,
                UNDECLARED("xmlns"), "", true},
        XMLCase{"add with an undeclared prefix", "<r><a/></r>", "0", "add", "p:c", false, nullptr, UNDECLARED("p"), "", true},
        XMLCase{"add with an undeclared prefix under a document type", "<!DOCTYPE r><r/>", "", "add", "p:c", false, nullptr,
                UNDECLARED("p"), "", true},
        XMLCase{"add with a declared prefix under a document type", "<!DOCTYPE r><r xmlns:p='u'/>", "", "add", "p:c", false,
                nullptr, "<!DOCTYPE r><r xmlns:p='u'><p:c/></r>", "0"},
        XMLCase{"add text with a control character", "<a/>", "", "add", "c", false, "x\x01y", UNSTORABLE, "", true},
        XMLCase{"replace text with a control character", "<a>t</a>", "", "edit", "a", true, "\x1F", UNSTORABLE, "", true},
        XMLCase{"rename keeping text with a control character unread", "<a>t</a>", "", "edit", "b", false, "\x01",
                "<b>t</b>", ""},
        XMLCase{"edit a text leaf with a control character", "<a>x</a>", "0", "edit-leaf", "", false, "\x01",
                UNSTORABLE, "", true},
        XMLCase{"edit a comment with a control character", "<a><!--c--></a>", "0", "edit-leaf", "", false, "\x08",
                UNSTORABLE, "", true},
        XMLCase{"tab and line ends are text", "<a>x</a>", "0", "edit-leaf", "", false, "\t\n", "<a>\t\n</a>", ""}),
    CaseName::By(&XMLCase::label));

TEST(XMLEditResult, RemoveRecordsTheNeighbours) {
  struct Case {
    const char* source;
    const char* path;
    // Unset when the removed node was the first or last child. Otherwise it tells whether text
    // stood on both sides.
    std::optional<bool> adjacent;
    // The number of children before the edit, the removed one included.
    qint64 oldChildCount;
  };
  // In the first row t1 and t2 meet once b is gone and are read back as one text, so three
  // children become one and not two. That is why the neighbours have to be reported beside the old
  // count. In the last row a comment stands before b, so nothing merges.
  const Case cases[] = {{"<a>t1<b/>t2</a>", "1", true, 3}, {"<a><b/>t</a>", "0", std::nullopt, 2},
                        {"<a>t<b/></a>", "1", std::nullopt, 2}, {"<a><!--c--><b/>t</a>", "1", false, 3}};
  for (const Case& c : cases) {
    XMLSourceEditTask task;
    ContentWork::TreeEditResult result;
    QString path;
    task.EditXMLTree(c.source, XMLRequest(c.source, QString::fromUtf8(c.path), ContentWork::TreeEditAction::Remove), path, result);
    EXPECT_EQ(result.adjacentText, c.adjacent) << c.source;
    EXPECT_EQ(result.oldChildCount, c.oldChildCount) << c.source;
  }
}

// ---- The whole operation: decoding, re-encoding, re-parsing and the rows -------------------

ContentWork::TreeEditResult RunEdit(XMLSourceEditTask& task, const ContentWork::TreeEdit& r) {
  ContentWork::TreeEditResult result;
  result.error = Failure([&] { task.PrepareTreeEdit(r, result); });
  return result;
}

struct MarkCase {
  const char* fixture;
  const char* encoding;  // iconv name of the body
  // Names the byte order explicitly, because the mark is cut off before the conversion and can no
  // longer tell it.
  int markLength;
  bool parsed = true;  // the document model reads this encoding
};

class XMLMarkedEncodings : public ::testing::TestWithParam<MarkCase> {};

TEST_P(XMLMarkedEncodings, KeepTheMarkAndTheEncoding) {
  const MarkCase& c = GetParam();
  const QByteArray source = Fixture(QString::fromUtf8(c.fixture));
  ASSERT_FALSE(source.isEmpty());
  XMLSourceEditTask task;
  ContentWork::TreeEdit r = XMLRequest(source, QStringLiteral("1/0"), ContentWork::TreeEditAction::EditLeaf);
  // Both characters lie outside ASCII and take two and three bytes in UTF-8, so a wrong conversion
  // or a span measured in the wrong unit shows up in the comparison.
  r.value = QStringLiteral("th\u00e9 \u20ac");
  const ContentWork::TreeEditResult result = RunEdit(task, r);
  if (!c.parsed) {
    // The new bytes must parse before they are handed back; the parser's refusal is the error.
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(result.bytes);
    return;
  }
  ASSERT_EQ(result.error, QString());
  ASSERT_TRUE(result.bytes);
  QByteArray body;
  // The expected file is built without the code under test: cut off the mark, convert the body to
  // UTF-8, swap the word, convert back and put the mark in front again. The replacement below
  // changes all occurrences, so the fixture must hold the word once.
  ASSERT_TRUE(SourceTranscoding::Convert(source.mid(c.markLength), QString::fromUtf8(c.encoding),
                                         QStringLiteral("UTF-8"), body));
  body.replace("caf\xC3\xA9", "th\xC3\xA9 \xE2\x82\xAC");
  QByteArray expected;
  ASSERT_TRUE(SourceTranscoding::Convert(body, QStringLiteral("UTF-8"), QString::fromUtf8(c.encoding), expected));
  EXPECT_EQ(*result.bytes, source.left(c.markLength) + expected);
  // Lists the paths from the root down to the edited leaf, in the order in which a tree has to
  // open them.
  EXPECT_EQ(result.reveal, (QStringList{"", "1", "1/0"}));
  EXPECT_EQ(result.leafHidden, false);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XMLMarkedEncodings,
                         ::testing::Values(MarkCase{"bom-utf8.xml", "UTF-8", 3}, MarkCase{"bom-utf16le.xml", "UTF-16LE", 2},
                                           MarkCase{"bom-utf16be.xml", "UTF-16BE", 2},
                                           MarkCase{"bom-utf32le.xml", "UTF-32LE", 4, false},
                                           MarkCase{"bom-utf32be.xml", "UTF-32BE", 4, false}),
                         CaseName::By(&MarkCase::fixture));

TEST(XMLTreeEdit, OneByteEncodingRefusesCharactersItLacks) {
  const QByteArray source = Fixture(QStringLiteral("latin1.xml"));
  XMLSourceEditTask task;
  ContentWork::TreeEdit r = XMLRequest(source, QStringLiteral("0"), ContentWork::TreeEditAction::EditLeaf);
  // The request names the encoding, and the euro sign does not exist in this one. The edit has to
  // fail without any bytes, not write a substitute character.
  r.treeEncoding = QStringLiteral("ISO-8859-1");
  r.value = QStringLiteral("\u20ac");
  ContentWork::TreeEditResult refused = RunEdit(task, r);
  EXPECT_EQ(refused.error, QStringLiteral("Some characters cannot be saved in this XML file’s encoding."));
  EXPECT_FALSE(refused.bytes);

  r.value = QStringLiteral("s\u00fbr");
  const ContentWork::TreeEditResult saved = RunEdit(task, r);
  ASSERT_EQ(saved.error, QString());
  QByteArray expected = source;
  // Both letters with accents are single bytes in ISO-8859-1, EF and FB, so the rest of the file
  // must match byte for byte.
  expected.replace("na\xEFve", "s\xFBr");
  EXPECT_EQ(*saved.bytes, expected);
}

// A character this encoding can write two ways comes back the other way when the whole text
// is encoded again; the edit must not silently rewrite bytes it did not touch.
TEST(XMLTreeEdit, RefusesWhenEncodingAgainChangesBytesOutsideTheEdit) {
  const QByteArray twin = Fixture(QStringLiteral("cp932-twin.xml"));
  XMLSourceEditTask task;
  ContentWork::TreeEdit r = XMLRequest(twin, QString(), ContentWork::TreeEditAction::Add);
  r.treeEncoding = QStringLiteral("CP932");
  // The edit adds nothing but an ASCII element, so the refusal can only come from characters
  // elsewhere in the file.
  r.name = QStringLiteral("n");
  const ContentWork::TreeEditResult refused = RunEdit(task, r);
  EXPECT_EQ(refused.error, QStringLiteral("This edit cannot be saved in the XML file’s encoding without changing "
                                          "other parts of the file."));
  EXPECT_FALSE(refused.bytes);

  const QByteArray plain = Fixture(QStringLiteral("cp932.xml"));
  // The request stays the same apart from its source, which shows that the refusal depends on the
  // file's content and not on the encoding's name.
  r.treeBytes = plain;
  const ContentWork::TreeEditResult saved = RunEdit(task, r);
  ASSERT_EQ(saved.error, QString());
  QByteArray expected = plain;
  // The new element stands directly before the end tag of p, and all other bytes come back as they
  // were.
  expected.replace("</p>", "<n/></p>");
  EXPECT_EQ(*saved.bytes, expected);
}

TEST(XMLTreeEdit, EmptiedOrHiddenLeavesLeaveTheSelectionOnTheElement) {
  XMLSourceEditTask task;
  ContentWork::TreeEdit r = XMLRequest("<a><b/>t<c/></a>", QStringLiteral("1"), ContentWork::TreeEditAction::EditLeaf);
  // Emptying a text removes its node, so b and c become neighbours and the leaf has no row left.
  // The selection then falls back to the element around it, here the root with its empty path.
  r.value = QString();
  ContentWork::TreeEditResult emptied = RunEdit(task, r);
  ASSERT_EQ(emptied.error, QString());
  EXPECT_EQ(*emptied.bytes, QByteArray("<a><b/><c/></a>"));
  EXPECT_EQ(emptied.leafHidden, true);
  EXPECT_EQ(emptied.reveal, QStringList{""});
  EXPECT_EQ(emptied.selectedRow->path, QString());
  // The selected element is the root itself, so both rows describe the same node.
  EXPECT_EQ(emptied.rootRow, emptied.selectedRow);

  r = XMLRequest("<a><b>x</b></a>", QStringLiteral("0/0"), ContentWork::TreeEditAction::EditLeaf);
  // The two blanks are written to the file, but without xml:space the tree hides them. The leaf is
  // reported as hidden even though it exists, and the paths to reveal end at b.
  r.value = QStringLiteral("  ");
  ContentWork::TreeEditResult spaces = RunEdit(task, r);
  EXPECT_EQ(spaces.leafHidden, true);
  EXPECT_EQ(spaces.reveal, (QStringList{"", "0"}));

  // Same edit, but the root now preserves white space. The blanks have a row of their own, so the
  // selection stays on the leaf.
  r.treeBytes = "<a xml:space='preserve'><b>x</b></a>";
  ContentWork::TreeEditResult preserved = RunEdit(task, r);
  ASSERT_EQ(preserved.error, QString());
  EXPECT_EQ(preserved.leafHidden, false);
  EXPECT_EQ(preserved.reveal, (QStringList{"", "0", "0/0"}));
  EXPECT_EQ(preserved.selectedRow->path, QStringLiteral("0/0"));
}

TEST(XMLTreeEdit, RowsForTheViewer) {
  XMLSourceEditTask task;
  // The document element's own text: its row path is just the index; the root row is apart.
  ContentWork::TreeEdit r = XMLRequest("<a>x</a>", QStringLiteral("0"), ContentWork::TreeEditAction::EditLeaf);
  r.value = QStringLiteral("y");
  ContentWork::TreeEditResult own = RunEdit(task, r);
  ASSERT_EQ(own.error, QString());
  EXPECT_EQ(own.reveal, (QStringList{"", "0"}));
  EXPECT_EQ(own.selectedRow->path, QStringLiteral("0"));
  EXPECT_EQ(own.rootRow->path, QString());

  // The blank before b is child 0, so b is 1. After a rename the element is the selected row, and
  // valueRow is the text inside it, at 1/0.
  r = XMLRequest("<a> <b>t</b></a>", QStringLiteral("1"), ContentWork::TreeEditAction::Edit);
  r.name = QStringLiteral("c");
  ContentWork::TreeEditResult renamed = RunEdit(task, r);
  ASSERT_EQ(renamed.error, QString());
  ASSERT_TRUE(renamed.valueRow);
  EXPECT_EQ(renamed.valueRow->path, QStringLiteral("1/0"));
  EXPECT_EQ(renamed.selectedRow->label, QStringLiteral("c"));

  r = XMLRequest("<a> </a>", QString(), ContentWork::TreeEditAction::Edit);
  r.name = QStringLiteral("z");
  EXPECT_FALSE(RunEdit(task, r).valueRow);  // whitespace-only text has no row

  // The path names the element that receives the child. The new n is its first child, 1/0, while
  // parentRow describes b at 1, whose contents have changed.
  r = XMLRequest("<a> <b/></a>", QStringLiteral("1"), ContentWork::TreeEditAction::Add);
  r.name = QStringLiteral("n");
  r.value = QStringLiteral("v");
  ContentWork::TreeEditResult added = RunEdit(task, r);
  ASSERT_EQ(added.error, QString());
  EXPECT_EQ(*added.bytes, QByteArray("<a> <b><n>v</n></b></a>"));
  EXPECT_EQ(added.reveal, (QStringList{"", "1", "1/0"}));
  EXPECT_EQ(added.parentRow->path, QStringLiteral("1"));
  EXPECT_EQ(added.parentRow->label, QStringLiteral("b"));
  EXPECT_EQ(added.selectedRow->label, QStringLiteral("n"));
  ASSERT_TRUE(added.details && added.details->text);
  // previewXML was not set, so the details hold the text content of the new element and not its
  // markup.
  EXPECT_EQ(*added.details->text, QStringLiteral("v"));
}

TEST(XMLTreeEdit, RootPreviewIsTheWholeEditedText) {
  XMLSourceEditTask task;
  ContentWork::TreeEdit r = XMLRequest("<?xml version='1.0'?>\n<a>x</a>", QString(), ContentWork::TreeEditAction::Edit);
  r.name = QStringLiteral("b");
  // For the root, a markup preview means the whole document. The declaration before the element is
  // included, with its apostrophes as they were written.
  r.previewXML = true;
  ContentWork::TreeEditResult result = RunEdit(task, r);
  ASSERT_EQ(result.error, QString());
  EXPECT_EQ(result.details->text, QStringLiteral("<?xml version='1.0'?>\n<b>x</b>"));
  EXPECT_EQ(result.rootRow, result.selectedRow);
}

}  // namespace

namespace {

// Long text and CDATA runs are single nodes of the model, however the parser was fed.
TEST(XMLTreeEdit, LongValuesAreOneSpan) {
  // A parser may deliver long character data in several pieces. If those became separate nodes,
  // child 1 would be just the first piece and the edit would leave the remaining characters in the
  // file.
  const QByteArray longText(200000, 't');
  for (const QByteArray& value : {longText, "<![CDATA[" + longText + "]]>"}) {
    XMLSourceEditTask task;
    const QByteArray source = "<a><b/>" + value + "<c/></a>";
    ContentWork::TreeEdit r = XMLRequest(source, QStringLiteral("1"), ContentWork::TreeEditAction::EditLeaf);
    r.value = QStringLiteral("short");
    const ContentWork::TreeEditResult result = RunEdit(task, r);
    ASSERT_EQ(result.error, QString());
    // The kind of the node survives the edit: plain text stays text, and a section keeps its
    // delimiters around the new value.
    EXPECT_EQ(*result.bytes, value.startsWith("<!") ? QByteArray("<a><b/><![CDATA[short]]><c/></a>")
                                                    : QByteArray("<a><b/>short<c/></a>"));
  }
}

// Sections side by side are one value to the parser: an edit replaces all of them with one
// section holding the new value, and a value after them is still found where it stands.
TEST(XMLTreeEdit, AdjacentSectionsAreEditedAsTheOneValueTheyMake) {
  struct Case {
    const char* name;
    QByteArray source;
    const char* leaf;
    QByteArray expected;
  };
  // The leaf position counts a run of sections as one child. In the row with text after them, t is
  // 0, the two sections together are 1 and u is 2. Counting each section would make u 3 and send
  // the edit to the wrong bytes. An empty section in the middle does not break the run.
  const Case cases[] = {
      {"two sections", "<r1><![CDATA[a]]><![CDATA[b]]></r1>", "0", "<r1><![CDATA[z]]></r1>"},
      {"an empty one between", "<a><![CDATA[x]]><![CDATA[]]><![CDATA[y\r\n]]><b/></a>", "0",
       "<a><![CDATA[z]]><b/></a>"},
      {"a comment after them", "<a><![CDATA[x]]><![CDATA[y]]><!--c--></a>", "1",
       "<a><![CDATA[x]]><![CDATA[y]]><!--z--></a>"},
      {"text after them", "<a>t<![CDATA[x]]><![CDATA[y]]>u</a>", "2", "<a>t<![CDATA[x]]><![CDATA[y]]>z</a>"},
      {"after an element", "<a><b/><![CDATA[x]]><![CDATA[y]]></a>", "1", "<a><b/><![CDATA[z]]></a>"},
  };
  for (const Case& c : cases) {
    // An edit can start from either cached form of the source, the tree that XMLTreeRoot leaves in
    // the cache or the document stored by hand below. Both must number the children alike, so the
    // same path is tried against each.
    for (const bool fromTree : {true, false}) {
      // Entries are found by the source bytes, and these are the same in both rounds. Without
      // clearing, the second round could be served by the form kept from the first.
      SourceSnapshotCache::Clear();
      XMLSourceEditTask task;
      if (fromTree) ASSERT_TRUE(task.XMLTreeRoot(c.source)) << c.name;
      else SourceSnapshotCache::StoreXML(c.source, task.XMLRoot(c.source));
      ContentWork::TreeEdit r = XMLRequest(c.source, QString::fromLatin1(c.leaf), ContentWork::TreeEditAction::EditLeaf);
      r.value = QStringLiteral("z");
      const ContentWork::TreeEditResult result = RunEdit(task, r);
      EXPECT_EQ(result.error, QString()) << c.name << (fromTree ? " (tree)" : " (document)");
      EXPECT_EQ(result.bytes.value_or(QByteArray()), c.expected) << c.name << (fromTree ? " (tree)" : " (document)");
    }
  }
  // Leaves nothing behind that a later test could find.
  SourceSnapshotCache::Clear();
}

}  // namespace

namespace {

// An edit keeps the tree of the version it makes and forgets the one of the version it
// replaced, so a session of edits holds one version of a large document, not the last few.
TEST(XMLTreeEdit, TheReplacedVersionIsNotKeptBesideTheNewOne) {
  SourceSnapshotCache::Clear();
  const QByteArray source = "<r><a>one</a><b/></r>";
  XMLSourceEditTask loader;
  // Loading the tree also puts it into the cache, which the next line confirms. Otherwise the
  // check that the old version is gone would pass without proving anything.
  ASSERT_TRUE(loader.XMLTreeRoot(source));
  ASSERT_TRUE(SourceSnapshotCache::FindXMLTree(source));
  XMLSourceEditTask task;
  // The request must carry the same bytes as the cached tree, since the bytes are the key by which
  // it is found and dropped.
  ContentWork::TreeEdit r = XMLRequest(source, QStringLiteral("0"), ContentWork::TreeEditAction::Edit);
  r.name = QStringLiteral("renamed");
  r.treeEncoding = QStringLiteral("UTF-8");
  const ContentWork::TreeEditResult result = RunEdit(task, r);
  ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  // Guards the lines below, which dereference the new bytes and use them as a key.
  ASSERT_TRUE(result.bytes);
  EXPECT_EQ(*result.bytes, QByteArray("<r><renamed>one</renamed><b/></r>"));
  EXPECT_EQ(SourceSnapshotCache::FindXMLTree(source), nullptr);
  // The cache must hold the very tree that the result refers to. A second tree built from the same
  // bytes would not compare equal here, and it would keep a large document in memory twice.
  EXPECT_EQ(SourceSnapshotCache::FindXMLTree(*result.bytes), result.Root<XMLDocumentHandle>().Tree());
  SourceSnapshotCache::Clear();
}

}  // namespace
