#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/DocumentKinds.h"
#include "windows/ShellDocuments.h"

class QWidget;

// The openers and creators of each document kind. Each kind's shell file (JSONViewerShell and
// the others beside) installs its own at start-up; without one the shell says plainly that the
// kind cannot be opened yet.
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
