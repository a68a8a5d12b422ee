// Edits read the edited element's span from the compact tree, and a rename makes the new tree
// from the edited one's instead of parsing the new bytes. Both against the slow, sure forms:
// every span the tree tells against a pass of the reader over the text, and every renamed tree
// node for node against a fresh parse of the edited bytes, which are those the full document's
// edit writes.
#include "tree/edit/EditTestSupport.h"

#include "tree/SourceSnapshotCache.h"
#include "xml/XMLSnapshots.h"
#include "tree/StructuredSourceTask.h"
#include "xml/model/XMLNodeRef.h"
#include "xml/XMLRowPath.h"
#include "xml/model/XMLTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using EditTestSupport::Failure;

namespace {

struct Document {
  std::string name;
  QByteArray xml;
  bool everySpanFromTheTree;  // the tree tells every element's span
};

QByteArray Records(int count, const QByteArray& prolog = QByteArray(), const QByteArray& inRecord = QByteArray()) {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog + "<records>\n";
  for (int i = 0; i < count; ++i)
    xml += "  <record id=\"" + QByteArray::number(i) + "\" active=\"true\">\n    <name>record " + QByteArray::number(i) +
           inRecord + "</name>\n    <score>" + QByteArray::number(i % 1000) + ".25</score>\n    <!-- note -->\n  </record>\n";
  return xml + "</records>\n";
}

QByteArray WithLineEnds(QByteArray xml, const char* end) {
  xml.replace("\r\n", "\n").replace('\r', '\n');
  return xml.replace("\n", end);
}

std::vector<Document> Documents() {
  std::vector<Document> documents = {
      {"records", Records(40), true},
      {"records with a bare document type", Records(40, "<!DOCTYPE records>\n"), true},
      {"records with an entity", Records(40, "<!DOCTYPE records [<!ENTITY co \"Example Co\">]>\n", " &co;"), true},
      {"records with a byte-order mark", "\xEF\xBB\xBF" + Records(5), true},
      {"namespaces", "<a xmlns='urn:d' xmlns:p='urn:p'><p:b p:x='1' y='2'><c xmlns='' q='&lt;'/></p:b><p:e/>"
                     "<f xml:lang='en' xmlns:p='urn:other'><p:g/></f></a>", true},
      {"mixed content", "<a x='&lt;&amp;&gt;' y=' s\tp '>one &amp; two&#13;<b>&#x10000;&#9;</b>&lt;three&gt;<c>\nline\n</c>"
                        "   <d/>\n\t <e>  </e><f></f><g\n/><h k=\"a>b\" l='\"'>x</h></a>", true},
      {"sections", "<d><![CDATA[a<b>]]><![CDATA[]]><e/><!--c<d>--><?p e<f?><t>g</t><![CDATA[x]]><![CDATA[y]]><u/>"
                   "<?q?><v/>&#60;<w/></d>", true},
      {"entities", "<!DOCTYPE a [<!ENTITY co \"Example &amp; Co\"><!ENTITY m \"<b x='1'>in &co;</b>t\"><!ENTITY e ''>]>\n"
                   "<a v='1&co;2'>p&co;q&m;r<c>&co;</c><d/>&co;<f>&co;&co;</f><g/>&e;<h/></a>", false},
      {"instructions and comments around", "<?xml version='1.0'?><!-- <r> --><?p <r>?><r><a/>t<b/></r><!-- </r> --><?q </r>?>\n",
       true},
      {"deep", [] {
         QByteArray xml;
         for (int i = 0; i < 60; ++i) xml += "<d" + QByteArray::number(i % 3) + (i % 2 ? ">&#65;" : " k='v'>\n");
         for (int i = 59; i >= 0; --i) xml += "</d" + QByteArray::number(i % 3) + ">";
         return xml;
       }(), true},
  };
  // The parser delivers every line end as a line feed: the same documents with CR LF and CR.
  const size_t plain = documents.size();
  for (size_t i = 0; i < plain; ++i) {
    if (!documents[i].xml.contains('\n')) continue;
    const Document d = documents[i];
    documents.push_back({d.name + " (CR LF)", WithLineEnds(d.xml, "\r\n"), d.everySpanFromTheTree});
    documents.push_back({d.name + " (CR)", WithLineEnds(d.xml, "\r"), d.everySpanFromTheTree});
  }
  return documents;
}

std::shared_ptr<const XMLTree> FreshTree(const QByteArray& bytes) {
  SourceSnapshotCache::Clear();
  XMLSourceTask task;
  auto tree = task.XMLTreeRoot(bytes);
  SourceSnapshotCache::Clear();
  return tree;
}

// Every element below the document element, with the elements above it.
void ForEachElement(const XMLTree& tree, const std::function<void(const QList<XMLNodeRef>&)>& visit) {
  std::vector<QList<XMLNodeRef>> stack{{XMLNodeRef(&tree, XMLTree::Root())}};
  while (!stack.empty()) {
    const QList<XMLNodeRef> scope = stack.back();
    stack.pop_back();
    visit(scope);
    for (quint32 c = tree.FirstChild(scope.last().TreeNode()); c != XMLTree::kNone; c = tree.NextSibling(c))
      if (tree.IsElement(c)) stack.push_back(scope + QList<XMLNodeRef>{XMLNodeRef(&tree, c)});
  }
}

// The reader's pass over the text for the same element.
std::optional<XMLElementSpan> ReadSpan(const XMLTree& tree, const QList<XMLNodeRef>& scope, qint64 mark) {
  QList<qint64> ordinals;
  QStringList names{scope.first().Name()};
  QList<qint64> counts{XMLSourceEditTask::XMLElementChildren(scope.first())};
  for (qsizetype i = 1; i < scope.size(); ++i) {
    qint64 ordinal = 0;
    for (XMLNodeRef c = scope.at(i - 1).FirstChild(); c && !(c == scope.at(i)); c = c.Next())
      if (c.IsElement()) ++ordinal;
    ordinals.append(ordinal);
    names.append(scope.at(i).Name());
    counts.append(XMLSourceEditTask::XMLElementChildren(scope.at(i)));
  }
  XMLSourceEditTask task;
  std::optional<XMLElementSpan> span;
  Failure([&] { span = task.XMLSourceSpan(tree.Source().mid(mark), ordinals, names, counts); });
  return span;
}

TEST(XMLTreeSpans, EveryElementsSpanTheTreeTellsIsTheOneTheTextHas) {
  for (const Document& d : Documents()) {
    const auto tree = FreshTree(d.xml);
    ASSERT_TRUE(tree) << d.name;
    const qint64 mark = d.xml.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    int told = 0, elements = 0;
    ForEachElement(*tree, [&](const QList<XMLNodeRef>& scope) {
      ++elements;
      const std::optional<XMLElementSpan> fromTree = XMLSourceEditTask::XMLTreeSpan(*tree, scope);
      const std::optional<XMLElementSpan> read = ReadSpan(*tree, scope, mark);
      const std::string at = d.name + " element " + std::to_string(scope.last().TreeNode());
      if (!fromTree) {
        EXPECT_FALSE(d.everySpanFromTheTree) << at << ": the tree did not tell";
        return;
      }
      ++told;
      ASSERT_TRUE(read) << at << ": the tree tells a span the text does not have";
      EXPECT_EQ(*fromTree->open - mark, *read->open) << at;
      EXPECT_EQ(*fromTree->contentStart - mark, *read->contentStart) << at;
      EXPECT_EQ(*fromTree->contentEnd - mark, *read->contentEnd) << at;
      EXPECT_EQ(*fromTree->finish - mark, *read->finish) << at;
    });
    EXPECT_GT(told, 0) << d.name;
    if (d.everySpanFromTheTree) {
      EXPECT_EQ(told, elements) << d.name;
    }
  }
}

TEST(XMLTreeSpans, NoneForATreeReadThroughAConverter) {
  QByteArray utf16("\xFF\xFE", 2);
  for (char c : QByteArray("<r><a/>t</r>")) utf16.append(c).append('\0');
  const auto tree = FreshTree(utf16);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->RootOpen(), XMLTree::kNone);
  EXPECT_FALSE(XMLSourceEditTask::XMLTreeSpan(*tree, {XMLNodeRef(tree.get(), XMLTree::Root())}));
}

// Empty when the trees agree node for node through everything the reading side asks.
std::string Difference(const XMLTree& a, const XMLTree& b) {
  if (a.NodeCount() != b.NodeCount()) return "node count";
  if (a.Encoding() != b.Encoding() || a.Source() != b.Source()) return "encoding or source";
  if (a.RootOpen() != b.RootOpen() || a.RootFinish() != b.RootFinish()) return "document element's tags";
  if (a.DeclaresAttributes() != b.DeclaresAttributes()) return "attribute declarations";
  for (quint32 n = 0; n < a.NodeCount(); ++n) {
    const std::string at = "node " + std::to_string(n) + ": ";
    if (a.KindOf(n) != b.KindOf(n) || a.Name(n) != b.Name(n) || a.NameBytes(n) != b.NameBytes(n)) return at + "kind or name";
    if (a.TextBytes(n) != b.TextBytes(n)) return at + "text";
    if (a.IsBlank(n) != b.IsBlank(n) || a.Preserves(n) != b.Preserves(n) || a.HasNoData(n) != b.HasNoData(n)) return at + "flags";
    if (a.FirstChild(n) != b.FirstChild(n) || a.NextSibling(n) != b.NextSibling(n) || a.SubtreeEnd(n) != b.SubtreeEnd(n))
      return at + "links";
    // A text is held as a range of the source or in the tree's own text as the parser's buffer
    // stood when it was read; a range both hold is the same.
    if (a.SourceEnd(n) != b.SourceEnd(n) && a.SourceEnd(n) != 0 && b.SourceEnd(n) != 0) return at + "source end";
    if (a.AttributeCount(n) != b.AttributeCount(n)) return at + "attribute count";
    for (quint32 i = 0; i < a.AttributeCount(n); ++i) {
      const XMLTree::Attribute& x = a.AttributeAt(n, i);
      const XMLTree::Attribute& y = b.AttributeAt(n, i);
      if (a.AttributeName(x) != b.AttributeName(y) || a.RawAttributeValue(x) != b.RawAttributeValue(y) ||
          a.AttributeValue(x) != b.AttributeValue(y) || XMLTree::IsDeclaration(x) != XMLTree::IsDeclaration(y) ||
          XMLTree::HasReferences(x) != XMLTree::HasReferences(y))
        return at + "attribute " + std::to_string(i);
    }
  }
  if (XMLNodeRef(&a, XMLTree::Root()).Markup() != XMLNodeRef(&b, XMLTree::Root()).Markup()) return "markup";
  return std::string();
}

ContentWork::TreeEdit Rename(const QByteArray& bytes, const QString& path, const QString& name) {
  ContentWork::TreeEdit r;
  r.treeBytes = bytes;
  r.treeEncoding = QStringLiteral("UTF-8");
  r.path = path;
  r.action = ContentWork::TreeEditAction::Edit;
  r.name = name;
  r.replaceValue = false;
  return r;
}

// The edit's new bytes, with the source loaded as the full document (the reader's pass finds
// the span, the new bytes are parsed) or as the tree; the tree the edit left for the new bytes.
QByteArray Edited(const ContentWork::TreeEdit& request, bool fromDocument, std::shared_ptr<const XMLTree>* tree = nullptr,
                  QString* failure = nullptr, ContentWork::TreeEditResult* answer = nullptr) {
  SourceSnapshotCache::Clear();
  XMLSourceEditTask task;
  if (fromDocument) SourceSnapshotCache::StoreXML(request.treeBytes, task.XMLRoot(request.treeBytes));
  else EXPECT_TRUE(task.XMLTreeRoot(request.treeBytes));
  ContentWork::TreeEditResult result;
  const QString error = Failure([&] { task.PrepareTreeEdit(request, result); });
  if (failure) *failure = error;
  else EXPECT_EQ(error, QString()) << request.path.toStdString();
  const QByteArray bytes = result.bytes.value_or(QByteArray());
  if (tree) *tree = SourceSnapshotCache::FindXMLTree(bytes);
  if (answer) *answer = result;
  SourceSnapshotCache::Clear();
  return bytes;
}

// One edit made through the tree and through the full document: the bytes and the error agree,
// and where there are new bytes, the tree the edit left is a fresh parse of them.
struct BothWays {
  QByteArray bytes;
  ContentWork::TreeEditResult tree, document;
  std::shared_ptr<const XMLTree> made, fresh;
};

BothWays EditBothWays(const ContentWork::TreeEdit& request, const std::string& at) {
  BothWays out;
  QString error, documentError;
  out.bytes = Edited(request, false, &out.made, &error, &out.tree);
  EXPECT_EQ(out.bytes, Edited(request, true, nullptr, &documentError, &out.document)) << at;
  EXPECT_EQ(error, documentError) << at;
  if (out.bytes.isEmpty()) return out;
  out.fresh = FreshTree(out.bytes);
  if (!out.made || !out.fresh) {
    ADD_FAILURE() << at << ": no tree for the new bytes";
    out.bytes.clear();
    return out;
  }
  EXPECT_EQ(Difference(*out.made, *out.fresh), std::string()) << at;
  return out;
}

// Element paths (child positions) of the document element, its first and last element child
// and the last element of all.
QStringList Targets(const XMLTree& tree) {
  QStringList paths{QString()};
  QString first, last, deepest;
  qint64 i = 0;
  for (quint32 c = tree.FirstChild(XMLTree::Root()); c != XMLTree::kNone; c = tree.NextSibling(c), ++i) {
    if (!tree.IsElement(c)) continue;
    if (first.isEmpty()) first = QString::number(i);
    last = QString::number(i);
  }
  QString path;
  for (quint32 n = XMLTree::Root();;) {
    quint32 lastElement = XMLTree::kNone;
    qint64 at = 0, lastAt = 0;
    for (quint32 c = tree.FirstChild(n); c != XMLTree::kNone; c = tree.NextSibling(c), ++at)
      if (tree.IsElement(c)) lastElement = c, lastAt = at;
    if (lastElement == XMLTree::kNone) break;
    path += (path.isEmpty() ? QString() : QStringLiteral("/")) + QString::number(lastAt);
    n = lastElement;
  }
  for (const QString& p : {first, last, path})
    if (!p.isEmpty() && !paths.contains(p)) paths.append(p);
  return paths;
}

TEST(XMLTreeRename, TheRenamedTreeIsTheFreshParseOfTheNewBytes) {
  for (const Document& d : Documents()) {
    const auto original = FreshTree(d.xml);
    ASSERT_TRUE(original) << d.name;
    for (const QString& path : Targets(*original)) {
      const XMLNodeRef element = XMLRowPath::Resolve(XMLNodeRef(original.get(), XMLTree::Root()), path);
      // Longer, shorter, a name the document holds already, and one with a prefix it declares.
      QStringList names{element.Name() + QStringLiteral("-renamed"), QStringLiteral("r"), QStringLiteral("score")};
      if (d.xml.contains("xmlns:p='urn:p'")) names.append(QStringLiteral("p:renamed"));
      for (const QString& name : names) {
        if (name == element.Name()) continue;
        const std::string at = d.name + " at \"" + path.toStdString() + "\" to " + name.toStdString();
        const ContentWork::TreeEdit request = Rename(d.xml, path, name);
        std::shared_ptr<const XMLTree> renamed;
        const QByteArray bytes = Edited(request, false, &renamed);
        EXPECT_EQ(bytes, Edited(request, true)) << at;
        ASSERT_TRUE(renamed) << at;
        const auto fresh = FreshTree(bytes);
        ASSERT_TRUE(fresh) << at;
        EXPECT_EQ(Difference(*renamed, *fresh), std::string()) << at;
        // Made from the edited tree, not parsed: a fresh parse gives the document element's
        // name the first id, the renamed tree keeps the ids it had and adds the new name last.
        if (path.isEmpty() && name.endsWith(QLatin1String("-renamed")) && d.everySpanFromTheTree) {
          EXPECT_NE(renamed->NameId(XMLTree::Root()), fresh->NameId(XMLTree::Root())) << at;
        }
      }
    }
  }
}

ContentWork::TreeEdit EditLeaf(const QByteArray& bytes, const QString& path, const QString& value) {
  ContentWork::TreeEdit r = Rename(bytes, path, QString());
  r.action = ContentWork::TreeEditAction::EditLeaf;
  r.value = value;
  return r;
}

TEST(XMLTreeLeafEdit, TheTreeWithANewTextIsTheFreshParseOfTheNewBytes) {
  int edited = 0;
  for (const Document& d : Documents()) {
    const auto original = FreshTree(d.xml);
    ASSERT_TRUE(original) << d.name;
    for (const QString& path : Targets(*original)) {
      const XMLNodeRef element = XMLRowPath::Resolve(XMLNodeRef(original.get(), XMLTree::Root()), path);
      qint64 i = 0;
      for (XMLNodeRef c = element.FirstChild(); c; c = c.Next(), ++i) {
        const int kind = c.Kind();
        if (kind != 3 && kind != 4 && kind != 8) continue;
        const QString leaf = (path.isEmpty() ? QString() : path + u'/') + QString::number(i);
        // Longer, shorter, white space only, one the text must escape, and none at all.
        for (const QString& value : {QStringLiteral("a longer value than before"), QStringLiteral("x"),
                                     QStringLiteral("  \n "), QStringLiteral("a < b & c"), QString()}) {
          const std::string at = d.name + " at \"" + leaf.toStdString() + "\" to \"" + value.toStdString() + "\"";
          if (EditBothWays(EditLeaf(d.xml, leaf, value), at).bytes.isEmpty()) continue;
          ++edited;
        }
      }
    }
  }
  EXPECT_GT(edited, 200);
}

ContentWork::TreeEdit Add(const QByteArray& bytes, const QString& path, const QString& name, const QString& value) {
  ContentWork::TreeEdit r = Rename(bytes, path, name);
  r.action = ContentWork::TreeEditAction::Add;
  r.value = value;
  return r;
}

// Every element of the document, an element's path being its child positions.
QStringList EveryElement(const XMLTree& tree) {
  QStringList paths;
  std::vector<std::pair<quint32, QString>> stack{{XMLTree::Root(), QString()}};
  while (!stack.empty()) {
    const auto [node, path] = stack.back();
    stack.pop_back();
    paths.append(path);
    qint64 i = 0;
    for (quint32 c = tree.FirstChild(node); c != XMLTree::kNone; c = tree.NextSibling(c), ++i)
      if (tree.IsElement(c)) stack.push_back({c, (path.isEmpty() ? QString() : path + u'/') + QString::number(i)});
  }
  return paths;
}

// An element's own text given in its edit, the name kept: where the element holds one text,
// the tree is the edited one's with that text changed, and the window's next rows are the
// full document's.
TEST(XMLTreeElementText, TheTreeWithAnElementsNewTextIsTheFreshParseOfTheNewBytes) {
  int made = 0;
  int fromTheEditedTree = 0;
  for (const Document& d : Documents()) {
    const auto original = FreshTree(d.xml);
    ASSERT_TRUE(original) << d.name;
    for (const QString& path : EveryElement(*original)) {
      const XMLNodeRef element = XMLRowPath::Resolve(XMLNodeRef(original.get(), XMLTree::Root()), path);
      // Longer, shorter, white space only, one the text must escape, and none at all.
      for (const QString& value : {QStringLiteral("a longer value than before"), QStringLiteral("x"),
                                   QStringLiteral("  \n "), QStringLiteral("a < b & c\r"), QString()}) {
        const std::string at = d.name + " at \"" + path.toStdString() + "\" to \"" + value.toStdString() + "\"";
        ContentWork::TreeEdit request = Rename(d.xml, path, element.Name());
        request.value = value;
        request.replaceValue = true;
        const BothWays edit = EditBothWays(request, at);
        if (edit.bytes.isEmpty()) continue;
        EXPECT_EQ(edit.tree.reveal, edit.document.reveal) << at;
        EXPECT_TRUE(edit.tree.selectedRow == edit.document.selectedRow) << at;
        EXPECT_TRUE(edit.tree.valueRow == edit.document.valueRow) << at;
        EXPECT_TRUE(edit.tree.rootRow == edit.document.rootRow) << at;
        EXPECT_EQ(edit.tree.details.value_or(XMLNodeDetails()).displayPath,
                  edit.document.details.value_or(XMLNodeDetails()).displayPath) << at;
        if (edit.tree.moved.has_value()) ++fromTheEditedTree;
        ++made;
      }
    }
  }
  EXPECT_GT(made, 100);
  EXPECT_GT(fromTheEditedTree, 20);
}

TEST(XMLTreeAdd, TheTreeWithAnAddedElementIsTheFreshParseOfTheNewBytes) {
  int made = 0;
  int fromTheEditedTree = 0;
  for (const Document& d : Documents()) {
    const auto original = FreshTree(d.xml);
    ASSERT_TRUE(original) << d.name;
    for (const QString& path : EveryElement(*original)) {
      // With a text and without, white space only, a name the document holds, one the text must
      // escape, and names the tree leaves to a parse (a prefix, a letter past ASCII).
      const std::vector<std::pair<QString, QString>> adds{
          {QStringLiteral("added"), QStringLiteral("new text")}, {QStringLiteral("x.y-z_1"), QString()},
          {QStringLiteral("w"), QStringLiteral(" \n\t ")},        {QStringLiteral("name"), QStringLiteral("record 7")},
          {QStringLiteral("e"), QStringLiteral("a < b & c\r")},   {QStringLiteral("p:q"), QStringLiteral("t")},
          {QStringLiteral("\u00e9l"), QStringLiteral("\u00e9t\u00e9")}};
      for (const auto& [name, value] : adds) {
        const std::string at = d.name + " at \"" + path.toStdString() + "\" adding " + name.toStdString();
        const BothWays edit = EditBothWays(Add(d.xml, path, name, value), at);
        if (edit.bytes.isEmpty()) continue;
        const ContentWork::TreeEditResult& answer = edit.tree;
        const ContentWork::TreeEditResult& documentAnswer = edit.document;
        // The rows the window shows next are those the full document's edit tells.
        EXPECT_EQ(answer.reveal, documentAnswer.reveal) << at;
        EXPECT_TRUE(answer.selectedRow == documentAnswer.selectedRow) << at;
        EXPECT_TRUE(answer.parentRow == documentAnswer.parentRow) << at;
        EXPECT_TRUE(answer.rootRow == documentAnswer.rootRow) << at;
        EXPECT_EQ(answer.details.value_or(XMLNodeDetails()).displayPath,
                  documentAnswer.details.value_or(XMLNodeDetails()).displayPath) << at;
        // Made from the edited tree, not parsed: a fresh parse numbers a new name before the
        // names first met after it, the made tree adds it last.
        const auto idOf = [&](const XMLTree& tree) {
          for (quint32 n = 0; n < tree.NodeCount(); ++n)
            if (tree.IsElement(n) && tree.NameBytes(n) == "added") return tree.NameId(n);
          return XMLTree::kNone;
        };
        if (name == QLatin1String("added") && idOf(*edit.made) != idOf(*edit.fresh)) ++fromTheEditedTree;
        ++made;
      }
    }
  }
  EXPECT_GT(made, 500);
  EXPECT_GT(fromTheEditedTree, 10);
}

ContentWork::TreeEdit Remove(const QByteArray& bytes, const QString& path) {
  ContentWork::TreeEdit r = Rename(bytes, path, QString());
  r.action = ContentWork::TreeEditAction::Remove;
  return r;
}

TEST(XMLTreeRemove, TheTreeWithoutAnElementIsTheFreshParseOfTheNewBytes) {
  int made = 0;
  for (const Document& d : Documents()) {
    const auto original = FreshTree(d.xml);
    ASSERT_TRUE(original) << d.name;
    for (const QString& path : EveryElement(*original)) {
      if (path.isEmpty()) continue;
      const std::string at = d.name + " removing \"" + path.toStdString() + "\"";
      const BothWays edit = EditBothWays(Remove(d.xml, path), at);
      if (edit.bytes.isEmpty()) continue;
      const ContentWork::TreeEditResult& answer = edit.tree;
      const ContentWork::TreeEditResult& documentAnswer = edit.document;
      EXPECT_EQ(answer.reveal, documentAnswer.reveal) << at;
      EXPECT_TRUE(answer.selectedRow == documentAnswer.selectedRow) << at;
      EXPECT_TRUE(answer.rootRow == documentAnswer.rootRow) << at;
      EXPECT_EQ(answer.adjacentText, documentAnswer.adjacentText) << at;
      EXPECT_EQ(answer.oldChildCount, documentAnswer.oldChildCount) << at;
      ++made;
    }
  }
  EXPECT_GT(made, 300);
}

TEST(XMLTreeAdd, EditsOneAfterAnotherOnATreeOfManyBlocksKeepItTheFreshParse) {
  // Over 65,536 nodes a block: the edits below, each on the tree the one before made, move
  // blocks, share them, and renumber nodes across them; a rename first leaves blocks with
  // shifted offsets.
  QByteArray bytes = Records(25000);
  std::shared_ptr<const XMLTree> tree = FreshTree(bytes);
  ASSERT_TRUE(tree);
  ASSERT_GT(tree->NodeCount(), 4u << 16);
  const QString middle = QString::number(2 * 12000 + 1), last = QString::number(2 * 24999 + 1);
  const std::vector<ContentWork::TreeEdit> edits{
      Rename(QByteArray(), QStringLiteral("1"), QStringLiteral("first-record")),
      Add(QByteArray(), middle, QStringLiteral("added"), QStringLiteral("in the middle")),
      Add(QByteArray(), middle + QStringLiteral("/1"), QStringLiteral("e"), QString()),
      Add(QByteArray(), QStringLiteral("1"), QStringLiteral("added"), QStringLiteral("in the first")),
      Add(QByteArray(), last, QStringLiteral("added"), QString()),
      Add(QByteArray(), QString(), QStringLiteral("at-the-end"), QStringLiteral("of the root")),
      Add(QByteArray(), QStringLiteral("1/1"), QStringLiteral("x"), QStringLiteral("y")),
      Remove(QByteArray(), middle + QStringLiteral("/1")),
      Remove(QByteArray(), QStringLiteral("1")),
      Remove(QByteArray(), last),
      Remove(QByteArray(), QStringLiteral("3/3")),
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    ContentWork::TreeEdit request = edits[i];
    request.treeBytes = bytes;
    const std::string at = "edit " + std::to_string(i);
    SourceSnapshotCache::Clear();
    SourceSnapshotCache::StoreXMLTree(bytes, tree);
    XMLSourceEditTask task;
    ContentWork::TreeEditResult result;
    EXPECT_EQ(Failure([&] { task.PrepareTreeEdit(request, result); }), QString()) << at;
    const QByteArray edited = result.bytes.value_or(QByteArray());
    const std::shared_ptr<const XMLTree> changed = SourceSnapshotCache::FindXMLTree(edited);
    ASSERT_TRUE(changed) << at;
    ContentWork::TreeEditResult documentResult;
    EXPECT_EQ(edited, Edited(request, true, nullptr, nullptr, &documentResult)) << at;
    EXPECT_EQ(result.reveal, documentResult.reveal) << at;
    EXPECT_TRUE(result.selectedRow == documentResult.selectedRow) << at;
    EXPECT_TRUE(result.parentRow == documentResult.parentRow) << at;
    const auto fresh = FreshTree(edited);
    ASSERT_TRUE(fresh) << at;
    EXPECT_EQ(Difference(*changed, *fresh), std::string()) << at;
    bytes = edited;
    tree = changed;
  }
  SourceSnapshotCache::Clear();
}

TEST(XMLTreeRename, WhereTheNameDecidesMoreTheNewBytesAreParsed) {
  // Declared attributes go by the element's name: the renamed element loses the default and the
  // normalisation of its declared value.
  const QByteArray xml = "<!DOCTYPE r [<!ATTLIST a t NMTOKENS #IMPLIED d CDATA 'def'>]><r><a t=' x  y '/><b/></r>";
  const ContentWork::TreeEdit request = Rename(xml, QStringLiteral("0"), QStringLiteral("c"));
  std::shared_ptr<const XMLTree> renamed;
  const QByteArray bytes = Edited(request, false, &renamed);
  EXPECT_EQ(bytes, "<!DOCTYPE r [<!ATTLIST a t NMTOKENS #IMPLIED d CDATA 'def'>]><r><c t=' x  y '/><b/></r>");
  ASSERT_TRUE(renamed);
  const auto fresh = FreshTree(bytes);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(Difference(*renamed, *fresh), std::string());
  const quint32 c = renamed->FirstChild(XMLTree::Root());
  EXPECT_EQ(renamed->AttributeValue(renamed->AttributeAt(c, 0)), QByteArray(" x  y "));
}

TEST(XMLTreeRename, ANulAfterTheDocumentElementIsRefusedOnBothPaths) {
  // The parser would end the document at the NUL and hide what follows it; neither the tree nor
  // the full document takes such a source, so no edit writes it back with a hidden tail.
  const QByteArray xml = QByteArray("<doc>\r\n<a/>\r\n</doc>\r\n<!-- c -->") + QByteArray(2, '\0') + "<b>unclosed";
  SourceSnapshotCache::Clear();
  XMLSourceEditTask task;
  EXPECT_FALSE(task.XMLTreeRoot(xml));
  EXPECT_TRUE(Failure([&] { task.XMLRoot(xml); }).contains(QLatin1String("NUL character (line 4, byte 32")));
  ContentWork::TreeEditResult result;
  const QString refused = Failure([&] { task.PrepareTreeEdit(Rename(xml, QString(), QStringLiteral("d")), result); });
  EXPECT_TRUE(refused.contains(QLatin1String("NUL character"))) << refused.toStdString();
  EXPECT_FALSE(result.bytes.has_value());
  SourceSnapshotCache::Clear();
}

}  // namespace
