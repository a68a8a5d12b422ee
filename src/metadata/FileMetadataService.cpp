/*
 * Joins the metadata service to the application's lifecycle and to the desktop. The lifecycle
 * calls are passed straight to the AsyncFileMetadata functions, and Install supplies the host
 * through which that code opens, reveals and reports.
 */
#include "metadata/FileMetadataService.h"

#include <QDesktopServices>
#include <QUrl>

#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "metadata/AsyncFileMetadata.h"
#include "windows/AppShell.h"
#include "windows/MessageBoxes.h"

namespace {

class DesktopHost final : public FileMetadataHost {
 public:
  bool IsQuitPending() override { return AppShell::QuitPending(); }
  void OpenFile(const QString& file) override {
    // A refused open becomes an exception, whereas RevealFile hands its failure back as false.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FolderItemExtension::NativePath(file))))
      throw RuntimeException(QStringLiteral("No application could open it."));
  }
  bool RevealFile(const QString& file) override { return FolderItemExtension::RevealBRV(file); }
  void ShowReport(const QString& text) override { CoreBasicUI::MsgBoxBRV(text, false, true, false, nullptr); }
};

}  // namespace

void FileMetadataService::Initialize() { AsyncFileMetadata::Initialize(); }

bool FileMetadataService::IsBusy() { return AsyncFileMetadata::IsBusy(); }

// Counts actions only: a queued read makes IsBusy true but leaves this false.
bool FileMetadataService::HasUserWork() { return AsyncFileMetadata::Module().mActionCount > 0; }

void FileMetadataService::RequestStop() { AsyncFileMetadata::RequestStop(); }

void FileMetadataService::Shutdown() { AsyncFileMetadata::Shutdown(); }

BackgroundService* FileMetadataService::Install() {
  // Static, so the returned pointer stays valid until exit. A repeated call returns the same
  // service with a fresh host; capturing the theme waits for Initialize.
  static FileMetadataService service;
  AsyncFileMetadata::SetHost(std::make_shared<DesktopHost>());
  return &service;
}
