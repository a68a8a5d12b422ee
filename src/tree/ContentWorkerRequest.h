#pragma once

#include "files/HeldValue.h"
#include "tree/base/SourceNodeDetails.h"
#include "tree/base/SourceNodeRow.h"
// After a Qt header (HeldValue.h takes QString): moc cannot read <concepts>, which
// SourceEngine.h takes, before one.
#include "tree/SourceEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <any>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace FileBytesIO {
struct Measured;
}

// What a save destination was when it was checked: the file as it stood while it was hashed,
// with the hex of its bytes (empty only when the check was cancelled while hashing), or a
// missing one, and whether it settled. A snapshot is never taken of a folder.
using DestinationSnapshotInfo = FileBytesIO::Measured;

// What every answer of the content worker carries. Optional members of the answers are what
// an operation wrote.
struct ContentWorkerResult {
  QString error;
  bool cancelled = false;

  static constexpr quint32 kNoNode = 0xFFFFFFFF;
};

// The operations a viewer hands its content worker, one struct each with exactly what the
// operation reads, and their answers; Result names the struct it answers with. The reading ones
// come first, then the writing ones.
namespace ContentWork {

// The parsed document, of the type the kind's engine makes (for JSON its root value, for XML
// its document) and read back only as that type; empty where the parse gave none.
using ParsedRoot = std::any;

// A parsed source: what LOAD and a tree edit answer with.
struct ParsedSource : ContentWorkerResult {
  std::optional<QByteArray> bytes;
  std::optional<QString> encoding;
  ParsedRoot root;
  // The root of the type the window's engine makes; an empty one where there is none.
  template <typename T>
  T Root() const {
    const T* value = std::any_cast<T>(&root);
    return value ? *value : T();
  }
  std::optional<QString> rootDisplay;
  std::optional<SourceNodeRow> rootRow;
  std::optional<SourceNodeDetails> rootDetails;
  // A source that does not read, told for its reader in place of the error: what is wrong,
  // where (line, column and the character there) and what can be done.
  std::optional<QString> errorShown;
};

struct LoadResult : ParsedSource {
  // The file as it was read: the look before the read, with the hex of the bytes read.
  Files::Held<Files::FileSnapshot> file;
};

struct ChildrenResult : ContentWorkerResult {
  std::optional<QList<SourceNodeRow>> rows;
  // Asked for as views: the kind's own views into the tree the worker read, of the type its
  // engine makes and read back only as that type (ViewsAs).
  std::shared_ptr<const void> childRows;
  template <class Views>
  std::shared_ptr<const Views> ViewsAs() const {
    return std::static_pointer_cast<const Views>(childRows);
  }
};

struct DetailsResult : ContentWorkerResult {
  // A copy refused for a reason its user is told: error is the message, its first line the
  // header.
  bool told = false;
  std::optional<QString> text;
  std::optional<QString> displayPath;
  std::optional<QList<SourceNodeDetails::Attribute>> attributes;
};

struct SearchResult : ContentWorkerResult {
  std::optional<QList<SourceNodeRow>> rows;
  // The node each row's steps reach in rowTree, the tree the worker read (the kind's own, read
  // back only by that kind), so that a caller showing that same tree need not walk the steps
  // again; kNoNode where the steps reach none. Only JSON gives them.
  std::shared_ptr<const void> rowTree;
  std::vector<quint32> rowNodes;
  std::optional<bool> limited;
};

// Which engine reads a tree window's source.
enum class SourceKind { JSON, XML };
// The kind's name as messages and the untitled name say it.
inline QString KindName(SourceKind kind) { return kind == SourceKind::JSON ? QStringLiteral("JSON") : QStringLiteral("XML"); }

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
  // Answer with views into the tree (ChildrenResult::childRows; XML only when read into its
  // compact tree) instead of a list of rows.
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

// The answers of tree edits, save checks, saves and the formatted view.

// The one range an edit changed: the source's bytes [start, end) became length bytes from start
// of the new bytes; every byte around it is the same in both.
struct ChangedSpan {
  qint64 start = 0;
  qint64 end = 0;
  qint64 length = 0;
};

struct TreeEditResult : ParsedSource {
  // Where bytes differ from the edited source, when the engine knows it.
  std::optional<ChangedSpan> changed;
  // How the nodes of the edited source's tree stand in the new one, when that was made from it:
  // the kind's own map, read back only by that kind.
  std::any moved;
  std::optional<QStringList> reveal;
  QVariantList revealParts;  // JSON: the steps of reveal's last path, one a level
  std::optional<QString> preview;
  std::optional<SourceNodeRow> selectedRow;
  std::optional<SourceNodeRow> parentRow;
  std::optional<SourceNodeRow> valueRow;
  std::optional<bool> leafHidden;
  std::optional<SourceNodeDetails> details;
  std::optional<qint64> oldChildCount;
  std::optional<bool> adjacentText;
  std::optional<qint64> leafIndex;
  std::optional<int> leafType;
  std::optional<QString> leafValue;
};

struct ExportPrepareResult : ContentWorkerResult {
  Files::Held<DestinationSnapshotInfo> snapshot;
};

struct ExportResult : ContentWorkerResult {
  // A document save's: the file written, looked at once it was published, with the hex of the
  // bytes written (an export reports none).
  Files::Held<Files::FileSnapshot> file;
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
  Files::HeldSnapshot sourceBaseline;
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
  Files::Held<DestinationSnapshotInfo> snapshot;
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
struct ContentWorkerRequest {
  ContentWork::Operation operation;
  qint64 generation = 0;
  qint64 treeGeneration = 0;
  qint64 detailsGeneration = 0;
  // The engine of the window's kind, reading and writing side both.
  SourceEngine task;
  qint64 pasteboardChange = 0;
};
