#pragma once

#include <QByteArray>
#include <QString>

// The user's own small files (keys, preference domains) written through the files area's staged
// writer: a staging file of exactly mode 0600 in a private work folder beside the file, flushed,
// proved and published by one rename, the folder flushed after. The path is taken as it stands:
// a link there is replaced, never written through; its folder is taken by its real path.
namespace PrivateFile {

enum class Step { None, Create, Write, Publish };

struct Outcome {
  Step failed = Step::None;
  // The system's text, or the writer's where the system gave none; empty on success.
  QString detail;
  // Publish refused because something stood at the path already (replace false).
  bool taken = false;
};

Outcome Write(const QString& path, const QByteArray& bytes, bool replace);

}  // namespace PrivateFile
