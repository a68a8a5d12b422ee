#pragma once

#include "docengine/ContentWorkerRequest.h"
#include "docengine/edit/DestinationSnapshotInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <variant>

class StructuredSourceEditTask;

// The writing operations, on top of the reading ones, with their answers, and the one request
// every tree window's worker takes.
namespace ContentWork {

// The answers of tree edits, save checks, saves and the formatted view.

struct TreeEditResult : ParsedSource {
  std::optional<QStringList> reveal;
  QVariantList revealParts;  // JSON: the steps of reveal's last path, one a level
  std::optional<QString> preview;
  std::optional<SourceNodeRow> selectedRow;
  std::optional<SourceNodeRow> parentRow;
  std::optional<SourceNodeRow> valueRow;
  std::optional<bool> leafHidden;
  std::optional<XMLNodeDetails> details;
  std::optional<qint64> oldChildCount;
  std::optional<bool> adjacentText;
  std::optional<qint64> leafIndex;
  std::optional<int> leafType;
  std::optional<QString> leafValue;
};

struct ExportPrepareResult : ContentWorkerResult {
  std::optional<DestinationSnapshotInfo> snapshot;
};

struct ExportResult : ContentWorkerResult {
  // A document save's: the file written, looked at once it was published, with the hex of the
  // bytes written (an export reports none).
  std::optional<Files::FileSnapshot> file;
  std::optional<bool> saved;
};

struct DisplayResult : ContentWorkerResult {
  std::optional<QString> text;
};


// What a TREE_EDIT does at its path: adds a node, edits one (its name, value or type), edits the
// value of an XML leaf (a text, comment, CDATA or instruction node), or removes one.
enum class TreeEditAction { Add, Edit, EditLeaf, Remove };

// TREE_EDIT: one add, edit, edit-leaf or remove spliced into the source.
struct TreeEdit {
  QByteArray treeBytes;  // the source the tree shows
  QString treeEncoding;
  QString path;  // row path of the edited node: the XML engine's, and the JSON window's to find its row
  // JSON: the edited node's steps from the root (keys as texts, items as numbers), which the
  // JSON engine follows; the reveal's steps come back in the same form. Absent: the engine
  // reads them from the path.
  std::optional<QVariantList> parts;
  TreeEditAction action = TreeEditAction::Edit;
  QString name;
  bool rename = false;
  bool replaceValue = false;
  // An XML "edit" that replaces the text of an element holding child elements removes them;
  // only a request that says so may do that.
  bool replaceContent = false;
  std::optional<QString> nodeType;
  std::optional<QString> value;
  int mode = 0;  // JSON: the content mode the preview is for
  std::optional<bool> previewXML;
  // The document's file (empty: none). The edit leaves it as it is, so the hash its next save
  // takes of it is taken beside the edit instead.
  QString source;
  using Result = TreeEditResult;
};

// A document's text to be written instead of its bytes, in the source's encoding.
struct Draft {
  QString text;
  QString lineEnding;
};

// EXPORT_PREPARE: checks the destination of a save or an export before anything is written.
struct ExportPrepare {
  QByteArray bytes;  // what is written
  QString encoding;  // declared encoding of the source
  QString source;
  QString destination;
  bool inPlace = false;
  // The file as the window last loaded or saved it: its identity keeps the source from being
  // overwritten by another name, and a save in place compares the hex of its bytes.
  Files::FileSnapshot sourceBaseline;
  bool saveDocument = false;
  std::optional<Draft> draft;
  bool formatXML = false;
  // A JSON document's formatted form: "bytes" are the source, written as JSONText's indented
  // JSON, or with formatJSONTokens from its own tokens as a tree edit's preview is.
  bool formatJSON = false;
  bool formatJSONTokens = false;
  using Result = ExportPrepareResult;
};

// EXPORT: the write, against the destination as EXPORT_PREPARE found it.
struct Export : ExportPrepare {
  DestinationSnapshotInfo snapshot;
  using Result = ExportResult;
};

// DISPLAY: the JSON window's content modes.
struct Display {
  QByteArray bytes;
  int mode = 0;
  QString encoding;  // declared encoding of the source
  using Result = DisplayResult;
};

using Operation = std::variant<Load, Children, Details, Search, TreeEdit, ExportPrepare, Export, Display>;
// The answer to an Operation: the alternative of the same place, Op::Result.
using Reply = std::variant<LoadResult, ChildrenResult, DetailsResult, SearchResult, TreeEditResult, ExportPrepareResult,
                           ExportResult, DisplayResult>;

// Whether the operation is one of Ops.
template <typename... Ops>
bool Is(const Operation& operation) {
  return (std::holds_alternative<Ops>(operation) || ...);
}

}  // namespace ContentWork

// What a tree window hands its content worker: the operation and the window's bookkeeping
// around it, which the engine never reads.
struct ContentWorkerEditRequest {
  ContentWork::Operation operation;
  qint64 generation = 0;
  qint64 treeGeneration = 0;
  qint64 detailsGeneration = 0;
  // The engine of the window's kind, reading and writing side both.
  std::shared_ptr<StructuredSourceEditTask> task;
  qint64 pasteboardChange = 0;
};
