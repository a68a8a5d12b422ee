#include "docengine/StructuredSourceTask.h"
#include "core/DocumentText.h"

#include <QHash>

#include "docengine/JSONChildRows.h"
#include "docengine/JSONSearchScan.h"

#include <QStringBuilder>
#include <QStringMatcher>

#include <algorithm>


namespace {

constexpr qsizetype kSearchLimit = 500;

// Appends decoded UTF-8 text; ASCII, the common case, without a string of its own.
void AppendText(QString& out, const QByteArray& bytes) {
  for (const char c : bytes) {
    if (c & 0x80) {
      out.append(DocumentText::FromUtf8(bytes));
      return;
    }
  }
  out.append(QLatin1StringView(bytes.constData(), bytes.size()));
}

bool HasNonSpace(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

}  // namespace

void StructuredSourceTask::PrepareChildren(const ContentWork::Children& request, ContentWork::ChildrenResult& result) {
  QList<SourceNodeRow> rows;
  const QString& path = request.path;
  if (request.kind == ContentWork::SourceKind::JSON) {
    auto views = std::make_shared<JSONChildRows>(JSONChildViews(request));
    if (IsCancelled()) return;
    if (request.rowViews) {
      result.childRows = std::move(views);
      return;
    }
    if (!views->AppendRows(rows, [this] { return IsCancelled(); })) return;
  } else {
    const XMLDocumentHandle document = XMLSource(request.bytes);
    const XMLNodeRef node = ResolveXMLNode(document.Root(), path);
    const QString prefix = path.isEmpty() ? QString() : path + u'/';
    if (request.rowViews && document.Tree()) {
      // Views of the tree's nodes: the rows are made only as they are shown.
      auto views = std::make_shared<XMLChildRows>();
      views->Tree = document.Tree();
      views->Prefix = prefix;
      views->ParentIndices = XMLPathParts(path);
      int preserves = -1;
      quint32 j = 0;
      for (XMLNodeRef child = node.FirstChild(); child; child = child.Next(), ++j) {
        if ((j & 4095) == 0 && IsCancelled()) return;
        if (!node.ChildIsVisible(child, preserves)) continue;
        if (views->Nodes.size() < j) {
          // From the first child left out on, every row keeps its position.
          if (views->Positions.empty())
            for (quint32 k = 0; k < views->Nodes.size(); ++k) views->Positions.push_back(k);
          views->Positions.push_back(j);
        }
        views->Nodes.push_back(child.TreeNode());
      }
      if (IsCancelled()) return;
      result.xmlChildRows = std::move(views);
      return;
    }
    QList<qint64> indices = XMLPathParts(path);
    indices.append(0);
    qint64 j = 0;
    int preserves = -1;
    qsizetype visible = 0;
    for (XMLNodeRef child = node.FirstChild(); child; child = child.Next())
      if (node.ChildIsVisible(child, preserves)) ++visible;
    rows.reserve(visible);
    for (XMLNodeRef child = node.FirstChild(); child; child = child.Next(), ++j) {
      if ((j & 1023) == 0 && IsCancelled()) break;
      if (!node.ChildIsVisible(child, preserves)) continue;
      indices.last() = j;
      rows.append(XMLRowAt(child, prefix + QString::number(j), indices, QString()));
    }
  }
  if (!IsCancelled()) result.rows = rows;
}

JSONChildRows StructuredSourceTask::JSONChildViews(const ContentWork::Children& request) {
  JSONChildRows views;
  const JSONValue root = JSONRoot(request.bytes);
  views.ParentPath = request.path;
  views.ParentParts = request.parts.isEmpty() ? JSONPathParts(request.path) : request.parts;
  const JSONValue node = ResolveJSONParts(root, views.ParentParts, [this] { return IsCancelled(); });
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

void StructuredSourceTask::PrepareDetails(const ContentWork::Details& request, ContentWork::DetailsResult& result) {
  using Purpose = ContentWork::DetailsPurpose;
  const Purpose purpose = request.purpose;
  const QString& path = request.path;
  if (request.kind == ContentWork::SourceKind::JSON) {
    const JSONValue root = JSONRoot(request.bytes);
    const JSONValue node = request.parts.isEmpty() ? ResolveJSON(root, path)
                                                   : ResolveJSONParts(root, request.parts, [this] { return IsCancelled(); });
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
    return;
  }
  const XMLDocumentHandle document = XMLSource(request.bytes);
  const XMLNodeRef element = document.Root();
  if (purpose == Purpose::CopyPath) {
    result.text = XMLDisplayPath(element, path);
    return;
  }
  const XMLNodeRef node = ResolveXMLNode(element, path);
  const bool nodeInfo = request.includeNodeInfo.value_or(true);
  bool markup = false;
  if (purpose == Purpose::CopyXML)
    markup = true;
  else if (purpose == Purpose::Display)
    markup = request.previewXML.value_or(true);
  const bool display = purpose == Purpose::Display;
  QString documentText;
  if (markup && path.isEmpty() && !IsCancelled()) {
    // Even the document's own text is only previewed on the main thread; Copy XML gives it whole.
    documentText = display ? XMLDocumentPreview(document, request.bytes) : XMLDocumentSource(document, request.bytes);
  }
  if (display && nodeInfo) result.displayPath = XMLDisplayPath(element, path);
  XMLNodeDetails details;
  PrepareXMLDetails(node, purpose, markup, details, documentText, nodeInfo);
  if (details.text) result.text = *details.text;
  if (details.attributes) result.attributes = details.attributes;
}

void StructuredSourceTask::PrepareSearch(const ContentWork::Search& request, ContentWork::SearchResult& result) {
  QList<SourceNodeRow> rows;
  if (request.kind == ContentWork::SourceKind::JSON)
    PrepareJSONSearch(request.query, request.bytes, rows);
  else
    PrepareXMLSearch(request.query, request.bytes, rows);
  if (IsCancelled()) return;
  if (request.kind == ContentWork::SourceKind::JSON && !rows.isEmpty()) {
    // Each match's node, found as the window would find it from the match's steps but in one
    // pass, so the window need not walk to far items of long arrays itself.
    const JSONValue root = JSONRoot(request.bytes);
    JSONStepCursor cursor;
    std::vector<quint32> nodes;
    nodes.reserve(static_cast<size_t>(rows.size()));
    for (const SourceNodeRow& row : rows) {
      if (IsCancelled()) return;
      try {
        nodes.push_back(ResolveJSONParts(root, row.parts, {}, &cursor).index);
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

void StructuredSourceTask::PrepareJSONSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows) {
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

void StructuredSourceTask::JSONSearchWalk(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows,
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
      const QString literal = JSONKeyLiteral(child.label);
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

void StructuredSourceTask::PrepareXMLSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows) {
  const XMLDocumentHandle document = XMLSource(bytes);
  // Most searches of a big document find nothing: a pass over its text says so, where it can;
  // the same pass bounds where a match can start, and nodes wholly before that are not tested.
  quint32 bound = 0;
  if (document.Tree()) {
    bound = document.Tree()->FirstPossibleMatch(query);
    if (bound == XMLTree::kNone) return;
  }
  const XMLNodeRef element = document.Root();
  const QStringMatcher matcher(query, Qt::CaseInsensitive);
  const auto cancelled = [this] { return IsCancelled(); };
  QString match;  // reused for every node
  // A node's search text: its label or name, then its content or its attributes' names and values.
  const auto matches = [&](const XMLNodeRef& node) {
    match.resize(0);
    const int kind = node.Kind();
    switch (kind) {
      case 3: match.append(QLatin1StringView("#text")); break;
      case 4: match.append(QLatin1StringView("#cdata-section")); break;
      case 8: match.append(QLatin1StringView("#comment")); break;
      case 1: match.append(XMLLabel(node)); break;
      default: match.append(node.Name());
    }
    switch (kind) {
      case 3:
      case 4:
      case 8:
      case 7:
        match.append(u' ');
        AppendText(match, node.Content());
        break;
      case 1:
        node.ForEachAttribute([&](const XMLNodeRef::Attribute& a) {
          if (IsCancelled()) return false;
          match.append(u' ').append(node.AttributeName(a)).append(u' ');
          node.AppendAttributeValue(match, a, kPreviewLimit, cancelled);
          return true;
        });
        break;
      default:
        break;
    }
    return HasNonSpace(match) && matcher.indexIn(match) >= 0;
  };
  const auto found = [&](const XMLNodeRef& node, const QString& path) {
    rows.append(XMLRow(node, path, XMLDisplayPath(element, path)));
  };

  if (const std::shared_ptr<const XMLTree>& tree = document.Tree()) {
    // The tree holds its nodes in the walk's order (document order): one pass over them, with
    // the open elements on a stack for the positions a match's path is made of.
    struct Open {
      quint32 node;
      quint32 end;
      qint64 position;  // among its parent's children
      qint64 next = 0;  // position of the next child
    };
    std::vector<Open> open;
    const quint32 count = tree->NodeCount();
    for (quint32 i = 0; i < count && rows.size() < kSearchLimit; ++i) {
      if ((i & 4095) == 0 && IsCancelled()) return;
      while (!open.empty() && open.back().end <= i) open.pop_back();
      qint64 position = 0;
      if (!open.empty()) {
        position = open.back().next++;
        // A hidden white-space node is neither tested nor entered; its index stays used.
        if (tree->IsBlank(i) && !tree->Preserves(open.back().node)) continue;
      }
      if ((bound == 0 || tree->SourceEnd(i) > bound) && matches(XMLNodeRef(tree.get(), i))) {
        QString path;
        for (size_t k = 1; k < open.size(); ++k) path.append(QString::number(open[k].position)).append(u'/');
        if (!open.empty()) path.append(QString::number(position));
        found(XMLNodeRef(tree.get(), i), path);
      }
      if (tree->IsElement(i)) open.push_back({i, tree->SubtreeEnd(i), position});
    }
    return;
  }

  struct Frame {
    XMLNodeRef node;
    qint64 position = 0;  // among the parent's children; the path is made from these for a match
    bool visited = false;
    qint64 next = 0;
    XMLNodeRef nextChild{};
    int preserves = -1;  // xml:space answer for this node's children, looked up once
  };
  std::vector<Frame> stack;
  stack.push_back({element});
  qint64 steps = 0;
  while (!stack.empty() && rows.size() < kSearchLimit && ((++steps & 255) != 0 || !IsCancelled())) {
    Frame& f = stack.back();
    if (!f.visited) {
      f.visited = true;
      f.nextChild = f.node.FirstChild();
      if (matches(f.node)) {
        QString path;
        for (size_t i = 1; i < stack.size(); ++i) {
          if (i > 1) path.append(u'/');
          path.append(QString::number(stack[i].position));
        }
        found(f.node, path);
      }
      continue;
    }
    if (!f.nextChild) {
      stack.pop_back();
      continue;
    }
    const XMLNodeRef child = f.nextChild;
    const qint64 n = f.next;
    f.nextChild = child.Next();
    f.next++;
    // A hidden white-space node is neither tested nor entered; its index stays used.
    if (!f.node.ChildIsVisible(child, f.preserves)) continue;
    stack.push_back({child, n});
  }
}
