#include "controls/HTMLViewerBRV.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "core/OpenQuestions.h"
#include "files/FolderItemExtension.h"
#include "prefs/CoreBasicUI.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void ShowMessageBox(const QString& message) {
  // The first paragraph is the bold header, the rest the description.
  const qsizetype split = message.indexOf(QStringLiteral("\n\n"));
  QMessageBox box;
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setText(split < 0 ? message : message.left(split));
  if (split >= 0) box.setInformativeText(message.mid(split + 2));
  OpenQuestions::Scope question(&box, [&box] { box.reject(); });
  box.exec();
}

}  // namespace

std::function<void(const QString& message)> HTMLViewerBRV::ShowMessage = ShowMessageBox;

HTMLViewerBRV::HTMLViewerBRV(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  // A page to read has a caret for the keys: the arrows go through its lines and a reader follows
  // them, as in any read-only text.
  setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByKeyboard);
  connect(this, &QTextBrowser::anchorClicked, this, &HTMLViewerBRV::LinkActivated);
}

HTMLViewerBRV::~HTMLViewerBRV() {
  for (qsizetype index = xLoadTempPages.size() - 1; index >= 0; --index) {
    const QString& page = xLoadTempPages[index];
    if (page.isEmpty() || !QFileInfo::exists(page)) continue;
    if (!QFile::remove(page))
      CoreBasicUI::DebugLogBRV(QStringLiteral("Failed to delete temporary HTML file at: ") +
                              FolderItemExtension::PathBRV(page, false));
  }
  xLoadTempPages.clear();
}

void HTMLViewerBRV::LoadTemporaryPageBRV(const QString& html) {
  // The page is reserved by exclusive creation in the per-user private folder, so no other
  // user can plant or read it between naming and writing.
  const QString folder = FolderItemExtension::PrivateTempFolder();
  const QString page =
      folder.isEmpty() ? QString() : FolderItemExtension::GetTempFolderItemBRV(true, QStringLiteral(".html"), folder);
  if (page.isEmpty()) {
    ShowMessage(QStringLiteral("Could not load temporary HTML page because a temporary item could not be "
                               "allocated on the startup disk.\n\nPlease ensure you have permission to write "
                               "to this disk."));
    return;
  }
  FolderItemExtension::EncodedText text{html.toUtf8(), QStringLiteral("UTF-8")};
  if (!FolderItemExtension::SaveInfoToFileBRV(page, text, true, false)) {
    QFile::remove(page);
    return;
  }
  if (!QFileInfo::exists(page)) {
    ShowMessage(QStringLiteral("Failed to find temporary HTML page after it was written to the disk.\n\nThe "
                               "temporary file may have been deleted before it could be read, or you may have "
                               "not had permission to create this file in the computer's temporary folder."));
    return;
  }
  mLoadedUrl = QUrl::fromLocalFile(page);
  xLoadTempPages.append(page);
  setSource(mLoadedUrl, QTextDocument::HtmlResource);
}

namespace {

// A regular file read without following a final link and without waiting on a device or a
// pipe; null when it is anything else or larger than the cap.
QByteArray ReadRegularFile(const QString& path, qint64 cap, bool& ok) {
  ok = false;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= cap) {
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    ok = true;
    while (bytes.size() <= cap) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      bytes.append(buffer, got);
    }
    if (bytes.size() > cap) ok = false;
  }
  ::close(fd);
  if (!ok) return {};
  return bytes;
}

}  // namespace

void HTMLViewerBRV::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
  // What the page may load follows from where the page itself comes from.
  const QString file = name.isLocalFile() ? QDir::cleanPath(name.toLocalFile()) : QString();
  const bool temporary = std::any_of(xLoadTempPages.cbegin(), xLoadTempPages.cend(),
                                     [&](const QString& page) { return QDir::cleanPath(page) == file; });
  if (!file.isEmpty() && temporary) {
    mSourceKind = SourceKind::Temporary;
  } else if (!file.isEmpty()) {
    mSourceKind = SourceKind::ProgramFile;
  } else {
    mSourceKind = SourceKind::None;
  }
  mSourceFile = file;
  mSourceFolder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
  QTextBrowser::doSetSource(name, type);
}

QVariant HTMLViewerBRV::loadResource(int type, const QUrl& name) {
  // Built-in resources are the program's own.
  if (name.scheme() == QLatin1String("qrc")) return QTextBrowser::loadResource(type, name);
  // A refusal is an empty value, not a null one: on a null value the document would read the
  // file itself.
  const QVariant refused = QVariant(QByteArray());
  QUrl url = name;
  if (url.isRelative()) {
    if (mSourceFile.isEmpty()) return refused;
    url = QUrl::fromLocalFile(mSourceFile).resolved(name);
  }
  // Pages never make the viewer reach the network.
  if (!url.isLocalFile()) return refused;
  const QString file = QDir::cleanPath(url.toLocalFile());
  const bool isPage = file == mSourceFile && type == QTextDocument::HtmlResource;
  switch (mSourceKind) {
    case SourceKind::None:
      return refused;
    case SourceKind::Temporary:
      // Outside HTML: only the page that was written for it.
      if (!isPage) return refused;
      break;
    case SourceKind::ProgramFile:
      if (!isPage && QFileInfo(file).absolutePath() != mSourceFolder) return refused;
      break;
  }
  bool ok = false;
  const QByteArray bytes = ReadRegularFile(file, kMaximumResourceBytes, ok);
  if (!ok) return refused;
  return bytes;
}
