#pragma once

#include "json/JSONChildRows.h"
#include "json/model/JSONTree.h"
#include "tree/base/SourceNodeRow.h"
#include "tree/StructuredSourceTask.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace JSONSearchScan {
class Spots;
}

// The JSON engine's reading side: the JSON node model, row paths, and the load, child rows,
// details and search of a JSON document.
class JSONSourceTask : public StructuredSourceTask {
 public:
  JSONSourceTask() = default;

  void ParseSource(const QByteArray& bytes, ContentWork::ParsedSource& result) override;
  void PrepareChildren(const ContentWork::Children& request, ContentWork::ChildrenResult& result) override;
  void PrepareDetails(const ContentWork::Details& request, ContentWork::DetailsResult& result) override;
  void PrepareSearch(const ContentWork::Search& request, ContentWork::SearchResult& result) override;

  // The parsed tree of a source's bytes, shared through SourceSnapshotCache.
  virtual JSONValue JSONRoot(const QByteArray& bytes);

  // JSON node model; row paths are JSONRowPath's.
  static QString JSONType(const JSONValue& value);
  static QString JSONPreview(const JSONValue& value);
  static QString JSONText(const JSONValue& value, bool asJSON);
  static SourceNodeRow JSONRow(const JSONValue& value, const QString& label, const QString& path);
  virtual JSONValue ResolveJSON(const JSONValue& root, const QString& path);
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

 protected:
  // JSONRoot's parse, with its failure given back; checkedUtf8: the bytes are known to be UTF-8.
  std::shared_ptr<const JSONTree> ParseJSONTree(const QByteArray& bytes, JSONTree::ParseError& error, bool& parsed,
                                                bool checkedUtf8 = false);

 private:
  // JSONRow with the parts already known: a child's parts are its parent's plus one step.
  static SourceNodeRow JSONRowWithParts(const JSONValue& value, const QString& label, const QString& path, QVariantList parts);
  void PrepareJSONSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows);
};
