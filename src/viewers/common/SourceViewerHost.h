#pragma once

#include <QString>

#include <optional>

// What every tree window's controls show of its work state; each kind's state adds its own.
struct SourceViewerControlState {
  bool TrackWork = false;      // the stoppable work-progress sheet is tracked
  QString WorkCaption;         // "Opening JSON…", "Preparing XML…" …
  bool TreeEnabled = false;
  bool SearchEnabled = false;
  bool UpdateToolbar = false;  // the toolbar is built and not closed
  bool SaveEnabled = false;    // "save-document"
  bool ExportEnabled = false;  // "export-source"
};

// The window side that a document window's shared work reaches: its preview pane, search
// status, clipboard, messages and the application. Implemented by the window; tests use a
// fake. Each kind's host adds its own controls.
class SourceViewerHost {
 public:
  virtual ~SourceViewerHost() = default;

  virtual QString ContentText() const = 0;
  virtual void SetContentText(const QString& text) = 0;
  virtual QString SearchText() const = 0;
  virtual void SetSearchStatus(const QString& text) = 0;
  virtual void StopSearchTimer() {}
  virtual void StartSearchTimer() {}

  // The general pasteboard's change count; nullopt when there is no pasteboard.
  virtual std::optional<qint64> PasteboardChangeCount() = 0;
  // Puts the text on the clipboard as plain text; raises the change count.
  virtual void CopyToClipboard(const QString& text) = 0;

  // An application-modal message box: first line header, the rest its description.
  virtual void ShowMessage(const QString& text) = 0;
  virtual void CloseWindow() = 0;
  // The application's ordinary quit request: other windows still ask about their changes and
  // workers are stopped first.
  virtual void RequestQuit() {}
  virtual bool IsQuitPending() const = 0;
  // The load of the window's file succeeded: represent it, title the window, remember it.
  virtual void SourceOpened(const QString& file) = 0;

  // Saving. The save dialog (nullopt when cancelled), the replace question (true: replace) and
  // the window's changed mark.
  virtual std::optional<QString> AskSaveDestination(const QString& title, const QString& suggestedName) = 0;
  virtual bool AskReplace(const QString& fileName) = 0;
  virtual void SetChangedMark(bool /*changed*/) {}
};
