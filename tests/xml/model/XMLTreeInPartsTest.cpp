// A large document read in parts at once against the same document read whole: the same
// outcome, and node for node the same tree, names numbered alike, for documents laid out in
// every way the parts' starts are guessed from and some that mislead the guesses.
#include "xml/model/XMLTree.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both reads of a document get these same flags, so a difference can come only from the splitting.
// The two silencing flags keep libxml2 from printing; faults are compared through the message
// handed back instead.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// Empty when the two trees agree through everything the reading side and the edits ask.
std::string Difference(const XMLTree& a, const XMLTree& b) {
  // The count goes first because the loop below uses one index for both trees; with unequal counts
  // it would ask one of them for a node it does not have.
  if (a.NodeCount() != b.NodeCount())
    return "node count " + std::to_string(a.NodeCount()) + " vs " + std::to_string(b.NodeCount());
  if (a.RootOpen() != b.RootOpen() || a.RootFinish() != b.RootFinish()) return "root tags";
  if (a.Encoding() != b.Encoding()) return "encoding";
  for (quint32 n = 0; n < a.NodeCount(); ++n) {
    const std::string at = "node " + std::to_string(n);
    // The name's number is compared beside its bytes: a join could keep the right spelling and
    // still number names in another order than one pass does.
    if (a.KindOf(n) != b.KindOf(n) || a.NameBytes(n) != b.NameBytes(n) || a.NameId(n) != b.NameId(n)) return at + " kind or name";
    if (a.TextBytes(n) != b.TextBytes(n)) return at + " text";
    if (a.IsBlank(n) != b.IsBlank(n) || a.Preserves(n) != b.Preserves(n) || a.HasNoData(n) != b.HasNoData(n)) return at + " flags";
    // Links are node numbers, so they are equal only if a later part's nodes were renumbered to
    // follow those of the parts before it.
    if (a.FirstChild(n) != b.FirstChild(n) || a.NextSibling(n) != b.NextSibling(n) || a.SubtreeEnd(n) != b.SubtreeEnd(n))
      return at + " links";
    if (a.SourceEnd(n) != b.SourceEnd(n)) return at + " source end";
    // Checked before the inner loop for the same reason as the node count: one index reads both
    // attribute lists.
    if (a.AttributeCount(n) != b.AttributeCount(n)) return at + " attribute count";
    for (quint32 i = 0; i < a.AttributeCount(n); ++i) {
      const XMLTree::Attribute& x = a.AttributeAt(n, i);
      const XMLTree::Attribute& y = b.AttributeAt(n, i);
      // Raw and decoded values are both compared, since different raw bytes can decode alike:
      // "&#233;" and "&#xE9;" give the same letter.
      if (a.AttributeName(x) != b.AttributeName(y) || a.RawAttributeValue(x) != b.RawAttributeValue(y) ||
          a.AttributeValue(x) != b.AttributeValue(y) || XMLTree::IsDeclaration(x) != XMLTree::IsDeclaration(y) ||
          XMLTree::HasReferences(x) != XMLTree::HasReferences(y))
        return at + " attribute " + std::to_string(i);
    }
  }
  // An empty result means equal. Callers compare it with "" so that a failing check prints the
  // first difference found.
  return {};
}

// Calls item with 0 to count - 1 in order and appends each result between head and tail. The
// function is used only during the call, which lets the callers pass lambdas that capture locals
// by reference.
QByteArray Repeated(const QByteArray& head, const std::function<QByteArray(int)>& item, int count, const QByteArray& tail) {
  QByteArray out = head;
  for (int i = 0; i < count; ++i) out += item(i);
  return out + tail;
}

// Whether the parts are used: always, never, or where the guesses happen to hold (the case
// then shows both a guess taken and one passed over).
enum class Parts { Always, Never, Misled };

// One document with the use of the parts it must lead to. The name appears only in failure
// messages.
struct Case {
  const char* name;
  QByteArray xml;
  Parts parts;
};

// Builds the documents anew on each call. The lambdas refer to the local n, which is fine because
// Repeated has finished with them before this function returns.
std::vector<Case> Cases() {
  const auto n = [](int i) { return QByteArray::number(i); };
  return {
      {"records on lines of their own",
       Repeated("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n",
                [&](int i) {
                  // The score repeats after 1000 records while the id does not: record 1234 has id
                  // 1234 and score 234.25.
                  return "  <record id=\"" + n(i) + "\" active=\"true\">\n    <name>record " + n(i) + "</name>\n    <score>" +
                         n(i % 1000) + ".25</score>\n    <!-- note -->\n  </record>\n";
                },
                4000, "</records>\n<!-- after -->\n"),
       Parts::Always},
      // Parts of many blocks of nodes and attributes each.
      {"records enough for many blocks a part",
       Repeated("<records>\n",
                [&](int i) { return "  <r id='" + n(i) + "' k='v'><n>" + n(i) + "</n>\n    <s/></r>\n"; }, 300000,
                "</records>\n"),
       Parts::Always},
      {"one line, names first met late, references and line ends",
       Repeated("<r>",
                [&](int i) {
                  // The name changes once in 500 items, so 4000 items use e0 to e7 and e7 is first
                  // met at item 3500, near the end. A late part thus meets names before it can
                  // know how many came earlier. The \r\n pairs must read as a single line feed, in
                  // text and in the CDATA section alike.
                  return "<e" + n(i / 500) + " a='x &amp; " + n(i) + "' b='&#233;t&#xE9;'>t&lt;" + n(i) +
                         "\r\nu<![CDATA[c\r\n]]><?pi d" + n(i) + "?></e" + n(i / 500) + ">";
                },
                4000, "</r>"),
       Parts::Always},
      {"namespaces and xml:space on the document element",
       Repeated("<p:doc xmlns:p=\"urn:p\" xmlns=\"urn:d\" xml:space=\"preserve\" p:k=\"v\">",
                [&](int i) { return QByteArray("\n <p:item q='") + n(i) + "'> <c xmlns=''> </c><p:x xml:space='default'> </p:x></p:item>"; },
                4000, "\n</p:doc>"),
       Parts::Always},
      {"children laid out like their own children",
       Repeated("<r>\n",
                [&](int i) { return "<a>\n<b>" + n(i) + "</b>\n<c/>\n</a>\n"; }, 5000, "</r>"),
       Parts::Misled},
      {"look-alike starts inside comments, sections and instructions",
       Repeated("<r>\n  <x/>\n",
                [&](int i) {
                  // Each look-alike stands after a line break and two spaces, exactly as the real
                  // element does. Taken for a start, it would open a part inside a comment, a
                  // CDATA section or an instruction.
                  return "  <!--\n  <fake" + n(i) + "/>\n  --><![CDATA[\n  <also/>\n  ]]><?pi\n  <more/>\n  ?>\n  <real n='" +
                         n(i) + "'/>\n";
                },
                3000, "</r>"),
       Parts::Misled},
      {"non-ASCII names and texts",
       Repeated("<r\xC3\xA9>\n",
                [&](int i) { return "\t<\xC3\xA9l\xC3\xA8ve" + n(i % 7) + ">\xE2\x82\xAC " + n(i) + "</\xC3\xA9l\xC3\xA8ve" + n(i % 7) + ">\n"; },
                6000, "</r\xC3\xA9>"),
       Parts::Always},
      // A document type every part reads again: bare, or with entities of plain text, used in
      // texts, in values and on the document element, a character reference among them.
      {"a bare document type", Repeated("<!DOCTYPE r>\n<r>\n", [&](int i) { return "  <a>" + n(i) + "</a>\n"; }, 5000, "</r>"),
       Parts::Always},
      {"entities of plain text",
       Repeated("<?xml version='1.0'?>\n<!DOCTYPE r [\n  <!-- kept -->\n  <!ENTITY co 'Co'>\n  <!ENTITY eacute \"&#233;\">\n"
                "  <!ENTITY unused 'never'>\n  <!ELEMENT r ANY>\n  <?pi in the subset?>\n]>\n<r k='&co;'>\n",
                [&](int i) {
                  // The two entities are joined in one value, so item 5 reads "Coé 5". Items 0,
                  // 700, 1400 and so on up to 4900 add a line whose text comes from a reference
                  // alone.
                  return "  <a v='&co;&eacute; " + n(i) + "' w='&amp;&#38;'>&co; " + n(i) + " caf&eacute;&amp;</a>\n" +
                         (i % 700 == 0 ? "  &co;\n" : "");
                },
                5000, "</r>"),
       Parts::Always},
      // What a part cannot read as one pass does: read whole.
      {"an attribute default", Repeated("<!DOCTYPE r [<!ATTLIST a k CDATA 'd'>]>\n<r>\n", [&](int i) { return "  <a>" + n(i) + "</a>\n"; }, 5000, "</r>"),
       Parts::Never},
      {"an entity holding markup",
       Repeated("<!DOCTYPE r [<!ENTITY m '<b>bold</b>'>]>\n<r>\n", [&](int i) { return "  <a>&m; " + n(i) + "</a>\n"; }, 5000, "</r>"),
       Parts::Never},
      {"an entity holding a reference",
       Repeated("<!DOCTYPE r [<!ENTITY co 'Co'><!ENTITY two '&co;&co;'>]>\n<r>\n", [&](int i) { return "  <a>&two; " + n(i) + "</a>\n"; },
                5000, "</r>"),
       Parts::Never},
      {"a character reference to an ampersand",
       Repeated("<!DOCTYPE r [<!ENTITY amp2 '&#38;#38;'>]>\n<r>\n", [&](int i) { return "  <a>&amp2; " + n(i) + "</a>\n"; }, 5000, "</r>"),
       Parts::Never},
      {"a parameter entity",
       Repeated("<!DOCTYPE r [<!ENTITY % p 'x'><!ENTITY co 'Co'>]>\n<r>\n", [&](int i) { return "  <a>&co; " + n(i) + "</a>\n"; }, 5000, "</r>"),
       Parts::Never},
      {"an external subset",
       Repeated("<!DOCTYPE r SYSTEM 'r.dtd'>\n<r>\n", [&](int i) { return "  <a>&undeclared; " + n(i) + "</a>\n"; }, 5000, "</r>"),
       Parts::Never},
      {"an external entity",
       Repeated("<!DOCTYPE r [<!ENTITY x SYSTEM 'x.xml'>]>\n<r>\n", [&](int i) { return "  <a>&x; " + n(i) + "</a>\n"; }, 5000, "</r>"),
       Parts::Never},
      {"another encoding", Repeated("<?xml version='1.0' encoding='ISO-8859-1'?>\n<r>\n", [&](int i) { return "  <a>\xE9 " + n(i) + "</a>\n"; }, 5000, "</r>"),
       Parts::Never},
      {"an empty document element", "<r/>", Parts::Never},
  };
}

// The whole read is the reference for four reads in parts of the same bytes. Each must give an
// equal tree, and the count of parts used must fit what the case expects, so a silent fall back to
// one read does not pass for success.
TEST(XMLTreeInParts, LargeDocumentsOfEveryLayoutBuildTheTreeOfTheWholeRead) {
  for (const Case& c : Cases()) {
    // Starts at Refused, the opposite of what is expected, so a read that never set the outcome
    // would fail the assertion.
    XMLTree::Outcome wholeOutcome = XMLTree::Outcome::Refused;
    const auto whole = XMLTree::Parse(c.xml, kOptions, nullptr, wholeOutcome);
    ASSERT_EQ(wholeOutcome, XMLTree::Outcome::Built) << c.name;
    // Gathered over all four part counts, because a misleading layout may defeat the guesses at
    // one count and not at another.
    bool joined = false;
    bool passedOver = false;
    for (int parts : {2, 3, 5, 8}) {
      XMLTree::Outcome outcome = XMLTree::Outcome::Refused;
      int used = 0;
      const auto tree = XMLTree::ParseInParts(c.xml, kOptions, parts, outcome, nullptr, &used);
      // An assertion, not an expectation: the next line dereferences the tree, which exists only
      // when it was built.
      ASSERT_EQ(outcome, XMLTree::Outcome::Built) << c.name << ", " << parts << " parts";
      EXPECT_EQ(Difference(*whole, *tree), "") << c.name << ", " << parts << " parts";
      if (c.parts == Parts::Always) {
        EXPECT_EQ(used, parts) << c.name << ", " << parts << " parts";
      } else if (c.parts == Parts::Never) {
        // One part used means that the document was read whole after all, whatever count was asked
        // for.
        EXPECT_EQ(used, 1) << c.name << ", " << parts << " parts";
      }
      joined = joined || used > 1;
      passedOver = passedOver || used < parts;
    }
    // A single count can show both: 3 parts used of 5 asked is a guess taken (3 > 1) and one
    // passed over (3 < 5).
    if (c.parts == Parts::Misled) {
      EXPECT_TRUE(joined && passedOver) << c.name;
    }
  }
}

// The reference is the whole read's own outcome and message, so the expected texts are not spelled
// out here. What counts is that splitting neither hides a fault nor words it differently.
TEST(XMLTreeInParts, AFaultAnywhereIsTheWholeReadsWithItsMessage) {
  const QByteArray good = Repeated("<r>\n", [](int i) { return "  <a k='" + QByteArray::number(i) + "'>t</a>\n"; }, 20000, "</r>\n");
  struct Fault {
    const char* name;
    QByteArray xml;
  };
  QByteArray mismatched = good;
  // A replaced length of 0 makes this an insertion; no byte of the good document is lost.
  mismatched.replace(good.size() / 2, 0, "  <b></c>\n");
  QByteArray late = good;
  late.insert(good.size() - 20, "<a k='1' k='2'/>");
  QByteArray unclosed = good;
  // The last six bytes are a line feed, "</r>" and its line feed, so what is left ends with "</a>"
  // and r stays open.
  unclosed.chop(6);
  QByteArray afterEnd = good + "<extra/>";
  QByteArray undeclared = good;
  undeclared.insert(good.size() / 3, "<p:a/>");
  QByteArray undeclaredEntity = good;
  // The document type put in front of this one below declares e but not f, so "&f;" is the
  // undeclared reference.
  undeclaredEntity.insert(good.size() * 2 / 3, "<a>&e;&f;</a>");
  QByteArray referenceInTag = good;
  referenceInTag.insert(good.size() / 2, "<a &e;/>");
  for (const Fault& f : std::vector<Fault>{{"a mismatched end tag midway", mismatched},
                                           {"a repeated attribute near the end", late},
                                           {"no end tag", unclosed},
                                           {"an element after the document element", afterEnd},
                                           {"an undeclared prefix", undeclared},
                                           // With a document type every part reads.
                                           {"an undeclared entity midway", "<!DOCTYPE r [<!ENTITY e 'x'>]>" + undeclaredEntity},
                                           {"an entity reference where it may not stand",
                                            "<!DOCTYPE r [<!ENTITY e 'x'>]>" + referenceInTag},
                                           // Each part a line: only the last part reads the fault.
                                           {"an undeclared prefix in the last part",
                                            "<r>\n  <a/>\n  <a/>\n  <m:a/>\n</r>\n"}}) {
    // Starts at Built here, so a refusal has to be set by the read itself.
    XMLTree::Outcome wholeOutcome = XMLTree::Outcome::Built;
    QString wholeError;
    const auto whole = XMLTree::Parse(f.xml, kOptions, nullptr, wholeOutcome, &wholeError);
    // Without this, two empty messages would count as equal further down and the comparison would
    // show nothing.
    EXPECT_FALSE(wholeError.isEmpty()) << f.name;
    for (int parts : {2, 4, 5}) {
      XMLTree::Outcome outcome = XMLTree::Outcome::Built;
      QString error;
      const auto tree = XMLTree::ParseInParts(f.xml, kOptions, parts, outcome, &error);
      EXPECT_EQ(outcome, wholeOutcome) << f.name << ", " << parts << " parts";
      EXPECT_EQ(error, wholeError) << f.name << ", " << parts << " parts";
      // Both reads must agree on whether there is a tree at all, before either pointer is
      // followed.
      ASSERT_EQ(bool(tree), bool(whole)) << f.name;
      // A fault can leave a tree beside its message. Where it does, the trees must be equal too.
      if (whole) {
        EXPECT_EQ(Difference(*whole, *tree), "") << f.name;
      }
    }
  }
}

TEST(XMLTreeInParts, AStopDuringAReadInPartsEndsItWithoutATree) {
  // Large enough to be read in parts as it stands.
  QByteArray large = "<records>\n";
  // Reserves slightly more than the 70 MiB the loop fills, so the buffer is not moved and copied
  // while it grows.
  large.reserve(qsizetype{72} << 20);
  for (int i = 0; large.size() < (qsizetype{70} << 20); ++i)
    large += "  <record id=\"" + QByteArray::number(i) + "\"><name>record " + QByteArray::number(i) + "</name></record>\n";
  large += "</records>\n";
  // Atomic because the other thread writes it while the read polls it.
  std::atomic<bool> stop{false};
  std::thread stopper([&stop] {
    // The stop must arrive while the read is under way, so the document has to be large enough to
    // take longer than this.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
  });
  XMLTree::Outcome outcome = XMLTree::Outcome::Built;
  int used = 0;
  const auto tree = XMLTree::Parse(large, kOptions, &stop, outcome);
  // Joined before the first check: a thread still joinable when it is destroyed ends the program.
  stopper.join();
  EXPECT_EQ(outcome, XMLTree::Outcome::Cancelled);
  EXPECT_FALSE(tree);
  // Unstopped, the same document is read in parts.
  ASSERT_TRUE(XMLTree::ParseInParts(large, kOptions, 4, outcome, nullptr, &used));
  // This call is not given the stop flag, so the flag still being set does not end it.
  EXPECT_EQ(used, 4);
}

}  // namespace
