#pragma once

#include <memory>

#include "text/TextSaveHold.h"

class TextRecoveryEditor;

// The text-recovery operations a text editor calls, all on the main thread. This base answers as
// a store that is not ready: nothing is captured, and a close never waits (PrepareDocumentClose
// False). Text recovery installs its own service once its store is set up.
class TextRecoveryService {
 public:
  virtual ~TextRecoveryService();

  virtual bool IsStoreReady() const;
  // The editor's text or a per-document setting changed: withdraw or cancel a deletion of its
  // record, then capture it.
  virtual void RevisionChanged(TextRecoveryEditor& editor);
  // Queue a copy of the editor's document when its stamp moved since the last one queued.
  virtual void CaptureEditor(TextRecoveryEditor& editor);
  // True when the window must stay open until the store has dealt with the editor's record;
  // the store then answers through the editor's RecoveryCloseFinished.
  virtual bool PrepareDocumentClose(TextRecoveryEditor& editor, bool quitting);
  // The editor's window has closed.
  virtual void DocumentClosed(TextRecoveryEditor& editor);
  // A save of the editor's present text begins: what its write waits for until the store holds
  // this text (captured now when it does not), or none when there is nothing to wait for.
  virtual TextSaveHoldRef HoldForSave(TextRecoveryEditor& editor);
  // The editor was saved with nothing changed during the save: its record may go.
  virtual void DocumentSaved(TextRecoveryEditor& editor);
  // Opens the text recovery window.
  virtual void ShowRecovery();
  // The preference "TextEditorRecoveryEnabled" may have changed: start or stop capturing.
  virtual void SettingChanged();

  // The installed service; the not-ready one until text recovery installs its own.
  static TextRecoveryService& Current();
  // A null service puts the not-ready one back.
  static void Install(std::shared_ptr<TextRecoveryService> service);
};
