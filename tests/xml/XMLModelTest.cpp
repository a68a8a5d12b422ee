/*
 * Checks the XML layer below the viewer: path parsing, node visibility, rows, labels, display
 * paths, text collection, encoding detection, decoding, formatting and parse errors. Most tests
 * parse a small literal through Parsed, turn a path of child positions into a node, and compare
 * what the task says about that node with a table of expected values. The encoding and decoding
 * tests work on raw bytes and need no document. Several tests compare the exact message of a
 * RuntimeException, so a change of wording shows up here. Node pointers belong to the parsed
 * document, so a test keeps its Parsed alive while it uses them.
 */
#include "tree/TaskHarness.h"
#include "core/RuntimeException.h"
#include "xml/model/XMLDOM.h"
#include "xml/XMLNodeRows.h"
#include "xml/XMLRowPath.h"

#include <gtest/gtest.h>

namespace {

// The order of the members matters. They are initialised as declared, and the document is made by
// calling XMLRoot on the task, so the task has to exist first. Malformed bytes make the
// constructor throw.
struct Parsed {
  XMLSourceTask task;
  XMLDocumentHandle document;
  explicit Parsed(const QByteArray& bytes) : document(task.XMLRoot(bytes)) {}
  xmlNodePtr Root() const { return document.DocumentElement(); }
  // Steps count from the document element, so an empty path is the root itself and "1/0" is the
  // first child of its second child. A path that leads nowhere throws out of here, which the error
  // tests rely on. The pointer is borrowed from the document and is not to be freed.
  xmlNodePtr At(const char* path) { return XMLRowPath::Resolve(XMLNodeRef(Root()), QString::fromUtf8(path)).Dom(); }
};

TEST(XMLPathPartsTest, CanonicalStepsOnly) {
  // An empty path is valid and means no steps, which is the root, not an error.
  EXPECT_EQ(XMLRowPath::Parts(QString()), QList<qint64>());
  EXPECT_EQ(XMLRowPath::Parts("0/12"), (QList<qint64>{0, 12}));
  // These are spellings a lenient number reader or a splitter that drops empty parts would let
  // through: a leading zero, a sign, a fraction, an exponent, a blank, an empty step. Accepting
  // "01" beside "1" would give one node two paths.
  for (const char* bad : {"01", "-1", "+1", "1.0", "1e2", "x", "1/", "/1", " 1", "1//2", "-0"}) {
    try {
      XMLRowPath::Parts(QString::fromUtf8(bad));
      // Reached only when nothing was thrown. Without it, a bad path that is accepted would pass
      // unnoticed.
      ADD_FAILURE() << bad;
    } catch (const RuntimeException& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("The selected XML path is invalid.")) << bad;
    }
  }
}

TEST(ResolveXMLTest, PositionsCountHiddenWhiteSpace) {
  // The children of the root are 0 the line break and blanks, 1 b, 2 c, 3 d and 4 e. Leaving the
  // white space out of the count would turn b into 0 and shift all the paths after it.
  Parsed p("<a>\n  <b/><c>t</c><d/><e/></a>");
  EXPECT_EQ(p.At(""), p.Root());
  EXPECT_STREQ(reinterpret_cast<const char*>(p.At("1")->name), "b");
  EXPECT_STREQ(reinterpret_cast<const char*>(p.At("4")->name), "e");
  struct Case {
    const char* path;
    const char* error;
  };
  // Two failures are told apart. A step that is not written as a plain number makes the path
  // unavailable, while a number that leads to no child makes the node unavailable. Here "-1"
  // belongs to the second group, although Parts refuses it. "5" is one past the last child, and
  // "2/0/0" goes through c to its text, which has no children.
  for (const Case& c : {Case{"01", "The selected XML path is unavailable."}, Case{"1//2", "The selected XML path is unavailable."},
                        Case{"+1", "The selected XML path is unavailable."}, Case{"1/", "The selected XML path is unavailable."},
                        Case{"-1", "The selected XML node is unavailable."}, Case{"5", "The selected XML node is unavailable."},
                        Case{"2/0/0", "The selected XML node is unavailable."}}) {
    try {
      p.At(c.path);
      ADD_FAILURE() << c.path;
    } catch (const RuntimeException& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.error)) << c.path;
    }
  }
}

TEST(XMLNodeIsVisibleTest, WhiteSpaceFollowsXmlSpace) {
  struct Case {
    const char* doc;
    const char* path;  // of a white-space text node unless said otherwise
    bool visible;
  };
  // The nearest xml:space around the text decides: "default" inside "preserve" hides the blanks
  // again, and an unknown value such as "odd" leaves the outer setting in force. Letter case is
  // ignored, so "PRESERVE" works too. The last four rows have no xml:space at all and are still
  // visible, since text with a letter in it, CDATA, comments and instructions are not subject to
  // the rule.
  for (const Case& c : {
           Case{"<r> <a/></r>", "0", false},
           Case{"<r xml:space=\"preserve\"> <a/></r>", "0", true},
           Case{"<r xml:space=\"PRESERVE\"> <a/></r>", "0", true},
           Case{"<r xml:space=\"preserve\"><i xml:space=\"default\"> </i></r>", "0/0", false},
           Case{"<r xml:space=\"preserve\"><i xml:space=\"odd\"> </i></r>", "0/0", true},
           Case{"<r xmlns:x=\"urn:x\"><i x:space=\"preserve\"> </i></r>", "0/0", false},  // other namespace
           Case{"<r> a </r>", "0", true},
           Case{"<r><![CDATA[  ]]></r>", "0", true},
           Case{"<r><!-- --></r>", "0", true},
           Case{"<r><?pi ?></r>", "0", true},
       }) {
    Parsed p(c.doc);
    EXPECT_EQ(XMLDOM::IsVisible(p.At(c.path)), c.visible) << c.doc;
  }
  // A null node counts as hidden, so it must be answered before the node is read.
  EXPECT_FALSE(XMLDOM::IsVisible(nullptr));
}

TEST(XMLRowTest, CountsVisibleChildren) {
  struct Case {
    const char* doc;
    const char* path;
    qint64 childCount;
    bool expandable;
  };
  // The count covers visible children only. In the first document the root has three child nodes,
  // blank, a and blank, which gives 1, and with "preserve" the same three give 3. In the third, c
  // does have a child node, but it is hidden, so c must not offer to expand into nothing.
  for (const Case& c : {Case{"<r>\n <a/>\n</r>", "", 1, true},
                        Case{"<r xml:space=\"preserve\">\n <a/>\n</r>", "", 3, true},
                        Case{"<r xml:space=\"preserve\"><c xml:space=\"default\">  </c></r>", "0", 0, false},
                        Case{"<r>x</r>", "0", 0, false}}) {
    Parsed p(c.doc);
    const SourceNodeRow row = p.task.XMLRow(p.At(c.path), QString::fromUtf8(c.path), QString());
    EXPECT_EQ(row.childCount, c.childCount) << c.doc;
    EXPECT_EQ(row.expandable, c.expandable) << c.doc;
  }
  Parsed p("<r><a/></r>");
  const SourceNodeRow root = p.task.XMLRow(p.Root(), QString(), QString());
  EXPECT_TRUE(root.indices.isEmpty());
  EXPECT_EQ(root.label, QStringLiteral("r"));
  EXPECT_EQ(root.type, QStringLiteral("Element"));
  // The path text is checked even though the node passed with it is valid, because the row's
  // indices must agree with a canonical path.
  EXPECT_THROW(p.task.XMLRow(p.Root(), QStringLiteral("01"), QString()), RuntimeException);
}

TEST(XMLLabelAndTypeTest, NamesPerKind) {
  // The entity has to be declared in the document type, or the reference to it would be an error.
  // The root's children then stand at 0 text, 1 CDATA, 2 comment, 3 instruction, 4 entity
  // reference and 5 the prefixed element. The section is not merged with the text before it.
  Parsed p("<!DOCTYPE r [<!ENTITY e \"v\">]><r>t<![CDATA[c]]><!--m--><?target data?>&e;<x:el xmlns:x=\"urn:x\"/></r>");
  struct Case {
    const char* path;
    const char* label;
    const char* type;
  };
  for (const Case& c : {Case{"", "r", "Element"}, Case{"0", "#text", "Text"}, Case{"1", "#cdata", "CDATA"},
                        Case{"2", "#comment", "Comment"}, Case{"3", "?target", "Instruction"}, Case{"4", "e", "EntityReference"},
                        Case{"5", "x:el", "Element"}}) {
    xmlNodePtr node = p.At(c.path);
    EXPECT_EQ(XMLNodeRows::Label(node), QString::fromUtf8(c.label)) << c.path;
    EXPECT_EQ(XMLNodeRows::Type(node), QString::fromUtf8(c.type)) << c.path;
  }
  EXPECT_EQ(XMLNodeRows::Label(nullptr), QString());
  // A libxml2 document and its document type start with the same leading fields as a node, so the
  // cast is enough to read their kind.
  EXPECT_EQ(XMLNodeRows::Type(reinterpret_cast<xmlNodePtr>(p.document.Document())), QStringLiteral("Document"));
  xmlDtdPtr dtd = xmlGetIntSubset(p.document.Document());
  // Has to stop the test on failure, since the lines below dereference both pointers.
  ASSERT_TRUE(dtd && dtd->children);
  EXPECT_EQ(XMLNodeRows::Type(reinterpret_cast<xmlNodePtr>(dtd)), QStringLiteral("DocType"));
  EXPECT_EQ(XMLNodeRows::Type(dtd->children), QStringLiteral("EntityDeclaration"));
  // Every kind the document model has carries a name, never its number.
  for (int kind = XML_ELEMENT_NODE; kind <= XML_XINCLUDE_END; ++kind) {
    // Apart from its kind this node is all zeros, so Type has to work from the kind alone and must
    // not follow the name, parent or document pointers.
    xmlNode node{};
    node.type = static_cast<xmlElementType>(kind);
    const QString type = XMLNodeRows::Type(&node);
    bool numeric = false;
    type.toInt(&numeric);
    // The flag is true when the whole text reads as a number, which would mean that a kind without
    // a name was printed as its value.
    EXPECT_FALSE(numeric || type.isEmpty()) << kind << " gave " << type.toStdString();
  }
  // The entity stays a reference: nothing below it is walked or counted.
  EXPECT_FALSE(p.task.XMLRow(p.At("4"), QStringLiteral("4"), QString()).expandable);
}

TEST(XMLDisplayPathTest, StepsAndPositions) {
  Parsed p("<r><item/><item/><Item/><one/>t1<b/>t2<!--c--></r>");
  struct Case {
    const char* path;
    const char* display;
  };
  // A number in brackets appears when siblings share a name or kind, and it counts from 1 among
  // those alike. The two item elements get [1] and [2], while Item differs in case and stands
  // alone. The input path counts all children from 0, so child 6 is the second text and becomes
  // text()[2].
  for (const Case& c : {Case{"", "/r"}, Case{"0", "/r/item[1]"}, Case{"1", "/r/item[2]"}, Case{"2", "/r/Item"},
                        Case{"3", "/r/one"}, Case{"4", "/r/text()[1]"}, Case{"6", "/r/text()[2]"},
                        Case{"7", "/r/comment()"}}) {
    EXPECT_EQ(p.task.XMLDisplayPath(p.Root(), QString::fromUtf8(c.path)), QString::fromUtf8(c.display)) << c.path;
  }
  XMLSourceTask cancelled;
  cancelled.Cancel();
  // With a step to walk, a cancelled task gives an empty string and not half a path. The root
  // needs no step, so it is still answered below.
  EXPECT_EQ(cancelled.XMLDisplayPath(p.Root(), "0"), QString());
  EXPECT_EQ(cancelled.XMLDisplayPath(p.Root(), QString()), QStringLiteral("/r"));
}

TEST(RootTextTest, JoinsTextAndCDATAInDocumentOrder) {
  Parsed p("<r>a<![CDATA[b]]><i>c<!--no--></i>d</r>");
  // The comment's "no" is left out, and the c inside the element i takes its place between b and
  // d.
  EXPECT_EQ(p.task.RootText(p.Root()), QStringLiteral("abcd"));
}

TEST(RootTextTest, DeepNestingIsWalkedWithoutRecursion) {
  // Deeper than the parser allows is refused with a message, never a crash.
  QByteArray deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  // The load goes through the harness, so the refusal arrives as the error of the result and not
  // as an exception.
  auto request = TaskHarness::Make<ContentWork::Load>(ContentWork::SourceKind::XML, QByteArray());
  request.initialBytes = deep;
  auto result = TaskHarness::Run(request);
  EXPECT_FALSE(result->error.isEmpty());
  // At the depth the parser accepts, the iterative walks reach the bottom.
  QByteArray accepted;
  for (int i = 0; i < 250; ++i) accepted += "<a>";
  accepted += "x";
  for (int i = 0; i < 250; ++i) accepted += "</a>";
  Parsed p(accepted);
  EXPECT_EQ(p.task.RootText(p.Root()), QStringLiteral("x"));
}

TEST(SourceEncodingTest, MarksPatternsAndDeclaredNames) {
  struct Case {
    QByteArray bytes;
    const char* declared;
    const char* encoding;
    int markLength;
  };
  // Lengths are given because the const char* constructor stops at the first zero byte. The
  // four-byte marks must be tried before the two-byte ones: FF FE 00 00 starts with the UTF-16LE
  // mark FF FE and would otherwise be taken for it. Without a mark, the place of the zero bytes
  // around the first character tells width and byte order. An unknown declared name gives an empty
  // encoding, not the UTF-8 default, and a lone FF still gives UTF-8, since detection does not
  // validate the content.
  for (const Case& c : {Case{QByteArray("\x00\x00\xFE\xFF", 4), "", "UTF-32BE", 4},
                        Case{QByteArray("\xFF\xFE\x00\x00", 4), "", "UTF-32LE", 4},
                        Case{QByteArray("\xEF\xBB\xBF<", 4), "", "UTF-8", 3},
                        Case{QByteArray("\xFE\xFF\x00<", 4), "", "UTF-16BE", 2},
                        Case{QByteArray("\xFF\xFE<\x00", 4), "", "UTF-16LE", 2},
                        Case{QByteArray("\x00\x00\x00<", 4), "", "UTF-32BE", 0},
                        Case{QByteArray("<\x00\x00\x00", 4), "", "UTF-32LE", 0},
                        Case{QByteArray("\x00<\x00?", 4), "", "UTF-16BE", 0},
                        Case{QByteArray("<\x00?\x00", 4), "", "UTF-16LE", 0},
                        Case{QByteArray("<?xml"), "", "UTF-8", 0},
                        Case{QByteArray("<?xml"), "ISO-8859-1", "ISO-8859-1", 0},
                        Case{QByteArray("<?xml"), "no-such-encoding", "", 0},
                        Case{QByteArray("\xFF"), "", "UTF-8", 0}}) {
    QByteArray mark;
    EXPECT_EQ(StructuredSourceTask::SourceEncoding(c.bytes, c.declared, mark), QString::fromUtf8(c.encoding))
        << c.bytes.toHex().constData();
    EXPECT_EQ(mark.size(), c.markLength) << c.bytes.toHex().constData();
  }
}

TEST(DecodeSourceTest, DecodesOrRefuses) {
  // The mark is used to choose the encoding and then dropped, so the text starts with the first
  // tag.
  EXPECT_EQ(StructuredSourceTask::DecodeSource("\xEF\xBB\xBF<a>\xC3\xA9</a>", ""), QStringLiteral("<a>\u00e9</a>"));
  EXPECT_EQ(StructuredSourceTask::DecodeSource(QByteArray("\xFF\xFE<\x00/\x00", 6), ""), QStringLiteral("</"));
  EXPECT_EQ(StructuredSourceTask::DecodeSource("<a>\xE9</a>", "ISO-8859-1"), QStringLiteral("<a>\u00e9</a>"));
  // Byte 80 is a control character in ISO-8859-1 but the euro sign in windows-1252, so the two
  // names must not be treated as one.
  EXPECT_EQ(StructuredSourceTask::DecodeSource("<a>\x80</a>", "windows-1252"), QStringLiteral("<a>\u20ac</a>"));
  const QString failure = QStringLiteral("This source cannot be decoded using its declared character encoding.");
  // An unknown name and bytes that do not fit the encoding give the same message. The last pair
  // declares nothing and falls to UTF-8, where E9 opens a three-byte sequence that the following
  // character breaks off.
  for (auto [bytes, declared] : {std::pair<const char*, const char*>{"abc", "no-such-encoding"},
                                 {"<a>\xE9</a>", "UTF-8"}, {"<a>\xE9</a>", ""}}) {
    try {
      StructuredSourceTask::DecodeSource(bytes, declared);
      ADD_FAILURE() << bytes;
    } catch (const RuntimeException& e) {
      EXPECT_EQ(e.Message(), failure);
    }
  }
}

}  // namespace

namespace {

TEST(FormatXMLDocumentTest, ReindentsWithoutReachingOutside) {
  Parsed p("<r><a x=\"1\"><b>t</b></a><!--c--></r>");
  const QString formatted = XMLSourceTask::FormatXMLDocument(p.document);
  EXPECT_TRUE(formatted.startsWith(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << formatted.toStdString();
  // Children are indented by two blanks a level, while an element holding text stays on one line,
  // because white space added there would become part of its value.
  EXPECT_TRUE(formatted.contains(u"\n  <a x=\"1\">")) << formatted.toStdString();
  EXPECT_TRUE(formatted.contains(u"<b>t</b>"));
  EXPECT_TRUE(formatted.contains(u"<!--c-->"));
}

// A formatted document of CR LF lines ends every line in LF, its document type's internal
// subset included, and its declaration keeps the version and the standalone declaration.
TEST(FormatXMLDocumentTest, OneLineEndAndTheDeclarationsPseudoAttributes) {
  struct Case {
    const char* name;
    QByteArray source;
    const char* declaration;
  };
  const Case cases[] = {
      {"standalone no, CR LF",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<!DOCTYPE r [\r\n<!ENTITY e \"v\">\r\n"
       "<!ATTLIST r a CDATA \"d\">\r\n]>\r\n<r>\r\n<x>&e;</x>\r\n</r>\r\n",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"},
      {"standalone yes, lone CR", "<?xml version=\"1.0\" standalone='yes'?>\r<!DOCTYPE r [\r<!ENTITY e \"v\">\r]>\r<r><x/></r>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"},
      {"no standalone", "<?xml version=\"1.0\"?>\r\n<r>\r\n<x/>\r\n</r>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
  };
  for (const Case& c : cases) {
    Parsed p(c.source);
    const QString formatted = XMLSourceTask::FormatXMLDocument(p.document, QString::fromUtf8(c.source));
    // The second source declares no encoding and quotes with apostrophes, yet its output names
    // UTF-8 and uses double quotes. The expected start ends in LF, so it also proves that nothing
    // else shares the declaration's line.
    EXPECT_TRUE(formatted.startsWith(QString::fromUtf8(c.declaration))) << c.name << ": " << formatted.toStdString();
    EXPECT_FALSE(formatted.contains(u'\r')) << c.name << ": " << formatted.toStdString();
    // Sources without an entity pass by the second half. For the others, the LF straight after the
    // declaration shows that line ends inside the subset were rewritten too.
    EXPECT_TRUE(formatted.contains(QStringLiteral("<!ENTITY e \"v\">\n")) || !QByteArray(c.source).contains("ENTITY"))
        << c.name << ": " << formatted.toStdString();
  }
}

}  // namespace

namespace {

// A prefix used without a declaration leaves the document readable; when something else stops
// the parse, that is the reason given, not the namespace report before it.
TEST(XMLParseErrorTest, TheReasonIsWhatStopsTheParse) {
  // One task serves all the parses below, so a failed parse must not spoil the next one or leave
  // its message behind.
  XMLSourceTask task;
  EXPECT_NO_THROW(task.XMLRoot("<r><x:y/></r>"));
  // Each source first uses an undeclared prefix and then breaks off for another reason: a
  // reference to character 1, the raw byte 1, and an end tag that does not match.
  for (const char* source : {"<r><x:y/><a>&#1;</a></r>", "<r><x:y/><a>\x01</a></r>", "<r a:b='1'><c></r>"}) {
    try {
      task.XMLRoot(source);
      ADD_FAILURE() << source;
    } catch (const RuntimeException& e) {
      // The first letter is left out so that both "Namespace" and "namespace" are found.
      EXPECT_FALSE(e.Message().contains(QLatin1String("amespace"))) << source << ": " << e.Message().toStdString();
      EXPECT_FALSE(e.Message().isEmpty()) << source;
    }
  }
}

}  // namespace
