#include "windows/PreferenceNotices.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

#include "platform/PreferenceDomains.h"
#include "windows/MessageBoxes.h"

namespace {

std::function<void(const QString&)>& ShowerSlot() {
  static std::function<void(const QString&)> shower;
  return shower;
}

QSet<QString>& Told() {
  static QSet<QString> told;
  return told;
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

}  // namespace

namespace PreferenceNotices {

void Install() {
  PreferenceDomains::SetNoticeSink([](const PreferenceDomains::Notice& notice) {
    // The store is locked while it tells, and may tell from any thread: the box waits for the
    // main thread's next turn.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application,
        [notice] {
          const QString key = QString::number(int(notice.kind)) + QLatin1Char('\n') + notice.file;
          if (Told().contains(key)) return;
          Told().insert(key);
          Show(Text(notice));
        },
        Qt::QueuedConnection);
  });
}

void SetShower(std::function<void(const QString&)> shower) { ShowerSlot() = std::move(shower); }

void ResetForTesting() { Told().clear(); }

}  // namespace PreferenceNotices
