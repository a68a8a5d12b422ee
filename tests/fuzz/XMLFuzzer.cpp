// The compact XML tree against the parser's full document of the same bytes: what one refuses
// the other does (a document the tree leaves to the full document aside), and node for node,
// through the one interface the reading side uses, the same kinds, names, contents, attributes,
// white-space visibility and markup. Then the edits' use of the tree: every element span the
// tree tells is the one the reader's pass over the text finds, and a rename of the document
// element and of the last element, and a new content for a text, section or comment below
// them, write the bytes the full document's edit writes and leave the tree a fresh parse of
// them builds; so do an element added to each of them and one removed, and the edit tells the
// same rows.
#include "FuzzSupport.h"

#include "core/RuntimeException.h"
#include "tree/SourceSnapshotCache.h"
#include "xml/XMLSnapshots.h"
#include "tree/StructuredSourceTask.h"
#include "xml/XMLRowPath.h"
#include "xml/XMLSourceTask.h"
#include "xml/model/XMLDocumentHandle.h"
#include "xml/model/XMLNodeRef.h"
#include "xml/model/XMLTree.h"
#include "xml/edit/XMLSourceEditTask.h"

#include <libxml/parser.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kName = "xml";

void Compare(const XMLNodeRef& documentRoot, const XMLNodeRef& treeRoot) {
  struct Pair {
    XMLNodeRef dom;
    XMLNodeRef tree;
    QString path;
  };
  std::vector<Pair> stack{{documentRoot, treeRoot, QStringLiteral("/")}};
  while (!stack.empty()) {
    const Pair p = stack.back();
    stack.pop_back();
    const QString& at = p.path;
    FUZZ_CHECK(p.dom.Kind() == p.tree.Kind(), kName, at + QStringLiteral(": kind %1 vs %2").arg(p.dom.Kind()).arg(p.tree.Kind()));
    FUZZ_CHECK(p.dom.Name() == p.tree.Name(), kName, at + QStringLiteral(": name \"%1\" vs \"%2\"").arg(p.dom.Name(), p.tree.Name()));
    FUZZ_CHECK(p.dom.Content() == p.tree.Content(), kName,
               at + QStringLiteral(": content \"%1\" vs \"%2\"")
                        .arg(QString::fromLatin1(p.dom.Content().toPercentEncoding()),
                             QString::fromLatin1(p.tree.Content().toPercentEncoding())));
    FUZZ_CHECK(p.dom.IsBlankText() == p.tree.IsBlankText(), kName, at + QStringLiteral(": blank"));
    if (p.dom.IsElement())
      FUZZ_CHECK(p.dom.SpacePreserved() == p.tree.SpacePreserved(), kName, at + QStringLiteral(": xml:space"));
    const auto domAttributes = p.dom.Attributes();
    const auto treeAttributes = p.tree.Attributes();
    FUZZ_CHECK(domAttributes.size() == treeAttributes.size(), kName, at + QStringLiteral(": attribute count"));
    for (size_t i = 0; i < domAttributes.size(); ++i) {
      FUZZ_CHECK(p.dom.AttributeName(domAttributes[i]) == p.tree.AttributeName(treeAttributes[i]), kName,
                 at + QStringLiteral(": attribute name"));
      FUZZ_CHECK(p.dom.AttributeValue(domAttributes[i], 1 << 20) == p.tree.AttributeValue(treeAttributes[i], 1 << 20),
                 kName, at + QStringLiteral(": attribute value"));
    }
    FUZZ_CHECK(p.dom.Markup() == p.tree.Markup(), kName, at + QStringLiteral(": markup"));
    int domPreserves = -1;
    int treePreserves = -1;
    XMLNodeRef treeChild = p.tree.FirstChild();
    qint64 i = 0;
    for (XMLNodeRef domChild = p.dom.FirstChild(); domChild; domChild = domChild.Next(), ++i) {
      FUZZ_CHECK(bool(treeChild), kName, at + QStringLiteral(": fewer children in the tree"));
      FUZZ_CHECK(p.dom.ChildIsVisible(domChild, domPreserves) == p.tree.ChildIsVisible(treeChild, treePreserves), kName,
                 at + QStringLiteral(": visibility of child %1").arg(i));
      stack.push_back({domChild, treeChild, at + QString::number(i) + u'/'});
      treeChild = treeChild.Next();
    }
    FUZZ_CHECK(!treeChild, kName, at + QStringLiteral(": more children in the tree"));
  }
}

// The trees the same through everything the reading side asks, node for node.
void CompareTrees(const XMLTree& a, const XMLTree& b, const QString& at) {
  FUZZ_CHECK(a.NodeCount() == b.NodeCount(), kName, at + QStringLiteral(": node count"));
  FUZZ_CHECK(a.RootOpen() == b.RootOpen() && a.RootFinish() == b.RootFinish(), kName, at + QStringLiteral(": root tags"));
  for (quint32 n = 0; n < a.NodeCount(); ++n) {
    const QString node = at + QStringLiteral(": node %1").arg(n);
    FUZZ_CHECK(a.KindOf(n) == b.KindOf(n) && a.NameBytes(n) == b.NameBytes(n) && a.TextBytes(n) == b.TextBytes(n), kName,
               node + QStringLiteral(" kind, name or text"));
    // Whether a text is held as a range of the source or in the tree's own text depends on
    // where the parser's buffer stood when it was read; a range both hold is the same.
    FUZZ_CHECK(a.IsBlank(n) == b.IsBlank(n) && a.Preserves(n) == b.Preserves(n) && a.NextSibling(n) == b.NextSibling(n) &&
                   a.FirstChild(n) == b.FirstChild(n) &&
                   (a.SourceEnd(n) == b.SourceEnd(n) || a.SourceEnd(n) == 0 || b.SourceEnd(n) == 0),
               kName, node + QStringLiteral(" flags, links or source end"));
    FUZZ_CHECK(a.AttributeCount(n) == b.AttributeCount(n), kName, node + QStringLiteral(" attribute count"));
    for (quint32 i = 0; i < a.AttributeCount(n); ++i) {
      const XMLTree::Attribute& x = a.AttributeAt(n, i);
      const XMLTree::Attribute& y = b.AttributeAt(n, i);
      FUZZ_CHECK(a.AttributeName(x) == b.AttributeName(y) && a.RawAttributeValue(x) == b.RawAttributeValue(y) &&
                     (x.name & 0xE0000000u) == (y.name & 0xE0000000u),
                 kName, node + QStringLiteral(" attribute %1").arg(i));
    }
  }
}

// Spans of the first elements, from the tree against the reader's pass over the text.
void CompareSpans(const std::shared_ptr<const XMLTree>& tree, const QByteArray& bytes) {
  const qint64 mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  struct Open {
    QList<XMLNodeRef> scope;
    QList<qint64> ordinals;
    QStringList names;
  };
  std::vector<Open> stack{{{XMLNodeRef(tree.get(), XMLTree::Root())}, {}, {tree->Name(XMLTree::Root())}}};
  for (int seen = 0; !stack.empty() && seen < 64; ++seen) {
    const Open o = stack.back();
    stack.pop_back();
    const std::optional<XMLElementSpan> fromTree = XMLSourceEditTask::XMLTreeSpan(*tree, o.scope);
    if (fromTree) {
      QList<qint64> counts;
      for (const XMLNodeRef& e : o.scope) counts.append(XMLSourceEditTask::XMLElementChildren(e));
      XMLSourceEditTask task;
      std::optional<XMLElementSpan> read;
      try {
        read = task.XMLSourceSpan(bytes.mid(mark), o.ordinals, o.names, counts);
      } catch (const RuntimeException&) {
      }
      // The reader may refuse what the parser accepts; where it reads, the two agree.
      if (read) {
        FUZZ_CHECK(*fromTree->open - mark == *read->open && *fromTree->contentStart - mark == *read->contentStart &&
                       *fromTree->contentEnd - mark == *read->contentEnd && *fromTree->finish - mark == *read->finish,
                   kName, QStringLiteral("span of element %1: %2..%3 from the tree, %4..%5 read")
                              .arg(o.scope.last().TreeNode())
                              .arg(*fromTree->open - mark)
                              .arg(*fromTree->finish - mark)
                              .arg(*read->open)
                              .arg(*read->finish));
      }
    }
    qint64 ordinal = 0;
    for (XMLNodeRef c = o.scope.last().FirstChild(); c; c = c.Next()) {
      if (!c.IsElement()) continue;
      stack.push_back({o.scope + QList<XMLNodeRef>{c}, o.ordinals + QList<qint64>{ordinal++}, o.names + QStringList{c.Name()}});
    }
  }
}

// A rename (or, with a value, a leaf's new content; or with add, an element added) through the
// tree against the same through the full document.
void CompareEdit(const QByteArray& bytes, const QString& path, const QString& name, const QString& value = QString(),
                 bool add = false, bool remove = false) {
  ContentWork::TreeEdit request;
  request.treeBytes = bytes;
  request.treeEncoding = QStringLiteral("UTF-8");
  request.path = path;
  using Action = ContentWork::TreeEditAction;
  request.action = remove ? Action::Remove : add ? Action::Add : value.isEmpty() ? Action::Edit : Action::EditLeaf;
  const QString actionName = QLatin1String(remove ? "remove" : add ? "add" : value.isEmpty() ? "edit" : "edit-leaf");
  request.name = name;
  request.replaceValue = false;
  if (!value.isEmpty()) request.value = value;
  ContentWork::TreeEditResult treeResult, documentResult;
  const auto edit = [&](bool fromDocument, std::shared_ptr<const XMLTree>* tree) {
    SourceSnapshotCache::Clear();
    XMLSourceEditTask task;
    ContentWork::TreeEditResult& result = fromDocument ? documentResult : treeResult;
    QString error;
    try {
      if (fromDocument) SourceSnapshotCache::StoreXML(bytes, task.XMLRoot(bytes));
      else task.XMLTreeRoot(bytes);
      task.PrepareTreeEdit(request, result);
    } catch (const RuntimeException& e) {
      error = e.Message();
    }
    const QByteArray out = result.bytes.value_or(QByteArray());
    if (tree) *tree = SourceSnapshotCache::FindXMLTree(out);
    SourceSnapshotCache::Clear();
    return std::make_pair(out, error);
  };
  std::shared_ptr<const XMLTree> renamed;
  const auto fromTree = edit(false, &renamed);
  const auto fromDocument = edit(true, nullptr);
  const QString at = QStringLiteral("%1 of \"%2\"").arg(actionName, path);
  // The reader's pass is stricter than the parser in places (names of the newer edition): what
  // it refuses, the tree's spans may still edit.
  const bool readerRefused =
      fromDocument.second == QStringLiteral("The selected element could not be matched to an editable tag in the XML source.");
  if (!readerRefused) {
    FUZZ_CHECK(fromTree.first == fromDocument.first, kName, at + QStringLiteral(": other bytes"));
    FUZZ_CHECK(fromTree.second.isEmpty() == fromDocument.second.isEmpty(), kName,
               at + QStringLiteral(": \"%1\" vs \"%2\"").arg(fromTree.second, fromDocument.second));
    if ((add || remove) && fromTree.second.isEmpty())
      FUZZ_CHECK(treeResult.reveal == documentResult.reveal && treeResult.selectedRow == documentResult.selectedRow &&
                     treeResult.parentRow == documentResult.parentRow && treeResult.rootRow == documentResult.rootRow,
                 kName, at + QStringLiteral(": other rows"));
  }
  if (!renamed) return;
  XMLSourceTask task;
  const std::shared_ptr<const XMLTree> fresh = task.XMLTreeRoot(fromTree.first);
  SourceSnapshotCache::Clear();
  FUZZ_CHECK(bool(fresh), kName, at + QStringLiteral(": the new bytes have no tree"));
  CompareTrees(*renamed, *fresh, at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  XMLSourceTask task;
  SourceSnapshotCache::Clear();
  XMLDocumentHandle document;
  bool opens = true;
  try {
    document = task.XMLRoot(bytes);
  } catch (const RuntimeException&) {
    opens = false;
  }
  SourceSnapshotCache::Clear();
  const std::shared_ptr<const XMLTree> tree = task.XMLTreeRoot(bytes);
  SourceSnapshotCache::Clear();
  {
    // Read in parts, as a large document is: what the read whole answers, the same tree.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    XMLTree::Outcome wholeOutcome = XMLTree::Outcome::Refused;
    XMLTree::Outcome partsOutcome = XMLTree::Outcome::Refused;
    QString wholeError;
    QString partsError;
    const auto whole = XMLTree::Parse(bytes, options, nullptr, wholeOutcome, &wholeError);
    const auto inParts = XMLTree::ParseInParts(bytes, options, 2 + static_cast<int>(size % 4), partsOutcome, &partsError);
    FUZZ_CHECK(wholeOutcome == partsOutcome && wholeError == partsError, kName,
               QStringLiteral("read in parts: outcome or message \"%1\" vs \"%2\"").arg(wholeError, partsError));
    if (whole && inParts) CompareTrees(*whole, *inParts, QStringLiteral("read in parts"));
  }
  if (!opens) {
    FUZZ_CHECK(!tree, kName, QStringLiteral("the tree opens what the full document refuses"));
    return 0;
  }
  // A document with a document type is the full document's alone.
  if (!tree) return 0;
  FUZZ_CHECK(document.Encoding() == tree->Encoding(), kName, QStringLiteral("encoding"));
  Compare(document.Root(), XMLNodeRef(tree.get(), XMLTree::Root()));

  CompareSpans(tree, bytes);
  // The document element, and the last element child all the way down.
  QString last;
  for (quint32 n = XMLTree::Root();;) {
    quint32 found = XMLTree::kNone;
    qint64 i = 0, at = 0;
    for (quint32 c = tree->FirstChild(n); c != XMLTree::kNone; c = tree->NextSibling(c), ++i)
      if (tree->IsElement(c)) found = c, at = i;
    if (found == XMLTree::kNone) break;
    last += (last.isEmpty() ? QString() : QStringLiteral("/")) + QString::number(at);
    n = found;
  }
  CompareEdit(bytes, QString(), QStringLiteral("renamed-root"));
  if (!last.isEmpty()) CompareEdit(bytes, last, QStringLiteral("e"));
  // Elements added with a text, with one of white space, and with none.
  CompareEdit(bytes, QString(), QStringLiteral("added"), QStringLiteral("new text"), true);
  CompareEdit(bytes, QString(), QStringLiteral("a"), QStringLiteral(" \n "), true);
  if (!last.isEmpty()) {
    CompareEdit(bytes, last, QStringLiteral("e"), QString(), true);
    CompareEdit(bytes, last.section(u'/', 0, 0), QStringLiteral("added"), QStringLiteral("t"), true);
    CompareEdit(bytes, last, QString(), QString(), false, true);
    CompareEdit(bytes, last.section(u'/', 0, 0), QString(), QString(), false, true);
    const qint64 first = [&] {
      qint64 i = 0;
      for (quint32 c = tree->FirstChild(XMLTree::Root()); c != XMLTree::kNone; c = tree->NextSibling(c), ++i)
        if (tree->IsElement(c)) return i;
      return qint64(-1);
    }();
    if (first >= 0) CompareEdit(bytes, QString::number(first), QString(), QString(), false, true);
  }
  // The first text, section or comment below the document element and below the last element.
  for (const QString& parent : {QString(), last}) {
    const XMLNodeRef element = XMLRowPath::Resolve(XMLNodeRef(tree.get(), XMLTree::Root()), parent);
    qint64 i = 0;
    for (XMLNodeRef c = element.FirstChild(); c; c = c.Next(), ++i) {
      if (c.Kind() != 3 && c.Kind() != 4 && c.Kind() != 8) continue;
      CompareEdit(bytes, (parent.isEmpty() ? QString() : parent + u'/') + QString::number(i), QString(),
                  QStringLiteral("new value"));
      break;
    }
    if (last.isEmpty()) break;
  }
  return 0;
}
