/*
 * Gives the crash tests a common start, through Reset, and plain byte access to files in the crash
 * folder.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "files/FolderItemExtension.h"
#include "support/crash/BugReporter.h"

namespace CrashTest {

inline QString SupportFolder() { return FolderItemExtension::GetLocalSupportFileBRV(true, true, {}); }
inline QString CrashFolder() { return SupportFolder() + QStringLiteral("/Crash Reports"); }

// A fresh process state and an empty support folder.
inline void Reset() {
  BugReporter::ResetForTesting();
  QDir(SupportFolder()).removeRecursively();
}

// Creates missing parent folders and replaces old content.
inline void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// A file that cannot be opened reads as empty, so tests check existence separately where it
// matters.
inline QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace CrashTest
