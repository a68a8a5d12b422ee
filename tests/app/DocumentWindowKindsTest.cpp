// Rules every document window follows, checked against a real window of each kind opened
// through the shell as the program opens it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <functional>

#include <unistd.h>

#include "app/App.h"
#include "app/AppEntry.h"
#include "app/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "common/TestEnvironment.h"
#include "core/ClosableDocument.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "dataeditor/ui/DataEditorShell.h"
#include "prefs/CorePreferences.h"
#include "text/editor/ui/TextEditorShell.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "viewers/json/ui/JSONViewerShell.h"
#include "viewers/sqlite/ui/wndSQLDatabase.h"
#include "viewers/xml/ui/XMLViewerShell.h"
#include "windows/WindowBRV.h"

namespace {

struct Kind {
  const char* name;
  const char* fileName;
  QByteArray bytes;  // empty for the database, made by the shell's own command
};

const Kind kKinds[] = {
    {"JSON", "doc.json", "{\"a\":1}"},
    {"XML", "doc.xml", "<root><item>one</item></root>"},
    {"SQLite", "doc.sqlite", QByteArray()},
    {"text", "doc.txt", "some text\n"},
    {"binary", "doc.bin", QByteArray("\x00\x01\x02\x03", 4)},
    {"property list", "doc.plist",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key><string>v</string></dict>"
     "</plist>\n"},
};

// Shown document windows, front first as Qt lists them.
QList<WindowBRV*> DocumentWindowsShown() {
  QList<WindowBRV*> list;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<WindowBRV*>(widget);
    if (window && window->isVisible() && !window->ClosedForSureBRV && dynamic_cast<ClosableDocument*>(window))
      list << window;
  }
  return list;
}

bool IsIdle(WindowBRV* window) {
  auto* busy = dynamic_cast<BusyDocument*>(window);
  return !busy || !busy->IsBusy();
}

void CloseAllWindows() {
  for (WindowBRV* window : DocumentWindowsShown()) {
    if (auto* busy = dynamic_cast<BusyDocument*>(window)) {
      busy->RequestStop();
      (void)QTest::qWaitFor([&] { return !busy->IsBusy(); }, 5000);
    }
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<WindowBRV*>(widget)) window->ClosingForAppQuitBRV = true;
    if (!qobject_cast<QMenu*>(widget) && widget->isWindow()) widget->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DocumentWindowKinds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    JSONViewerShell::Install();
    XMLViewerShell::Install();
    DataEditorShell::Install();
    PropertyListEditorShell::Install();
    SQLDatabaseShell::Install();
    TextEditorShell::Install();
  }
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    Startup::ResetForTesting();
    app = std::make_unique<App>();
    AppEntry::InstallCoreServices();
    app->InstallMenus();
    app->ShowMessage = [this](const QString& text) { messages.append(text); };
    app->ExitEventLoop = [](int) {};
    app->QuitWithoutSaving = true;
    folder = TestEnvironment::NewScratchFolder(QStringLiteral("kinds"));
  }
  void TearDown() override {
    CloseAllWindows();
    app.reset();
  }

  // Writes the kind's file (in its own folder when given) and returns its path.
  QString MakeFile(const Kind& kind, const QString& name = QString()) {
    const QString path = QDir(folder).filePath(name.isEmpty() ? QString::fromLatin1(kind.fileName) : name);
    if (kind.bytes.isEmpty()) {
      QString message;
      EXPECT_TRUE(App::CreateEmptySQLiteDatabase(path, message)) << message.toStdString();
    } else {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(kind.bytes);
    }
    return path;
  }

  // The shown window of the file, once loaded; null when none shows it.
  WindowBRV* WindowOf(const QString& path) {
    WindowBRV* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          for (WindowBRV* window : DocumentWindowsShown()) {
            if (QFileInfo(window->GetWindowFileBRV()) == QFileInfo(path) && IsIdle(window)) found = window;
          }
          return found != nullptr;
        },
        10000);
    return found;
  }

  WindowBRV* Open(const QString& path) {
    EXPECT_TRUE(app->OpenFile(path, nullptr)) << path.toStdString();
    return WindowOf(path);
  }

  std::unique_ptr<App> app;
  QStringList messages;
  QString folder;
};

// The widget Qt hands a drag at this point of the window: the one under it, or the nearest
// holder of it that takes drops; null when none does.
QWidget* DropTarget(WindowBRV* window, QPoint at) {
  QWidget* target = window->childAt(at);
  if (!target) target = window;
  while (target && !target->acceptDrops()) target = target->isWindow() ? nullptr : target->parentWidget();
  return target;
}

// Drags the data onto the widget and drops it; true when the drop was taken.
bool DragAndDrop(QWidget* target, QPoint at, QMimeData* data) {
  const QPointF point = target->mapFrom(target->window(), at);
  QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// A file manager's drag of files: their addresses, and the same as plain text.
std::unique_ptr<QMimeData> FileDrag(const QStringList& files) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  QStringList lines;
  for (const QString& file : files) {
    urls << QUrl::fromLocalFile(file);
    lines << QUrl::fromLocalFile(file).toString();
  }
  data->setUrls(urls);
  data->setText(lines.join(QLatin1Char('\n')));
  return data;
}

}  // namespace

// Files dropped anywhere on a document window open as they do on the start page; a file of a
// kind the program does not open is refused, and nothing is inserted into the document.
TEST_F(DocumentWindowKinds, FilesDroppedOnAnyDocumentWindowOpen) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    WindowBRV* window = Open(MakeFile(kind));
    ASSERT_NE(window, nullptr);
    const QString dropped = MakeFile(kKinds[0], QStringLiteral("dropped on %1.json").arg(QLatin1String(kind.name)));
    const QString picture = QDir(folder).filePath(QStringLiteral("picture.png"));
    QFile(picture).open(QIODevice::WriteOnly);
    for (QPoint at : {window->centralWidget()->geometry().center(), window->centralWidget()->geometry().topLeft() + QPoint(8, 8)}) {
      QWidget* target = DropTarget(window, at);
      ASSERT_NE(target, nullptr) << "nothing at " << at.x() << "," << at.y() << " takes drops";
      EXPECT_FALSE(DragAndDrop(target, at, FileDrag({picture}).get())) << target->metaObject()->className();
      EXPECT_TRUE(DragAndDrop(target, at, FileDrag({dropped}).get())) << target->metaObject()->className();
    }
    WindowBRV* opened = WindowOf(dropped);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, window);
    if (auto* editor = qobject_cast<wndTextEditor*>(window)) {
      EXPECT_EQ(editor->TextView()->toPlainText(), QStringLiteral("some text\n"));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    opened->close();
  }
}

// Text dragged from another program still goes into the text editor as text.
TEST_F(DocumentWindowKinds, TextDroppedOnTheTextEditorIsInserted) {
  auto* editor = qobject_cast<wndTextEditor*>(Open(MakeFile(kKinds[3])));
  ASSERT_NE(editor, nullptr);
  editor->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) {
    return -1;  // closes without saving
  };
  QWidget* viewport = editor->TextView()->viewport();
  const QPoint at = viewport->mapTo(editor, viewport->rect().center());
  QMimeData text;
  text.setText(QStringLiteral("dragged "));
  ASSERT_EQ(DropTarget(editor, at), viewport) << DropTarget(editor, at)->metaObject()->className() << " "
                                             << editor->childAt(at)->metaObject()->className();
  EXPECT_TRUE(DragAndDrop(DropTarget(editor, at), at, &text));
  EXPECT_TRUE(editor->TextView()->toPlainText().contains(QStringLiteral("dragged "))) << editor->TextView()->toPlainText().toStdString();
  // A web link is text too, not a file.
  QMimeData link;
  link.setUrls({QUrl(QStringLiteral("https://example.com/a.json"))});
  link.setText(QStringLiteral("https://example.com/a.json"));
  EXPECT_TRUE(DragAndDrop(DropTarget(editor, at), at, &link));
  EXPECT_TRUE(editor->TextView()->toPlainText().contains(QStringLiteral("https://example.com/a.json")));
}

// A second open of a shown file, under any name that leads to it, brings its window forward
// instead of opening another on the same bytes; another file still gets a window of its own.
TEST_F(DocumentWindowKinds, ASecondOpenOfTheSameFileRaisesItsWindowInEveryKind) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const QString file = MakeFile(kind);
    WindowBRV* window = Open(file);
    ASSERT_NE(window, nullptr);
    const QString suffix = QFileInfo(file).suffix();
    const QString link = QDir(folder).filePath(QStringLiteral("link.") + suffix);
    const QString hard = QDir(folder).filePath(QStringLiteral("hard.") + suffix);
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
    const int shown = DocumentWindowsShown().size();
    for (const QString& name : {link, hard, QDir(folder).filePath(QStringLiteral("sub/../")) + QFileInfo(file).fileName()}) {
      EXPECT_TRUE(app->OpenFile(name, nullptr)) << name.toStdString();
      QTest::qWait(50);
      EXPECT_EQ(DocumentWindowsShown().size(), shown) << name.toStdString();
    }
    const QString other = MakeFile(kind, QStringLiteral("other.") + suffix);
    WindowBRV* second = Open(other);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, window);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    CloseAllWindows();
    folder = TestEnvironment::NewScratchFolder(QStringLiteral("kinds"));
  }
}
