/*
 * Lays out one notice and turns the way it is dismissed into stored lists of notice ids. The
 * opener has to set ThisUUID before the window closes, because both list entries are made from it.
 * Remind Later raises a flag that Closing reads, Ignore writes its own entry first, and both then
 * go through close.
 */
#include "support/web/ui/wndWebNotice.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "controls/HTMLViewerBRV.h"
#include "support/web/NoticeFeed.h"
#include "support/web/WebServices.h"

wndWebNotice::wndWebNotice(QWidget* parent)
    : WindowBRV(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint) {
  // The window deletes itself once closed, so it must live on the heap and no pointer to it may be
  // used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString());
  resize(700, 550);
  setMinimumSize(640, 550);
  setMaximumSize(32000, 32000);
  auto* page = new QWidget(this);
  setCentralWidget(page);
  lblBigInfo = new QLabel(QStringLiteral("Important notice from Brevant Software!"), page);
  lblBigInfo->setTextFormat(Qt::PlainText);
  lblBigInfo->setWordWrap(true);
  lblBigInfo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont bold = lblBigInfo->font();
  bold.setBold(true);
  lblBigInfo->setFont(bold);
  QPalette red = lblBigInfo->palette();
  red.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
  lblBigInfo->setPalette(red);
  Rectangle1 = new QFrame(page);
  Rectangle1->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid black; }"));
  htmlMessage = new HTMLViewerBRV(page);
  htmlMessage->setFrameShape(QFrame::NoFrame);
  btnIgnore = new QPushButton(QStringLiteral("Ignore"), page);
  btnRemindMeLater = new QPushButton(QStringLiteral("Remind Later"), page);
  // Escape offers the notice again later; a plain close would mark it seen.
  WindowBRV::SetCancelButtonBRV(btnRemindMeLater);
  // Has to come after the last control is made, since it moves all of them through their pointers.
  PlaceControls();
  connect(btnIgnore, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([this] { btnIgnore_Pressed(); }); });
  connect(btnRemindMeLater, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([this] { btnRemindMeLater_Pressed(); }); });
  // No navigation in place: a link opens in the browser, and only when it leads to the maker's site.
  connect(htmlMessage, &HTMLViewerBRV::LinkActivated, this, [](const QUrl& url) {
    if (WebText::IsSiteLink(url)) QDesktopServices::openUrl(url);
  });
}

void wndWebNotice::PlaceControls() {
  // Offsets from the 700 by 550 design: at a width of 800, dw is 100, so the label becomes 760
  // wide and Remind Later moves to x 665.
  const int dw = width() - 700;
  const int dh = height() - MenuBarAllowanceBRV() - 550;
  lblBigInfo->setGeometry(20, 14, 660 + dw, 17);
  Rectangle1->setGeometry(20, 42, 660 + dw, 448 + dh);
  // One pixel inside the frame on each side, which keeps its black border visible.
  htmlMessage->setGeometry(Rectangle1->x() + 1, Rectangle1->y() + 1, Rectangle1->width() - 2, Rectangle1->height() - 2);
  btnIgnore->setGeometry(20, 510 + dh, 80, 20);
  btnRemindMeLater->setGeometry(565 + dw, 510 + dh, 115, 20);
}

// Qt holds back the resize event of a hidden widget until it is shown, so the constructor's own
// resize does not arrive here before the controls exist.
void wndWebNotice::resizeEvent(QResizeEvent* event) {
  PlaceControls();
  WindowBRV::resizeEvent(event);
}

void wndWebNotice::Opening() {
  htmlMessage->setGeometry(Rectangle1->x() + 1, Rectangle1->y() + 1, Rectangle1->width() - 2, Rectangle1->height() - 2);
}

void wndWebNotice::btnRemindMeLater_Pressed() {
  // Must be set before close, or Closing would record the notice as acknowledged.
  mRemindLater = true;
  close();
}

void wndWebNotice::btnIgnore_Pressed() {
  // The flag stays false on this path, so Closing adds the same id to the acknowledged list as
  // well.
  NoticeFeed::AddToList(QStringLiteral("WebNoticesIgnored"), ThisUUID);
  close();
}

void wndWebNotice::Closing() {
  if (!mRemindLater) NoticeFeed::AddToList(QStringLiteral("WebNoticesAcknowledged"), ThisUUID);
}
