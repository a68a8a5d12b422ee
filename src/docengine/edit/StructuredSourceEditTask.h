#pragma once

#include "docengine/StructuredSourceTask.h"
#include "docengine/edit/ContentWorkerEditRequest.h"
#include "docengine/edit/ContentWorkerEditResult.h"
#include "docengine/edit/DestinationSnapshotInfo.h"
#include "files/FileSnapshot.h"
#include "docengine/edit/JSONContainerScan.h"
#include "docengine/edit/JSONSpliceNote.h"
#include "docengine/edit/XMLElementSpan.h"

#include <QByteArray>
#include <future>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <libxml/tree.h>

#include <optional>
#include <vector>

// The writing side of the structured document engine: tree edits that splice the source text
// (so every byte outside the edit stays as it was), save-destination checks and the verified,
// staged document write. A worker makes one task per request, as for the reading side, and
// runs TREE_EDIT, EXPORT_PREPARE or EXPORT on it.
//
// Failures are thrown (InvalidArgumentException, IOException, RuntimeException) with the text
// to show; the worker body turns them into the result's "error".
class StructuredSourceEditTask : public StructuredSourceTask {
 public:
  StructuredSourceEditTask() = default;

  // ---- Tree edits --------------------------------------------------------------------------
  void PrepareTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result);
  void PrepareJSONTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result);

  // ---- JSON source scanner (offsets are bytes of the text without a byte-order mark) --------
  static qint64 SkipTreeSpace(const QByteArray& text, qint64 offset);
  static qint64 JSONStringEnd(const QByteArray& text, qint64 offset);
  static qint64 JSONValueEnd(const QByteArray& text, qint64 offset);
  // wanted: invalid for none, an integer index for an array, a key for an object. checkName:
  // invalid for none, else a name whose presence among the object's keys sets duplicateKey.
  JSONContainerScan ReadJSONContainer(const QByteArray& text, qint64 offset, const QVariant& wanted,
                                      const QVariant& checkName);
  // The same, read from the tree of well-formed text (the tree of exactly these bytes, from the
  // strict pass): entries are counted and keys compared in the tree, and only the spans asked
  // for are read from the text.
  JSONContainerScan ReadJSONContainerFromTree(const JSONTree& tree, const QByteArray& text, qint64 offset,
                                              const QVariant& wanted, const QVariant& checkName);

  // ---- JSON edits ----------------------------------------------------------------------------
  QByteArray EditJSONTree(const QByteArray& text, const ContentWork::TreeEdit& request, QString& revealPath);
  // What the last EditJSONTree spliced, for making the new tree from the old one.
  const std::optional<JSONSpliceNote>& LastJSONSplice() const { return mJSONSplice; }
  static QString JSONInput(const QString& type, const QString& value);
  static bool ValidJSONNumber(const QString& text, bool partial);
  // text with [start, end) replaced by the UTF-8 replacement; the one splice of every edit.
  static QByteArray ReplaceTreeRange(const QByteArray& text, qint64 start, qint64 end, const QByteArray& replacement);
  // The value at [start, end) of JSON source re-indented by two spaces a level, token by token:
  // strings, keys and numbers are copied as written, members keep their order and duplicates.
  // With a limit, formatting stops soon after the text passes that many bytes.
  static QByteArray FormatJSONSource(const QByteArray& text, qint64 start, qint64 end, qsizetype limit = -1);

  // ---- XML source spans ----------------------------------------------------------------------
  XMLElementSpan XMLSourceSpan(const QByteArray& text, const QList<qint64>& path, const QStringList& names,
                               const QList<qint64>& counts);
  // The span of scope's last element (scope: the document element down to it) read from the
  // compact tree, in the tree's source offsets; none where the tree cannot tell it for certain.
  // previous: the child just before the element when the caller knows it (null: the element is
  // the first, or not known).
  static std::optional<XMLElementSpan> XMLTreeSpan(const XMLTree& tree, const QList<XMLNodeRef>& scope,
                                                   const XMLNodeRef& previous = XMLNodeRef());
  // The span of the element in the UTF-8 text: from the document's tree when it is of this text,
  // else by reading the text (counts, the element children of scope's elements, are counted
  // then where they are missing).
  XMLElementSpan XMLEditSpan(const XMLDocumentHandle& document, const QByteArray& text, const QList<XMLNodeRef>& scope,
                             const QList<qint64>& path, const QStringList& names, QList<qint64>& counts,
                             const XMLNodeRef& previous = XMLNodeRef());
  void XMLReadOpen();
  void XMLReadClose();
  bool XMLReaderOnPath() const;
  static qint64 XMLElementChildren(const XMLNodeRef& node);
  static qint64 XMLChildCount(const XMLNodeRef& node);
  QStringList XMLRevealPaths(const XMLNodeRef& start, const QString& ordinalPath);
  static bool ValidXMLName(const QString& name);
  // The name of an element as the source writes it: prefix, ":" and local name.
  static QString XMLQualifiedName(const XMLNodeRef& node);

  // ---- XML edits -----------------------------------------------------------------------------
  QByteArray EditXMLTree(const QByteArray& source, const ContentWork::TreeEdit& request, QString& path,
                         ContentWork::TreeEditResult& result);
  QByteArray EditXMLLeaf(const QByteArray& source, const XMLDocumentHandle& document, const QList<XMLNodeRef>& scope,
                         qint64 leafIndex, const XMLElementSpan& span, QList<qint64>& ordinals, QStringList& names,
                         QList<qint64>& counts, const QString& value, ContentWork::TreeEditResult& result);

  // ---- Save destination checks ---------------------------------------------------------------
  void PrepareDestination(const ContentWork::ExportPrepare& request, ContentWork::ExportPrepareResult& result);
  // kind Check gives the snapshot with the fast check of this run in place of the SHA-256.
  DestinationSnapshotInfo DestinationSnapshot(
      const QString& destination, Files::FileSnapshot::SignatureKind kind = Files::FileSnapshot::SignatureKind::SHA256);
  bool DestinationMatches(const QString& destination, const DestinationSnapshotInfo& snapshot);
  // seen (when given) takes the file as it stood while hashed, where that proves its bytes.
  QString Signature(const QString& file, Files::FileSnapshot* seen = nullptr,
                    Files::FileSnapshot::SignatureKind kind = Files::FileSnapshot::SignatureKind::SHA256);
  bool ProtectsSource(const QString& destination, const QString& source, const Files::FileSnapshot& sourceBaseline);
  // Takes the snapshot of a document's file for its next save (beside a tree edit) and keeps it
  // when it settled; nothing is kept when the file is missing, changing or the task cancelled.
  void KeepSourceSnapshot(const QString& file);
  // The kept snapshot of destination while its state now is still the one hashed; else none.
  static std::optional<DestinationSnapshotInfo> KeptSnapshot(const QString& destination);

  // ---- Saving --------------------------------------------------------------------------------
  void WriteSource(const ContentWork::Export& request, ContentWork::ExportResult& result);
  // The draft's text in the source's encoding and line ending, parsed.
  void PrepareDraft(const ContentWork::ExportPrepare& request, const ContentWork::Draft& draft,
                    ContentWork::ParsedSource& result);

  // Chunk of hashing, writing and verifying; the cancel flag is read between chunks.
  static constexpr qint64 kSaveChunk = 65536;
  // Written bytes handed to the disk in spans of this size while the save goes on.
  static constexpr qint64 kWritebackSpan = qint64(8) << 20;

 protected:
  // Called between the written chunks and between verified chunks of a save; tests use it to
  // change the disk in the middle of a save.
  virtual void SaveStep(const char* step) { (void)step; }

 private:
  // The root of the edited JSON text: from the draft's tree and the splice when that tree is at
  // hand, else by parsing the whole text. Every refusal of the splice takes the whole parse.
  JSONValue EditedJSONRoot(const QByteArray& text, const QByteArray& newText);
  void PrepareXMLTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result);

  // The splice of the last EditJSONTree, when it made one.
  std::optional<JSONSpliceNote> mJSONSplice;
  // The new tree's nodes, laid out from the draft's tree and mJSONSplice beside the making of
  // the new text; invalid when none is under way.
  std::future<std::shared_ptr<JSONTree>> mJSONSpliceBuild;
  // The draft's tree when it is at hand (set for one PrepareJSONTreeEdit), and the text it is of.
  std::shared_ptr<const JSONTree> mDraftTree;
  const char* mDraftText = nullptr;

  // The tree of the edited text, when its offsets are the text's plus mark (set by XMLEditSpan),
  // and what the last EditXMLTree changed when the new tree can be had from that one's: an
  // element's name, or the content of a text, CDATA section or comment (every node keeps its
  // number), or an element added or removed (the nodes after it are numbered on).
  std::shared_ptr<const XMLTree> mXMLEditTree;
  qint64 mXMLEditMark = 0;
  struct XMLTreeChange {
    quint32 element = XMLTree::kNone;  // renamed, or the edited leaf's parent
    QByteArray name;                   // the element's name in the new tree
    std::vector<XMLTree::Shift> shifts;  // a rename's
    quint32 leaf = XMLTree::kNone;     // a leaf's: its new content's range, the old one's end
    quint32 start = 0;
    quint32 length = 0;
    quint32 oldEnd = 0;
    qint64 delta = 0;
    bool added = false;  // an added child's: named name, its bytes put in at at, its text at
    quint32 at = 0;      // [start, start + length) (length 0: none)
    quint32 removed = XMLTree::kNone;  // a removed child of element, its bytes from at on
  };
  std::optional<XMLTreeChange> mXMLChange;

  // Span scan state, alive for one XMLSourceSpan pass.
  const QList<qint64>* mXMLOffsetPath = nullptr;
  const QStringList* mXMLOffsetNames = nullptr;
  const QList<qint64>* mXMLOffsetCounts = nullptr;
  QList<qint64> mXMLScanPath;
  QList<qint64> mXMLScanCounts;
  XMLElementSpan mXMLSpan;
  QByteArray mXMLScanSource;
  bool mXMLScanMismatch = false;
  void* mXMLReader = nullptr;  // the expat parser during a pass
};
