#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One running Norvalk per user, home folder and display: a second launch hands its files to the running process over a
// local socket and ends; a launch without files is the reopen request.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket name for this user, home folder, display and build.
  static QString ServerName();
  // The platform and the display it shows on (X display without its screen, Wayland socket).
  static QString DisplayKey();
  // True when a running process took the files (this one should end).
  static bool HandToRunningInstance(const QStringList& files);
  // Starts listening; false when the name cannot be taken.
  bool Listen();

 Q_SIGNALS:
  void FilesReceived(const QStringList& files);
  void ReopenRequested();

 private:
  QLocalServer* mServer = nullptr;
};
