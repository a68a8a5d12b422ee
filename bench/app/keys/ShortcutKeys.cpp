// Ctrl keys in a window that holds a big document, offscreen, with the program's start-up and
// services as main.cpp installs them (no web services). For each window kind (text, JSON):
//   key/copy      Ctrl+C as the user presses it on a short selection: the check Qt asks for
//                 before the shortcut fires, then the copy
//   command/copy  the copy alone, as the Copy item runs it when chosen
//   key/save-off  Ctrl+S on the unchanged file: its item is off, so nothing runs
//   key/unbound   Ctrl+F12, which names no command
//   key/plain     Shift+F12: a key that no check precedes, the cost of a key as such
//   full-enabling the enabling of every menu item of the window, for scale
// The key should cost no more than its command.
//   NORVALK_BENCH_MB       size of the JSON document in MB (default 100)
//   NORVALK_BENCH_TEXT_MB  size of the text in MB (default 9, under the size that asks first)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "app/App.h"
#include "app/AppEntry.h"
#include "windows/CoreFileTypes.h"
#include "controls/table/DesktopTableBRV.h"
#include "core/ClosableDocument.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "app/DataEditorShell.h"
#include "metadata/FileMetadataService.h"
#include "prefs/CoreBasicUI.h"
#include "app/TextEditorShell.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "text/recovery/ui/TextRecovery.h"
#include "app/JSONViewerShell.h"
#include "json/ui/wndJSONViewer.h"
#include "sqlite/ui/wndSQLDatabase.h"
#include "app/XMLViewerShell.h"
#include "windows/MenuBarAccess.h"
#include "windows/WindowBRV.h"

#include "../BenchShell.h"

namespace {

QString gFolder;
App* gApp = nullptr;

bool IsIdle(QWidget* window) {
  auto* busy = dynamic_cast<BusyDocument*>(window);
  return !busy || !busy->IsBusy();
}

void WriteChunks(const QString& path, const QByteArray& head, const std::function<QByteArray(int)>& item,
                 const QByteArray& tail, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  QByteArray chunk = head;
  for (int i = 0; file.size() + chunk.size() < size; ++i) {
    chunk += item(i);
    if (chunk.size() > (1 << 20)) {
      file.write(chunk);
      chunk.clear();
    }
  }
  file.write(chunk + tail);
}

QString MakeInput(const QString& kind, qint64 size) {
  const QByteArray filler(100, 'x');
  if (kind == QLatin1String("JSON")) {
    const QString path = QDir(gFolder).filePath(QStringLiteral("doc.json"));
    WriteChunks(path, "{\"first\": \"v\", \"items\": [\n", [&](int i) {
      return QByteArray(i ? ",\n" : "") + "  {\"id\": " + QByteArray::number(i) + ", \"note\": \"" + filler + "\"}";
    }, "\n]}\n", size);
    return path;
  }
  const QString path = QDir(gFolder).filePath(QStringLiteral("doc.txt"));
  WriteChunks(path, QByteArray(), [](int i) {
    return "Line " + QByteArray::number(i) + " of a long plain text, with some words to show in the editor.\n";
  }, QByteArray(), size);
  return path;
}

// The shown, idle, active document window of the file, its focus where the keys go.
WindowBRV* OpenWindow(const QString& kind) {
  static QMap<QString, WindowBRV*> opened;
  if (WindowBRV* window = opened.value(kind)) return window;
  // The text stays under the size that asks before it opens.
  const char* sizeName = kind == QLatin1String("JSON") ? "NORVALK_BENCH_MB" : "NORVALK_BENCH_TEXT_MB";
  const int mb = qEnvironmentVariableIntValue(sizeName);
  const QString path = MakeInput(kind, qint64(mb > 0 ? mb : kind == QLatin1String("JSON") ? 100 : 9) << 20);
  if (!gApp->OpenFile(path, nullptr)) return nullptr;
  WindowBRV* found = nullptr;
  (void)QTest::qWaitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<WindowBRV*>(widget);
      if (window && window->isVisible() && dynamic_cast<ClosableDocument*>(window) &&
          QFileInfo(window->GetWindowFileBRV()) == QFileInfo(path) && IsIdle(window))
        found = window;
    }
    return found != nullptr;
  }, 600000);
  if (!found) return nullptr;
  found->activateWindow();
  (void)QTest::qWaitForWindowActive(found, 5000);
  if (auto* text = qobject_cast<wndTextEditor*>(found)) {
    TextEditorView* view = text->TextView();
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
  } else if (auto* json = qobject_cast<wndJSONViewer*>(found)) {
    json->lstJSON()->setFocus();
    json->Rows().SelectRow(0);
    (void)QTest::qWaitFor([&] { return IsIdle(json); }, 5000);
  }
  QTest::qWait(300);  // the refreshes that the activation queued run out
  opened.insert(kind, found);
  return found;
}

QWidget* KeyTarget(WindowBRV* window) { return window->focusWidget() ? window->focusWidget() : window; }

void BM_Key(benchmark::State& state, const char* kindName, const char* what) {
  const QString kind = QString::fromLatin1(kindName);
  WindowBRV* window = OpenWindow(kind);
  if (!window) {
    state.SkipWithError("the document did not open");
    return;
  }
  const bool copy = QByteArray(what) == "copy";
  QWidget* target = KeyTarget(window);
  if (QByteArray(what) == "unbound" || QByteArray(what) == "plain") {
    const Qt::KeyboardModifier modifier = QByteArray(what) == "plain" ? Qt::ShiftModifier : Qt::ControlModifier;
    for (auto _ : state) QTest::keyClick(target, Qt::Key_F12, modifier);
    return;
  }
  QAction* item = MenuBarAccess::FindItem(copy ? QStringLiteral("EditCopy") : QStringLiteral("FileSave"));
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));
  QTest::keyClick(target, copy ? Qt::Key_C : Qt::Key_S, Qt::ControlModifier);
  if (copy && clipboard->text() == QLatin1String("before")) {
    state.SkipWithError("Ctrl+C copied nothing");
    return;
  }
  if (!copy && (!IsIdle(window) || item->isEnabled())) {
    state.SkipWithError("Ctrl+S was not off");
    return;
  }
  for (auto _ : state) QTest::keyClick(target, copy ? Qt::Key_C : Qt::Key_S, Qt::ControlModifier);
}

void BM_Command(benchmark::State& state, const char* kindName) {
  WindowBRV* window = OpenWindow(QString::fromLatin1(kindName));
  if (!window) {
    state.SkipWithError("the document did not open");
    return;
  }
  QAction* copy = MenuBarAccess::FindItem(QStringLiteral("EditCopy"));
  for (auto _ : state) gApp->DispatchMenuCommand(copy);
}

void BM_FullEnabling(benchmark::State& state, const char* kindName) {
  WindowBRV* window = OpenWindow(QString::fromLatin1(kindName));
  if (!window) {
    state.SkipWithError("the document did not open");
    return;
  }
  for (auto _ : state) gApp->RefreshMenuBar();
}

#define KINDS(kind)                                                                           \
  BENCHMARK_CAPTURE(BM_Key, kind##_key_copy, #kind, "copy")->Unit(benchmark::kMicrosecond);     \
  BENCHMARK_CAPTURE(BM_Command, kind##_command_copy, #kind)->Unit(benchmark::kMicrosecond);     \
  BENCHMARK_CAPTURE(BM_Key, kind##_key_save_off, #kind, "save")->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(BM_Key, kind##_key_unbound, #kind, "unbound")->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(BM_Key, kind##_key_plain, #kind, "plain")->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(BM_FullEnabling, kind##_full_enabling, #kind)->Unit(benchmark::kMicrosecond)
KINDS(text);
KINDS(JSON);

}  // namespace

int main(int argc, char** argv) {
  BenchShell shell(argc, argv);
  App& app = shell.app;
  gApp = &app;
  gFolder = shell.inputs.path();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  // The windows and their documents go with the process.
  std::_Exit(0);
}
