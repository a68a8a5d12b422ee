#pragma once

#include "docengine/ContentWorkerResult.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// The reading operations a viewer hands its content worker, one struct each with exactly what
// the operation reads; Result names the struct it answers with.
namespace ContentWork {

// Which engine reads a tree window's source.
enum class SourceKind { JSON, XML };

// LOAD: reads the file, or takes a new document's source, and parses it.
struct Load {
  std::optional<QByteArray> initialBytes;  // a new document's source; present means no file is read
  QString source;                          // absolute path of the file to read; empty means none
  bool showErrors = false;                 // the window shows a failure in a message too
  using Result = LoadResult;
};

// CHILDREN: the rows below one node.
struct Children {
  QByteArray bytes;  // the document's current source
  QString path;      // row path of the node
  // JSON: the row's steps (SourceNodeRow::parts); when given they locate the node instead of
  // the path, so the second of two members of one name is that member, not the first.
  QVariantList parts;
  // Answer with views into the tree (ChildrenResult::childRows, or xmlChildRows for XML read
  // into its compact tree) instead of a list of rows.
  bool rowViews = false;
  using Result = ChildrenResult;
};

// What a DETAILS request is for: the content pane's preview (cut to its length), or a copy of
// the node's value, its JSON text, its path, or its XML markup, whole.
enum class DetailsPurpose { Display, CopyValue, CopyJSON, CopyPath, CopyXML };

// DETAILS: what the content pane shows of a node, or what a copy puts on the pasteboard.
struct Details {
  QByteArray bytes;
  QString path;
  QVariantList parts;              // as for Children
  DetailsPurpose purpose = DetailsPurpose::Display;
  std::optional<bool> includeNodeInfo;
  std::optional<bool> previewXML;
  using Result = DetailsResult;
};

// SEARCH: the rows whose text holds the query.
struct Search {
  QByteArray bytes;
  QString query;
  using Result = SearchResult;
};

}  // namespace ContentWork
