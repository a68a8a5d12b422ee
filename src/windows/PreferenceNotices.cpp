#include "windows/PreferenceNotices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

#include "core/ClosableDocument.h"
#include "platform/PreferenceDomains.h"
#include "windows/AppWindows.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowBRV.h"

namespace {

std::function<void(const QString&)>& ShowerSlot() {
  static std::function<void(const QString&)> shower;
  return shower;
}

QSet<QString>& Told() {
  static QSet<QString> told;
  return told;
}

bool gHeld = false;
QList<PreferenceDomains::Notice>& Waiting() {
  static QList<PreferenceDomains::Notice> waiting;
  return waiting;
}

QString Sentence(const QString& text) {
  if (text.isEmpty() || text.endsWith(u'.')) return text;
  return text + QLatin1Char('.');
}

QString Text(const PreferenceDomains::Notice& notice) {
  using Kind = PreferenceDomains::Notice::Kind;
  const QString file = QLatin1Char('"') + notice.file + QLatin1Char('"');
  if (notice.kind == Kind::NotWritten) {
    return QStringLiteral("Your settings could not be saved.\n\nThe preference file ") + file +
           QStringLiteral(" cannot be written: ") + Sentence(notice.reason) +
           QStringLiteral(" Settings changed now apply only until Norvalk quits.");
  }
  QString text = QStringLiteral("Your preferences could not be read.\n\nThe preference file ") + file +
                 QStringLiteral(" could not be read: ") + Sentence(notice.reason);
  if (notice.aside.isEmpty()) {
    text += QStringLiteral(" It could not be set aside either. The default settings are in effect until it is "
                           "repaired or removed.");
  } else {
    text += QStringLiteral(" It was set aside as \"") + notice.aside +
            QStringLiteral("\", and the default settings are in effect.");
  }
  return text;
}

void Show(const QString& text) {
  if (ShowerSlot()) {
    ShowerSlot()(text);
    return;
  }
  // Not modal: a notice given at start or between two steps of other work holds nothing up.
  CoreBasicUI::MsgBoxBRV(text, false, false, false, nullptr);
}

void Tell(const PreferenceDomains::Notice& notice) {
  if (gHeld) {
    Waiting().append(notice);
    return;
  }
  const QString key = QString::number(int(notice.kind)) + QLatin1Char('\n') + notice.file;
  if (Told().contains(key)) return;
  Told().insert(key);
  Show(Text(notice));
}

// A document window of the launch that is still reading its file, or that the desktop has not
// shown yet: it would come up over a notice told now.
bool DocumentStillComing() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<WindowBRV*>(widget);
    if (!window || window->ClosedForSureBRV || !dynamic_cast<ClosableDocument*>(window)) continue;
    if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed()) return true;
  }
  return false;
}

// The held notices go over the window in front once the launch's documents and that window are
// shown (and so placed), so that none comes up over them; the wait ends after 20 s for documents
// still reading, and after a second for a window the desktop does not show.
void TellWaiting(int tries) {
  if (DocumentStillComing() && tries < 400) {
    QTimer::singleShot(50, [tries] { TellWaiting(tries + 1); });
    return;
  }
  QWidget* front = nullptr;
  for (QWidget* window : AppWindows::Ordered()) {
    if (window->isVisible()) {
      front = window;
      break;
    }
  }
  const bool shown = !front || (front->windowHandle() && front->windowHandle()->isExposed());
  if (!shown && tries < 20) {
    QTimer::singleShot(50, [tries] { TellWaiting(tries + 1); });
    return;
  }
  const QList<PreferenceDomains::Notice> waiting = std::exchange(Waiting(), {});
  for (const PreferenceDomains::Notice& notice : waiting) Tell(notice);
}

}  // namespace

namespace PreferenceNotices {

void Install(bool held) {
  gHeld = held;
  PreferenceDomains::SetNoticeSink([](const PreferenceDomains::Notice& notice) {
    // The store is locked while it tells, and may tell from any thread: the box waits for the
    // main thread's next turn.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(application, [notice] { Tell(notice); }, Qt::QueuedConnection);
  });
}

void Release() {
  if (!gHeld) return;
  gHeld = false;
  TellWaiting(0);
}

void SetShower(std::function<void(const QString&)> shower) { ShowerSlot() = std::move(shower); }

void ResetForTesting() {
  Told().clear();
  Waiting().clear();
  gHeld = false;
}

}  // namespace PreferenceNotices
