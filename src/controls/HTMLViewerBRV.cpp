#include "controls/HTMLViewerBRV.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "files/FolderItemExtension.h"
#include "prefs/CoreBasicUI.h"

namespace {

void ShowMessageBox(const QString& message) {
  // The first paragraph is the bold header, the rest the description.
  const qsizetype split = message.indexOf(QStringLiteral("\n\n"));
  QMessageBox box;
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setText(split < 0 ? message : message.left(split));
  if (split >= 0) box.setInformativeText(message.mid(split + 2));
  box.exec();
}

}  // namespace

std::function<void(const QString& message)> HTMLViewerBRV::ShowMessage = ShowMessageBox;

HTMLViewerBRV::HTMLViewerBRV(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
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
  setSource(mLoadedUrl, QTextDocument::HtmlResource);
  xLoadTempPages.append(page);
}

QVariant HTMLViewerBRV::loadResource(int type, const QUrl& name) {
  // Only local files are read; pages from outside never make the viewer reach the network.
  if (!name.isLocalFile() && !name.isRelative()) return {};
  return QTextBrowser::loadResource(type, name);
}
