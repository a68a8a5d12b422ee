#pragma once

#include <QString>

#include "windows/ShellDocuments.h"

// How a plain-text file reaches an editor window: one that already shows it, an idle untitled
// one, or a new one. It shows no message of its own; the editor's open step reports failures.
namespace CommandOpenTextFile {

// True when the file is shown or its open has started (or, without a file, a new empty editor
// was made). The flag is accepted and ignored.
bool OpenTextFile(const QString& file, bool flag, FileReference grant);

}  // namespace CommandOpenTextFile
