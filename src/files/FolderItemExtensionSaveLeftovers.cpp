#include "files/FolderItemExtensionSaveLeftovers.h"

#include <QCoreApplication>
#include <QThread>

#include "files/FolderItemExtension.h"

namespace FolderItemExtension {

namespace {

QStringList SettleFor(const QString& file) {
  if (file.isEmpty()) return {};
  // The work folders lie beside the file a link leads to.
  QString folder = Parent(ResolveSaveDestination(file));
  if (folder.isEmpty()) folder = Parent(NativePath(file));
  // By identity first: a file renamed since its save was cut short is finished here, so the
  // sweep of its folder does not tell of its record as one whose file is gone. A file with other
  // names may have been saved by a name in another folder.
  QStringList messages = SettleByIdentity(file);
  messages += SettleStaleSaveWorkFolders(folder);
  return messages;
}

struct PendingOpen {
  QString File;
  std::function<void()> Then;
};

// The opens waiting for their settling, touched on the main thread only.
QList<PendingOpen>& Pending() {
  static QList<PendingOpen> pending;
  return pending;
}
bool gSettlingForOpen = false;

void SettleNextForOpen() {
  QCoreApplication* app = QCoreApplication::instance();
  if (gSettlingForOpen || Pending().isEmpty() || !app) return;
  gSettlingForOpen = true;
  const PendingOpen next = Pending().takeFirst();
  QThread* worker = QThread::create([next, app] {
    const QStringList messages = SettleFor(next.File);
    QMetaObject::invokeMethod(
        app,
        [next, messages] {
          for (const QString& message : messages) ShowMessage(message);
          // An open that then asks for another waits behind this one.
          if (next.Then) next.Then();
          gSettlingForOpen = false;
          SettleNextForOpen();
        },
        Qt::QueuedConnection);
  });
  worker->setParent(app);
  // A write being finished ends before the application does.
  QObject::connect(app, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

}  // namespace

void SettleSaveLeftovers(const QString& file) {
  for (const QString& message : SettleFor(file)) ShowMessage(message);
}

void SettleSaveLeftoversThen(const QString& file, std::function<void()> then) {
  // Opens keep their order: one behind a settling waits its turn even with nothing to settle.
  if (!QCoreApplication::instance() ||
      (!gSettlingForOpen && Pending().isEmpty() && !SaveLeftoversMayBeFor(file))) {
    if (!QCoreApplication::instance()) SettleSaveLeftovers(file);
    if (then) then();
    return;
  }
  Pending().append({file, std::move(then)});
  SettleNextForOpen();
}

void SettleSaveLeftoversAside(const QStringList& folders, std::function<void(const QStringList&)> show) {
  auto settle = [folders] {
    QStringList messages;
    for (const QString& folder : folders) messages += SettleStaleSaveWorkFolders(folder, false);
    messages += SettleStaleSaveWorkFolders(QString());
    return messages;
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    if (show) show(settle());
    return;
  }
  QThread* worker = QThread::create([settle, show, app] {
    const QStringList messages = settle();
    if (!messages.isEmpty() && show) QMetaObject::invokeMethod(app, [show, messages] { show(messages); }, Qt::QueuedConnection);
  });
  worker->setParent(app);
  // A write being finished ends before the application does.
  QObject::connect(app, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

}  // namespace FolderItemExtension
