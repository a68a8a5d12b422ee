#pragma once

#include <QString>

// The version feed of the update check: its product entry and the decision about the installed
// version. No window is touched here.
struct UpdateFeed {
  enum class Outcome { Refused, NotListed, NoVersion, UpToDate, NewerInstalled, UpdateAvailable };

  Outcome outcome = Outcome::Refused;
  QString version;                // as read (untrimmed)
  QString downloadURL;            // "linuxpath"
  QString releaseNotes;           // HTML fragment
  QString requirements;           // "requirements_linux"
  QString requiredSystemVersion;  // "requirements_linux_sysvers"

  // The largest feed read.
  static constexpr qsizetype kMaximumBytes = 4194304;

  // Reads the feed text; a refused feed logs its failure line.
  static UpdateFeed Read(const QString& text, const QString& installedVersion);
  // The outcome message for the check window and "SoftwareUpdateLastMsg".
  QString Message() const;
  // The release-notes page: head, style sheet and the feed's fragment unchanged.
  static QString ReleaseNotesPage(const QString& notes);
};
