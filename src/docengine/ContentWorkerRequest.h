#pragma once

#include "docengine/JSONChildRows.h"
#include "docengine/JSONTree.h"
#include "docengine/XMLDocumentHandle.h"
#include "docengine/XMLChildRows.h"
#include "docengine/SourceNodeRow.h"
#include "docengine/XMLNodeDetails.h"
#include "files/FileSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

// What every answer of the content worker carries. Optional members of the answers are what
// an operation wrote.
struct ContentWorkerResult {
  QString error;
  bool cancelled = false;

  static constexpr quint32 kNoNode = 0xFFFFFFFF;
};

// The reading operations a viewer hands its content worker, one struct each with exactly what
// the operation reads, and their answers; Result names the struct it answers with.
namespace ContentWork {

// The parsed document: the JSON engine's root value or the XML engine's document; none
// where the parse gave none.
using ParsedRoot = std::variant<std::monostate, JSONValue, XMLDocumentHandle>;

// A parsed source: what LOAD and a tree edit answer with.
struct ParsedSource : ContentWorkerResult {
  std::optional<QByteArray> bytes;
  std::optional<QString> encoding;
  ParsedRoot root;
  // The root of the type the window's engine makes; an empty one where there is none.
  template <typename T>
  T Root() const {
    const T* value = std::get_if<T>(&root);
    return value ? *value : T();
  }
  std::optional<QString> rootDisplay;
  std::optional<SourceNodeRow> rootRow;
  std::optional<XMLNodeDetails> rootDetails;
};

struct LoadResult : ParsedSource {
  // The file as it was read: the look before the read, with the hex of the bytes read.
  std::optional<Files::FileSnapshot> file;
};

struct ChildrenResult : ContentWorkerResult {
  std::optional<QList<SourceNodeRow>> rows;
  std::shared_ptr<const JSONChildRows> childRows;    // JSON asked for as views
  std::shared_ptr<const XMLChildRows> xmlChildRows;  // XML read into its tree, as views
};

struct DetailsResult : ContentWorkerResult {
  std::optional<QString> text;
  std::optional<QString> displayPath;
  std::optional<QList<XMLNodeDetails::Attribute>> attributes;
};

struct SearchResult : ContentWorkerResult {
  std::optional<QList<SourceNodeRow>> rows;
  // JSON: the node each row's steps reach in rowTree, the tree the worker read, so that a
  // caller showing that same tree need not walk the steps again; kNoNode where the steps reach
  // none.
  std::shared_ptr<const JSONTree> rowTree;
  std::vector<quint32> rowNodes;
  std::optional<bool> limited;
};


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
