#include "json/JSONSourceTask.h"

#include "core/DocumentText.h"
#include "core/RuntimeException.h"
#include "json/JSONChildRows.h"
#include "json/JSONRowPath.h"
#include "json/JSONSearchScan.h"
#include "tree/ContentWorkerRequest.h"

#include <QStringBuilder>
#include <QStringMatcher>

void JSONSourceTask::PrepareChildren(const ContentWork::Children& request, ContentWork::ChildrenResult& result) {
  QList<SourceNodeRow> rows;
  auto views = std::make_shared<JSONChildRows>(JSONChildViews(request));
  if (IsCancelled()) return;
  if (request.rowViews) {
    result.childRows = std::move(views);
    return;
  }
  if (!views->AppendRows(rows, [this] { return IsCancelled(); })) return;
  if (!IsCancelled()) result.rows = rows;
}

JSONChildRows JSONSourceTask::JSONChildViews(const ContentWork::Children& request) {
  JSONChildRows views;
  const JSONValue root = JSONRoot(request.bytes);
  views.ParentPath = request.path;
  views.ParentParts = request.parts.isEmpty() ? JSONRowPath::Parts(request.path, [this] { return IsCancelled(); }) : request.parts;
  const JSONValue node = JSONRowPath::Resolve(root, views.ParentParts, [this] { return IsCancelled(); });
  views.Tree = node.tree;
  if (node.IsNull() || IsCancelled()) return views;
  const JSONTree& tree = *node.tree;
  if (node.Kind() == JSONTree::Kind::Object) {
    views.Members = true;
    views.Nodes = SortedMembers(node, &views.Positions);
  } else if (node.Kind() == JSONTree::Kind::Array) {
    const quint32 count = tree.ChildCount(node.index);
    views.Nodes.reserve(count);
    quint32 child = tree.FirstChild(node.index);
    for (quint32 i = 0; i < count; ++i, child = tree.NextSibling(child)) {
      if ((i & 4095) == 0 && IsCancelled()) return views;
      views.Nodes.push_back(child);
    }
  }
  return views;
}

void JSONSourceTask::PrepareDetails(const ContentWork::Details& request, ContentWork::DetailsResult& result) {
  using Purpose = ContentWork::DetailsPurpose;
  const Purpose purpose = request.purpose;
  const QString& path = request.path;
  const JSONValue root = JSONRoot(request.bytes);
  const JSONValue node = request.parts.isEmpty() ? ResolveJSON(root, path)
                                                 : JSONRowPath::Resolve(root, request.parts, [this] { return IsCancelled(); });
  if (IsCancelled()) return;
  const bool asJSON = purpose == Purpose::CopyJSON;
  if (purpose == Purpose::Display) {
    // A display text lands in a text control on the main thread: cut it, and do not build
    // more of a large container than the cut keeps. Copy Value gives the whole text.
    QString text;
    if (!node.IsNull() && node.tree->IsContainer(node.index))
      text = JSONPreviewText(node);
    else
      text = JSONText(node, false);
    result.text = CutPreview(text, QStringLiteral("Copy Value"));
  } else {
    result.text = JSONText(node, asJSON);
  }
}

void JSONSourceTask::PrepareSearch(const ContentWork::Search& request, ContentWork::SearchResult& result) {
  QList<SourceNodeRow> rows;
  PrepareJSONSearch(request.query, request.bytes, rows);
  if (IsCancelled()) return;
  if (!rows.isEmpty()) {
    // Each match's node, found as the window would find it from the match's steps but in one
    // pass, so the window need not walk to far items of long arrays itself.
    const JSONValue root = JSONRoot(request.bytes);
    JSONRowPath::StepCursor cursor;
    std::vector<quint32> nodes;
    nodes.reserve(static_cast<size_t>(rows.size()));
    for (const SourceNodeRow& row : rows) {
      if (IsCancelled()) return;
      try {
        nodes.push_back(JSONRowPath::Resolve(root, row.parts, {}, &cursor).index);
      } catch (const RuntimeException&) {
        nodes.push_back(ContentWorkerResult::kNoNode);  // the window finds it, and fails, as it always did
      }
    }
    result.rowTree = root.tree;
    result.rowNodes = std::move(nodes);
  }
  result.rows = rows;
  result.limited = rows.size() >= kSearchLimit;
}

void JSONSourceTask::PrepareJSONSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows) {
  const JSONValue root = JSONRoot(bytes);
  const auto cancelled = [this] { return IsCancelled(); };
  // Where the query's anchor stands in few places, the walk visits only the subtrees holding
  // one; where it stands nowhere, nothing can match.
  JSONSearchScan::Spots spots;
  if (spots.Find(*root.tree, query, cancelled)) {
    if (!spots.Empty()) JSONSearchWalk(query, bytes, rows, &spots);
    return;
  }
  // Most searches of a big document find nothing: a quick pass says so without the full walk.
  if (IsCancelled() || JSONSearchScan::Scan(*root.tree, query, cancelled) == JSONSearchScan::Answer::NoHit) return;
  JSONSearchWalk(query, bytes, rows);
}

void JSONSourceTask::JSONSearchWalk(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows,
                                          const JSONSearchScan::Spots* spots) {
  struct Frame {
    quint32 node;
    QString label;
    QString path;
    bool visited = false;
    bool pass = false;  // children whose subtree holds no spot are passed by: the path lacks the anchor
    qsizetype next = 0;
    QList<quint32> keys;  // objects: members in sorted order, taken at the first visit
    quint32 nextChild = 0;  // arrays: node of item "next"
  };
  const JSONValue root = JSONRoot(bytes);
  const std::shared_ptr<const JSONTree> tree = root.tree;
  const QStringMatcher matcher(query, Qt::CaseInsensitive);
  QString match;  // reused for every node: no allocation once it is big enough
  std::vector<Frame> stack;
  Frame rootFrame;
  rootFrame.node = 0;
  rootFrame.label = QStringLiteral("#root");
  rootFrame.path = QStringLiteral("$");
  rootFrame.pass = spots != nullptr;  // "#root" and "$" never hold an anchor
  stack.push_back(std::move(rootFrame));
  quint32 passed = 0;
  while (!stack.empty() && rows.size() < kSearchLimit && !IsCancelled()) {
    Frame& f = stack.back();
    const JSONTree::Kind kind = tree->KindOf(f.node);
    if (!f.visited) {
      f.visited = true;
      match.resize(0);
      match.append(f.label).append(u' ').append(f.path);
      if (kind == JSONTree::Kind::Object) {
        f.keys = SortedMembers(JSONValue{tree, f.node});
      } else if (kind == JSONTree::Kind::Array) {
        f.nextChild = tree->FirstChild(f.node);
      } else {
        match.append(u' ').append(JSONText(JSONValue{tree, f.node}, false));
      }
      if (matcher.indexIn(match) >= 0) rows.append(JSONRow(JSONValue{tree, f.node}, f.label, f.path));
      continue;
    }
    // The next child to visit, passing by those that cannot match (with a look at the cancel
    // flag every few thousand of them).
    const bool object = kind == JSONTree::Kind::Object;
    const qsizetype count = object ? f.keys.size()
                            : kind == JSONTree::Kind::Array ? static_cast<qsizetype>(tree->ChildCount(f.node)) : 0;
    quint32 node = 0;
    bool has = false;
    while (!has && f.next < count) {
      if (object) {
        node = f.keys.at(f.next);
      } else {
        node = f.nextChild;
        f.nextChild = tree->NextSibling(node);
      }
      has = !f.pass || spots->InSubtree(*tree, node, object);
      if (!has) {
        f.next++;
        if ((++passed & 4095) == 0 && IsCancelled()) return;
      }
    }
    if (!has) {
      stack.pop_back();
      continue;
    }
    Frame child;
    child.node = node;
    child.pass = f.pass;
    if (object) {
      child.label = DocumentText::FromUtf8(tree->KeyBytes(node));
      const QString literal = JSONRowPath::KeyLiteral(child.label);
      child.path = f.path % u'[' % literal % u']';
      // The path gains the anchor only within this step: "[" and "]" are no part of an anchor.
      if (child.pass && spots->InText(literal)) child.pass = false;
    } else {
      child.label = JSONChildRows::IndexLabel(static_cast<quint32>(f.next));
      child.path = f.path + child.label;
    }
    f.next++;
    stack.push_back(std::move(child));  // f is not used after this
  }
}

