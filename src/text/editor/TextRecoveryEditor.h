#pragma once

#include "text/editor/TextRecoveryRecord.h"
#include "text/editor/TextRecoverySnapshot.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The side of a text editor window that text recovery calls. Every call runs on the main thread.
// An editor counts as open from MarkRecoveryEditorOpen until MarkRecoveryEditorClosed (or its
// destruction); text recovery keeps RecoveryEditorID, never a pointer, across a wait, and finds
// the editor again with Find: an editor that has closed is not found.
class TextRecoveryEditor {
 public:
  TextRecoveryEditor();
  virtual ~TextRecoveryEditor();
  TextRecoveryEditor(const TextRecoveryEditor&) = delete;
  TextRecoveryEditor& operator=(const TextRecoveryEditor&) = delete;

  // Unique for the life of the process; never reused.
  quint64 RecoveryEditorID() const { return mRecoveryEditorID; }

  // The copy of an unsaved document, or none when the editor has nothing to hand over.
  virtual std::optional<TextRecoverySnapshot> RecoverySnapshot() = 0;
  // The revision stamp: text serial, line ending, encoding and byte-order mark. Never reads the text.
  virtual QString RecoveryRevision() const = 0;
  // The document's recovery identifier; empty until the first snapshot or a restore.
  virtual QString RecoveryID() const = 0;
  // The counter of recovery-aware closes; a close request carries its value after BeginRecoveryClose.
  virtual qint64 RecoveryCloseGeneration() const = 0;

  virtual void BeginRecoveryClose(bool quitting) = 0;
  // The store's answer to the deletion queued by a recovery-aware close. deleted is True when the
  // record is gone or never existed; message explains a failed deletion (empty when withdrawn).
  virtual void RecoveryCloseFinished(qint64 closeGeneration, const QString& closeRevision, bool deleted,
                                     const QString& message) = 0;
  // After a cancelled quit: drops a leftover approval, never a pending close.
  virtual void RecoveryResumeAfterQuit() = 0;
  // Fills a new, shown and configured editor from a record; does nothing on a busy or closed one.
  virtual void RestoreRecovery(const TextRecoveryRecord& record) = 0;

  // The open editors, oldest first.
  static QList<TextRecoveryEditor*> OpenEditors();
  // The open editor with this identifier; null when it has closed or never existed.
  static TextRecoveryEditor* Find(quint64 recoveryEditorID);

  // How text recovery gets a new editor window for a restore: shown and configured. The editor
  // window installs it; without one, CreateEditor gives null.
  using Creator = std::function<TextRecoveryEditor*()>;
  static void SetCreator(Creator creator);
  static TextRecoveryEditor* CreateEditor();

 protected:
  void MarkRecoveryEditorOpen();
  void MarkRecoveryEditorClosed();

 private:
  quint64 mRecoveryEditorID;
};
