#pragma once

#include <QString>

#include <memory>

class SmartFolderItemBRV;

// The roles a window or service takes for the application: the quit asks the busy ones, the
// data editor is opened by mode. A file reference travels with each opened file.

using FileReference = std::shared_ptr<SmartFolderItemBRV>;

// What the quit sequence asks of a window or service with background work. The JSON, XML,
// SQLite, text and data-editor windows implement it; other windows are never asked.
class BusyDocument {
 public:
  virtual ~BusyDocument() = default;
  virtual bool IsBusy() = 0;
  // Asks the work to stop without waiting for it.
  virtual void RequestStop() = 0;
  // True while the busy work is only the document's own save: the quit does not offer to stop
  // it; the document's RequestClose refuses and resumes the quit when the save ends.
  virtual bool IsSaving() { return false; }
};

// A background service the quit sequence stops and shuts down (text recovery, file metadata).
class BackgroundService : public BusyDocument {
 public:
  // File metadata only: called once at launch, after the start-up checks.
  virtual void Initialize() {}
  virtual void Shutdown() = 0;
  // Text recovery only: starts or resumes after a cancelled quit.
  virtual void Startup() {}
  // Text recovery only: the lifecycle window's 5 s tick.
  virtual void Tick() {}
  // True while the busy work includes something the user asked for (a restore, a discard, an
  // open or reveal): the quit asks before stopping it. The rest is the program's own short
  // housekeeping, which the quit stops and waits for briefly without asking.
  virtual bool HasUserWork() { return false; }
};

// The data-editor window as the shell's opener sees it (binary files and property lists).
class DataEditorDocument {
 public:
  virtual ~DataEditorDocument() = default;
  virtual bool IsPropertyList() const = 0;
  // The native path shown or being opened; empty for an untitled document.
  virtual QString SourcePath() const = 0;
  // Starts the threaded load; false when it did not start. The window shows itself once the
  // file has loaded (or when the load takes a while); a refused file never shows it.
  virtual bool LoadFile(const QString& file, FileReference reference) = 0;
};
