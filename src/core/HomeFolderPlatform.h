#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// What the home-folder access needs of the system: the sandbox entitlement, the system's
// home, scoped-access bookmarks, the stored bookmark preference and a folder dialog. The
// Linux implementation runs unsandboxed; tests drive the algorithm with a fake.
class HomeFolderPlatform {
 public:
  virtual ~HomeFolderPlatform() = default;

  virtual bool IsSandboxed() = 0;
  // The system's home folder (inside a sandbox, the container's).
  virtual QString SystemHome() = 0;
  virtual QString ShortUserName() = 0;
  // The start-up volume's root.
  virtual QString FirstVolume() = 0;

  // False when the bookmark does not resolve; sets the folder's path and whether the data
  // should be renewed.
  virtual bool ResolveBookmark(const QByteArray& data, QString& path, bool& isStale) = 0;
  // Empty on failure.
  virtual QByteArray CreateBookmark(const QString& folder) = 0;
  virtual bool StartAccess(const QString& folder) = 0;
  virtual void StopAccess(const QString& folder) = 0;

  // The binary preference "GlobalHomeBookmark"; writing empty data removes it.
  virtual QByteArray ReadBookmarkPreference() = 0;
  virtual void WriteBookmarkPreference(const QByteArray& data) = 0;

  // A modal folder dialog; "" when cancelled.
  virtual QString ChooseFolder(QObject* parentWindow, const QString& title, const QString& prompt,
                               const QString& actionCaption, const QString& cancelCaption,
                               const QString& initialFolder) = 0;
  virtual void ShowMessage(const QString& text) = 0;
};

// The Linux layer: never sandboxed, bookmarks are the folder's path, no dialog. The
// preference is kept through the functions given (in memory until they are set).
class LinuxHomeFolderPlatform : public HomeFolderPlatform {
 public:
  using Reader = std::function<QByteArray()>;
  using Writer = std::function<void(const QByteArray&)>;
  void SetPreferenceAccess(Reader reader, Writer writer);

  bool IsSandboxed() override;
  QString SystemHome() override;
  QString ShortUserName() override;
  QString FirstVolume() override;
  bool ResolveBookmark(const QByteArray& data, QString& path, bool& isStale) override;
  QByteArray CreateBookmark(const QString& folder) override;
  bool StartAccess(const QString& folder) override;
  void StopAccess(const QString& folder) override;
  QByteArray ReadBookmarkPreference() override;
  void WriteBookmarkPreference(const QByteArray& data) override;
  QString ChooseFolder(QObject* parentWindow, const QString& title, const QString& prompt,
                       const QString& actionCaption, const QString& cancelCaption,
                       const QString& initialFolder) override;
  void ShowMessage(const QString& text) override;

 private:
  Reader mReader;
  Writer mWriter;
  QByteArray mStored;
};
