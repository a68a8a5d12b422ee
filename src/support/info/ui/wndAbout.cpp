#include "support/info/ui/wndAbout.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>

#include "core/GlobalLocalization.h"
#include "graphics/ApplicationIconCanvas.h"
#include "prefs/ApplicationIdentity.h"
#include "support/account/ui/SupportControls.h"
#include "support/info/RateSchedule.h"
#include "windows/SelectableLabel.h"
#include "windows/WindowAccessible.h"

namespace {

// A centred, selectable label of the designed frame.
QLabel* Label(QWidget* parent, int left, int top, int width, int height, bool bold, bool wrap) {
  QLabel* label = SupportControls::Label(parent, QString(), bold ? SupportControls::kBold : SupportControls::kSmall, wrap,
                                         Qt::AlignHCenter);
  label->setGeometry(left, top, width, height);
  SelectableLabel::Make(label);
  return label;
}

}  // namespace

wndAbout::wndAbout(QWidget* parent)
    : WindowBRV(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString());
  setFixedSize(284, 226);
  auto* page = new QWidget(this);
  setCentralWidget(page);
  cvsAppIcon = new ApplicationIconCanvas(page);
  cvsAppIcon->setGeometry(110, 8, 64, 64);
  lblAppName = Label(page, 24, 84, 236, 18, true, false);
  lblAppVersion = Label(page, 20, 109, 240, 14, false, false);
  lblAppInfo = Label(page, 20, 131, 240, 42, false, true);
  lblCopyright = Label(page, 20, 180, 240, 26, false, true);
  IncludeInWindowMenu = false;
  // With no control of its own to focus the window holds the focus itself: a menu bar that
  // was used gives it back here, as a window that comes to the front again does, and Escape
  // reaches the window rather than the bar. Tab has nothing to reach.
  setFocusPolicy(Qt::ClickFocus);
  setFocus(Qt::OtherFocusReason);
}

QString wndAbout::kLocal_Version(const QString& language) {
  return GlobalLocalization::LocalizedConstant("wndAbout.kLocal_Version", QStringLiteral("Version ^0"), language);
}

void wndAbout::ShowAboutWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<wndAbout*>(widget);
    if (window && !window->ClosedForSureBRV) {
      window->Show(QString(), false);
      return;
    }
  }
  auto* window = new wndAbout();
  window->SetAnimationStyle(1);
  window->Show(QString(), false);
}

void wndAbout::Opening() {
  const QDate today = QDate::currentDate();
  IncludeInWindowMenu = false;
  lblAppVersion->setText(GlobalLocalization::LocalizeBRV(kLocal_Version(), {ApplicationIdentity::Version()}));
  lblAppName->setText(QStringLiteral("Norvalk"));
  // The title a window list and a screen reader show; the window draws no title text of its own.
  setWindowTitle(QStringLiteral("About Norvalk"));
  lblCopyright->setText(RateSchedule::FillThisYear(ApplicationIdentity::Copyright(), today.year()));
  lblAppInfo->setText(QStringLiteral("Open JSON, XML, SQLite and plain text files."));
  // The box has no control to focus: a reader hears its text as the window's own, as a dialog.
  setProperty(WindowAccessible::kDialogProperty, true);
  QStringList text;
  for (const QLabel* label : {lblAppName, lblAppVersion, lblAppInfo, lblCopyright})
    if (!label->text().isEmpty()) text << label->text();
  setAccessibleDescription(text.join(QLatin1Char('\n')));
}

void wndAbout::keyPressEvent(QKeyEvent* event) {
  if (event->text().startsWith(QChar(27)) || event->key() == Qt::Key_Escape) {
    event->accept();
    close();
    return;
  }
  WindowBRV::keyPressEvent(event);
}
