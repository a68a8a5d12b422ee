#include "docengine/edit/StructuredSourceEditTask.h"
#include "core/DocumentText.h"

#include "core/InvalidArgumentException.h"
#include "docengine/SourceSnapshotCache.h"
#include "docengine/edit/SourceTranscoding.h"

#include <future>
#include <system_error>

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether the encoded new text keeps every byte of the original body outside the range that
// the edit changed. Decoding and encoding again is not always the identity (two byte
// sequences may stand for one character), and then bytes far from the edit would change.
bool KeepsBytesOutsideEdit(const QByteArray& text, const QByteArray& newText, const QByteArray& body,
                           const QByteArray& encoded, const QString& encoding) {
  const qsizetype shorter = std::min(text.size(), newText.size());
  qsizetype prefix = 0;
  while (prefix < shorter && text.at(prefix) == newText.at(prefix)) ++prefix;
  while (prefix > 0 && prefix < text.size() && IsContinuation(text.at(prefix))) --prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && text.at(text.size() - 1 - suffix) == newText.at(newText.size() - 1 - suffix))
    ++suffix;
  while (suffix > 0 && IsContinuation(text.at(text.size() - suffix))) --suffix;

  QByteArray head;
  QByteArray tail;
  if (!SourceTranscoding::Convert(text.left(prefix), QStringLiteral("UTF-8"), encoding, head, false)) return false;
  if (!SourceTranscoding::Convert(text.right(suffix), QStringLiteral("UTF-8"), encoding, tail)) return false;
  if (head.size() + tail.size() > body.size() || head.size() + tail.size() > encoded.size()) return false;
  return body.startsWith(head) && encoded.startsWith(head) && body.endsWith(tail) && encoded.endsWith(tail);
}

}  // namespace

void StructuredSourceEditTask::PrepareTreeEdit(const ContentWork::TreeEdit& request,
                                               ContentWork::TreeEditResult& result) {
  // The next save hashes the document's file, which the edit leaves as it is: the hash runs
  // now, beside the edit, and the save takes it while the file stays in the state hashed.
  std::future<void> snapshot;
  if (!request.source.isEmpty()) {
    try {
      snapshot = std::async(std::launch::async, [this, file = request.source] { KeepSourceSnapshot(file); });
    } catch (const std::system_error&) {
      // no thread to be had: the save hashes the file itself
    }
  }
  if (request.kind == ContentWork::SourceKind::JSON)
    PrepareJSONTreeEdit(request, result);
  else
    PrepareXMLTreeEdit(request, result);
}

void StructuredSourceEditTask::PrepareXMLTreeEdit(const ContentWork::TreeEdit& request,
                                                  ContentWork::TreeEditResult& result) {
  const QByteArray& source = request.treeBytes;
  const QString& encodingName = request.treeEncoding;
  const QByteArray text = DecodeSourceUtf8(source, encodingName);
  QString revealPath;
  const QByteArray newText = EditXMLTree(text, request, revealPath, result);
  if (IsCancelled() || newText == text) return;

  QByteArray mark;
  const QString encoding = SourceEncoding(source, encodingName, mark);
  const QString unsaveable = QStringLiteral("Some characters cannot be saved in this XML file’s encoding.");
  QByteArray encoded;
  if (SourceTranscoding::IsUTF8Name(encoding)) {
    encoded = newText;
  } else {
    QByteArray back;
    if (!SourceTranscoding::Convert(newText, QStringLiteral("UTF-8"), encoding, encoded) ||
        !SourceTranscoding::Convert(encoded, encoding, QStringLiteral("UTF-8"), back) || back != newText)
      throw InvalidArgumentException(unsaveable);
    if (!KeepsBytesOutsideEdit(text, newText, source.mid(mark.size()), encoded, encoding))
      throw InvalidArgumentException(QStringLiteral(
          "This edit cannot be saved in the XML file’s encoding without changing other parts of the file."));
  }
  const QByteArray bytes = mark + encoded;

  // A rename leaves every other node as it was, at offsets moved by the name's change: the new
  // tree is the edited one's with those changes, as a parse of the new bytes would build it.
  // So does a new text, section or comment content, and an added or removed element (the nodes
  // after it numbered on).
  std::shared_ptr<const XMLTree> made;  // the new tree when made from the edited one's
  quint32 added = XMLTree::kNone;        // an added element's node in it
  if (mXMLChange && mXMLEditTree && mark.size() == mXMLEditMark && encoded.constData() == newText.constData()) {
    const XMLTreeChange& c = *mXMLChange;
    if (c.added) added = mXMLEditTree->SubtreeEnd(c.element);
    if (std::shared_ptr<const XMLTree> changed =
            c.added ? mXMLEditTree->WithChild(bytes, c.element, c.name, c.at, c.delta, c.start, c.length)
            : c.removed != XMLTree::kNone ? mXMLEditTree->WithoutChild(bytes, c.element, c.removed, c.at, c.delta)
            : c.leaf == XMLTree::kNone    ? mXMLEditTree->Renamed(bytes, c.element, c.name, c.shifts)
                                          : mXMLEditTree->WithText(bytes, c.leaf, c.start, c.length, c.oldEnd, c.delta)) {
      made = changed;
      SourceSnapshotCache::StoreXMLTree(bytes, std::move(changed));
    }
  }
  const std::optional<XMLTreeChange> change = std::move(mXMLChange);
  mXMLChange.reset();

  const XMLDocumentHandle document = XMLSource(bytes);
  if (IsCancelled()) return;
  const XMLNodeRef documentElement = document.Root();
  if (!documentElement) throw InvalidArgumentException(QStringLiteral("The XML source must have a document element."));
  QStringList reveal;
  XMLNodeRef node;
  XMLNodeRef parent;  // the node's parent once known
  if (change && change->added && made && document.Tree() == made && added < made->NodeCount() &&
      made->IsElement(added) && made->NameBytes(added) == change->name) {
    // The added element is the last child of the element the path names, numbered where that
    // element's subtree ended.
    parent = XMLNodeRef(made.get(), change->element);
    reveal.append(QString());
    for (qint64 step : XMLPathParts(request.path))
      reveal.append(reveal.size() == 1 ? QString::number(step) : reveal.last() + u'/' + QString::number(step));
    const QString position = QString::number(XMLChildCount(parent) - 1);
    reveal.append(reveal.size() == 1 ? position : reveal.last() + u'/' + position);
    node = XMLNodeRef(made.get(), added);
  } else if (change && !change->added && (change->removed == XMLTree::kNone || made) && document.Tree() &&
             change->element < document.Tree()->NodeCount() && document.Tree()->IsElement(change->element) &&
             document.Tree()->NameBytes(change->element) == change->name) {
    // Such an edit keeps every node where it was, numbered as it was: the element and the rows
    // above it are found without walking their siblings.
    QList<qint64> steps = XMLPathParts(request.path);
    if ((change->leaf != XMLTree::kNone || change->removed != XMLTree::kNone) && !steps.isEmpty()) steps.removeLast();
    reveal.append(QString());
    for (qint64 step : steps)
      reveal.append(reveal.size() == 1 ? QString::number(step) : reveal.last() + u'/' + QString::number(step));
    node = XMLNodeRef(document.Tree().get(), change->element);
  } else {
    reveal = XMLRevealPaths(documentElement, revealPath);
    node = ResolveXMLNode(documentElement, reveal.last());
  }
  QString selectedPath = reveal.last();

  const bool leaf = request.action == ContentWork::TreeEditAction::EditLeaf;
  if (leaf) {
    const qint64 oldChildCount = result.oldChildCount.value_or(-1);
    const qint64 leafIndex = result.leafIndex.value_or(-1);
    const int leafType = result.leafType.value_or(0);
    const QString leafValue = result.leafValue.value_or(QString());
    const qint64 count = XMLChildCount(node);
    if (leafType == 3 && leafValue.isEmpty() && count == oldChildCount - 1) {
      result.leafHidden = true;
    } else {
      if (count != oldChildCount || leafIndex < 0 || leafIndex >= count)
        throw InvalidArgumentException(QStringLiteral("Editing this value would change the surrounding XML."));
      const XMLNodeRef child = node.ChildAt(leafIndex);
      const QString childValue = child ? DocumentText::FromUtf8(child.Content()) : QString();
      if (!child || child.Kind() != leafType || childValue.toUtf8() != leafValue.toUtf8())
        throw InvalidArgumentException(QStringLiteral("The edit could not be matched to the selected XML value."));
      int preserves = -1;
      const bool visible = node.ChildIsVisible(child, preserves);
      result.leafHidden = !visible;
      if (visible) {
        selectedPath = selectedPath.isEmpty() ? QString::number(leafIndex)
                                              : selectedPath + u'/' + QString::number(leafIndex);
        parent = node;
        node = child;
        reveal.append(selectedPath);
      }
    }
  }

  const SourceNodeRow selectedRow = XMLRow(node, selectedPath, QString());
  result.rootRow = selectedPath.isEmpty() ? selectedRow : XMLRow(documentElement, QString(), QString());
  if (request.action == ContentWork::TreeEditAction::Add) {
    if (!parent) {
      const qsizetype slash = selectedPath.lastIndexOf(u'/');
      parent = ResolveXMLNode(documentElement, slash < 0 ? QString() : selectedPath.left(slash));
    }
    result.parentRow = XMLRow(parent, request.path, QString());
  } else if (request.action == ContentWork::TreeEditAction::Edit) {
    const XMLNodeRef only = node.FirstChild();
    int preserves = -1;
    if (only && !only.Next() && only.Kind() == 3 && node.ChildIsVisible(only, preserves))
      result.valueRow =
          XMLRow(only, selectedPath.isEmpty() ? QStringLiteral("0") : selectedPath + QStringLiteral("/0"), QString());
  }
  result.selectedRow = selectedRow;

  XMLNodeDetails details;
  details.displayPath = XMLDisplayPath(documentElement, selectedPath);
  const bool previewXML = request.previewXML.value_or(false);
  // The document element's preview is the whole text, cut like the one the load gives; Copy XML
  // asks the worker for all of it.
  const QString sourceText =
      previewXML && selectedPath.isEmpty() ? CutPreview(QString::fromUtf8(newText), QStringLiteral("Copy XML")) : QString();
  PrepareXMLDetails(node, ContentWork::DetailsPurpose::Display, previewXML, details, sourceText, true);

  result.root = QVariant::fromValue(document);
  result.bytes = bytes;
  result.reveal = reveal;
  result.details = details;
  // The edited version is replaced: its tree is not kept beside the new one's (a late request
  // on it parses it again).
  if (!IsCancelled() && bytes.constData() != source.constData()) SourceSnapshotCache::Drop(source);
}
