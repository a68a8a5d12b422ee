#pragma once

#include <QStringList>
#include <QTextBrowser>

#include <functional>

// Shows HTML held in memory by writing it to a temporary page and loading that page's file URL.
// Every page it wrote is deleted when the viewer goes. Remote content is never fetched and
// links are handed to the owner, never followed by the viewer itself. A temporary page (outside
// HTML) loads no local resource; a page the program loads from a file of its own may load only
// regular files of that page's folder, read without blocking and up to a size cap.
class HTMLViewerBRV : public QTextBrowser {
  Q_OBJECT

 public:
  explicit HTMLViewerBRV(QWidget* parent = nullptr);
  ~HTMLViewerBRV() override;

  virtual void LoadTemporaryPageBRV(const QString& html);

  // Every temporary page written, in order.
  const QStringList& TemporaryPages() const { return xLoadTempPages; }
  // The URL last loaded.
  const QUrl& LoadedUrl() const { return mLoadedUrl; }

  // How the viewer tells the user of a failure; an application-modal message box by default.
  static std::function<void(const QString& message)> ShowMessage;

  QVariant loadResource(int type, const QUrl& name) override;

  // The largest resource file a page of the program may load.
  static constexpr qint64 kMaximumResourceBytes = 16 * 1024 * 1024;

 Q_SIGNALS:
  // A link the user clicked, for the owner to vet and open.
  void LinkActivated(const QUrl& url);

 protected:
  void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

 private:
  enum class SourceKind { None, Temporary, ProgramFile };
  SourceKind mSourceKind = SourceKind::None;
  QString mSourceFile;
  QString mSourceFolder;
  QStringList xLoadTempPages;
  QUrl mLoadedUrl;
};
