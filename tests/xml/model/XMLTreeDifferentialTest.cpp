// The compact XML tree against the full document parsed from the same bytes: same acceptance,
// and node for node the same kinds, names, texts, attributes, white-space visibility and
// encoding, over the W3C conformance documents, the project's XML fixtures and generated ones.
#include "tree/TaskHarness.h"

#include "core/DocumentText.h"
#include "tree/SourceSnapshotCache.h"
#include "xml/XMLSnapshots.h"
#include "tree/base/StepCancelled.h"
#include "tree/StructuredSourceTask.h"
#include "xml/model/XMLDOM.h"
#include "xml/model/XMLNodeRef.h"
#include "xml/model/XMLTree.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <map>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// A null pointer gives a null QString, which Qt compares equal to an empty one. So an encoding,
// prefix or namespace address that libxml2 leaves unset matches a tree answer that is empty.
QString FromXml(const xmlChar* text) {
  return text ? DocumentText::FromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// libxml2 stores the prefix apart from the local name, while the tree's name is compared whole, so
// the two are joined here: prefix p and local name b give "p:b". A default namespace has no prefix
// and adds nothing. Attributes may be passed through a cast, because xmlAttr starts with the same
// fields as xmlNode up to and including ns.
QString QualifiedName(xmlNodePtr node) {
  const QString local = FromXml(node->name);
  return node->ns && node->ns->prefix ? FromXml(node->ns->prefix) + u':' + local : local;
}

// Empty when the two agree; else what differs first and where.
std::string Difference(const XMLDocumentHandle& document, const XMLTree& tree) {
  if (FromXml(document.Document()->encoding) != tree.Encoding())
    return "encoding " + FromXml(document.Document()->encoding).toStdString() + " vs " + tree.Encoding().toStdString();
  // The same node in both forms, with a path of child positions counted from zero: "/" is the
  // document element and "/2/0/" the first child of its third child.
  struct Pair {
    xmlNodePtr dom;
    quint32 node;
    std::string path;
  };
  // An explicit stack instead of recursion, so thousands of nested levels cost heap and not call
  // stack. All children of a node are pushed before one is popped, so the last child is visited
  // first, and the difference reported is the first in that order, not in document order. Comments
  // and instructions outside the document element are not walked.
  std::vector<Pair> stack{{document.DocumentElement(), XMLTree::Root(), "/"}};
  while (!stack.empty()) {
    // A copy, because pop_back destroys the entry and the pushes below may move the vector's
    // storage, while the reference to the path is used until the end of the round.
    const Pair p = stack.back();
    stack.pop_back();
    const std::string& at = p.path;
    // Kinds are compared as numbers, so the values XMLDOM::Kind returns and the enumerators of
    // XMLTree::Kind must stay in step.
    if (XMLDOM::Kind(p.dom) != static_cast<int>(tree.KindOf(p.node)))
      return at + ": kind " + std::to_string(XMLDOM::Kind(p.dom));
    if (XMLNodeRef(p.dom).Name() != XMLNodeRef(&tree, p.node).Name())
      return at + ": name \"" + XMLNodeRef(p.dom).Name().toStdString() + "\" through the node interface";
    if (tree.IsElement(p.node)) {
      if (QualifiedName(p.dom) != tree.Name(p.node)) return at + ": name " + tree.Name(p.node).toStdString();
      if (XMLDOM::SpacePreserved(p.dom) != tree.Preserves(p.node)) return at + ": xml:space";
      // One count runs through both loops below, since the tree keeps declarations and attributes
      // in a single sequence, declarations first. An element with two xmlns declarations and one
      // attribute has the declarations at 0 and 1 and the attribute at 2.
      quint32 count = 0;
      for (xmlNsPtr ns = p.dom->nsDef; ns; ns = ns->next, ++count) {
        // Checked before AttributeAt, so that a tree with too few entries is reported as a
        // difference and never read past its count.
        if (count >= tree.AttributeCount(p.node)) return at + ": fewer declarations";
        const XMLTree::Attribute& declaration = tree.AttributeAt(p.node, count);
        // The name of a declaration is the declared prefix alone. For a default declaration
        // libxml2 has a null prefix, so the tree's name must be empty.
        if (!XMLTree::IsDeclaration(declaration) || FromXml(ns->prefix) != DocumentText::FromUtf8(tree.AttributeName(declaration)) ||
            FromXml(ns->href) != DocumentText::FromUtf8(tree.AttributeValue(declaration)))
          return at + ": declaration " + tree.AttributeName(declaration).toStdString();
      }
      for (xmlAttrPtr a = p.dom->properties; a; a = a->next, ++count) {
        if (count >= tree.AttributeCount(p.node)) return at + ": fewer attributes";
        const XMLTree::Attribute& attribute = tree.AttributeAt(p.node, count);
        // All of libxml2's declarations are used up by now, so a further one in the tree is one
        // too many, or stands after an attribute.
        if (XMLTree::IsDeclaration(attribute)) return at + ": more declarations";
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) != DocumentText::FromUtf8(tree.AttributeName(attribute)))
          return at + ": attribute name " + tree.AttributeName(attribute).toStdString();
        if (XMLDOM::AttributeValue(a, 1 << 24) != DocumentText::FromUtf8(tree.AttributeValue(attribute)))
          return at + ": attribute value " + tree.AttributeValue(attribute).toStdString();
      }
      // The loops end with libxml2's lists; whatever the tree holds beyond them shows only in this
      // count.
      if (count != tree.AttributeCount(p.node)) return at + ": more attributes";
    } else {
      if (p.dom->type == XML_PI_NODE && FromXml(p.dom->name) != tree.Name(p.node)) return at + ": target";
      // An empty comment or an instruction without data may have no content pointer, which counts
      // as empty text. The bytes are compared undecoded, so a difference that decoding would hide
      // still shows.
      const QByteArray content = p.dom->content ? QByteArray(reinterpret_cast<const char*>(p.dom->content)) : QByteArray();
      if (content != tree.TextBytes(p.node)) return at + ": text " + tree.TextBytes(p.node).left(80).toStdString();
    }
    if (XMLNodeRef(p.dom).Markup() != XMLNodeRef(&tree, p.node).Markup()) {
      const QString a = XMLNodeRef(&tree, p.node).Markup(), b = XMLNodeRef(p.dom).Markup();
      // Finds the first differing character, so the message can quote 120 characters from 40
      // before it. A difference at 100 is quoted from 60; one at 10 is quoted from 0, as the start
      // is held at zero.
      qsizetype k = 0;
      while (k < a.size() && k < b.size() && a.at(k) == b.at(k)) ++k;
      return at + ": markup " + a.mid(std::max<qsizetype>(0, k - 40), 120).toStdString() + " vs " +
             b.mid(std::max<qsizetype>(0, k - 40), 120).toStdString();
    }
    int preserves = -1;
    quint32 child = tree.FirstChild(p.node);
    qint64 i = 0;
    // Both child lists advance together. A tree list that ends early is caught inside the loop,
    // one that goes on too long after it.
    for (xmlNodePtr c = XMLDOM::FirstChild(p.dom); c; c = c->next, ++i) {
      if (child == XMLTree::kNone) return at + ": fewer children";
      // Only blank text under a parent that does not preserve white space is hidden. Hidden
      // children still count in the position and are still compared, so the structure must agree
      // even where nothing is listed.
      const bool visible = tree.KindOf(child) != XMLTree::Kind::Text || !tree.IsBlank(child) || tree.Preserves(p.node);
      if (XMLDOM::ChildIsVisible(c, preserves) != visible) return at + std::to_string(i) + ": visibility";
      stack.push_back({c, child, at + std::to_string(i) + "/"});
      child = tree.NextSibling(child);
    }
    if (child != XMLTree::kNone) return at + ": more children";
  }
  return std::string();
}

// Flattens a row into one line of text, so that two runs can be compared as string lists and a
// mismatch can be read in the failure message. A field left out here is not compared between tree
// and document.
QString RowText(const SourceNodeRow& row) {
  QStringList indices;
  for (qint64 i : row.indices) indices.append(QString::number(i));
  return QStringList{row.label, row.path, row.displayPath, row.type, indices.join(u','), QString::number(row.expandable),
                     QString::number(row.childCount)}
      .join(u'|');
}

// What the requests answer, in order: the load, then for the first few hundred rows their
// children, details for display (both preview modes) and the copies, then a few searches.
// viewsSeen counts the CHILDREN answers given as views of the tree.
QStringList Answers(const QByteArray& bytes, bool fromDocument, int& viewsSeen) {
  // Starts cold, so that a snapshot left by an earlier run over the same bytes cannot decide which
  // form answers.
  SourceSnapshotCache::Clear();
  // Storing the full document first makes the requests below work on it; without it they are free
  // to build a tree. If the document is refused nothing is stored, and the load below records the
  // error as its answer.
  if (fromDocument) {
    XMLSourceTask task;
    try {
      SourceSnapshotCache::StoreXML(bytes, task.XMLRoot(bytes));
    } catch (const RuntimeException&) {
    }
  }
  QStringList out;
  XMLSourceTask loader;
  ContentWork::LoadResult loaded;
  try {
    loader.ParseSource(bytes, loaded);
  } catch (const RuntimeException& e) {
    // An exception counts as an answer like any other, and the next line still records what the
    // load had filled in.
    out.append(QStringLiteral("LOAD raised ") + e.Message());
  }
  // CompareAnswers relies on this form: with an empty error the line starts with "LOAD |",
  // followed by the encoding.
  out.append(QStringLiteral("LOAD ") + loaded.error + u'|' + loaded.encoding.value_or(QString()));
  if (loaded.rootRow) out.append(RowText(*loaded.rootRow));
  // A missing path or text is written as "-", so it differs from an empty one. A missing attribute
  // list and an empty one both add no lines.
  const auto details = [&](const std::optional<QString>& path, const std::optional<QString>& text,
                           const std::optional<QList<XMLNodeDetails::Attribute>>& attributes) {
    out.append(path.value_or(QStringLiteral("-")) + u'|' + text.value_or(QStringLiteral("-")));
    for (const auto& a : attributes.value_or(QList<XMLNodeDetails::Attribute>())) out.append(a.name + u'=' + a.value);
  };
  if (loaded.rootDetails) details(loaded.rootDetails->displayPath, loaded.rootDetails->text, loaded.rootDetails->attributes);
  if (!loaded.error.isEmpty() || !loaded.rootRow) return out;
  std::vector<SourceNodeRow> queue{*loaded.rootRow};
  // Walks the rows breadth first: children are appended at the back while the index moves on. The
  // limit of 300 bounds the number of requests; rows beyond it are still recorded by their
  // parent's CHILDREN answer but not asked about themselves.
  for (size_t i = 0; i < queue.size() && i < 300; ++i) {
    // A copy, because the children pushed at the end of this round may move the vector's storage.
    const SourceNodeRow row = queue[i];
    using Purpose = ContentWork::DetailsPurpose;
    const std::pair<const char*, Purpose> purposes[] = {{"DISPLAY", Purpose::Display},
                                                        {"DISPLAY_TEXT", Purpose::Display},
                                                        {"COPY_XML", Purpose::CopyXML},
                                                        {"COPY_PATH", Purpose::CopyPath},
                                                        {"COPY_CONTENT", Purpose::CopyValue}};
    for (const auto& [label, purpose] : purposes) {
      auto request = TaskHarness::Make<ContentWork::Details>(ContentWork::SourceKind::XML, bytes, row.path);
      // DISPLAY and DISPLAY_TEXT share one purpose, so the label tells them apart. Only the text
      // form turns previewXML off; the others keep the request's default.
      const bool textMode = std::strcmp(label, "DISPLAY_TEXT") == 0;
      request.purpose = purpose;
      if (textMode) request.previewXML = false;
      const auto result = TaskHarness::Run(request);
      out.append(QString::fromLatin1(label) + u' ' + result->error);
      details(result->displayPath, result->text, result->attributes);
    }
    // The same request runs twice, first for plain rows and then with rowViews set, so the two
    // forms of the answer can be held against each other.
    auto request = TaskHarness::Make<ContentWork::Children>(ContentWork::SourceKind::XML, bytes, row.path);
    const auto listed = TaskHarness::Run(request);
    request.rowViews = true;
    const auto viewed = TaskHarness::Run(request);
    out.append(QStringLiteral("CHILDREN ") + listed->error);
    QList<SourceNodeRow> rows = listed->rows.value_or(QList<SourceNodeRow>());
    if (viewed->childRows) {
      // The views answer row for row what the list does; the other form compares the list.
      ++viewsSeen;
      // This line and the one on differing views are added only on a disagreement. The run over
      // the full document is expected to have no views and so no such line, which makes the lists
      // differ and the test fail.
      if (viewed->rows) out.append(QStringLiteral("views with rows"));
      QList<SourceNodeRow> fromViews;
      const auto childRows = viewed->ViewsAs<XMLChildRows>();
      for (qsizetype c = 0; c < childRows->Size(); ++c) fromViews.append(childRows->Row(c));
      if (fromViews != rows) out.append(QStringLiteral("views differ from rows at ") + row.path);
    } else if (viewed->rows != listed->rows || viewed->error != listed->error) {
      out.append(QStringLiteral("asked for views: other rows at ") + row.path);
    }
    // Goes on from the plain rows, not the views, so both runs take their next paths from the same
    // kind of answer.
    for (const SourceNodeRow& child : rows) {
      out.append(RowText(child));
      queue.push_back(child);
    }
  }
  // Beside plain ones: a query found nowhere, one found only by case folding (the Kelvin sign
  // folds to "k"), and ones that span a node's label and text.
  for (const QString& query : {QStringLiteral("a"), QStringLiteral("#text"), QStringLiteral("e"), QStringLiteral("1"),
                               loaded.rootRow->label, QStringLiteral("no-such-text anywhere"), QStringLiteral("\u212A"),
                               QStringLiteral("#TEXT one"), QStringLiteral("t  x"), QStringLiteral("comment c"),
                               QStringLiteral("zebra42"), QStringLiteral("ZEBRA42 tail"), QStringLiteral("r zebra42")}) {
    auto request = TaskHarness::Make<ContentWork::Search>(ContentWork::SourceKind::XML, bytes);
    request.query = query;
    const auto result = TaskHarness::Run(request);
    out.append(QStringLiteral("SEARCH ") + query + u' ' + result->error + u' ' + QString::number(result->limited.value_or(false)));
    for (const SourceNodeRow& row : result->rows.value_or(QList<SourceNodeRow>())) out.append(RowText(row));
  }
  SourceSnapshotCache::Clear();
  return out;
}

// The requests' answers from the tree against those from the full document.
void CompareAnswers(const QByteArray& bytes, const std::string& name) {
  int treeViews = 0;
  int documentViews = 0;
  // Each call clears the cache before and after itself, so the order of the two runs does not
  // matter.
  const QStringList fromTree = Answers(bytes, false, treeViews);
  const QStringList fromDocument = Answers(bytes, true, documentViews);
  // A full document has no tree to view; the tree's answers, when it has rows, are views.
  EXPECT_EQ(documentViews, 0) << name;
  // More than one answer and a first one without an error mean that the load gave a root row. Its
  // CHILDREN request must then have been answered with views at least once; otherwise the tree run
  // may have used the full document unnoticed.
  if (fromTree.size() > 1 && fromTree.value(0).startsWith(QLatin1String("LOAD |"))) { EXPECT_GT(treeViews, 0) << name; }
  // Runs to the end of the longer list. Past its end value() gives an empty string, so a missing
  // answer shows up as a difference from the text on the other side.
  for (qsizetype i = 0; i < std::max(fromTree.size(), fromDocument.size()); ++i) {
    if (fromTree.value(i) == fromDocument.value(i)) continue;
    ADD_FAILURE() << name << " answer " << i << ":\n  tree:     " << fromTree.value(i).left(300).toStdString()
                  << "\n  document: " << fromDocument.value(i).left(300).toStdString();
    // Stops at the first difference: one missing row shifts all later answers, and reporting them
    // would bury the cause.
    return;
  }
}

// The outcome of Compare, which the tests count or require. BothRefuse is also returned when the
// tree wrongly opens a refused document; the failure is recorded by then.
enum class Seen { BothRefuse, Tree, DocumentOnly };

// Why the documents that open took the full document, by reason.
std::map<std::string, int> gFallbacks;

// Parses the bytes both ways from a cold cache and fails the test where they differ.
Seen Compare(const QByteArray& bytes, const std::string& name) {
  SourceSnapshotCache::Clear();
  XMLSourceTask task;
  XMLDocumentHandle document;
  bool documentOpens = true;
  try {
    document = task.XMLRoot(bytes);
  } catch (const RuntimeException&) {
    documentOpens = false;
  }
  // Cleared between the two parses, so the tree is built from the bytes and not helped by the
  // document just parsed. The document itself stays held by its handle.
  SourceSnapshotCache::Clear();
  XMLTree::Fallback fallback = XMLTree::Fallback::None;
  const std::shared_ptr<const XMLTree> tree = task.XMLTreeRoot(bytes, &fallback);
  SourceSnapshotCache::Clear();
  if (!documentOpens) {
    EXPECT_EQ(tree, nullptr) << name << ": the tree opens what the document refuses";
    // Refusals are compared too: the load's error must read the same whichever way the bytes were
    // taken.
    CompareAnswers(bytes, name);
    return Seen::BothRefuse;
  }
  if (!tree) {
    // A document that opens without a tree names why, and then every step works on the full
    // document alone: nothing of a tree is made or kept.
    EXPECT_NE(fallback, XMLTree::Fallback::None) << name << ": opens, but no tree";
    ++gFallbacks[XMLTree::FallbackName(fallback)];
    // Asks for the source the way a step does, without choosing the form, to see that the choice
    // falls on the document alone.
    const XMLDocumentHandle source = task.XMLSource(bytes);
    EXPECT_TRUE(source.Document() != nullptr && source.Tree() == nullptr) << name << ": not the full document whole";
    EXPECT_EQ(SourceSnapshotCache::FindXMLTree(bytes), nullptr) << name;
    SourceSnapshotCache::Clear();
    return Seen::DocumentOnly;
  }
  const std::string difference = Difference(document, *tree);
  EXPECT_EQ(difference, std::string()) << name;
  CompareAnswers(bytes, name);
  return Seen::Tree;
}

// EXPECT and not ASSERT, because gtest's fatal checks return without a value and cannot stand in
// this function. A file that cannot be opened fails the test and goes on as empty bytes.
QByteArray ReadAll(const QString& file) {
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  return f.readAll();
}

TEST(XMLTreeDifferentialTest, ConformanceSuiteDocuments) {
  const QString folder = QStringLiteral(NORVALK_FIXTURES "/w3c-xml/");
  const QStringList documents = QString::fromUtf8(ReadAll(folder + QStringLiteral("documents.txt"))).split(u'\n', Qt::SkipEmptyParts);
  // Without this a missing or cut list would compare almost nothing and still pass the loop.
  ASSERT_GT(documents.size(), 1500);
  int trees = 0, refused = 0, full = 0;
  for (const QString& document : documents) {
    switch (Compare(ReadAll(folder + document), document.toStdString())) {
      case Seen::Tree: ++trees; break;
      case Seen::BothRefuse: ++refused; break;
      case Seen::DocumentOnly: ++full; break;
    }
  }
  // Most documents of the suite carry a document type; the tree holds nearly all that open.
  EXPECT_GT(trees, 1400);
  EXPECT_GT(refused, 200);
  // Compare accepts a document that opens without a tree as long as a reason is named. This bound
  // is what notices when the tree begins to give up on many documents.
  EXPECT_LT(full, 20);
  std::printf("%d trees, %d refused by both, %d full documents only\n", trees, refused, full);
  // The counts build up over the whole process, so tests that ran earlier in it add to them.
  for (const auto& [reason, count] : gFallbacks) std::printf("  full document: %d for %s\n", count, reason.c_str());
}

TEST(XMLTreeDifferentialTest, ProjectFixtures) {
  int seen = 0;
  QDirIterator it(QStringLiteral(NORVALK_FIXTURES), {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // The conformance documents have their own test above.
    if (file.contains(QLatin1String("/w3c-xml/"))) continue;
    Compare(ReadAll(file), file.toStdString());
    ++seen;
  }
  // Guards against a wrong or empty folder, where the loop would never run and nothing could fail.
  EXPECT_GT(seen, 10);
}

// Writes the byte-order mark and then each code unit with its low byte first: U+00E9 becomes E9
// 00. ASCII characters thus bring a zero byte each, by which the line-end loop below recognises
// and skips these documents.
QByteArray Utf16LE(const QString& text) {
  QByteArray out("\xFF\xFE", 2);
  for (QChar c : text) {
    out.append(static_cast<char>(c.unicode() & 0xFF));
    out.append(static_cast<char>(c.unicode() >> 8));
  }
  return out;
}

TEST(XMLTreeDifferentialTest, GeneratedDocuments) {
  QByteArray deep;
  // Names run from d0 to d6 and start again; every third start tag, from the first on, also has an
  // attribute and a line feed. The outermost element is d0, which the document types put before
  // this text name as the root.
  for (int i = 0; i < 3000; ++i) deep += "<d" + QByteArray::number(i % 7) + (i % 3 ? ">" : " k='v'>\n");
  deep += "bottom";
  // Counts down with the same remainder, so the tags match: level 2999 was opened as d3 and is
  // closed first as d3.
  for (int i = 2999; i >= 0; --i) deep += "</d" + QByteArray::number(i % 7) + ">";
  QByteArray attributes = "<r";
  for (int i = 0; i < 1000; ++i) attributes += " a" + QByteArray::number(i) + "=\"v" + QByteArray::number(i) + " &amp; w\"";
  attributes += "><c/></r>";
  const QString mixed = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u00E9t\u00E9\">caf\u00E9 \u20AC "
                                       "<!-- \u00FC -->x<![CDATA[<\u00E8>]]><?t d\u00E9?>\n  <e/>\n</r>");
  struct Case {
    const char* name;
    QByteArray xml;
  };
  // The names serve as keys as well as messages: the lookups further down need a case of exactly
  // that name here, so a rename has to be made in both places.
  const std::vector<Case> cases = {
      {"namespaces",
       "<a xmlns='urn:d' xmlns:p='urn:p'><p:b p:x='1' y='2'><c xmlns='' q:z='undeclared'/></p:b><q:e/>"
       "<f xml:lang='en' xmlns:p='urn:other'><p:g/></f></a>"},
      {"CDATA", "<a><![CDATA[one]]><![CDATA[two]]>t<![CDATA[]]>x<![CDATA[ ]] > ]]]]><![CDATA[>]]></a>"},
      {"comments and instructions",
       "<?xml version='1.0'?><!-- before --><?before x?><a><!----><!-- c -->t<?p?><?q  data with ?> inside ?><!--\r\nz--></a>"
       "<!-- after --><?after?>"},
      {"mixed content and references",
       "<a x='&lt;&amp;&gt;&quot;&apos;&#65;&#x42;' y=' s\tp\na\rc\r\ne ' z='&#13;&#10;&#9;\"'>one &amp; two&#13;<b>&#x10000;&#9;</b>"
       "&lt;three&gt;<c>\r\nline\rend\r\n</c>   <d/>\n\t <e>  </e></a>"},
      {"xml:space", "<a> <b xml:space='preserve'> <c> <d xml:space='default'> <e xml:space='other'> </e></d></c></b>"
                    "<f xml:space='PRESERVE'> </f><g xml:space='preserve '> </g></a>"},
      {"white space only", "<a>\n  <b>\n  </b>\n  <c> x </c>\n</a>\n"},
      {"deep nesting", deep},
      {"a thousand attributes", attributes},
      {"UTF-16", Utf16LE(mixed)},
      {"UTF-16 without declaration", Utf16LE(QStringLiteral("<r>\u4E2D\u6587 <b c='\u00E9'/></r>"))},
      {"Latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xE9t\xE9'>caf\xE9 <!-- \xFC -->\xA0<b/></r>"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF<r>\xC3\xA9<b/></r>"},
      {"a text beyond the parser's default limit", "<r><t>" + QByteArray(11 * 1024 * 1024, 'x') + "</t><t/></r>"},
      // The parser's large form only where no entity is declared: the words in a comment
      // declare nothing, a declaration refuses the document on both paths alike.
      {"deep nesting and a comment naming an entity declaration", "<!DOCTYPE d0><!-- <!ENTITY x 'y'> -->" + deep},
      {"deep nesting with an entity declared", "<!DOCTYPE d0 [<!ENTITY x 'y'>]>" + deep},
      {"undeclared entity", "<a>&nope;</a>"},
      {"not well-formed", "<a><b></a>"},
      {"mismatched mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-16'?><r/>"},
      {"document type", "<!DOCTYPE a [<!ENTITY e 'x'>]><a b='&e;'>&e;</a>"},
      {"bare document type", "<?xml version='1.0'?>\n<!DOCTYPE records>\n<records><r id='1'>x</r></records>"},
      {"unused entity", "<!DOCTYPE records [<!ENTITY co \"Example Co\">]>\n<records><r>x</r><!-- <!ENTITY --></records>"},
      {"entities in content and values",
       "<!DOCTYPE a [<!ENTITY co \"Example &amp; Co\"><!ENTITY m \"<b x='1'>in &co;</b>t\"><!ENTITY n '&#38;#60;&co;'>"
       "<!ENTITY ext SYSTEM 'ext.xml'>]>\n<a v='1&co;2&amp;3&n;' w='&#38;'>p&co;q&m;r&co;<c>&n;</c>&amp;&lt;&#65;"
       "<d k='&n;&co;'/></a>"},
      {"external entity referenced", "<!DOCTYPE a [<!ENTITY ext SYSTEM 'ext.xml'>]><a>x&ext;y</a>"},
      {"undeclared entity beside an external subset", "<!DOCTYPE a SYSTEM 'a.dtd'><a>x&nope;y<b c='1'/></a>"},
      {"public identifier", "<!DOCTYPE a PUBLIC '-//Example//DTD A//EN' 'http://example.invalid/a.dtd' [<!ENTITY e 'E'>]>"
                            "<a>&e;</a>"},
      {"attribute defaults", "<!DOCTYPE a [<!ATTLIST a d CDATA 'def' xmlns CDATA 'urn:x' n NMTOKENS #IMPLIED>"
                             "<!ATTLIST b xmlns:p CDATA 'urn:p' p:q CDATA 'pq' xml:space (preserve|default) 'preserve'>]>"
                             "<a n='  one   two '><b> <p:c/> </b><b d='own'/></a>"},
      {"normalised declared values", "<!DOCTYPE a [<!ATTLIST a i ID #IMPLIED t NMTOKEN #IMPLIED>]><a i=' x ' t='\n y\t'/>"},
      {"entity in xml:space", "<!DOCTYPE a [<!ENTITY p 'preserve'>]><a xml:space='&p;'> <b> </b></a>"},
      {"markup mentioning a document type", "<a><!-- <!DOCTYPE x> --><![CDATA[<!ENTITY y 'z'>]]><?p <!DOCTYPE?></a>"},
      {"parameter entities", "<!DOCTYPE a [<!ENTITY % p '<!ENTITY q \"Q\">'>%p;<!ENTITY r '&q;!'>]><a s='&r;'>&r;&q;</a>"},
      {"entity with CR LF", "<!DOCTYPE a [<!ENTITY e 'x\r\ny'>]><a v='&e;'>&e;</a>"},
      {"a rare word far down", [] {
         // 400 ordinary elements push the word beyond the 300 rows that Answers asks about one by
         // one, so its place is found by the searches. It then stands in text, attribute value,
         // comment, CDATA, instruction, after a reference, and as element and attribute name.
         QByteArray xml = "<r>";
         for (int i = 0; i < 400; ++i) xml += "<e k='v" + QByteArray::number(i) + "'>t" + QByteArray::number(i) + "</e>";
         return xml + "<e k='x zebra42'>zebra42 tail</e><!-- zebra42 --><![CDATA[ZEBRA42]]><?p zebra42?><e>a&amp;zebra42</e>"
                      "<zebra42/><f zebra42='1'/></r>";
       }()},
      {"a rare word only through an entity", "<!DOCTYPE r [<!ENTITY z 'zebra42'>]><r><e k='v'>t</e><e k='&z;'/>&z;<e/></r>"},
      {"a rare word before a text past ASCII", "<r><e>zebra42</e><e>\xC3\xA9</e><e>zebra42 tail</e></r>"},
      {"CR LF line ends", "<a k='v\r\nw'>\r\n<b>one\r\ntwo</b>\r\n<![CDATA[c\r\nd]]><!-- e\r\nf --><?p g\r\nh?>\r\n</a>\r\n"},
      {"CR line ends", "<a k='v\rw'>\r<b>one\rtwo</b>\r<![CDATA[c\rd]]><!-- e\rf --><?p g\rh?>\r</a>\r"},
      {"document type with CR LF", "<!DOCTYPE a [\r\n<!ENTITY e 'x'>\r\n]>\r\n<a>\r\n&e;\r\n</a>"},
      {"empty", ""},
      {"line ends in sections", "<d><![CDATA[a\nb]]><!--c\nd--><?p e\nf?><t>g\nh</t><![CDATA[\n]]><!--\n\n--></d>"},
  };
  for (const Case& c : cases) Compare(c.xml, c.name);
  // The parser delivers every line end as a line feed; the same documents with CR LF and CR.
  for (const Case& c : cases) {
    // Skips documents with zero bytes, where replacing single bytes would break the UTF-16 units,
    // those over 1 MiB to save time, and those without a line feed, which have nothing to vary.
    if (c.xml.contains('\0') || c.xml.size() > (1 << 20) || !c.xml.contains('\n')) continue;
    QByteArray lf = c.xml;
    // Everything goes to line feeds first, with CR LF before the lone CR; the other way round each
    // CR LF would become two line feeds. Both variants then start from a fresh copy, as replace
    // works in place.
    lf.replace("\r\n", "\n").replace('\r', '\n');
    Compare(QByteArray(lf).replace("\n", "\r\n"), std::string(c.name) + " (CR LF)");
    Compare(QByteArray(lf).replace('\n', '\r'), std::string(c.name) + " (CR)");
  }
  {
    // A limit met with an entity declared: the full document names the limit, for both.
    const auto it = std::find_if(cases.begin(), cases.end(),
                                 [](const Case& c) { return std::strcmp(c.name, "deep nesting with an entity declared") == 0; });
    EXPECT_EQ(Compare(it->xml, it->name), Seen::BothRefuse);
    XMLSourceTask task;
    ContentWork::LoadResult loaded;
    // Compare leaves the cache empty, and clearing it again keeps this load a parse of its own
    // even if that changes.
    SourceSnapshotCache::Clear();
    task.ParseSource(it->xml, loaded);
    EXPECT_TRUE(loaded.error.startsWith(QLatin1String("The XML nests elements too deeply to be opened."))) << loaded.error.toStdString();
    SourceSnapshotCache::Clear();
  }
  // The generated documents that should open do so through the tree.
  for (const char* name : {"deep nesting", "a thousand attributes", "UTF-16", "Latin-1", "a text beyond the parser's default limit",
                           "deep nesting and a comment naming an entity declaration",
                           "document type", "bare document type", "unused entity", "entities in content and values",
                           "external entity referenced", "undeclared entity beside an external subset", "public identifier",
                           "attribute defaults", "normalised declared values", "entity in xml:space",
                           "markup mentioning a document type", "parameter entities", "entity with CR LF",
                           "CR LF line ends", "CR line ends", "document type with CR LF", "a rare word far down",
                           "a rare word only through an entity", "a rare word before a text past ASCII"}) {
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return std::strcmp(c.name, name) == 0; });
    // Compare alone would also pass if these fell back to the full document; requiring Tree rules
    // that out.
    EXPECT_EQ(Compare(it->xml, name), Seen::Tree) << name;
  }
}

TEST(XMLTreeDifferentialTest, ABranchOfSixteenMillionChildren) {
#if defined(__SANITIZE_ADDRESS__)
  // GCC announces AddressSanitizer by a macro and Clang through __has_feature, hence two branches.
  // The skip returns at run time, so the rest of the test is still compiled.
  GTEST_SKIP() << "the full document of 16 million nodes needs several times its 2 GB under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the full document of 16 million nodes needs several times its 2 GB under AddressSanitizer";
#endif
#endif
  // A root of 16 million empty children, as long branches come; now and then a child with an
  // attribute and a text after a CR LF or a CR, so line ends and kinds meet the long run too.
  constexpr int kChildren = 16'000'000;
  QByteArray bytes;
  // Four bytes for each plain child, about 64 MB, so that appending does not keep moving the
  // buffer.
  bytes.reserve(qsizetype(kChildren) * 4 + 64);
  bytes += "<root>";
  for (int i = 0; i < kChildren; ++i) {
    // True for 16 children, at 999,999, 1,999,999 and so on. The first, third and every second one
    // after have a CR LF before them, the others a lone CR.
    if (i % 1'000'000 == 999'999)
      bytes += (i % 2'000'000 == 999'999 ? "\r\n" : "\r") + QByteArray("<a k='v\r\nw'>t\r\nu</a>");
    else
      bytes += "<a/>";
  }
  bytes += "</root>";
  XMLSourceTask task;
  SourceSnapshotCache::Clear();
  const std::shared_ptr<const XMLTree> tree = task.XMLTreeRoot(bytes);
  ASSERT_NE(tree, nullptr);
  SourceSnapshotCache::Clear();
  {
    // The inner block releases this handle before the loader parses the bytes again, since the
    // full document of so many nodes is very large.
    const XMLDocumentHandle document = task.XMLRoot(bytes);
    EXPECT_EQ(Difference(document, *tree), std::string());
  }
  SourceSnapshotCache::Clear();
  // The window lists the branch from views of the tree: one row a child element (the blank
  // texts before the odd ones are not listed), each row the node at its place.
  XMLSourceTask loader;
  ContentWork::LoadResult loaded;
  loader.ParseSource(bytes, loaded);
  ASSERT_TRUE(loaded.rootRow) << loaded.error.toStdString();
  auto request = TaskHarness::Make<ContentWork::Children>(ContentWork::SourceKind::XML, bytes, loaded.rootRow->path);
  request.rowViews = true;
  const auto listed = TaskHarness::Run(request);
  ASSERT_TRUE(listed->childRows) << listed->error.toStdString();
  const auto childRows = listed->ViewsAs<XMLChildRows>();
  // The root also has 16 blank texts as children. Were they listed, the size would be 16 too high.
  ASSERT_EQ(childRows->Size(), qsizetype(kChildren));
  // Takes both ends and the places around the first unusual child. A listed blank text would push
  // every later row on by one, so row 999,999 would be that text instead of the element with one
  // child.
  for (qsizetype c : {0, 999'998, 999'999, 1'000'000, 14'999'999, kChildren - 1}) {
    const SourceNodeRow row = childRows->Row(c);
    EXPECT_EQ(row.label, QStringLiteral("a")) << c;
    EXPECT_EQ(row.childCount, c % 1'000'000 == 999'999 ? 1 : 0) << c;
  }
  SourceSnapshotCache::Clear();
}

TEST(XMLTreeDifferentialTest, TextsComeFromTheSourceWhereTheyStandUnchanged) {
  // Only what the parser changed (references, line ends) is held a second time: a long plain
  // text costs the tree nothing, a long text with a reference costs its length.
  const auto document = [](const QByteArray& text) {
    // The reference in the last element is in all three documents, so each tree already holds some
    // changed text and the sizes differ only by the text under test.
    return "<r><a k='value'>" + text + "</a><!-- note --><b>a &amp; b</b></r>";
  };
  const QByteArray longText(100000, 'x');
  XMLSourceTask task;
  SourceSnapshotCache::Clear();
  const auto small = task.XMLTreeRoot(document("x"));
  const auto plain = task.XMLTreeRoot(document(longText));
  const auto changed = task.XMLTreeRoot(document(longText + "&amp;"));
  ASSERT_TRUE(small && plain && changed);
  EXPECT_LT(plain->MemoryBytes(), small->MemoryBytes() + 1024);
  // One reference at the end makes the whole run differ from the source, so all 100,001 characters
  // are held again, not just the last one.
  EXPECT_GT(changed->MemoryBytes(), small->MemoryBytes() + 100000);
  const quint32 a = plain->FirstChild(XMLTree::Root());
  // The small size must not come from lost text. The byte array passed in was a temporary, so the
  // tree cannot lean on a copy kept by the caller.
  EXPECT_EQ(plain->TextBytes(plain->FirstChild(a)), longText);
  EXPECT_EQ(plain->AttributeValue(plain->AttributeAt(a, 0)), QByteArray("value"));
  SourceSnapshotCache::Clear();
}

TEST(XMLTreeDifferentialTest, AStopEndsTheTreesParse) {
  {
    // A stop given before the step: even a parse too short to be watched answers nothing.
    auto task = std::make_shared<XMLSourceTask>();
    task->Cancel();
    // Repeated so that a stop noticed only by lucky timing would not pass, and to show that the
    // stop stays in force for later calls on the same task, for both kinds of parse.
    for (int i = 0; i < 20; ++i) {
      EXPECT_THROW(task->XMLTreeRoot("<r/>"), StepCancelled);
      EXPECT_THROW(task->XMLRoot("<r/>"), StepCancelled);
    }
  }
  QByteArray many = "<r";
  // The names all differ, so the tag is well-formed and cannot end the parse early with a
  // duplicate attribute error.
  for (int i = 0; i < 60000; ++i) many += " a" + QByteArray::number(i) + "=\"1\"";
  many += "/>";
  auto task = std::make_shared<XMLSourceTask>();
  // The thread holds the task by shared pointer, so the object lives for as long as either side
  // uses it. The wait lets the parse get under way first; a stop before the start is covered
  // above.
  std::thread stopper([task] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    task->Cancel();
  });
  // Such a tag keeps the parser busy for many seconds: the step ends at the stop, without a tree.
  EXPECT_THROW(task->XMLTreeRoot(many), StepCancelled);
  // A std::thread destroyed while joinable ends the program. The check before it is an EXPECT,
  // which does not leave the test, so the join is reached even when it fails.
  stopper.join();
  SourceSnapshotCache::Clear();
  EXPECT_EQ(SourceSnapshotCache::FindXMLTree(many), nullptr);
}

}  // namespace
