/*
 * Shows the release notes from a local HTML file in a read-only viewer. ShowReleaseNotes gets the
 * path from LocatePage, then brings an open window forward or loads the page into a new one. The
 * window itself decides which links go to the browser and turns Edit menu commands into calls on
 * the viewer.
 */
#include "support/info/ui/wndVersionHistory.h"

#include <QApplication>
#include <QFileInfo>
#include <QShortcut>
#include <QUrl>

#include "controls/HTMLViewerBRV.h"
#include "files/FolderItemExtension.h"
#include "support/account/ui/WebPages.h"
#include "support/web/WebServices.h"

// The lookup runs each time the notes are asked for, not when this object is set up.
std::function<QString()> wndVersionHistory::LocatePage = [] {
  return FolderItemExtension::GetLocalSupportFileBRV(false, false, {QStringLiteral("versionhistory.html")});
};

wndVersionHistory::wndVersionHistory(QWidget* parent)
    : WindowBRV(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Version History"));
  resize(600, 400);
  setMinimumSize(320, 180);
  setMaximumSize(32000, 32000);
  htmlMessage = new HTMLViewerBRV(this);
  // The page has the focus: a reader hears what it is before its text.
  htmlMessage->setAccessibleName(windowTitle());
  setCentralWidget(htmlMessage);
  // A page to read: Escape closes it, and so does File > Close's key, which a floating window
  // without a menu bar of its own would not get.
  EscapeClosesBRV = true;
  auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
  connect(closeKey, &QShortcut::activated, this, [this] { close(); });
  // A link that isn't a site link is ignored without a message; the message appears only when a
  // site link was tried and the browser didn't open.
  connect(htmlMessage, &HTMLViewerBRV::LinkActivated, this, [](const QUrl& url) {
    if (WebText::IsSiteLink(url) && !CoreWhiteLabel::OpenInBrowser(url))
      CoreWhiteLabel::ShowWebMessage(QString::fromLatin1(CoreWhiteLabel::kBrowserMessage));
  });
}

// Names match in any letter case, and true means the command was dealt with here. Other commands
// go on to the base class.
bool wndVersionHistory::HandleMenuCommand(const QString& itemName) {
  if (itemName.compare(QLatin1String("EditCopy"), Qt::CaseInsensitive) == 0) {
    htmlMessage->copy();
    return true;
  }
  if (itemName.compare(QLatin1String("EditSelectAll"), Qt::CaseInsensitive) == 0) {
    htmlMessage->selectAll();
    return true;
  }
  // The page is read-only: Clear, Cut and Paste have nothing to change.
  for (const char* name : {"EditClear", "EditCut", "EditPaste"})
    if (itemName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return WindowBRV::HandleMenuCommand(itemName);
}

void wndVersionHistory::ShowReleaseNotes() {
  // Calling an empty std::function throws, so an unset LocatePage is treated as no page.
  const QString page = LocatePage ? LocatePage() : QString();
  // This check comes before the search for an open window, so a missing page gives the message
  // even while the notes are showing. A folder of that name doesn't pass either.
  if (page.isEmpty() || !QFileInfo(page).isFile()) {
    CoreWhiteLabel::ShowWebMessage(
        QStringLiteral("Failed to locate the version history for this product.\n\nPlease redownload and install this "
                       "application. If the problem persists, please contact Brevant Software, Inc."));
    return;
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<wndVersionHistory*>(widget);
    if (window && !window->ClosedForSureBRV) {
      window->Show(static_cast<QWidget*>(nullptr));
      window->raise();
      return;
    }
  }
  auto* window = new wndVersionHistory();
  // fromLocalFile keeps characters such as # as part of the path; parsed as a plain URL, the name
  // would be cut there.
  window->htmlMessage->setSource(QUrl::fromLocalFile(page));
  window->Show(QString(), false);
}
