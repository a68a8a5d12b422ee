/*
 * Checks how an element picked by its position among sibling elements is found again in XML source
 * bytes, and how that position becomes a path over all child nodes. The span tests pass the
 * ordinals, names and child counts through SpanOf and compare four byte offsets, while Failure
 * captures the message when the text does not match. The remaining tests parse a document and ask
 * about its nodes, or try single names against the name rule. Each test builds its own input and
 * shares no state with the others.
 */
#include "tree/edit/EditTestSupport.h"

#include <gtest/gtest.h>

using EditTestSupport::Failure;

namespace {

using Task = XMLSourceEditTask;

// Byte offsets with exclusive ends: open to finish is the whole element, contentStart to
// contentEnd what lies between its tags. A self-closing tag has its last three offsets equal.
struct Span {
  qint64 open, contentStart, contentEnd, finish;
};

// The path starts below the document element, so names and counts hold one entry more than path.
// Each count is the number of child elements at that level. All four offsets are dereferenced, so
// a mismatch has to fail inside XMLSourceSpan first.
Span SpanOf(Task& task, const QByteArray& text, QList<qint64> path, QStringList names, QList<qint64> counts) {
  const XMLElementSpan s = task.XMLSourceSpan(text, path, names, counts);
  return {*s.open, *s.contentStart, *s.contentEnd, *s.finish};
}

void ExpectSpan(const Span& s, qint64 open, qint64 contentStart, qint64 contentEnd, qint64 finish) {
  EXPECT_EQ(s.open, open);
  EXPECT_EQ(s.contentStart, contentStart);
  EXPECT_EQ(s.contentEnd, contentEnd);
  EXPECT_EQ(s.finish, finish);
}

const QString kUnmatched =
    QStringLiteral("The selected element could not be matched to an editable tag in the XML source.");

TEST(XMLSpans, ElementsOfASmallDocument) {
  Task task;
  const QByteArray text = "<r><a/><b k='1'>t</b></r>";
  ASSERT_EQ(text.size(), 25);
  ExpectSpan(SpanOf(task, text, {1}, {"r", "b"}, {2, 0}), 7, 16, 17, 21);
  ExpectSpan(SpanOf(task, text, {0}, {"r", "a"}, {2, 0}), 3, 7, 7, 7);
  ExpectSpan(SpanOf(task, text, {}, {"r"}, {2}), 0, 3, 21, 25);
  // The document element's count is checked when it closes, after a and b matched.
  EXPECT_EQ(Failure([&] { SpanOf(task, text, {1}, {"r", "b"}, {1, 0}); }), kUnmatched);
}

TEST(XMLSpans, StartTagsAndNamesAreComparedExactly) {
  Task task;
  ExpectSpan(SpanOf(task, "<r><b\n\tk='1'  >x</b ></r>", {0}, {"r", "b"}, {1, 0}), 3, 15, 16, 21);
  // Neither a longer name with the same start nor the same local name under a prefix counts as a
  // match.
  EXPECT_EQ(Failure([&] { SpanOf(task, "<r><bb/></r>", {0}, {"r", "b"}, {1, 0}); }), kUnmatched);
  EXPECT_EQ(Failure([&] { SpanOf(task, "<r xmlns:x='u'><x:b/></r>", {0}, {"r", "b"}, {1, 0}); }), kUnmatched);
  ExpectSpan(SpanOf(task, "<r xmlns:x='u'><x:b/></r>", {0}, {"r", "x:b"}, {1, 0}), 15, 21, 21, 21);
  // A fault after the wanted element still fails: the whole text is read.
  EXPECT_EQ(Failure([&] { SpanOf(task, "<r><a/><b></r>", {0}, {"r", "a"}, {2, 0}); }), kUnmatched);
  // Offsets count bytes: the two-byte letter moves everything after it by two.
  ExpectSpan(SpanOf(task, "<r><\xC3\xA9>t</\xC3\xA9></r>", {0}, {"r", QStringLiteral("\u00e9")}, {1, 0}), 3, 7, 8,
             13);
}

// The spans must agree with the reading side's tree, which keeps entity references, CDATA
// sections and comments as nodes of their own and counts no element inside a reference.
TEST(XMLSpans, AgreeWithTheDocumentModel) {
  Task task;
  const QByteArray text =
      "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e '<x/>'>]>"
      "<r>&e;<![CDATA[<fake/>]]><!--<no/>--><?pi <no/>?><a>&amp;</a></r>";
  const XMLDocumentHandle document = task.XMLRoot(text);
  xmlNodePtr root = document.DocumentElement();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Task::XMLElementChildren(root), 1);
  const Span a = SpanOf(task, text, {0}, {"r", "a"}, {1, 0});
  EXPECT_EQ(text.mid(a.open, a.finish - a.open), "<a>&amp;</a>");
  // Element 0 is child 4, after the reference, the CDATA section, the comment and the instruction.
  EXPECT_EQ(task.XMLRevealPaths(root, QStringLiteral("0")), (QStringList{"", "4"}));
}

TEST(XMLSpans, RevealPathsCountAllChildren) {
  Task task;
  const XMLDocumentHandle document = task.XMLRoot("<r> <a/> <b> <c/></b></r>");
  xmlNodePtr root = document.DocumentElement();
  EXPECT_EQ(task.XMLRevealPaths(root, QStringLiteral("1")), (QStringList{"", "3"}));
  // White space takes positions too: b is child 3 of r, and c is child 1 of b.
  EXPECT_EQ(task.XMLRevealPaths(root, QStringLiteral("1/0")), (QStringList{"", "3", "3/1"}));
  // An ordinal past the last element is no error; the result stops at the root.
  EXPECT_EQ(task.XMLRevealPaths(root, QStringLiteral("5")), (QStringList{""}));
  EXPECT_EQ(task.XMLRevealPaths(root, QString()), (QStringList{""}));
  EXPECT_EQ(Failure([&] { task.XMLRevealPaths(root, QStringLiteral("a")); }),
            QStringLiteral("The selected XML path is invalid."));
}

TEST(XMLSpans, ElementChildrenCountOnlyElements) {
  Task task;
  const XMLDocumentHandle document = task.XMLRoot("<r>t<!--c--><![CDATA[x]]></r>");
  EXPECT_EQ(Task::XMLElementChildren(document.DocumentElement()), 0);
}

TEST(XMLNames, NameRule) {
  for (const char* valid : {"a", "a1", "a-b.c", "\xC3\xA9", "x:y", "_a", "xmlfoo", "a\xC2\xB7"})
    EXPECT_TRUE(Task::ValidXMLName(QString::fromUtf8(valid))) << valid;
  // A middle dot may follow a letter but not begin a name. Its literal is split because the hex
  // escape would otherwise take in the a.
  for (const char* invalid : {"", "1a", "-a", "\xC2\xB7" "a", "a b", "a\xC3\x97", "a:b:c", ":a", "a:", "x:1", " a"})
    EXPECT_FALSE(Task::ValidXMLName(QString::fromUtf8(invalid))) << invalid;
  // Half a surrogate pair is refused, while a full pair, as in U+10000, is one valid letter.
  EXPECT_FALSE(Task::ValidXMLName(QString(QChar(0xD800))));
  EXPECT_TRUE(Task::ValidXMLName(QString::fromUcs4(U"\U00010000")));
}

}  // namespace
