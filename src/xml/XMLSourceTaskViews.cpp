#include "xml/XMLSourceTask.h"

#include "core/DocumentText.h"
#include "xml/XMLExpansionRefused.h"
#include "xml/XMLNodeRows.h"
#include "xml/XMLRowPath.h"
#include "xml/model/XMLTree.h"
#include "tree/ContentWorkerRequest.h"

#include <QStringMatcher>

#include <algorithm>

namespace {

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

void XMLSourceTask::PrepareChildren(const ContentWork::Children& request, ContentWork::ChildrenResult& result) {
  QList<SourceNodeRow> rows;
  const QString& path = request.path;
  const XMLDocumentHandle document = XMLSource(request.bytes);
  const XMLNodeRef node = XMLRowPath::Resolve(document.Root(), path);
  const QString prefix = path.isEmpty() ? QString() : path + u'/';
  if (request.rowViews && document.Tree()) {
    // Views of the tree's nodes: the rows are made only as they are shown.
    auto views = std::make_shared<XMLChildRows>();
    views->Tree = document.Tree();
    views->Prefix = prefix;
    views->ParentIndices = XMLRowPath::Parts(path);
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
    result.childRows = std::move(views);
    return;
  }
  QList<qint64> indices = XMLRowPath::Parts(path);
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
  if (!IsCancelled()) result.rows = rows;
}

void XMLSourceTask::PrepareDetails(const ContentWork::Details& request, ContentWork::DetailsResult& result) {
  using Purpose = ContentWork::DetailsPurpose;
  const Purpose purpose = request.purpose;
  const QString& path = request.path;
  const XMLDocumentHandle document = XMLSource(request.bytes);
  const XMLNodeRef element = document.Root();
  if (purpose == Purpose::CopyPath) {
    result.text = XMLDisplayPath(element, path);
    return;
  }
  const XMLNodeRef node = XMLRowPath::Resolve(element, path);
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
  try {
    PrepareXMLDetails(node, purpose, markup, details, documentText, nodeInfo, request.bytes.size());
  } catch (const XMLExpansionRefused& e) {
    result.error = e.Message();
    result.told = true;
    return;
  }
  if (details.text) result.text = *details.text;
  if (details.attributes) result.attributes = details.attributes;
}

void XMLSourceTask::PrepareSearch(const ContentWork::Search& request, ContentWork::SearchResult& result) {
  QList<SourceNodeRow> rows;
  PrepareXMLSearch(request.query, request.bytes, rows);
  if (IsCancelled()) return;
  result.rows = rows;
  result.limited = rows.size() >= kSearchLimit;
}

void XMLSourceTask::PrepareXMLSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows) {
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
      case 1: match.append(XMLNodeRows::Label(node)); break;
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

SourceNodeRow XMLSourceTask::XMLRow(const XMLNodeRef& node, const QString& path, const QString& displayPath) {
  return XMLNodeRows::Row(node, path, displayPath, [this] { return IsCancelled(); });
}

SourceNodeRow XMLSourceTask::XMLRowAt(const XMLNodeRef& node, const QString& path, QList<qint64> indices,
                                      const QString& displayPath) {
  return XMLNodeRows::RowAt(node, path, std::move(indices), displayPath, [this] { return IsCancelled(); });
}

QString XMLSourceTask::XMLDisplayPath(const XMLNodeRef& root, const QString& path) {
  return XMLNodeRows::DisplayPath(root, path, [this] { return IsCancelled(); });
}
