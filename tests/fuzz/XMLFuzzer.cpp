// The compact XML tree against the parser's full document of the same bytes: what one refuses
// the other does (a document the tree leaves to the full document aside), and node for node,
// through the one interface the reading side uses, the same kinds, names, contents, attributes,
// white-space visibility and markup.
#include "FuzzSupport.h"

#include "core/RuntimeException.h"
#include "docengine/SourceSnapshotCache.h"
#include "docengine/StructuredSourceTask.h"
#include "docengine/XMLDocumentHandle.h"
#include "docengine/XMLNodeRef.h"
#include "docengine/XMLTree.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  StructuredSourceTask task;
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
  if (!opens) {
    FUZZ_CHECK(!tree, kName, QStringLiteral("the tree opens what the full document refuses"));
    return 0;
  }
  // A document with a document type is the full document's alone.
  if (!tree) return 0;
  FUZZ_CHECK(document.Encoding() == tree->Encoding(), kName, QStringLiteral("encoding"));
  Compare(document.Root(), XMLNodeRef(tree.get(), XMLTree::Root()));
  return 0;
}
