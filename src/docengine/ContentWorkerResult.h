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

}  // namespace ContentWork
