#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/DocumentKinds.h"

class SmartFolderItemBRV;
class QWidget;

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

// The openers and creators of each document kind. Each document window's area installs its
// own when it exists; until then the shell says plainly that the kind cannot be opened yet.
namespace DocumentWindows {

// Opens (or brings forward) the file in a window of the kind; true when a window shows the
// file or has begun loading it. The Boolean is the opener's reload flag.
using Opener = std::function<bool(const QString& file, bool reload, FileReference reference)>;
// Creates, shows and configures a new untitled document; true when a window was shown. The
// text editor titles its window "Untitled." + extension; the other kinds ignore it.
using Creator = std::function<bool(const QString& extension)>;
// Creates an empty data-editor window of the mode; the widget must implement
// DataEditorDocument. Null for a mode this build cannot edit: the shell then says so.
using DataEditorFactory = std::function<QWidget*(bool propertyList)>;

void SetOpener(DocumentKind kind, Opener opener);
Opener OpenerFor(DocumentKind kind);
void SetCreator(DocumentKind kind, Creator creator);
Creator CreatorFor(DocumentKind kind);
void SetDataEditorFactory(DataEditorFactory factory);
DataEditorFactory DataEditor();

// Forgets every opener (tests).
void Reset();

// The message shown for a kind whose window is not part of this build yet.
QString NotAvailableMessage(DocumentKind kind, const QString& fileName);

}  // namespace DocumentWindows
