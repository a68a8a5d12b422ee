#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The other installed applications of the current user: which applications keep preferences
// here, where an application is installed, and starting one. On this system an application's
// identifier names its preference domain ("<id>.plist" in the preference folder) and its desktop
// entry ("<id>.desktop" in the XDG applications folders).
class OtherApplications {
 public:
  struct Application {
    QString entry;    // the desktop entry file
    QString caption;  // its Name
    QString program;  // the program its Exec line starts, as written
  };

  virtual ~OtherApplications() = default;
  // Identifiers of applications with stored preferences; nullopt when the store cannot be read.
  virtual std::optional<QStringList> PreferenceIdentifiers() = 0;
  // The installed application of the identifier, if any.
  virtual std::optional<Application> Find(const QString& identifier) = 0;
  // True when the application is the running program.
  virtual bool IsRunningApplication(const Application& application) = 0;
  // Starts the application (or brings it forward); false when it could not be started.
  virtual bool Launch(const Application& application) = 0;

  // The process's layer; tests replace it.
  static std::shared_ptr<OtherApplications> Shared();
  static void SetShared(std::shared_ptr<OtherApplications> layer);
};

// The layer over the preference folder, the XDG applications folders and `gio launch`.
class DesktopOtherApplications : public OtherApplications {
 public:
  // Empty arguments mean the user's own folders and the running executable.
  DesktopOtherApplications(QString preferenceFolder = QString(), QStringList applicationFolders = QStringList(),
                           QString runningExecutable = QString());

  std::optional<QStringList> PreferenceIdentifiers() override;
  std::optional<Application> Find(const QString& identifier) override;
  bool IsRunningApplication(const Application& application) override;
  bool Launch(const Application& application) override;

  // How the start is made (tests record it); returns whether the process could be started.
  std::function<bool(const QString& program, const QStringList& arguments)> StartDetached;

  // The Exec line's program: the first word, quotes removed.
  static QString ProgramOfExec(const QString& exec);

 private:
  QString mPreferenceFolder;
  QStringList mApplicationFolders;
  QString mRunningExecutable;
};
