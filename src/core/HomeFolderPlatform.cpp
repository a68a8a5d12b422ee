/*
 * Answers the home-folder questions for Linux from the password database, the environment and
 * plain paths. A bookmark is the folder's absolute path in UTF-8: CreateBookmark produces it, the
 * preference functions store it and ResolveBookmark turns it back into a path. Starting access
 * succeeds without doing anything, and stopping it has nothing to undo.
 */
#include "core/HomeFolderPlatform.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include "core/CoreAlert.h"

void LinuxHomeFolderPlatform::SetPreferenceAccess(Reader reader, Writer writer) {
  mReader = std::move(reader);
  mWriter = std::move(writer);
}

bool LinuxHomeFolderPlatform::IsSandboxed() { return false; }

QString LinuxHomeFolderPlatform::SystemHome() { return QDir::homePath(); }

QString LinuxHomeFolderPlatform::ShortUserName() {
  // The entry lies in storage owned by the C library that a later lookup may overwrite, so the
  // name is copied out at once. USER is the fallback when the user id has no entry.
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) {
    return QString::fromLocal8Bit(entry->pw_name);
  }
  return qEnvironmentVariable("USER");
}

QString LinuxHomeFolderPlatform::FirstVolume() { return QStringLiteral("/"); }

bool LinuxHomeFolderPlatform::ResolveBookmark(const QByteArray& data, QString& path,
                                              bool& isStale) {
  // The path is filled in even when the result is false, so callers must test the result first. A
  // path is not renewed, hence isStale is false.
  path = QString::fromUtf8(data);
  isStale = false;
  return !path.isEmpty() && QFileInfo(path).isAbsolute() && QFileInfo::exists(path);
}

QByteArray LinuxHomeFolderPlatform::CreateBookmark(const QString& folder) {
  return QFileInfo::exists(folder) ? QFileInfo(folder).absoluteFilePath().toUtf8() : QByteArray();
}

bool LinuxHomeFolderPlatform::StartAccess(const QString& /*folder*/) { return true; }

void LinuxHomeFolderPlatform::StopAccess(const QString& /*folder*/) {}

QByteArray LinuxHomeFolderPlatform::ReadBookmarkPreference() {
  return mReader ? mReader() : mStored;
}

void LinuxHomeFolderPlatform::WriteBookmarkPreference(const QByteArray& data) {
  if (mWriter) {
    mWriter(data);
  } else {
    mStored = data;
  }
}

QString LinuxHomeFolderPlatform::ChooseFolder(QObject*, const QString&, const QString&,
                                              const QString&, const QString&, const QString&) {
  // Reads as a cancelled dialog to the caller.
  return QString();
}

void LinuxHomeFolderPlatform::ShowMessage(const QString& text) { CoreAlert::Show(text); }
