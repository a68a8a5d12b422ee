// Rules every document window follows, checked against a real window of each kind opened
// through the shell as the program opens it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

#include "app/App.h"
#include "app/SQLDatabaseShell.h"
#include "app/AppEntry.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "app/wndWelcome.h"
#include "common/TestEnvironment.h"
#include "common/WindowFitCheck.h"
#include "core/ClosableDocument.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "app/DataEditorShell.h"
#include "prefs/CorePreferences.h"
#include "support/settings/ui/wndPreferences.h"
#include "app/TextEditorShell.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "app/JSONViewerShell.h"
#include "json/ui/wndJSONViewer.h"
#include "sqlite/ui/wndSQLDatabase.h"
#include "app/XMLViewerShell.h"
#include "xml/ui/wndXMLViewer.h"
#include "windows/MenuBarAccess.h"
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

// Where each shown control of the window stands, by its place among the window's children.
QMap<QString, QRect> ControlPlaces(WindowBRV* window) {
  QMap<QString, QRect> places;
  QList<QWidget*> controls;
  WindowFitCheck::detail::Collect(window, controls);
  QMap<QString, int> seen;
  for (QWidget* control : controls) {
    if (!control->isVisibleTo(window)) continue;
    QString name = QString::fromLatin1(control->metaObject()->className()) + QLatin1Char(' ') + control->objectName();
    name += QLatin1Char('#') + QString::number(seen[name]++);
    places.insert(name, QRect(control->mapTo(window, QPoint(0, 0)), control->size()));
  }
  return places;
}

// Sizes the window as a user would and lets its layout run.
void ResizeTo(WindowBRV* window, QSize size) {
  window->resize(size);
  (void)QTest::qWaitFor([&] { return window->size() == size; }, 2000);
  QTest::qWait(100);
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

// The File menu's commands as the bar holds them now, with no menu open.
std::string FileCommands() {
  QStringList states;
  for (const char* name : {"FileSave", "FileSaveAs", "FileClose"}) {
    QAction* item = MenuBarAccess::FindItem(QString::fromLatin1(name));
    states << QString::fromLatin1(name) + (item && item->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
  }
  return states.join(QLatin1String(", ")).toStdString();
}

// The same commands as a key pressed in the window finds them: the check Qt makes before a
// shortcut fires.
std::string FileCommandsForKey(WindowBRV* window) {
  QKeyEvent probe(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window, &probe);
  return FileCommands();
}

// A modal box over the window; while it is up the enabling runs (as a key in it would make it),
// and once it closes the window is active again.
void ShowAndCloseABox(WindowBRV* window, App& app) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Box"), QStringLiteral("A question"), QMessageBox::Cancel, window);
  QTimer::singleShot(0, &box, [&] {
    box.activateWindow();
    (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 2000);
    app.RefreshMenuBar();
    box.reject();
  });
  box.exec();
  window->activateWindow();
  (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000);
}

// A command's menu item says what its key does: after a load ends, after a box over the window
// closes and after a save ends, without a menu opening in between.
TEST_F(DocumentWindowKinds, MenuItemsSayWhatTheirKeysDoAfterLoadsBoxesAndSaves) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    ASSERT_TRUE(app->OpenFile(MakeFile(kind), nullptr));
    // The enabling runs while the file is still being read, as a key or the menu bar makes it.
    app->RefreshMenuBar();
    WindowBRV* window = WindowOf(QDir(folder).filePath(QString::fromLatin1(kind.fileName)));
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
    QTest::qWait(20);
    const std::string afterLoad = FileCommands();
    EXPECT_EQ(afterLoad, FileCommandsForKey(window)) << "after the load";
    EXPECT_NE(afterLoad.find("FileClose on"), std::string::npos) << afterLoad;
    ShowAndCloseABox(window, *app);
    QTest::qWait(20);
    const std::string afterBox = FileCommands();
    EXPECT_EQ(afterBox, FileCommandsForKey(window)) << "after a box";
    CloseAllWindows();
  }

  // A new XML document saved under a name: Save As and Close stay on.
  app->CreateXMLDocument();
  WindowBRV* window = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QList<WindowBRV*> shown = DocumentWindowsShown();
        window = shown.isEmpty() ? nullptr : shown.first();
        return window && IsIdle(window);
      },
      10000));
  auto* xml = qobject_cast<wndXMLViewer*>(window);
  ASSERT_NE(xml, nullptr);
  const QString saved = QDir(folder).filePath(QStringLiteral("n.xml"));
  xml->SaveDestinationChooser = [&](const QString&, const QString&) {
    app->RefreshMenuBar();  // the save dialog is up
    return std::optional<QString>(saved);
  };
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
  ASSERT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return IsIdle(window) && QFileInfo::exists(saved); }, 10000));
  QTest::qWait(20);
  const std::string afterSave = FileCommands();
  EXPECT_EQ(afterSave, FileCommandsForKey(window)) << "after the save";
  EXPECT_EQ(afterSave, "FileSave off, FileSaveAs on, FileClose on");

  // A menu opened from this window's bar while another window is in front is this window's,
  // and so is a key pressed in the open menu; the other window's own key is its own.
  app->CreateJSONDocument();
  WindowBRV* other = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (WindowBRV* shown : DocumentWindowsShown())
          if (qobject_cast<wndJSONViewer*>(shown) && IsIdle(shown)) other = shown;
        return other != nullptr;
      },
      10000));
  other->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == other; }, 2000));
  EXPECT_EQ(FileCommandsForKey(other), "FileSave on, FileSaveAs on, FileClose on");
  QAction* file = MenuBarAccess::FindItem(QStringLiteral("FileMenu"));
  ASSERT_TRUE(file && file->menu());
  window->menuBar()->setActiveAction(file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return file->menu()->isVisible(); }, 2000));
  EXPECT_EQ(FileCommands(), afterSave) << "the menu of the window behind";
  QKeyEvent inMenu(QEvent::ShortcutOverride, Qt::Key_E, Qt::AltModifier);
  QApplication::sendEvent(file->menu(), &inMenu);
  EXPECT_EQ(FileCommands(), afterSave) << "a key in that menu";
  file->menu()->hide();
}

// Every window keeps its controls from its minimum size up and after any sizing: at each size
// none is cut off, and none shrinks to a sliver (under the smaller of its opened size and 24
// pixels) at the minimum or once back at the size it opened at.
TEST_F(DocumentWindowKinds, ControlsSurviveTheMinimumSizeAndBack) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    WindowBRV* window = Open(MakeFile(kind));
    ASSERT_NE(window, nullptr);
    QTest::qWait(200);
    const QSize opened = window->size();
    const QMap<QString, QRect> before = ControlPlaces(window);
    const QSize minimum = window->minimumSize();
    ASSERT_FALSE(minimum.isEmpty());
    for (const QSize& size : {minimum, QSize(1100, 760), minimum, opened, QSize(1440, 900), opened}) {
      ResizeTo(window, size);
      const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
      EXPECT_EQ(WindowFitCheck::ControlsCutOff(window), "") << at;
      const QMap<QString, QRect> now = ControlPlaces(window);
      EXPECT_EQ(now.keys(), before.keys()) << at;
      for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QRect place = now.value(it.key());
        for (auto other = before.cbegin(); other != before.cend(); ++other) {
          if (other.key() <= it.key() || it.value().intersects(other.value()) || it.value().contains(other.value()))
            continue;
          EXPECT_FALSE(place.intersects(now.value(other.key())))
              << it.key().toStdString() << " covers " << other.key().toStdString() << " at " << at;
        }
        EXPECT_GE(place.width(), std::min(it.value().width(), 24)) << it.key().toStdString() << " at " << at;
        EXPECT_GE(place.height(), std::min(it.value().height(), 24)) << it.key().toStdString() << " at " << at;
      }
    }
    window->close();
  }
}

// Run with QT_SCALE_FACTOR=2 on a 1440x900 screen (its own test entry): every window opens
// inside the screen's available area, or at its minimum size where even that does not fit.
TEST_F(DocumentWindowKinds, WindowsOpenWithinAScaledScreen) {
  if (qgetenv("QT_SCALE_FACTOR") != "2") GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(area.size(), QSize(720, 450)) << "a 1440x900 screen at twice the scale";
  const auto check = [&](WindowBRV* window, const char* what) {
    ASSERT_NE(window, nullptr) << what;
    QTest::qWait(100);
    const QRect frame = window->geometry();
    const QSize minimum = window->minimumSize();
    const bool fits = area.contains(frame);
    const bool atMinimum = (window->width() == minimum.width() || frame.width() <= area.width()) &&
                           (window->height() == minimum.height() || frame.height() <= area.height());
    EXPECT_TRUE(fits || atMinimum) << what << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                   << frame.height() << ", minimum " << minimum.width() << "x" << minimum.height();
    EXPECT_EQ(WindowFitCheck::ControlsCutOff(window), "") << what;
  };
  for (const Kind& kind : kKinds) check(Open(MakeFile(kind)), kind.name);
  auto* welcome = new wndWelcome();
  welcome->Show(QString(), false);
  check(welcome, "welcome");
  wndPreferences::ShowPreferencesWindow();
  WindowBRV* settings = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<wndPreferences*>(widget); window && window->isVisible()) settings = window;
  check(settings, "settings");
}
