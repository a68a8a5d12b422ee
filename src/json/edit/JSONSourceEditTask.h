#pragma once

#include "json/JSONSourceTask.h"
#include "json/edit/JSONContainerScan.h"
#include "json/edit/JSONSpliceNote.h"
#include "json/model/JSONMovedNodes.h"
#include "tree/edit/SourceEditing.h"
#include "tree/edit/SourceWriter.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <future>
#include <memory>
#include <optional>

// The JSON engine: its reading side, the tree edits that splice the JSON source text, so every
// byte outside the edit stays as it was, and the writer its saves go through.
class JSONSourceEditTask : public JSONSourceTask, public SourceEditing {
 public:
  JSONSourceEditTask() = default;

  void PrepareTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result) override;
  // DISPLAY: mode 2 decodes the source in its encoding, any other mode regenerates the document
  // as indented JSON; "text" is what the content pane shows of either
  // (StructuredSourceTask::DocumentView), and an export of the formatted document writes the whole.
  void PrepareDisplay(const ContentWork::Display& request, ContentWork::DisplayResult& result) override;
  SourceWriter& Writer() override { return mWriter; }
  // The edit itself: the JSON source spliced, the new tree and the preview of the content mode.
  void PrepareJSONTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result);

  // ---- JSON source scanner (offsets are bytes of the text without a byte-order mark) --------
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
  // revealParts: the parts of the row to show once the edit is in.
  QByteArray EditJSONTree(const QByteArray& text, const ContentWork::TreeEdit& request, QVariantList& revealParts);
  // What the last EditJSONTree spliced, for making the new tree from the old one.
  const std::optional<JSONSpliceNote>& LastJSONSplice() const { return mJSONSplice; }
  static QString JSONInput(const QString& type, const QString& value);
  static bool ValidJSONNumber(const QString& text, bool partial);
  // The value at [start, end) of JSON source re-indented by two spaces a level, token by token:
  // strings, keys and numbers are copied as written, members keep their order and duplicates.
  // With a limit, formatting stops soon after the text passes that many bytes.
  static QByteArray FormatJSONSource(const QByteArray& text, qint64 start, qint64 end, qsizetype limit = -1);

 protected:
  void FormatExport(const ContentWork::Export& request, QByteArray& bytes) override;

 private:
  // The root of the edited JSON text: from the draft's tree and the splice when that tree is at
  // hand, else by parsing the whole text. Every refusal of the splice takes the whole parse.
  // The tree is kept under newSource, the new text as the document holds it (with its mark).
  // moved is set when the tree was made from the draft's.
  JSONValue EditedJSONRoot(const QByteArray& newText, const QByteArray& newSource,
                           std::optional<ContentWork::MovedNodes>& moved);

  // The splice of the last EditJSONTree, when it made one.
  std::optional<JSONSpliceNote> mJSONSplice;
  // That splice was made on the draft tree's own text (the same buffer).
  bool mSplicedTreeText = false;
  // The new tree's nodes, laid out from the draft's tree and mJSONSplice beside the making of
  // the new text; invalid when none is under way.
  std::future<std::shared_ptr<JSONTree>> mJSONSpliceBuild;
  // The draft's tree when it is at hand and of the edited text (set for one PrepareJSONTreeEdit).
  std::shared_ptr<const JSONTree> mDraftTree;

  SourceWriter mWriter{*this, *this};
};
