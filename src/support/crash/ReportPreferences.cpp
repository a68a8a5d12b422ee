/*
 * Prepares the copy of the user's preference file that goes with a bug report.
 * PreferenceFileForReport finds the file through the preference store, reads it and passes the
 * bytes to PreferenceCopyForReport, which parses them, drops the left-out keys and the protected
 * values, and writes the rest in the same format. An empty result stands alike for no file, an
 * unreadable one and one that does not parse; the last two are logged.
 */
#include "support/crash/BugReporter.h"

#include <QFileInfo>

#include "files/stage/QuorrinOutputSafety.h"
#include "platform/PreferenceFileDomains.h"
#include "platform/PreferenceFileFormat.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"

namespace BugReporter {

namespace {

constexpr qint64 kPreferenceFileLimit = 16777216;
const QByteArray kProtectedPrefix = QByteArrayLiteral("BRV-PREF-2:");

// Compares only the leading bytes and ignores case, so "brv-pref-2:" counts too. A value shorter
// than the prefix does not match, because left() then returns all of it.
bool IsProtectedValue(const QVariant& value) {
  if (value.typeId() != QMetaType::QByteArray) return false;
  const QByteArray bytes = value.toByteArray();
  return bytes.left(kProtectedPrefix.size()).compare(kProtectedPrefix, Qt::CaseInsensitive) == 0;
}

// Empty when the store does not keep its preferences in files, since the cast then gives null.
QString PreferenceFile() {
  const auto files = std::dynamic_pointer_cast<PreferenceFileDomains>(CorePreferences::Store());
  return files ? files->FilePath(ApplicationIdentity::BundleIdentifier()) : QString();
}

}  // namespace

QStringList PreferenceKeysLeftOutOfReport() {
  // Paths of the user's files, the home folder's bookmark, and what identifies the installation.
  return {QStringLiteral("RecentFiles"), QStringLiteral("GlobalHomeBookmark"),
          QStringLiteral("Brevant.Activity.Installation.v1"), QStringLiteral("Brevant.Activity.Token.v1")};
}

bool PreferenceCopyForReport(const QByteArray& stored, QByteArray& copy) {
  Dictionary values;
  QString message;
  if (!PreferenceFileFormat::Read(stored, values, message)) return false;
  Dictionary kept;
  const QStringList leftOut = PreferenceKeysLeftOutOfReport();
  for (qsizetype i = 0; i < values.Count(); ++i) {
    if (leftOut.contains(values.Key(i)) || IsProtectedValue(values.ValueAt(i))) continue;
    kept.SetValue(values.Key(i), values.ValueAt(i));
  }
  return PreferenceFileFormat::Write(kept, copy, message);
}

QString PreferenceFileNameForReport() { return QFileInfo(PreferenceFile()).fileName(); }

QByteArray PreferenceFileForReport() {
  const QString path = PreferenceFile();
  if (path.isEmpty()) return {};
  if (!QFileInfo::exists(path)) return {};
  QByteArray stored;
  QString message;
  // The size is tested first, so a file over 16 MiB is not read at all; its log line then ends
  // without a message.
  if (QFileInfo(path).size() > kPreferenceFileLimit || !QuorrinOutputSafety::ReadRegularFile(path, stored, message)) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Bug report: the preference file could not be read. ") + message);
    return {};
  }
  QByteArray copy;
  if (!PreferenceCopyForReport(stored, copy)) {
    // What cannot be read cannot be cleaned, so it is not sent.
    CoreBasicUI::DebugLogBRV(QStringLiteral("Bug report: the preference file is not in the stored format."));
    return {};
  }
  return copy;
}

}  // namespace BugReporter
