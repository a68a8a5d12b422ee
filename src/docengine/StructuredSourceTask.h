#pragma once

#include "core/RuntimeException.h"
#include "docengine/ContentWorkerRequest.h"
#include "docengine/ContentWorkerResult.h"
#include "docengine/JSONChildRows.h"
#include "docengine/XMLChildRows.h"
#include "docengine/JSONTree.h"
#include "docengine/SourceNodeRow.h"
#include "docengine/XMLDocumentHandle.h"
#include "docengine/XMLNodeDetails.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <libxml/tree.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class XMLTree;

namespace JSONSearchScan {
class Spots;
}

// Raised by a step that its task's cancel flag ended before it had anything to write; the worker
// body records no error for it.
class StepCancelled : public RuntimeException {
 public:
  StepCancelled() : RuntimeException(QString()) {}
};

// One cancellable unit of background work on a JSON or XML document: a viewer makes one per
// worker request and the worker runs the request's operation on it; the answer goes back as the
// worker's own result. Every request carries the document's bytes; parsed trees are shared through
// SourceSnapshotCache so unchanged bytes are not parsed twice.
//
// Failures of an operation are thrown as RuntimeException; the worker body turns them into the
// result's "error". A cancelled operation stops at its next poll and writes nothing.
class StructuredSourceTask {
 public:
  StructuredSourceTask();
  StructuredSourceTask(const StructuredSourceTask&) = delete;
  StructuredSourceTask& operator=(const StructuredSourceTask&) = delete;
  virtual ~StructuredSourceTask() = default;

  // Flags and hand-over; safe from any thread.
  bool BeginPublication() const;
  void Cancel();
  bool HasStarted() const;
  bool IsCancelled() const;
  void MarkStarted();

  // Operations run by the worker body.
  void ReadSource(const ContentWork::Load& request, ContentWork::LoadResult& result);
  void ParseSource(const QByteArray& bytes, ContentWork::SourceKind kind, ContentWork::ParsedSource& result);
  void PrepareChildren(const ContentWork::Children& request, ContentWork::ChildrenResult& result);
  void PrepareDetails(const ContentWork::Details& request, ContentWork::DetailsResult& result);
  void PrepareSearch(const ContentWork::Search& request, ContentWork::SearchResult& result);

  // JSON node model.
  virtual JSONValue JSONRoot(const QByteArray& bytes);
  QVariantList JSONPathParts(const QString& path);
  static QString JSONType(const JSONValue& value);
  static QString JSONPreview(const JSONValue& value);
  static QString JSONText(const JSONValue& value, bool asJSON);
  SourceNodeRow JSONRow(const JSONValue& value, const QString& label, const QString& path);
  virtual JSONValue ResolveJSON(const JSONValue& root, const QString& path);
  // The node a row path's parts name (keys as texts, items as numbers); raises a readable
  // failure when a part does not resolve. Stops early when cancelled answers true.
  static JSONValue ResolveJSONParts(const JSONValue& root, const QVariantList& parts,
                                    const std::function<bool()>& cancelled = {});
  // Where the last resolutions stood at each step: resolving rows in document order with one
  // cursor walks each long array once, instead of from its first item for every row.
  struct JSONStepCursor {
    struct Step {
      const JSONTree* tree = nullptr;
      quint32 parent = 0;
      quint32 position = 0;
      quint32 child = 0;
    };
    std::vector<Step> steps;
  };
  static JSONValue ResolveJSONParts(const JSONValue& root, const QVariantList& parts,
                                    const std::function<bool()>& cancelled, JSONStepCursor* cursor);
  // The JSON string literal of a member name, as child paths write it.
  static QString JSONKeyLiteral(const QString& key);
  // The one ascending order of object members shared by child rows, search and the viewer's
  // row patching: byte order of the UTF-8 keys; equal keys keep their source order.
  static bool JSONKeyLess(const char* a, qsizetype aLength, const char* b, qsizetype bLength);
  static bool JSONKeyLess(const QByteArray& a, const QByteArray& b);
  static bool JSONKeyLess(const QString& a, const QString& b);
  // An object's members (node indices) in that order; empty when cancelled while collecting.
  QList<quint32> SortedMembers(const JSONValue& object);
  // The same order; with positions, also each member's position in source order where the
  // object repeats its name (JSONChildRows::kByName elsewhere), and no positions at all when no
  // name repeats.
  std::vector<quint32> SortedMembers(const JSONValue& object, std::vector<quint32>* positions);
  // CHILDREN's rows of a JSON request as views into its tree (cancelled: as far as they came).
  JSONChildRows JSONChildViews(const ContentWork::Children& request);
  // A row's type, preview and count, in place: CHILDREN fills one per item of arrays of many
  // thousands, with one handle whose index it moves.
  static void FillJSONRow(SourceNodeRow& row, const JSONValue& value);

  // XML node model.
  virtual XMLDocumentHandle XMLRoot(const QByteArray& bytes);
  // The compact tree of the document, parsed as XMLRoot parses; null where the document needs
  // the full document (see XMLTree::Fallback) or the parse refuses it (XMLRoot then says why).
  // fallback (may be null) gets why a document that opens needs the full document.
  std::shared_ptr<const XMLTree> XMLTreeRoot(const QByteArray& bytes, XMLTree::Fallback* fallback = nullptr);
  // What the reading side walks: the compact tree where the document has one, else the full
  // document (raising the parse's failure).
  XMLDocumentHandle XMLSource(const QByteArray& bytes);
  static QList<qint64> XMLPathParts(const QString& path);
  XMLNodeRef ResolveXMLNode(XMLNodeRef root, const QString& path);
  xmlNodePtr ResolveXML(xmlNodePtr root, const QString& path);
  virtual SourceNodeRow XMLRow(const XMLNodeRef& node, const QString& path, const QString& displayPath);
  // XMLRow with the path's steps already known.
  SourceNodeRow XMLRowAt(const XMLNodeRef& node, const QString& path, QList<qint64> indices, const QString& displayPath);
  virtual QString XMLLabel(const XMLNodeRef& node);
  // XMLLabel's answer, for callers without a task (views made on demand).
  static QString XMLNodeLabel(const XMLNodeRef& node);
  static QString XMLType(const XMLNodeRef& node);
  // The node's name as a document model reports it.
  static QString XMLDOMName(xmlNodePtr node);
  static int XMLNodeKind(xmlNodePtr node);  // W3C DOM node type number
  // First child as the row paths count children (an entity reference has none).
  static xmlNodePtr XMLFirstChild(xmlNodePtr node);
  // The index-th child and the number of children, counted the same way; null past the end.
  static xmlNodePtr XMLChildAt(xmlNodePtr node, qint64 index);
  static qint64 XMLChildCount(xmlNodePtr node);
  static bool XMLNodeIsVisible(xmlNodePtr node);
  // Whether xml:space keeps white-space text visible below this element.
  static bool XMLSpacePreserved(xmlNodePtr parent);
  // XMLNodeIsVisible for walks over one parent's children: the parent's answer is looked up once
  // (parentPreserves starts at -1).
  static bool XMLChildIsVisible(xmlNodePtr child, int& parentPreserves);
  QString XMLDisplayPath(const XMLNodeRef& root, const QString& path);
  // The texts below the node joined; with a limit, no more than a little past it.
  virtual QString RootText(const XMLNodeRef& node, qsizetype limit = -1);
  void PrepareXMLDetails(const XMLNodeRef& node, ContentWork::DetailsPurpose purpose, bool markup, XMLNodeDetails& details,
                         const QString& documentText, bool nodeInfo);
  QString XMLDocumentSource(const XMLDocumentHandle& document, const QByteArray& bytes);
  // The document's own text cut for a preview, decoding no more of a UTF-8 source than that.
  QString XMLDocumentPreview(const XMLDocumentHandle& document, const QByteArray& bytes);
  // The document re-indented; its document type declaration is taken as written from its own
  // text (sourceText) when given. Refuses a result that would not read back as the same nodes.
  static QString FormatXMLDocument(const XMLDocumentHandle& document, const QString& sourceText = QString());
  static QString XMLMarkup(xmlNodePtr node);
  // An attribute's value with its entity references expanded, cut at limit characters: a short
  // file may expand to gigabytes, and a joined expansion of it costs quadratic time. Stops early
  // (with what it has) when cancelled answers true.
  static QString XMLAttributeValue(xmlAttrPtr attribute, qsizetype limit = kPreviewLimit,
                                   const std::function<bool()>& cancelled = {});

  // Encodings. SourceEncoding returns an iconv name, empty when no encoding results.
  static QString SourceEncoding(const QByteArray& bytes, const QString& declared, QByteArray& mark);
  static QString DecodeSource(const QByteArray& bytes, const QString& declared);
  // DecodeSource in UTF-8: a valid UTF-8 source is its own text (after any mark), not copied.
  static QByteArray DecodeSourceUtf8(const QByteArray& bytes, const QString& declared);
  // DecodeSource's answer (and failure) as the content pane shows it: DocumentView of the text,
  // decoding no more of a valid UTF-8 source than the view holds.
  static QString DecodeSourceView(const QByteArray& bytes, const QString& declared);

  // Longest text handed to a viewer's preview; longer texts are cut with a note.
  static constexpr qsizetype kPreviewLimit = 64000;
  static QString CutPreview(const QString& text, const QString& copyCommand);
  // What the content pane shows of a whole-document text (the formatted document, the source):
  // the text itself up to kPreviewLimit characters; a longer one is cut at the last line end
  // within that many and followed by a note that Export writes the whole. A text area lays out
  // and keeps each line it holds, so a document of millions of lines would hold up the window
  // for seconds and take gigabytes. what: "formatted document" or "source".
  static QString DocumentView(const QString& text, const QString& what);
  static QString DocumentView(const QByteArray& utf8, const QString& what);
  // DocumentView of a value's indented JSON from its first bytes: head is the text written up
  // to soon after kFormattedViewHead bytes (all of it when shorter), and the count of its lines
  // comes from the tree (each value starts one, each container with children ends on one).
  static constexpr qsizetype kFormattedViewHead = kPreviewLimit * 3 + 3;
  static QString FormattedJSONView(const JSONValue& root, const QByteArray& head);
  // A value's plain text, built only as far as a cut preview of it reaches.
  static QString JSONPreviewText(const JSONValue& value);
  // SEARCH's full walk over a JSON document in row order, without the quick no-hit pass. With
  // spots, it passes by every subtree they show to hold no match; the rows are the same.
  void JSONSearchWalk(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows,
                      const JSONSearchScan::Spots* spots = nullptr);

 private:
  // JSONRow with the parts already known: a child's parts are its parent's plus one step.
  SourceNodeRow JSONRowWithParts(const JSONValue& value, const QString& label, const QString& path, QVariantList parts);
  void ReadCoordinatedSource(const QString& file, const ContentWork::Load& request, ContentWork::LoadResult& result);
  std::shared_ptr<const JSONTree> ParseJSONTree(const QByteArray& bytes, JSONTree::ParseError& error, bool& parsed,
                                                bool checkedUtf8 = false);
  void ParseJSONSource(const QByteArray& bytes, ContentWork::ParsedSource& result);
  void ParseXMLSource(const QByteArray& bytes, ContentWork::ParsedSource& result);
  void PrepareJSONSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows);
  void PrepareXMLSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows);

  // Flags only ever go from 0 to 1; atomics give the same guarantees as the gate without a lock
  // per poll, which the walks do once per node.
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mStarted{false};
};
