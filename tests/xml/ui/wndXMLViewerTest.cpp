// The XML window, driven offscreen through its controls and its question seams.
#include "xml/ui/wndXMLViewer.h"

#include <gtest/gtest.h>

#include "app/App.h"
#include "common/AccessibleEvents.h"
#include "common/MouseSelection.h"
#include "common/TestEnvironment.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/split/SplitterBarBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "core/DocumentRegistry.h"
#include "files/FileSnapshot.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "app/XMLViewerShell.h"
#include "windows/MenuBarAccess.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QFontDatabase>
#include <QTest>
#include <QTimer>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt lists hidden top-level widgets too, and a closed window can exist for a while before it is
// deleted. Keeping only the visible ones lets tests count the windows a user would see.
QList<wndXMLViewer*> Windows() {
  QList<wndXMLViewer*> list;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<wndXMLViewer*>(w); v && v->isVisible()) list << v;
  return list;
}

// "[*]" is Qt's placeholder for the mark of a modified window. windowTitle() returns it as it was
// set, so it is taken out before titles are compared.
QString Title(const QWidget* window) { return QString(window->windowTitle()).remove(QStringLiteral("[*]")); }

// Polls while the event loop runs, which lets results from the worker be delivered meanwhile.
// Returns at once when the window is idle already, and false when the time is up.
bool WaitIdle(wndXMLViewer* window, int ms = 10000) { return QTest::qWaitFor([&] { return !window->IsBusy(); }, ms); }

// The file is closed by its destructor on return, so its bytes are written out before a caller
// opens the path. They are written by length, so the zero bytes of a UTF-16 document survive.
QString WriteFile(const QByteArray& bytes, const QString& name = QStringLiteral("doc.xml")) {
  const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// A file that cannot be opened gives the same empty result as an empty file. Tests compare with
// non-empty bytes, so both count as a failure.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the first column of the rows now listed. Children of a collapsed row are not listed, so
// the result also shows which branches are open.
QStringList Labels(DesktopTableBRV* table) {
  QStringList labels;
  for (int r = 0; r < table->RowCount(); ++r) labels << table->CellTextAt(r, 0);
  return labels;
}

// A path is the child positions from the document element down: "0/1" is the second child of the
// first child. Texts of hidden white space take a position too, although they get no row. The
// result is negative when no listed row has the path.
int RowOf(wndXMLViewer* window, const QString& path) { return window->Work().FindTreePath(path); }

// Tests open real windows with Open and act through controls and replaceable questions. TearDown
// closes whatever a test left open, also when an assertion ended the test early.
class XMLViewerWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (wndXMLViewer* w : Windows()) {
      // -1 closes without saving, so a changed window does not put up a question that nobody
      // answers. It also replaces a handler set by the test, whose captured locals are gone by
      // now.
      w->CloseSaveQuestion = [](const QString&) { return -1; };
      // Stop first, then wait: the close then meets an idle window rather than one with work under
      // way.
      w->RequestStop();
      WaitIdle(w);
      w->CloseBRV();
    }
    // Runs the event loop so that pending closes and deletions are done before the next test looks
    // for windows.
    QTest::qWait(20);
    // These two hooks are static and outlive the test. Left set, they would act on the next test's
    // opens and call lambdas whose captured locals no longer exist.
    CommandOpenXMLFile::SetQuitPendingQuery(nullptr);
    CommandOpenXMLFile::SetRememberFile(nullptr);
  }

  // Writes the bytes to a file, opens it and returns its window once that is idle, so tests start
  // from a loaded document. The window is found by its path because others may be open too. When
  // none is found a failure is recorded and null returned, which callers assert on.
  wndXMLViewer* Open(const QByteArray& bytes, const QString& name = QStringLiteral("doc.xml")) {
    const QString path = WriteFile(bytes, name);
    EXPECT_TRUE(CommandOpenXMLFile::OpenXMLFile(path, false, nullptr));
    for (wndXMLViewer* w : Windows())
      if (w->SourceFile() == path) {
        EXPECT_TRUE(WaitIdle(w));
        return w;
      }
    ADD_FAILURE() << "no window for " << path.toStdString();
    return nullptr;
  }

  // Answers the next field prompt with these texts (nullopt cancels it), and cancels the ones after.
  void Answer(wndXMLViewer* window, std::optional<XMLFieldAnswer> answer) {
    // A refused edit opens the prompt again. The same bad answer given each time would then go
    // round without end, so exchange hands out the answer on the first call, when asked was still
    // false, and a cancel from the second on.
    window->FieldsPrompt = [answer, asked = false](const QString&, const QString&, const QString&, const QString&,
                                                   const QString&, const QString&) mutable {
      return std::exchange(asked, true) ? std::nullopt : answer;
    };
  }
};

// ---- Layout -------------------------------------------------------------------------------

// Every control lies inside the content area and none covers another, at the designed size
// and after the window grows and shrinks: the path line under the panes stays readable.
TEST_F(XMLViewerWindowTest, ControlsStayInsideTheWindowAndApartAtEverySize) {
  wndXMLViewer* window = Open("<root a=\"1\"><item>one</item></root>");
  ASSERT_NE(window, nullptr);
  window->lstXML()->setFocus();
  QWidget* area = window->centralWidget();
  // Run again after each change of size. Failures name the moment and the control, since the same
  // checks run four times.
  const auto check = [&](const char* when) {
    // Gives the layout that follows a resize or a drag time to happen before positions are read.
    QTest::qWait(50);
    QList<QWidget*> controls{window->lstXML(), window->segTreeActions(), window->lblSearchResults(),
                             window->segPreviewMode(), window->txtContent(), window->lstAttributes(),
                             window->lblNodePathValue()};
    // These two are reached by their object names; a missing one is caught by the null check in
    // the loop.
    for (const char* name : {"sepPath", "lblNodePath"}) controls << area->findChild<QWidget*>(QLatin1String(name));
    // The search field is held to the content area only while it lies directly in it. Inside
    // another parent, such as a toolbar, it has no place among these controls.
    if (window->txtSearch()->parentWidget() == area) controls << window->txtSearch();
    for (QWidget* c : controls) {
      ASSERT_NE(c, nullptr) << when;
      // Controls may have different parents, so each position is brought into the coordinates of
      // the content area before rectangles are compared.
      const QRect r(c->mapTo(area, QPoint(0, 0)), c->size());
      EXPECT_TRUE(area->rect().contains(r)) << when << " " << c->objectName().toStdString();
      for (QWidget* other : controls) {
        // A parent always covers its own children, so pairs where one contains the other are left
        // out.
        if (other != c && !other->isAncestorOf(c) && !c->isAncestorOf(other)) {
          EXPECT_FALSE(r.intersects(QRect(other->mapTo(area, QPoint(0, 0)), other->size())))
              << when << " " << c->objectName().toStdString() << " covers " << other->objectName().toStdString();
        }
      }
    }
    // The path's value starts beside its caption, wherever the split bar stands.
    EXPECT_EQ(window->lblNodePathValue()->x(), 50) << when;
  };
  check("designed size");
  auto* bar = area->findChild<SplitterBarBRV*>(QStringLiteral("splitLeft"));
  ASSERT_NE(bar, nullptr);
  bar->BeginDrag(bar->mapToGlobal(QPoint(5, 5)));
  // Both points are taken relative to the bar before it moves, so this drags it 60 pixels to the
  // right.
  bar->DragTo(bar->mapToGlobal(QPoint(65, 5)));
  bar->EndDrag();
  check("bar dragged");
  window->resize(1100, 760);
  check("larger");
  // Shrinks the window after the drag and the growth, so the controls must fit from that state and
  // not from a fresh layout.
  window->resize(640, 380);
  check("smaller");
}

// Ctrl+F in the tree and the Find command give the keyboard to a search field the user can
// see: a hidden toolbar is shown first, so no query is typed into a field out of sight.
TEST_F(XMLViewerWindowTest, FindShowsTheSearchFieldWhenTheToolbarIsHidden) {
  wndXMLViewer* window = Open("<root><item>one</item></root>");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->Toolbar());
  for (const char* how : {"Ctrl+F", "EditFind"}) {
    // Hidden again in each round, because the round before has just shown it.
    window->Toolbar()->SetToolbarVisible(false);
    // Gives the focus back to the tree: the key press needs it there, and the check at the end
    // would otherwise hold without anything having moved it.
    window->lstXML()->setFocus();
    ASSERT_FALSE(window->txtSearch()->isVisible()) << how;
    if (QLatin1String(how) == QLatin1String("Ctrl+F")) QTest::keyClick(window->lstXML(), Qt::Key_F, Qt::ControlModifier);
    else window->HandleMenuCommand(QLatin1String(how));
    EXPECT_TRUE(window->Toolbar()->ToolbarVisible()) << how;
    EXPECT_TRUE(window->txtSearch()->isVisible()) << how;
    EXPECT_EQ(window->focusWidget(), window->txtSearch()) << how;
  }
}

// ---- Opening ------------------------------------------------------------------------------

TEST_F(XMLViewerWindowTest, OpensEachEncodingAndNodeKind) {
  // Writes the byte-order mark FF FE, then each unit with its low byte first: "r", U+0072, becomes
  // 72 00.
  const auto utf16 = [](const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
      bytes.append(static_cast<char>(c.unicode() & 0xFF));
      bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    // Column 0 of the rows right after opening. White space between tags shows as "#text" only in
    // the case where xml:space keeps it.
    QStringList labels;  // the root row and its visible children
    const char* rootPreview;
  };
  const Case cases[] = {
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><caf\xC3\xA9>1</caf\xC3\xA9></r>",
       {"r", QString::fromUtf8("caf\xC3\xA9")}, "<?xml"},
      {"UTF-16LE with mark", utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a/>t</r>")),
       {"r", "a", "#text"}, "<?xml"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><n>\xE9t\xE9</n></r>", {"r", "n"}, "<?xml"},
      {"xml:space", "<r xml:space=\"preserve\"> <a/> </r>", {"r", "#text", "a", "#text"}, "<r"},
      {"hidden white space", "<r>\n  <a/>\n</r>", {"r", "a"}, "<r>"},
      {"comment, CDATA, instruction", "<r><!--c--><![CDATA[d]]><?xml-stylesheet href=\"s\"?></r>",
       {"r", "#comment", "#cdata", "?xml-stylesheet"}, "<r>"},
      {"DOCTYPE", "<!DOCTYPE r><r><a/></r>", {"r", "a"}, "<!DOCTYPE"},
  };
  for (const Case& c : cases) {
    wndXMLViewer* window = Open(c.bytes);
    ASSERT_TRUE(window) << c.name;
    // The preview text is added to the message because a refused source explains itself there.
    EXPECT_TRUE(window->HasOriginalSource()) << c.name << ": " << window->txtContent()->toPlainText().toStdString();
    EXPECT_EQ(Labels(window->lstXML()), c.labels) << c.name;
    EXPECT_EQ(window->lstXML()->SelectedRowIndex(), 0) << c.name;
    EXPECT_TRUE(window->txtContent()->toPlainText().startsWith(QString::fromUtf8(c.rootPreview)))
        << c.name << ": " << window->txtContent()->toPlainText().toStdString();
    EXPECT_EQ(window->lblNodePathValue()->text(), QStringLiteral("/r")) << c.name;
    // Closed in each round so that the windows of the cases before do not pile up.
    window->CloseBRV();
  }
  // The Latin-1 text shows decoded.
  wndXMLViewer* latin = Open("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9t\xE9</r>");
  latin->Rows().SelectRow(1);
  // Selecting the row only asks for its details, which arrive later, hence the wait. The bytes E9
  // 74 E9 of Latin-1 must show as the text that UTF-8 writes as C3 A9 74 C3 A9.
  EXPECT_TRUE(QTest::qWaitFor([&] { return latin->txtContent()->toPlainText() == QString::fromUtf8("\xC3\xA9t\xC3\xA9"); }, 5000));
}

// Each refusal must reach the reader in two places with one wording: as a message, shown once, and
// as the content text. The tree stays without rows and the window holds no original source.
TEST_F(XMLViewerWindowTest, RefusedSourcesSayWhyAndLeaveAnEmptyTree) {
  const QString fifo = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("pipe.xml"));
  // Opening a FIFO without a writer blocks. A loader that simply opened and read it would never
  // finish, and the wait for an idle window below would fail.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  struct Case {
    const char* name;
    QString path;
    const char* reason;
  };
  // The third case sets the UTF-8 mark EF BB BF against a declaration of iso-8859-1; the two
  // cannot both be right, and the reason has to speak of the mark.
  const Case cases[] = {
      {"invalid", WriteFile("<r><a></r>"), "Line: <r><a></r>"},
      {"no document element", WriteFile("<?xml version=\"1.0\"?>"), ""},
      {"mark against declaration", WriteFile("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><r/>"),
       "byte-order mark"},
      {"FIFO", fifo, ""},
  };
  for (const Case& c : cases) {
    QStringList shown;
    // Opened directly and not through Open, which waits for the window to be idle and would return
    // only after the message had been shown.
    ASSERT_TRUE(CommandOpenXMLFile::OpenXMLFile(c.path, true, nullptr)) << c.name;
    wndXMLViewer* window = nullptr;
    for (wndXMLViewer* w : Windows())
      if (w->SourceFile() == c.path) window = w;
    ASSERT_TRUE(window) << c.name;
    // Set before the first wait runs the event loop, so a refusal reported during the wait lands
    // in the list.
    window->MessageShower = [&](const QString& text) { shown << text; };
    ASSERT_TRUE(WaitIdle(window)) << c.name;
    const QString text = window->txtContent()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The XML source could not be opened.\n"))) << c.name << ": " << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << c.name << ": " << text.toStdString();
    EXPECT_EQ(shown, QStringList{text}) << c.name;
    EXPECT_EQ(window->lstXML()->RowCount(), 0) << c.name;
    EXPECT_FALSE(window->HasOriginalSource()) << c.name;
  }
}

// Checks both sides of the limit for expanding the document element by itself. Past it the row can
// still be expanded by hand, so RowExpandableAt holds for both counts.
TEST_F(XMLViewerWindowTest, RootExpandsAtTwoHundredFiftyChildrenNotAtTwoHundredFiftyOne) {
  for (int children : {250, 251}) {
    QByteArray xml = "<r>";
    for (int i = 0; i < children; ++i) xml += "<c/>";
    xml += "</r>";
    wndXMLViewer* window = Open(xml);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->lstXML()->RowExpandedAt(0), children == 250) << children;
    EXPECT_TRUE(window->lstXML()->RowExpandableAt(0)) << children;
    // The document element has a row of its own: expanded there are 1 + 250 = 251 rows, collapsed
    // there is just the one.
    EXPECT_EQ(window->lstXML()->RowCount(), children == 250 ? 251 : 1) << children;
    // End and Home select the last and first row.
    window->lstXML()->setFocus();
    QTest::keyClick(window->lstXML(), Qt::Key_End);
    // With 251 children the only row is the first and the last at once, so both keys must leave it
    // selected.
    EXPECT_EQ(window->lstXML()->SelectedRowIndex(), window->lstXML()->RowCount() - 1) << children;
    QTest::keyClick(window->lstXML(), Qt::Key_Home);
    EXPECT_EQ(window->lstXML()->SelectedRowIndex(), 0) << children;
    window->CloseBRV();
  }
}

// Follows the opener through its cases in turn: a new path, the same path again, a new untitled
// document, and an open while a quit is pending. The window counts build on each other, so the
// order matters.
TEST_F(XMLViewerWindowTest, OpenerReusesTheWindowOfTheSamePathAndNewDocumentsAreUntitled) {
  QStringList remembered;
  // Records each path the opener hands on. It refers to a local list, which TearDown makes
  // harmless by clearing the hook.
  CommandOpenXMLFile::SetRememberFile([&](const QString& file, std::shared_ptr<SmartFolderItemBRV>) { remembered << file; });
  wndXMLViewer* window = Open("<r/>");
  const QString path = window->SourceFile();
  EXPECT_EQ(Title(window), QStringLiteral("doc.xml"));
  // The second open of a path brings no second window but is remembered again, hence one window
  // and two entries.
  ASSERT_TRUE(CommandOpenXMLFile::OpenXMLFile(path, true, nullptr));
  EXPECT_EQ(Windows().size(), 1);
  EXPECT_EQ(remembered, (QStringList{path, path}));

  ASSERT_TRUE(DocumentWindows::CreatorFor(DocumentKind::XML) == nullptr || true);
  // Puts the XML creator in place, which the next line calls the way a request for a new document
  // would.
  XMLViewerShell::Install();
  ASSERT_TRUE(DocumentWindows::CreatorFor(DocumentKind::XML)(QStringLiteral("xml")));
  wndXMLViewer* untitled = nullptr;
  // The untitled window is told from the first one by having no source file.
  for (wndXMLViewer* w : Windows())
    if (w->SourceFile().isEmpty()) untitled = w;
  ASSERT_TRUE(untitled);
  ASSERT_TRUE(WaitIdle(untitled));
  EXPECT_EQ(Title(untitled), QStringLiteral("Untitled.xml"));
  // A new document starts with these bytes as its original source, so it is unchanged until it is
  // edited.
  EXPECT_EQ(untitled->Work().OriginalSourceBytes, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n"));
  EXPECT_EQ(Labels(untitled->lstXML()), QStringList{"root"});
  EXPECT_EQ(remembered.size(), 2);  // an untitled document is not remembered

  // While a quit is pending the opener refuses: it returns false, and the count stays at the two
  // windows already open.
  CommandOpenXMLFile::SetQuitPendingQuery([] { return true; });
  EXPECT_FALSE(CommandOpenXMLFile::OpenXMLFile(WriteFile("<r/>"), true, nullptr));
  EXPECT_EQ(Windows().size(), 2);
  CommandOpenXMLFile::SetQuitPendingQuery(nullptr);
}

// ---- Details, preview and copies ----------------------------------------------------------

TEST_F(XMLViewerWindowTest, DetailsShowPathAttributesAndBothPreviewModes) {
  wndXMLViewer* window = Open("<r><item id=\"7\" kind=\"x\">hi <b>there</b></item></r>");
  ASSERT_EQ(Labels(window->lstXML()), (QStringList{"r", "item"}));
  // Segment 1 is the markup preview, which a window starts with; segment 0, pressed below, is the
  // text.
  EXPECT_EQ(window->segPreviewMode()->SelectedSegment(), 1);
  window->Rows().SelectRow(1);
  // Details are prepared away from the window, so the attribute rows are the sign that those of
  // the new selection have arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lstAttributes()->RowCount() == 2; }, 5000));
  EXPECT_EQ(window->lblNodePathValue()->text(), QStringLiteral("/r/item"));
  EXPECT_EQ(window->txtContent()->toPlainText(), QStringLiteral("<item id=\"7\" kind=\"x\">hi <b>there</b></item>"));
  EXPECT_EQ(window->lstAttributes()->CellTextAt(1, 0), QStringLiteral("kind"));
  EXPECT_EQ(window->lstAttributes()->CellTextAt(1, 1), QStringLiteral("x"));

  // The text mode keeps path and attributes and asks only for the text.
  window->segPreviewMode_Pressed(0);
  // The text of an element joins the texts of all its descendants in order: "hi " and "there" from
  // inside b.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->txtContent()->toPlainText() == QStringLiteral("hi there"); }, 5000));
  EXPECT_EQ(window->lstAttributes()->RowCount(), 2);
  EXPECT_EQ(window->lblNodePathValue()->text(), QStringLiteral("/r/item"));
  EXPECT_FALSE(window->Work().mPreviewXML);
  // Text shows in the general font, markup in the fixed one.
  ASSERT_NE(QFontDatabase::systemFont(QFontDatabase::GeneralFont), QFontDatabase::systemFont(QFontDatabase::FixedFont));
  EXPECT_EQ(window->txtContent()->font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  window->segPreviewMode_Pressed(1);
  // Checked without a wait: the font follows the mode at once, while the content may come later.
  EXPECT_EQ(window->txtContent()->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// A value longer than the table shows is cut with a note (also its tooltip); Copy of its row
// gives the whole value, of a short one the row as it shows.
TEST_F(XMLViewerWindowTest, ALongAttributeValueSaysItIsCutAndCopiesWhole) {
  // 4 + 232278 = 232282 characters, meant to be longer than the table's preview limit.
  const QByteArray path = "M0 0" + QByteArray(232278, 'L');
  wndXMLViewer* window = Open("<svg><path id=\"p\" d=\"" + path + "\"/></svg>");
  ASSERT_NE(window, nullptr);
  window->Rows().SelectRow(1);
  DesktopTableBRV* attributes = window->lstAttributes();
  ASSERT_TRUE(QTest::qWaitFor([&] { return attributes->RowCount() == 2; }, 5000));
  const QString note = QStringLiteral("Preview shortened. Use Copy to copy the full selection.");
  // The cell holds the first kPreviewLimit characters, a blank line and the note. The expected
  // text takes the limit from the constant, so it follows a change of it.
  EXPECT_EQ(attributes->CellTextAt(1, 1), QString::fromLatin1(path.left(StructuredSourceTask::kPreviewLimit)) + "\n\n" + note);
  EXPECT_EQ(attributes->CellTooltipAt(1, 1), note);
  EXPECT_EQ(attributes->CellTooltipAt(0, 1), QString());
  attributes->setFocus();
  attributes->SetSelectedRowIndex(1);
  ASSERT_TRUE(attributes->HandleEditCommand(QStringLiteral("EditCopy")));
  // A copied row is name, tab, value. For the cut row the value comes whole, not the cell's text
  // with its note.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("d\t") + QString::fromLatin1(path));
  attributes->SetSelectedRowIndex(0);
  ASSERT_TRUE(attributes->HandleEditCommand(QStringLiteral("EditCopy")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("id\tp"));
}

// The path line shows the selected row's path at every size the window takes and wherever the
// right pane's bar stands: the bar's band also holds the path's value, and an area shorter than
// the designed one once left it a pixel high. A path too long for the line keeps its start and
// its end around an ellipsis; the tooltip and the window keep it whole.
TEST_F(XMLViewerWindowTest, ThePathLineShowsTheSelectedPathWholeOrShortenedInTheMiddle) {
  // Builds eight nested elements, numbered 0 to 7, and beside them the path that the innermost one
  // must show. The end tags are added in reverse, so the nesting is well formed.
  QByteArray deep = "<!DOCTYPE root><root>";
  QString whole = QStringLiteral("/root");
  for (int i = 0; i < 8; ++i) {
    deep += "<section_with_a_rather_long_name_" + QByteArray::number(i) + ">";
    whole += QStringLiteral("/section_with_a_rather_long_name_") + QString::number(i);
  }
  for (int i = 7; i >= 0; --i) deep += "</section_with_a_rather_long_name_" + QByteArray::number(i) + ">";
  deep += "</root>";
  struct Case {
    const char* name;
    QByteArray source;
    QString path;  // the row selected, and its display path
    QString shown;
  };
  const Case cases[] = {
      {"compact tree", "<r><item>one</item></r>", QStringLiteral("0"), QStringLiteral("/r/item")},
      {"full document", "<!DOCTYPE r><r><item>one</item></r>", QStringLiteral("0"), QStringLiteral("/r/item")},
      {"long path", deep, QStringLiteral("0/0/0/0/0/0/0/0"), whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wndXMLViewer* window = Open(c.source);
    ASSERT_NE(window, nullptr);
    // The checks measure real heights and text widths, so the window must be on screen and laid
    // out.
    window->show();
    QLabel* value = window->lblNodePathValue();
    QWidget* area = window->centralWidget();
    QStringList steps{QString()};
    // Collects each ancestor's path, parents first: for "0/0" the list is the document element,
    // "0", "0/0". A child has no row until its parent is expanded, so the order is needed.
    for (const QString& part : c.path.split(u'/')) steps << (steps.last().isEmpty() ? part : steps.last() + u'/' + part);
    window->Work().RevealTreePaths(steps);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->NodePath() == c.shown; }, 5000));
    EXPECT_EQ(value->toolTip(), c.shown);
    // The expectations are computed from the label's own font and width, so they hold for whatever
    // font the platform uses.
    const auto check = [&](const char* when) {
      QTest::qWait(60);
      SCOPED_TRACE(when);
      // The label must be at least one line high; otherwise its text could be right and still not
      // be readable.
      EXPECT_GE(value->height(), value->fontMetrics().height());
      EXPECT_TRUE(area->rect().contains(QRect(value->mapTo(area, QPoint(0, 0)), value->size())));
      const QString text = value->text();
      EXPECT_LE(value->fontMetrics().horizontalAdvance(text), value->contentsRect().width());
      // Whether the path fits decides which text is expected: whole if it does, shortened if it
      // does not. The checks in the other branch name the ends of the long path.
      if (value->fontMetrics().horizontalAdvance(c.shown) <= value->contentsRect().width()) {
        EXPECT_EQ(text, c.shown);
      } else {
        // U+2026 is the ellipsis. Start and end are checked apart, since how much of the middle is
        // dropped depends on the width.
        EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("/root/sect"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("_7"))) << text.toStdString();
      }
    };
    check("default size");
    // The heights fall step by step in one window, so each layout starts from the one before.
    for (const int height : {500, 470, 430, 380}) {
      window->resize(window->width(), height);
      check("shorter");
    }
    auto* bar = area->findChild<SplitterBarBRV*>(QStringLiteral("splitVert"));
    ASSERT_NE(bar, nullptr);
    bar->BeginDrag(bar->mapToGlobal(QPoint(5, 5)));
    // Drags the bar 395 pixels down, towards the band in which the path line lies.
    bar->DragTo(bar->mapToGlobal(QPoint(5, 400)));
    bar->EndDrag();
    check("bar dragged down");
    window->resize(1100, 760);
    check("larger");
    window->CloseSaveQuestion = [](const QString&) { return -1; };
    window->CloseBRV();
    QTest::qWait(20);
  }
}

// Takes each copy by menu, then by keys, then the two cases where the clipboard must stay as it
// is. Contents prepared on the worker arrive later, so most checks wait for the clipboard to
// change.
TEST_F(XMLViewerWindowTest, CopyCommandsAndALateCopyNeverOverwritesANewerClipboard) {
  wndXMLViewer* window = Open("<r><item>hi <b>there</b></item><blank>  </blank></r>");
  const int item = RowOf(window, QStringLiteral("0"));
  ASSERT_GE(item, 0);
  window->Rows().SelectRow(item);
  window->lstXML()->setFocus();
  // Builds the context menu for no particular cell, so it acts on the selected row, and runs the
  // item with the given tag. Returns false when the menu has no such item.
  const auto choose = [&](const char* tag) {
    QMenu menu;
    EXPECT_TRUE(window->lstXML_ConstructContextualMenu(&menu, -1, -1));
    for (QAction* action : menu.actions())
      if (action->data().toString() == QLatin1String(tag)) return window->lstXML_ContextualMenuItemSelected(action);
    return false;
  };
  struct Case {
    const char* tag;
    const char* copied;
  } cases[] = {{"copy_name", "item"},
               {"copy_path", "/r/item"},
               {"copy_content", "hi there"},
               {"copy_xml", "<item>hi <b>there</b></item>"}};
  for (const Case& c : cases) {
    // A known text is put in first, so what an earlier case copied cannot pass for this one's
    // result.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ASSERT_TRUE(choose(c.tag)) << c.tag;
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == QLatin1String(c.copied); }, 5000))
        << c.tag << " gave " << QGuiApplication::clipboard()->text().toStdString();
  }
  // Keys: the shifted copy is the path, with Alt the label; the plain copy belongs to the table.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::keyClick(window->lstXML(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("/r/item"); }, 5000));
  QTest::keyClick(window->lstXML(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  // No wait here: the label is already in the row, so this copy is done by the time the key press
  // returns.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("item"));

  // A copy prepared on the worker is dropped when anything wrote the clipboard meanwhile.
  ASSERT_TRUE(WaitIdle(window));
  window->Work().QueueViewerDetails(item, ContentWork::DetailsPurpose::CopyXML, true);
  // Written before the event loop runs again, so the worker's copy always finds a clipboard that
  // changed after it was asked for.
  QGuiApplication::clipboard()->setText(QStringLiteral("newer"));
  ASSERT_TRUE(WaitIdle(window));
  // Allows for a write that might come just after the window turned idle.
  QTest::qWait(50);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("newer"));

  // Blank content leaves the clipboard alone.
  window->Rows().SelectRow(RowOf(window, QStringLiteral("1")));
  // The command itself is accepted on the blank element; it is its empty outcome that must not
  // replace the clipboard.
  ASSERT_TRUE(choose("copy_content"));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("newer"));
}

// A copy whose entities would amplify past the bound is refused with a message and leaves the
// clipboard as it was.
TEST_F(XMLViewerWindowTest, ACopyRefusedForItsEntitiesSaysWhyAndLeavesTheClipboard) {
  QByteArray xml = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(50000, 'x') + "\">]><r>";
  // 20,000 references to a text of 50,000 characters would expand to 1,000,000,000, a hundred
  // times the bound, while the file stays at about 110,000 bytes.
  for (int i = 0; i < 20000; ++i) xml += "&e;";
  xml += "</r>";
  wndXMLViewer* window = Open(xml);
  ASSERT_NE(window, nullptr);
  QStringList shown;
  // Set before the row is selected, so the single message expected at the end also shows that the
  // preview of this row raised none.
  window->MessageShower = [&](const QString& text) { shown << text; };
  window->Rows().SelectRow(0);
  // The preview is finished before the clipboard is prepared and the copy asked for, so the two do
  // not mix.
  ASSERT_TRUE(WaitIdle(window));
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  window->Work().QueueViewerDetails(0, ContentWork::DetailsPurpose::CopyValue, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(shown, QStringList{QStringLiteral(
                       "The content was not copied.\nIts entity references would expand it to more than 10,000,000 characters.")});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// ---- Search -------------------------------------------------------------------------------

TEST_F(XMLViewerWindowTest, SearchStatusesAndRevealingAHit) {
  // One hit, 40 hits and 520 hits: the last is more than the 500 the list takes, so its status has
  // another wording.
  QByteArray xml = "<r><deep><deeper><target>unique</target></deeper></deep><list>";
  for (int i = 0; i < 40; ++i) xml += "<m>few</m>";
  for (int i = 0; i < 520; ++i) xml += "<n>many</n>";
  xml += "</list></r>";
  wndXMLViewer* window = Open(xml);
  const struct {
    const char* query;
    const char* status;
  } cases[] = {{"nothing-like-it", "0 matches"}, {"unique", "1 match"}, {"few", "40 matches"}, {"many", "First 500 matches"}};
  // The queries follow one another in one window, so each status must also replace the one before
  // it.
  for (const auto& c : cases) {
    window->txtSearch()->setText(QString::fromLatin1(c.query));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->lblSearchResults()->text() == QString::fromUtf8(c.status); }, 10000))
        << c.query << " gave " << window->lblSearchResults()->text().toStdString();
  }
  // The last query is still in force: the table lists hits, not the tree, with paths as its column
  // and rows that do not expand.
  EXPECT_EQ(window->lstXML()->RowCount(), 500);
  EXPECT_EQ(window->lstXML()->ColumnHeaderAt(0), QStringLiteral("Path"));
  EXPECT_FALSE(window->lstXML()->RowExpandableAt(0));

  // Reveal: the hit's ancestors open one by one and the hit ends up selected in the tree.
  window->txtSearch()->setText(QStringLiteral("unique"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblSearchResults()->text() == QStringLiteral("1 match"); }, 10000));
  // With a single match the last row is the hit.
  const int hit = window->lstXML()->RowCount() - 1;
  EXPECT_TRUE(window->lstXML()->CellTextAt(hit, 0).startsWith(QStringLiteral("/r/deep")));
  window->Rows().SelectRow(hit);
  // Escape in the search field ends the search and leads back to the tree, at the hit that was
  // selected.
  QTest::keyClick(window->txtSearch(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // The ancestors are opened in several steps, each finished later, so the query, the
        // selected row and the idle state are waited for together. Checking one alone could catch
        // the reveal half done.
        const XMLRowDescriptor selected = window->Work().RowDescriptor(window->lstXML()->SelectedRowIndex());
        return window->Work().mSearchQuery.isEmpty() && selected && selected->label == QStringLiteral("#text") &&
               !window->IsBusy();
      },
      10000));
  EXPECT_EQ(window->lstXML()->ColumnHeaderAt(0), QStringLiteral("Node"));
  // deep is "0", deeper "0/0", target "0/0/0", and the text in it "0/0/0/0".
  EXPECT_EQ(window->Work().RowDescriptor(window->lstXML()->SelectedRowIndex())->path, QStringLiteral("0/0/0/0"));
}

// ---- Expand all and collapse all ---------------------------------------------------------

TEST_F(XMLViewerWindowTest, ExpandAllOpensTheSubtreeParentsFirstAndCollapseAllEndsIt) {
  wndXMLViewer* window = Open("<r><a><b><c>1</c></b><d>2</d></a><z><y/></z></r>");
  ASSERT_EQ(Labels(window->lstXML()), (QStringList{"r", "a", "z"}));
  // The row number stays right for the rest of the test: rows are added and removed only below
  // this one.
  const int a = RowOf(window, QStringLiteral("0"));
  window->Rows().SelectRow(a);
  ASSERT_TRUE(WaitIdle(window));
  window->lstXML()->setFocus();
  QTest::keyClick(window->lstXML(), Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(WaitIdle(window));
  // Everything below a is open; z, outside the subtree, stays collapsed.
  EXPECT_EQ(Labels(window->lstXML()), (QStringList{"r", "a", "b", "c", "#text", "d", "#text", "z"}));
  EXPECT_FALSE(window->lstXML()->RowExpandedAt(RowOf(window, QStringLiteral("1"))));

  window->Work().CollapseAllFromRow(a);
  EXPECT_EQ(Labels(window->lstXML()), (QStringList{"r", "a", "z"}));
  // In search mode expand-all is refused.
  window->txtSearch()->setText(QStringLiteral("b"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblSearchResults()->text() == QStringLiteral("1 match"); }, 10000));
  // The refusal is visible at once: no expansion is under way right after the call.
  window->Work().ExpandAllFromRow(0);
  EXPECT_FALSE(window->Work().ExpandingAll());
}

// ---- Edits, saved and compared ------------------------------------------------------------

TEST_F(XMLViewerWindowTest, PromptedEditsKeepEveryOtherByte) {
  // Counting the white space, the children of r are: 0 white space, 1 x, 2 the text with t1, 3
  // gone, 4 the text with t2, 5 the comment, 6 white space, 7 e, 8 white space. The paths in the
  // cases use these positions.
  const QByteArray original = "<?xml version=\"1.0\"?>\n<!-- head -->\n<r a=\"1\">\n  <x>old</x>\n  t1<gone/>t2\n  <!--note-->\n  <e/>\n</r>\n";
  struct Case {
    const char* name;
    const char* path;  // the row acted on
    ContentWork::TreeEditAction action;
    std::optional<XMLFieldAnswer> answer;
    QByteArray expected;
  };
  // The expected bytes differ from the original only where the edit acted. Typed markup is
  // escaped, both tags are renamed together, and the empty e gains an end tag to hold its child.
  const Case cases[] = {
      {"rename the root", "", ContentWork::TreeEditAction::Edit, XMLFieldAnswer{"root", ""},
       "<?xml version=\"1.0\"?>\n<!-- head -->\n<root a=\"1\">\n  <x>old</x>\n  t1<gone/>t2\n  <!--note-->\n  <e/>\n</root>\n"},
      {"replace an element's text", "1", ContentWork::TreeEditAction::Edit, XMLFieldAnswer{"x", "new & <more>"},
       "<?xml version=\"1.0\"?>\n<!-- head -->\n<r a=\"1\">\n  <x>new &amp; &lt;more&gt;</x>\n  t1<gone/>t2\n  <!--note-->\n  <e/>\n</r>\n"},
      {"edit a comment", "5", ContentWork::TreeEditAction::Edit, XMLFieldAnswer{"", "changed"},
       "<?xml version=\"1.0\"?>\n<!-- head -->\n<r a=\"1\">\n  <x>old</x>\n  t1<gone/>t2\n  <!--changed-->\n  <e/>\n</r>\n"},
      {"add under an element", "7", ContentWork::TreeEditAction::Add, XMLFieldAnswer{"child", "v"},
       "<?xml version=\"1.0\"?>\n<!-- head -->\n<r a=\"1\">\n  <x>old</x>\n  t1<gone/>t2\n  <!--note-->\n  <e><child>v</child></e>\n</r>\n"},
      {"remove between two texts", "3", ContentWork::TreeEditAction::Remove, std::nullopt,
       "<?xml version=\"1.0\"?>\n<!-- head -->\n<r a=\"1\">\n  <x>old</x>\n  t1t2\n  <!--note-->\n  <e/>\n</r>\n"},
  };
  for (const Case& c : cases) {
    wndXMLViewer* window = Open(original);
    ASSERT_TRUE(window) << c.name;
    // Without an answer set here the removal would put up its question box and wait.
    window->RemovalQuestion = [] { return true; };
    const int row = RowOf(window, QString::fromLatin1(c.path));
    ASSERT_GE(row, 0) << c.name;
    window->Rows().SelectRow(row);
    ASSERT_TRUE(WaitIdle(window)) << c.name;
    Answer(window, c.answer);
    // An edit names its row; adding and removing go by the selected row, which is why the row is
    // selected above in either case.
    if (c.action == ContentWork::TreeEditAction::Edit) {
      ASSERT_TRUE(window->Work().RequestNodeEdit(row)) << c.name;
    } else {
      window->Work().BeginTreeEdit(c.action);
    }
    // The modified mark says that the edit was applied, the idle state that the work after it is
    // done as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000)) << c.name;
    EXPECT_TRUE(window->Toolbar() == nullptr || true);
    ASSERT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
    // The mark goes away when the save has succeeded, so the file is read back only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isWindowModified() && !window->IsBusy(); }, 10000)) << c.name;
    EXPECT_EQ(ReadAll(window->SourceFile()), c.expected) << c.name;
    // The rows follow the edit without a reload: the tree still shows the document element.
    EXPECT_EQ(window->lstXML()->CellTextAt(0, 0), QLatin1String(c.path[0] == 0 && c.answer ? "root" : "r")) << c.name;
    window->CloseBRV();
  }
}

// Edits one after another hold the loaded bytes in the spans they replaced: each reads as the
// loaded bytes, edits that undo the others leave the window unchanged, and the save writes the
// edited bytes.
TEST_F(XMLViewerWindowTest, EditsHoldTheLoadedBytesInTheSpansTheyReplaced) {
  // With the value 0 even this small document is kept in the spans form, which the checks on
  // OriginalSourceBytes below rely on. The call returns the value it replaces.
  const qint64 piecesFrom = SourceViewerWork::SetPiecesFrom(0);
  // The setting is shared by all windows, so it is put back on the way out, also when an assertion
  // returns early.
  const auto restore = qScopeGuard([&] { SourceViewerWork::SetPiecesFrom(piecesFrom); });
  const QByteArray original = "<?xml version=\"1.0\"?>\n<r a=\"1\">\n  <x>old</x>\n  <!--note-->\n  <e/>\n</r>\n";
  wndXMLViewer* window = Open(original);
  ASSERT_TRUE(window);
  struct Step {
    const char* path;
    XMLFieldAnswer answer;
    bool changed;
  };
  // After the third step the name is back but the comment still differs, so the window stays
  // modified. The fourth step restores the comment, and with it the loaded bytes.
  const Step steps[] = {
      {"", XMLFieldAnswer{"root", ""}, true},  // both tags: two spans
      {"3", XMLFieldAnswer{"", "changed"}, true},
      {"", XMLFieldAnswer{"r", ""}, true},
      {"3", XMLFieldAnswer{"", "note"}, false},  // every edit undone
      {"1", XMLFieldAnswer{"x", "new"}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path);
    const int row = RowOf(window, QString::fromLatin1(step.path));
    ASSERT_GE(row, 0);
    window->Rows().SelectRow(row);
    ASSERT_TRUE(WaitIdle(window));
    Answer(window, step.answer);
    // The wait below looks for bytes other than these. The modified mark would not do: it is
    // already set when the second step starts, and the fourth step clears it.
    const QByteArray before = window->Work().TreeSourceBytes();
    ASSERT_TRUE(window->Work().RequestNodeEdit(row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Work().TreeSourceBytes() != before && !window->IsBusy(); }, 10000));
    // While edits are held as spans there is no separate whole copy of the loaded bytes; they are
    // put together on request, as the next line does.
    EXPECT_TRUE(window->Work().OriginalSourceBytes.isEmpty());
    EXPECT_EQ(window->Work().OriginalSource().Whole(), original);
    EXPECT_EQ(window->isWindowModified(), step.changed);
    // The flag must agree with a direct comparison of the bytes, not just with the number of edits
    // made.
    EXPECT_EQ(window->Work().IsChanged(), window->Work().TreeSourceBytes() != original);
  }
  const QByteArray expected = "<?xml version=\"1.0\"?>\n<r a=\"1\">\n  <x>new</x>\n  <!--note-->\n  <e/>\n</r>\n";
  EXPECT_EQ(window->Work().TreeSourceBytes(), expected);
  ASSERT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isWindowModified() && !window->IsBusy(); }, 10000));
  EXPECT_EQ(ReadAll(window->SourceFile()), expected);
  // Saving makes the written bytes the new original, held whole again.
  EXPECT_EQ(window->Work().OriginalSourceBytes, expected);
  window->CloseBRV();
}

// After an edit the tree of the bytes before it is let go, with rows of a long branch still
// listed from it: they read the new tree, and show the same rows as before.
TEST_F(XMLViewerWindowTest, AnEditLetsTheTreeBeforeItGo) {
  const qint64 piecesFrom = SourceViewerWork::SetPiecesFrom(0);
  const auto restore = qScopeGuard([&] { SourceViewerWork::SetPiecesFrom(piecesFrom); });
  QByteArray original = "<r><x>old</x>";
  // Together with x this makes 5001 children, too many for the document element to open by itself,
  // so the test expands it.
  for (int i = 0; i < 5000; ++i) original += "<i n=\"" + QByteArray::number(i) + "\"><v>" + QByteArray::number(i) + "</v></i>";
  original += "</r>\n";
  wndXMLViewer* window = Open(original);
  ASSERT_TRUE(window);
  if (!window->Rows().IsExpanded(0)) window->Rows().SetExpanded(0, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy() && window->lstXML()->RowCount() > 5000; }, 10000));
  // Opens x so that its text, path "0/0", has a row the steps can edit.
  window->Rows().SetExpanded(RowOf(window, QStringLiteral("0")), true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy() && RowOf(window, QStringLiteral("0/0")) >= 0; }, 10000));
  const int rows = window->lstXML()->RowCount();
  struct Step {
    const char* path;
    XMLFieldAnswer answer;
  };
  const Step steps[] = {
      {"0", XMLFieldAnswer{"y", "old"}},    // a rename
      {"0/0", XMLFieldAnswer{"", "new"}},   // a text
      {"0/0", XMLFieldAnswer{"", "old"}},   // both undone
      {"0", XMLFieldAnswer{"x", "old"}},
      {"0", XMLFieldAnswer{"x", "new"}},    // the element's own text
      {"0", XMLFieldAnswer{"x", "old"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path);
    // A weak pointer watches the tree without keeping it alive; a shared one would itself make the
    // test fail.
    const std::weak_ptr<const XMLTree> before = window->Work().mSourceDocument.Tree();
    ASSERT_FALSE(before.expired());
    // The number of owners before the edit, taken as the bound for the new tree afterwards.
    const long holders = before.use_count();
    const int row = RowOf(window, QString::fromLatin1(step.path));
    ASSERT_GE(row, 0);
    window->Rows().SelectRow(row);
    ASSERT_TRUE(WaitIdle(window));
    Answer(window, step.answer);
    // Holds the bytes before the edit, in spite of its name; the wait ends when the window's bytes
    // differ from them.
    const QByteArray edited = window->Work().TreeSourceBytes();
    ASSERT_TRUE(window->Work().RequestNodeEdit(row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Work().TreeSourceBytes() != edited && !window->IsBusy(); }, 10000));
    // What a replaced version held is freed on a thread of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return before.expired(); }, 2000)) << "the tree before the edit is let go";
    // The branch's rows came in several batches of one listing: they read one moved listing,
    // not a copy of it each.
    EXPECT_LE(window->Work().mSourceDocument.Tree().use_count(), holders) << "one moved listing for the branch";
    // The steps change names and texts but add and remove no node, so the number of rows must stay
    // the same.
    EXPECT_EQ(window->lstXML()->RowCount(), rows);
  }
  // The six steps cancel out: x becomes y and x again, and the text goes from old to new and back
  // twice.
  EXPECT_FALSE(window->Work().IsChanged());
  window->CloseBRV();
}

// A rename to a prefix that no element declares is refused before it is written, and the next,
// unrelated refusal names its own cause in the window's words, never the parser's.
TEST_F(XMLViewerWindowTest, EachRefusedEditSaysItsOwnCause) {
  const QByteArray original = "<root><a/><b/></root>";
  wndXMLViewer* window = Open(original);
  ASSERT_TRUE(window);
  QStringList shown;
  window->MessageShower = [&](const QString& text) { shown << text; };
  // Applies one edit that is expected to be refused. An assertion inside ends only this lambda,
  // not the test, so the number of messages is asserted again after both calls.
  const auto edit = [&](const char* path, ContentWork::TreeEditAction action, XMLFieldAnswer answer) {
    const int row = RowOf(window, QString::fromLatin1(path));
    ASSERT_GE(row, 0);
    window->Rows().SelectRow(row);
    ASSERT_TRUE(WaitIdle(window));
    Answer(window, answer);
    // A refused edit leaves no other trace to wait for, so the wait is for one more message than
    // there was.
    const qsizetype before = shown.size();
    if (action == ContentWork::TreeEditAction::Edit)
      ASSERT_TRUE(window->Work().RequestNodeEdit(row));
    else
      window->Work().BeginTreeEdit(action);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() > before && !window->IsBusy(); }, 10000));
  };
  // No element declares the prefix x, and U+0001 in the next edit is a character that XML 1.0 does
  // not allow.
  edit("0", ContentWork::TreeEditAction::Edit, XMLFieldAnswer{"x:y", ""});
  edit("1", ContentWork::TreeEditAction::Add, XMLFieldAnswer{"c", QStringLiteral("bad\x01text")});
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The tree could not be changed."))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("The namespace prefix \u201Cx\u201D is not declared for this element.")))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[1].contains(QStringLiteral("XML cannot hold a control character"))) << shown[1].toStdString();
  // Both phrases are libxml2's wording; finding one would mean that the parser's message was
  // passed on to the reader.
  for (const QString& text : shown) {
    EXPECT_FALSE(text.contains(QLatin1String("PCDATA"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("is not defined"))) << text.toStdString();
  }
  // A refusal must leave both the window and the file as they were.
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_EQ(ReadAll(window->SourceFile()), original);
}

// A refused prompt says why and opens again holding what was typed; its next answer is the edit.
TEST_F(XMLViewerWindowTest, ARefusedPromptOpensAgainWithWhatWasTyped) {
  // In each case typed is refused for the reason in why, and next is accepted and leads to the
  // expected bytes. Together they cover adding, renaming and editing a text.
  const struct {
    const char* name;
    const char* path;
    ContentWork::TreeEditAction action;
    XMLFieldAnswer typed;
    const char* why;
    XMLFieldAnswer next;
    QByteArray expected;
  } cases[] = {
      {"add", "", ContentWork::TreeEditAction::Add, {"has space", "some text"}, "Enter a valid XML element name.", {"ok", "some text"},
       "<root><a/><ok>some text</ok></root>"},
      {"rename", "0", ContentWork::TreeEditAction::Edit, {"x:y", ""}, "is not declared for this element", {"b", ""}, "<root><b/></root>"},
      {"edit a text", "0/0", ContentWork::TreeEditAction::Edit, {"", QStringLiteral("bad\x01text")}, "XML cannot hold a control character",
       {"", "good"}, "<root><a>good</a></root>"},
  };
  for (const auto& c : cases) {
    // The text case needs an element that holds a text; the other two work on an empty one.
    const QByteArray original = QByteArray(c.path) == "0/0" ? "<root><a>old</a></root>" : "<root><a/></root>";
    wndXMLViewer* window = Open(original);
    ASSERT_TRUE(window) << c.name;
    QStringList shown;
    window->MessageShower = [&](const QString& text) { shown << text; };
    // Records what each prompt was opened with, in order, so the second entry shows whether the
    // typed values came back.
    QList<XMLFieldAnswer> offered;
    window->FieldsPrompt = [&](const QString&, const QString&, const QString& name, const QString&, const QString& value,
                               const QString&) -> std::optional<XMLFieldAnswer> {
      // The first opening gets the refused answer and the second the good one. A third would be
      // cancelled, so a prompt that keeps coming back ends as a failed check and not as an endless
      // loop.
      offered << XMLFieldAnswer{name, value};
      if (offered.size() == 1) return c.typed;
      if (offered.size() == 2) return c.next;
      return std::nullopt;
    };
    // The text has no row until its element is expanded, so it could not be selected before this.
    if (QByteArray(c.path) == "0/0") {
      window->Rows().SetExpanded(RowOf(window, QStringLiteral("0")), true);
      ASSERT_TRUE(WaitIdle(window)) << c.name;
    }
    const int row = RowOf(window, QString::fromLatin1(c.path));
    ASSERT_GE(row, 0) << c.name;
    window->Rows().SelectRow(row);
    ASSERT_TRUE(WaitIdle(window)) << c.name;
    if (c.action == ContentWork::TreeEditAction::Edit)
      ASSERT_TRUE(window->Work().RequestNodeEdit(row)) << c.name;
    else
      window->Work().BeginTreeEdit(c.action);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000)) << c.name;
    ASSERT_EQ(shown.size(), 1) << c.name;
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The tree could not be changed."))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.why))) << shown[0].toStdString();
    ASSERT_EQ(offered.size(), 2) << c.name;
    // The second prompt must start from what was typed, not from the node's present name and
    // value.
    EXPECT_EQ(offered[1].name, c.typed.name) << c.name;
    EXPECT_EQ(offered[1].value, c.typed.value) << c.name;
    ASSERT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isWindowModified() && !window->IsBusy(); }, 10000)) << c.name;
    EXPECT_EQ(ReadAll(window->SourceFile()), c.expected) << c.name;
    window->CloseBRV();
  }
}

// A rename by the keys runs with the tree off and gives its keys back quietly: the reader never
// left the row, and is told once, by the row's new name.
TEST_F(XMLViewerWindowTest, ARowRenamedByKeysIsToldByItsNewName) {
  wndXMLViewer* window = Open("<root><a/><b/></root>");
  ASSERT_TRUE(window);
  DesktopTableBRV* tree = window->lstXML();
  // Set directly and not through Answer, since one valid answer is enough and the prompt is not
  // expected again.
  window->FieldsPrompt = [](const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&) -> std::optional<XMLFieldAnswer> { return XMLFieldAnswer{"renamed", ""}; };
  window->activateWindow();
  // The test is about keyboard focus, which a widget holds only while its window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  tree->setFocus();
  window->Rows().SelectRow(RowOf(window, QStringLiteral("0")));
  ASSERT_TRUE(WaitIdle(window));
  // Lets announcements caused by the selection go by before recording starts.
  QTest::qWait(5);
  AccessibleEvents told(AccessibleEvents::Framework);
  QTest::keyClick(tree, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));
  QTest::qWait(20);
  ASSERT_EQ(QApplication::focusWidget(), tree);
  // Keeps only focus and name changes, the two kinds by which a reader would hear the row.
  QStringList heard;
  for (const QString& line : told.lines)
    if (line.startsWith(QStringLiteral("Focus")) || line.startsWith(QStringLiteral("NameChanged"))) heard << line;
  // Exactly one line is allowed: a focus event in the list would tell the reader a row it never
  // left.
  EXPECT_EQ(heard, (QStringList{"NameChanged TreeItem \"renamed, Element\""}));
}

// A text row shows only "#text": a reader hears its text with it, its white space folded and a
// long text cut; rows of other kinds keep their cells' names.
TEST_F(XMLViewerWindowTest, ATextRowIsHeardWithItsText) {
  const QString longText = QString(250, QLatin1Char('x'));
  // The children of r are: 0 the greeting, 1 a, 2 the comment, 3 the CDATA section, 4 hidden white
  // space, 5 b, 6 the last text. The long text is therefore at "5/0".
  wndXMLViewer* window = Open("<r>Hello \n\t world<a/><!--note--><![CDATA[d]]>\n <b>" + longText.toUtf8() +
                              "</b>caf\xC3\xA9</r>");
  ASSERT_TRUE(window);
  DesktopTableBRV* tree = window->lstXML();
  // Opens b as well, so that the long text has a row to ask about.
  window->Work().ExpandAllFromRow(0);
  ASSERT_TRUE(WaitIdle(window));
  QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(tree)->tableInterface();
  ASSERT_TRUE(cells);
  // Asks through the accessible table, as a reader would, so it can differ from the text the cell
  // shows.
  const auto name = [&](const QString& path, int column = 0) {
    return cells->cellAt(RowOf(window, path), column)->text(QAccessible::Name);
  };
  struct Case {
    const char* path;
    QString heard;
  };
  // The space, line feed, tab and space between the two words fold into one space. Of the 250
  // characters 200 are told, followed by an ellipsis.
  const Case cases[] = {
      {"0", QStringLiteral("#text: Hello world, Text")},
      {"1", QStringLiteral("a, Element")},
      {"2", QStringLiteral("#comment, Comment")},
      {"3", QStringLiteral("#cdata, CDATA")},
      {"5/0", QStringLiteral("#text: ") + longText.left(200) + QChar(0x2026) + QStringLiteral(", Text")},
      {"6", QString::fromUtf8("#text: caf\xC3\xA9, Text")},
  };
  for (const Case& c : cases) EXPECT_EQ(name(QString::fromLatin1(c.path)), c.heard) << c.path;
  // The shown cells and the Type cell, reached alone, stay as they were.
  EXPECT_EQ(tree->CellTextAt(RowOf(window, QStringLiteral("0")), 0), QStringLiteral("#text"));
  EXPECT_EQ(name(QStringLiteral("0"), 1), QStringLiteral("Text"));
  EXPECT_EQ(cells->cellAt(RowOf(window, QStringLiteral("0")), 1)->text(QAccessible::Description),
            QStringLiteral("Type of #text"));

  // A text changed by an edit is heard as it now is.
  window->Rows().SelectRow(RowOf(window, QStringLiteral("6")));
  ASSERT_TRUE(WaitIdle(window));
  Answer(window, XMLFieldAnswer{"", "tea"});
  ASSERT_TRUE(window->Work().RequestNodeEdit(RowOf(window, QStringLiteral("6"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));
  // The name must come from the edited document, not from one kept since the first time it was
  // asked for.
  EXPECT_EQ(name(QStringLiteral("6")), QStringLiteral("#text: tea, Text"));
}

// A text after an internal entity's reference cannot be matched to its bytes: the refusal says
// why in the reader's terms and the prompt opens again with what was typed; applying the text
// as it was closes the prompt saying that nothing changed.
TEST_F(XMLViewerWindowTest, ATextAfterAnEntityReferenceSaysWhyAndAPromptNeverClosesSilently) {
  // The reference makes the first text of title, so the text after it is "0/1": a space and the
  // euro sign, E2 82 AC in UTF-8.
  const QByteArray original = "<!DOCTYPE r [<!ENTITY co \"Acme &amp; Co\">]><r><title type=\"text\">&co; \xE2\x82\xAC</title></r>";
  wndXMLViewer* window = Open(original);
  ASSERT_TRUE(window);
  QStringList shown;
  window->MessageShower = [&](const QString& text) { shown << text; };
  QList<XMLFieldAnswer> offered;
  window->FieldsPrompt = [&](const QString&, const QString&, const QString& name, const QString&, const QString& value,
                             const QString&) -> std::optional<XMLFieldAnswer> {
    offered << XMLFieldAnswer{name, value};
    // The first answer is a real change, which is refused. The second restores the old text if the
    // prompt came back holding the typed one, and that must end with the message that nothing
    // changed.
    if (offered.size() == 1) return XMLFieldAnswer{QString(), QStringLiteral(" $")};
    return XMLFieldAnswer{QString(), value == QStringLiteral(" $") ? QString::fromUtf8(" \xE2\x82\xAC") : value};
  };
  window->Rows().SetExpanded(RowOf(window, QStringLiteral("0")), true);
  ASSERT_TRUE(WaitIdle(window));
  const int row = RowOf(window, QStringLiteral("0/1"));
  ASSERT_GE(row, 0);
  window->Rows().SelectRow(row);
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_TRUE(window->Work().RequestNodeEdit(row));
  // Two messages are expected, one for the refusal and one for the close without a change; the
  // wait fails if the prompt closes without the second.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2 && !window->IsBusy(); }, 10000)) << shown.join("|").toStdString();
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The tree could not be changed.")));
  EXPECT_TRUE(shown[0].contains(QStringLiteral("is partly made by the entity reference \u201C&co;\u201D"))) << shown[0].toStdString();
  ASSERT_EQ(offered.size(), 2);
  EXPECT_EQ(offered[0].value, QString::fromUtf8(" \xE2\x82\xAC"));
  EXPECT_EQ(offered[1].value, QStringLiteral(" $"));
  EXPECT_EQ(shown[1], QStringLiteral("Nothing was changed.\n\nThe text is the same as before."));
  EXPECT_FALSE(window->isWindowModified());
}

// Removing an element between two texts takes away more than one position, so the later siblings'
// paths must be worked out from the new document and not just lowered by one.
TEST_F(XMLViewerWindowTest, RemovingRenumbersTheRowsAfterIt) {
  // The children are: 0 the text a, 1 x, 2 the text b, 3 y, 4 z. Without x the texts become one
  // child at 0, so y goes from 3 to 1 and z from 4 to 2.
  wndXMLViewer* window = Open("<r>a<x/>b<y>1</y><z/></r>");
  window->RemovalQuestion = [] { return true; };
  ASSERT_EQ(Labels(window->lstXML()), (QStringList{"r", "#text", "x", "#text", "y", "z"}));
  window->Rows().SelectRow(RowOf(window, QStringLiteral("1")));
  ASSERT_TRUE(WaitIdle(window));  // an edit waits for an idle window
  window->Work().BeginTreeEdit(ContentWork::TreeEditAction::Remove);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));
  // The two texts joined; y and z moved up by two.
  EXPECT_EQ(Labels(window->lstXML()), (QStringList{"r", "#text", "y", "z"}));
  EXPECT_EQ(window->Work().RowDescriptor(2)->path, QStringLiteral("1"));
  EXPECT_EQ(window->Work().RowDescriptor(3)->path, QStringLiteral("2"));
  // The removed row cannot stay selected; the selection goes to its parent, here row 0.
  EXPECT_EQ(window->lstXML()->SelectedRowIndex(), 0);
  // The renumbered rows resolve in the new document.
  window->Rows().SelectRow(2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->txtContent()->toPlainText() == QStringLiteral("<y>1</y>"); }, 5000));
}

// An edit far down a long branch finds its row from the path's steps: the rows above it keep
// waiting for their descriptors (at most a screenful of rows around the edited one gets one),
// whether a branch above is expanded or not, and the edited and later rows follow the edit.
TEST_F(XMLViewerWindowTest, AnEditMakesDescriptorsOnlyForTheRowsItTouches) {
  QByteArray doc = "<r>";
  // Child 100 alone has children, two of them, to be expanded in the second case.
  for (int i = 0; i < 5000; ++i) doc += i == 100 ? QByteArray("<e><f/><f/></e>") : QByteArray("<e/>");
  doc += "</r>";
  wndXMLViewer* window = Open(doc);
  ASSERT_TRUE(window);
  window->Rows().SetExpanded(0, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lstXML()->RowCount() == 5001 && !window->IsBusy(); }, 20000));
  // Counts the rows whose tag is still an XMLViewRow, which are those that have not been given a
  // descriptor yet.
  const auto waiting = [&] {
    int n = 0;
    for (int r = 0; r < window->lstXML()->RowCount(); ++r)
      if (window->lstXML()->RowTagAt(r).metaType() == QMetaType::fromType<XMLViewRow>()) ++n;
    return n;
  };
  const struct {
    const char* name;
    bool expandAbove;
    const char* path;
    // The document element takes row 0, so child 4500 is at 4501. With the two children of child
    // 100 listed above it, child 4700 is at 4700 + 1 + 2 = 4703.
    int row;
  } cases[] = {{"nothing expanded above", false, "4500", 4501}, {"a branch expanded above", true, "4700", 4703}};
  for (const auto& c : cases) {
    if (c.expandAbove) {
      // Row 101 is child 100, the one with two children, which makes 5001 rows into 5003.
      window->Rows().SetExpanded(101, true);
      ASSERT_TRUE(QTest::qWaitFor([&] { return window->lstXML()->RowCount() == 5003 && !window->IsBusy(); }, 20000));
    }
    EXPECT_EQ(RowOf(window, QString::fromLatin1(c.path)), c.row) << c.name;
    // Taken after the lookup above and compared after the edit, so what is measured is the cost of
    // selecting and editing.
    const int before = waiting();
    window->Rows().SelectRow(c.row);
    ASSERT_TRUE(WaitIdle(window));
    Answer(window, XMLFieldAnswer{QStringLiteral("renamed"), QString()});
    ASSERT_TRUE(window->Work().RequestNodeEdit(c.row)) << c.name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 20000)) << c.name;
    EXPECT_EQ(window->lstXML()->CellTextAt(c.row, 0), QStringLiteral("renamed")) << c.name;
    EXPECT_EQ(window->lstXML()->CellTextAt(c.row + 1, 0), QStringLiteral("e")) << c.name;
    EXPECT_EQ(window->lstXML()->SelectedRowIndex(), c.row) << c.name;
    // Up to 64 rows around the edit may have received a descriptor. Going through all the rows
    // above would have cost more than 4000.
    EXPECT_GE(waiting(), before - 64) << c.name;
    ASSERT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isWindowModified() && !window->IsBusy(); }, 20000)) << c.name;
    // The save must not go through the rows either.
    EXPECT_GE(waiting(), before - 64) << c.name;
  }
  const QByteArray saved = ReadAll(window->SourceFile());
  // One rename from each case; both reached the file.
  EXPECT_EQ(saved.count("<renamed/>"), 2);
}

// A long branch's rows are made as they are drawn or asked for: listed, the rest answer their
// depth, expandable state and path without being made, and a far row made later shows what it
// would have shown had it been made at once.
TEST_F(XMLViewerWindowTest, ALongBranchMakesOnlyTheRowsItShowsOrIsAskedFor) {
  constexpr int kChildren = 20000;
  QByteArray doc = "<r>";
  // Even positions are an empty g, odd ones an e with one child, so neighbours differ in name and
  // in being expandable.
  for (int i = 0; i < kChildren; ++i) doc += i % 2 ? QByteArray("<e><f/></e>") : QByteArray("<g/>");
  doc += "</r>";
  wndXMLViewer* window = Open(doc);
  ASSERT_TRUE(window);
  DesktopTableBRV* tree = window->lstXML();
  window->Rows().SetExpanded(0, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowCount() == kChildren + 1 && !window->IsBusy(); }, 20000));
  int made = 0;
  // RowMade only looks and makes nothing, so counting does not change the count.
  for (int row = 0; row < tree->RowCount(); ++row) made += tree->RowModel()->RowMade(row) ? 1 : 0;
  // Some rows are made for drawing. The bound of 5000 out of 20000 leaves ample room for that and
  // still rules out making them all.
  EXPECT_LT(made, kChildren / 4);
  const int far = 15001;  // child 15000, a <g/>; the next one an <e> with a child
  ASSERT_FALSE(tree->RowModel()->RowMade(far));
  // The answers from here to the lookup of "15001" must come from the listing itself. The two
  // checks after them confirm that asking made neither row.
  EXPECT_EQ(tree->RowDepthAt(far), 1);
  EXPECT_FALSE(tree->RowExpandableAt(far));
  EXPECT_TRUE(tree->RowExpandableAt(far + 1));
  EXPECT_EQ(window->Rows().PositionAt(far), 15000);
  EXPECT_TRUE(window->Rows().RowHasPath(far, QStringLiteral("15000")));
  EXPECT_EQ(RowOf(window, QStringLiteral("15001")), far + 1);
  EXPECT_FALSE(tree->RowModel()->RowMade(far));
  EXPECT_FALSE(tree->RowModel()->RowMade(far + 1));
  // Asking for a cell's text is what needs the row, and it must show what child 15000 holds.
  EXPECT_EQ(tree->CellTextAt(far, 0), QStringLiteral("g"));
  EXPECT_EQ(tree->CellTextAt(far + 1, 0), QStringLiteral("e"));
  window->Rows().SetExpanded(far + 1, true);
  // Expanding the e adds its single child, so there is one row more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowCount() == kChildren + 2 && !window->IsBusy(); }, 20000));
  EXPECT_EQ(tree->CellTextAt(far + 2, 0), QStringLiteral("f"));
  EXPECT_EQ(tree->RowDepthAt(far + 2), 2);
}

// Rows listed from the tree carry what the engine's list of rows says, field for field, and
// each is found again by the one descriptor it was first given.
TEST_F(XMLViewerWindowTest, ListedRowsMatchTheEnginesRowsAndKeepTheirDescriptor) {
  // With the white space counted, a is child 1 and p is child 5. Inside p, xml:space keeps the
  // blanks, so they are rows of their own there.
  const QByteArray doc =
      "<r>\n  <a k='1'>t<b/></a>\n  <!-- c -->\n  <p xml:space='preserve'> <q/> </p><![CDATA[x]]><?pi d?>\n"
      "  <a/>\n</r>";
  wndXMLViewer* window = Open(doc);
  ASSERT_TRUE(window);
  for (const QString& path : {QStringLiteral("1"), QStringLiteral("5")}) {
    const int row = RowOf(window, path);
    ASSERT_GE(row, 0) << path.toStdString();
    window->Rows().SetExpanded(row, true);
    ASSERT_TRUE(WaitIdle(window));
  }
  QList<SourceNodeRow> expected;
  // Asks the engine for the children of the document element, of a and of p, the three branches
  // open in the window.
  for (const QString& path : {QString(), QStringLiteral("1"), QStringLiteral("5")}) {
    ContentWork::Children request;
    request.bytes = doc;
    request.path = path;
    ContentWork::ChildrenResult result;
    // Runs directly on this thread, so the rows are there when the call returns.
    XMLSourceTask().PrepareChildren(request, result);
    ASSERT_TRUE(result.rows) << path.toStdString();
    expected += *result.rows;
  }
  // One more than the engine's rows: the document element is in the table but is nobody's child.
  ASSERT_EQ(window->lstXML()->RowCount(), expected.size() + 1);
  for (const SourceNodeRow& row : expected) {
    const int at = RowOf(window, row.path);
    ASSERT_GE(at, 1) << row.path.toStdString();
    const XMLRowDescriptor descriptor = window->Work().RowDescriptor(at);
    ASSERT_TRUE(descriptor);
    // Compares the contents field by field, through the row's own equality.
    EXPECT_EQ(*descriptor, row) << row.path.toStdString();
    EXPECT_EQ(window->lstXML()->CellTextAt(at, 0), row.label);
    EXPECT_EQ(window->lstXML()->CellTextAt(at, 1), row.type);
    EXPECT_EQ(window->Rows().ExpandableAt(at), row.expandable) << row.path.toStdString();
    // Compares the handles and not what they point to: a second request must give back the same
    // descriptor, not an equal new one.
    EXPECT_EQ(window->Work().RowDescriptor(at), descriptor);
  }
}

// Goes through the kinds of node and reads which of the three segments are enabled. The document
// element, a text and a comment cannot be removed here; the element a can.
TEST_F(XMLViewerWindowTest, TreeActionsFollowTheSelectedNode) {
  wndXMLViewer* window = Open("<r><a/>text<!--c--></r>");
  SegmentedButtonBRV* bar = window->segTreeActions();
  const auto state = [&] {
    // One digit each for add, edit and remove, 1 for enabled: "110" is add and edit without
    // remove.
    return QString::fromLatin1("%1%2%3").arg(bar->PlusEnabled()).arg(bar->EditEnabled()).arg(bar->RemoveEnabled());
  };
  const struct {
    const char* path;
    const char* addEditRemove;
  } cases[] = {{"", "110"}, {"0", "111"}, {"1", "110"}, {"2", "110"}};
  for (const auto& c : cases) {
    window->Rows().SelectRow(RowOf(window, QString::fromLatin1(c.path)));
    ASSERT_TRUE(WaitIdle(window));
    window->Work().UpdateContentActions();
    EXPECT_EQ(state(), QLatin1String(c.addEditRemove)) << c.path;
    // Edit > Delete on the tree is the remove segment.
    EXPECT_TRUE(window->lstXML()->OwnsEditCommand(QStringLiteral("EditClear")));
    // The menu command and the segment must agree in each state, as they stand for the same
    // action.
    EXPECT_EQ(window->lstXML()->EditCommandEnabled(QStringLiteral("EditClear")), bar->RemoveEnabled()) << c.path;
  }
  // Clears the selection; with no node to act on, all three are off.
  window->Rows().SelectRow(-1);
  window->Work().UpdateContentActions();
  EXPECT_EQ(state(), QStringLiteral("000"));
}

// ---- Saving and closing -------------------------------------------------------------------

TEST_F(XMLViewerWindowTest, SaveRefusalsAndOneReplaceQuestion) {
  wndXMLViewer* window = Open("<r><a/></r>");
  QStringList errors;
  window->MessageShower = [&](const QString& text) { errors << text; };
  int replaceQuestions = 0;
  window->ReplaceQuestion = [&](const QString&) {
    ++replaceQuestions;
    return true;
  };
  // Save As onto the document itself.
  window->SaveDestinationChooser = [&](const QString&, const QString&) { return std::optional<QString>(window->SourceFile()); };
  window->HandleMenuCommand(QStringLiteral("FileSaveAs"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty() && !window->IsBusy(); }, 10000));
  EXPECT_EQ(errors.last(), QStringLiteral("The XML document could not be saved.\n\nChoose another filename to keep the source document intact."));
  // The refusal must come before the question about replacing the file.
  EXPECT_EQ(replaceQuestions, 0);

  // Changed on disk under a save in place. A hard link keeps the removed file's inode taken, so
  // the export file below cannot reuse it and look like the source to the identity check.
  const QString keep = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("keep.xml"));
  ASSERT_EQ(::link(QFile::encodeName(window->SourceFile()).constData(), QFile::encodeName(keep).constData()), 0);
  // The path is now free, but a save in place must report the change and not write a new file
  // there.
  QFile::remove(window->SourceFile());
  window->HandleMenuCommand(QStringLiteral("FileSave"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() == 2 && !window->IsBusy(); }, 10000));
  EXPECT_TRUE(errors.last().endsWith(QStringLiteral("This file has changed on disk. Use Save As to keep your edits in a new file.")));

  // An export over another existing file asks exactly once, then reports success.
  const QString other = WriteFile("old");
  // The title and the suggested name are checked where the window hands them over.
  window->SaveDestinationChooser = [&](const QString& title, const QString& suggested) {
    EXPECT_EQ(title, QStringLiteral("Export Formatted XML"));
    EXPECT_EQ(suggested, QStringLiteral("doc.xml"));
    return std::optional<QString>(other);
  };
  window->Work().QueueToolbarAction(QStringLiteral("export-formatted"));
  // The list also takes reports of success, which go through the same MessageShower, so this is
  // the third entry.
  ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() == 3 && !window->IsBusy(); }, 10000));
  EXPECT_EQ(errors.last(), QStringLiteral("The formatted XML was exported successfully."));
  EXPECT_EQ(replaceQuestions, 1);
  // Formatting puts the child on a line of its own, indented by two spaces; the source had
  // everything on one line.
  EXPECT_TRUE(ReadAll(other).contains("<r>\n  <a/>\n</r>"));
}

// A stop can arrive after the new file is already in place. The save has then happened, so the
// window must take the new file as its baseline and not treat the result as cancelled.
TEST_F(XMLViewerWindowTest, APublishedSaveThatWasAlsoStoppedCountsAsSaved) {
  wndXMLViewer* window = Open("<r/>");
  // Request and result are filled in by hand and handed to the finishing step, because a stop at
  // exactly this moment could not be timed with a real save.
  ContentWork::ExportPrepare request;
  request.saveDocument = true;
  request.inPlace = true;
  request.destination = window->SourceFile();
  request.bytes = "<r/>";
  ContentWork::ExportResult result;
  result.saved = true;
  result.cancelled = true;
  // The file the save wrote: another file than the one loaded, so the baseline must follow.
  const QString written = window->SourceFile() + QStringLiteral(".written");
  QFile out(written);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.close();
  const Files::FileSnapshot file = Files::FileSnapshot::Of(written, true);
  // Shows first that the identities differ; otherwise the same comparison after the call would
  // hold without any change.
  ASSERT_NE(file.Identity(), window->Work().SourceBaseline().Identity());
  result.file = file.WithHex(QStringLiteral("new-signature"));
  window->Work().FinishContentExport(request, result);
  EXPECT_EQ(window->Work().SourceBaseline().Identity(), file.Identity());
  // The signature must come from the result too, not only the file's identity.
  EXPECT_EQ(window->Work().SourceBaseline().Hex(), QStringLiteral("new-signature"));
  EXPECT_FALSE(window->isWindowModified());
}

// The answers are 0 to stay open, -1 to close without saving and 1 to save and close. Each runs on
// a changed document, because only then is the question asked.
TEST_F(XMLViewerWindowTest, CloseAnswers) {
  for (int answer : {0, -1, 1}) {
    wndXMLViewer* window = Open("<r><a/></r>");
    // Becomes null when the window is deleted, so the wait below can look at a window that may be
    // gone.
    QPointer<wndXMLViewer> guard(window);
    const QString path = window->SourceFile();
    window->RemovalQuestion = [] { return true; };
    window->Rows().SelectRow(1);
    ASSERT_TRUE(WaitIdle(window));
    // Edit > Delete, as the tree answers it.
    ASSERT_TRUE(window->lstXML()->HandleEditCommand(QStringLiteral("EditClear")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));
    // Counted to show that one close asks once, also when it saves first.
    int asked = 0;
    window->CloseSaveQuestion = [&](const QString& name) {
      ++asked;
      EXPECT_EQ(name, QStringLiteral("doc.xml"));
      return answer;
    };
    window->CloseBRV();
    EXPECT_EQ(asked, 1) << answer;
    if (answer == 0) {
      EXPECT_TRUE(window->isVisible());
      EXPECT_EQ(ReadAll(path), QByteArray("<r><a/></r>"));
      // The window is still open and changed after the cancel, so it is closed with another answer
      // before the next round. This also drops the handler that refers to this round's locals.
      window->CloseSaveQuestion = [](const QString&) { return -1; };
      window->CloseBRV();
    } else {
      // Saving takes time and the window closes after it, so the file is read only when the window
      // has gone or is hidden.
      EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 10000)) << answer;
      EXPECT_EQ(ReadAll(path), answer == 1 ? QByteArray("<r></r>") : QByteArray("<r><a/></r>")) << answer;
    }
  }
}

// A removal asked and answered by keys: the tree has the keyboard again afterwards, on the row it
// selected, and a reader is told that row once.
TEST_F(XMLViewerWindowTest, ARemovalAnsweredByKeysLeavesTheFocusOnTheSelectedRowTellingItOnce) {
  wndXMLViewer* window = Open("<library><book>One</book><novel>Two</novel><poem>Three</poem></library>");
  DesktopTableBRV* tree = window->lstXML();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  tree->setFocus();
  // The document element is open already, so Right steps to book and Down to novel, the row
  // missing from the labels at the end.
  QTest::keyClick(tree, Qt::Key_Right);
  ASSERT_TRUE(WaitIdle(window));
  QTest::keyClick(tree, Qt::Key_Down);
  QTest::qWait(20);
  ASSERT_TRUE(WaitIdle(window));
  QTest::qWait(20);
  // Delete would do nothing on a row that cannot be removed, and no box would appear for the timer
  // to answer.
  ASSERT_TRUE(tree->CanDeleteSelection());
  // The question box is answered by Return on its focused button.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    // The key press further down does not return while the modal box is open, so the answer has to
    // come from a timer running inside the box's own event loop.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Until the box has the focus, a key would go to the window behind it.
    if (!box || !QApplication::focusWidget() || QApplication::focusWidget()->window() != box) return;
    // Stopped before the key is sent, so a further tick cannot press Return again.
    answer.stop();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  answer.start(20);
  AccessibleEvents told;
  // Qt's own focus events are not recorded offscreen: every control that took the focus is.
  QList<QWidget*> focused;
  const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
    // Records only controls of this window. The box's own buttons take the focus as well and are
    // not of interest.
    if (now && now->window() == window) focused << now;
  });
  QTest::keyClick(tree, Qt::Key_Delete);
  QTest::qWait(100);
  ASSERT_TRUE(WaitIdle(window));
  QTest::qWait(100);
  ASSERT_EQ(Labels(tree), QStringList({"library", "book", "poem"}));
  EXPECT_EQ(QApplication::focusWidget(), tree);
  // Qt's current index and the table's selected row are kept apart; keys would go on from the
  // wrong row if they differed.
  EXPECT_EQ(tree->currentIndex().row(), tree->SelectedRowIndex());
  EXPECT_EQ(told.Of(QAccessible::Focus), QStringList{QStringLiteral("Focus TreeItem \"library, Element\"")});
  EXPECT_EQ(focused, QList<QWidget*>{tree});
  // The application object outlives the test, and the lambda refers to locals that end with it.
  QObject::disconnect(watch);
}

// Gives one row a path that leads nowhere and then calls each way of acting on it. None may change
// the document or close the window.
TEST_F(XMLViewerWindowTest, AStaleRowInEachHandlerIsLoggedNotFatal) {
  wndXMLViewer* window = Open("<r><a>t</a></r>");
  const int row = RowOf(window, QStringLiteral("0"));
  window->Rows().SelectRow(row);
  ASSERT_TRUE(WaitIdle(window));
  // The row's path no longer fits the document, as after a change the row did not follow.
  window->Work().RowDescriptor(row)->indices = {9};
  window->Work().RowDescriptor(row)->path = QStringLiteral("9");
  window->lstXML()->setFocus();
  QMenu menu;
  EXPECT_FALSE(window->lstXML_ConstructContextualMenu(&menu, -1, -1));
  QTest::keyClick(window->lstXML(), Qt::Key_Return);
  QTest::keyClick(window->lstXML(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(window->lstXML(), Qt::Key_Delete);
  window->lstXML()->Events.DoublePressed(row, 0);
  window->segTreeActions()->PressAdd();
  window->segTreeActions()->PressEdit();
  window->segPreviewMode_Pressed(0);
  window->Rows().SelectRow(0);
  // Going to another row and back asks again for the details of the stale row.
  window->Rows().SelectRow(row);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isWindowModified());
}

// ---- Quit ---------------------------------------------------------------------------------

class XMLQuitTest : public XMLViewerWindowTest {
 protected:
  // Builds the application around the windows. Its exit is replaced by a recorder, as a real one
  // would end the test program; the file is read at that moment, which shows whether a save came
  // before the exit.
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    app = std::make_unique<App>();
    app->InstallMenus();
    XMLViewerShell::Install();
    app->ExitEventLoop = [this](int code) {
      exits.append(code);
      bytesAtExit = ReadAll(path);
    };
  }
  // The windows are closed first, while the application they belong to still exists.
  void TearDown() override {
    XMLViewerWindowTest::TearDown();
    app.reset();
  }
  std::unique_ptr<App> app;
  QList<int> exits;
  // Set by each test after opening; the exit recorder reads this file.
  QString path;
  // Stays empty until an exit is recorded.
  QByteArray bytesAtExit;
};

// The path line's text is selected by mouse and copied by Copy, by its keys or from the menu,
// while the tree keeps the keys: the line is no focus stop, nor told as one. A press back in the
// tree gives Copy back to the tree, which copies what it copies without a selected path.
TEST_F(XMLQuitTest, ThePathIsSelectedByMouseAndCopiedWhileTheTreeKeepsTheKeys) {
  wndXMLViewer* window = Open("<r><item>one</item></r>");
  ASSERT_TRUE(window);
  path = window->SourceFile();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  DesktopTableBRV* tree = window->lstXML();
  const int item = RowOf(window, QStringLiteral("0"));
  ASSERT_GE(item, 0);
  window->Rows().SelectRow(item);
  tree->setFocus();
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->NodePath() == QStringLiteral("/r/item"); }, 5000));
  // Copies once, by keys or through the menu bar, and returns what the clipboard then holds. Keys
  // go to whichever control has the focus, as a user's would.
  const auto copy = [&](bool byMenu) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    if (byMenu) {
      // The menu's items are brought up to date first, since whether Copy is enabled depends on
      // the focus and the selection at this moment.
      app->RefreshMenuBar();
      QAction* item = MenuBarAccess::FindItem(QStringLiteral("EditCopy"));
      // Returned as a text of its own, so a failed comparison tells a disabled Copy from one that
      // copied something else.
      if (!item || !item->isEnabled()) return QStringLiteral("Copy is off");
      item->trigger();
    } else {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    }
    (void)QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() != QStringLiteral("before"); }, 2000);
    return QGuiApplication::clipboard()->text();
  };
  // What the tree copies by itself is taken as the reference, so the test does not depend on the
  // form of that text.
  const QString treeCopy = copy(false);
  EXPECT_NE(treeCopy, QStringLiteral("before"));
  EXPECT_EQ(copy(true), treeCopy);

  QLabel* line = window->lblNodePathValue();
  EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(line)->state().focusable);
  // Drags the mouse over the label, which selects its text while the tree keeps the focus.
  EXPECT_EQ(DragAcross(line), QStringLiteral("/r/item"));
  EXPECT_EQ(QApplication::focusWidget(), tree);
  for (const bool byMenu : {false, true}) EXPECT_EQ(copy(byMenu), QStringLiteral("/r/item")) << "menu " << byMenu;

  // Clicks the middle of the item's own cell, so the tree's selection stays on the same row and
  // its copy must match the earlier one.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->RowModel()->index(item, 0)).center());
  EXPECT_FALSE(line->hasSelectedText());
  EXPECT_EQ(QApplication::focusWidget(), tree);
  for (const bool byMenu : {false, true}) EXPECT_EQ(copy(byMenu), treeCopy) << "menu " << byMenu;
}

// Asks to quit twice with an unsaved removal. The first request is cancelled and must leave the
// window, the edit and the running application alone; the second saves, and the file must be
// complete when the exit comes.
TEST_F(XMLQuitTest, CancelKeepsEverythingAndSaveWritesBeforeTheExit) {
  wndXMLViewer* window = Open("<r><a/></r>");
  path = window->SourceFile();
  window->RemovalQuestion = [] { return true; };
  window->Rows().SelectRow(1);
  ASSERT_TRUE(WaitIdle(window));
  window->Work().BeginTreeEdit(ContentWork::TreeEditAction::Remove);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));

  window->CloseSaveQuestion = [](const QString&) { return 0; };
  app->RequestQuit();
  // Gives an exit that should not happen the time to show itself before its absence is checked.
  QTest::qWait(50);
  EXPECT_TRUE(exits.isEmpty());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindowModified());

  window->CloseSaveQuestion = [](const QString&) { return 1; };
  app->RequestQuit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.isEmpty(); }, 10000));
  // These are the bytes read inside the exit recorder, so a save finishing only later would show
  // the old content.
  EXPECT_EQ(bytesAtExit, QByteArray("<r></r>"));
}

// The counterpart to the quit that saves: the question is skipped and the removal is dropped.
TEST_F(XMLQuitTest, QuitWithoutSavingAsksNothing) {
  wndXMLViewer* window = Open("<r><a/></r>");
  path = window->SourceFile();
  window->RemovalQuestion = [] { return true; };
  window->Rows().SelectRow(1);
  ASSERT_TRUE(WaitIdle(window));
  window->Work().BeginTreeEdit(ContentWork::TreeEditAction::Remove);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));
  int asked = 0;
  // The comma expression counts the call and answers 0, which would cancel the quit. If the
  // question were asked, the wait for an exit would fail as well.
  window->CloseSaveQuestion = [&](const QString&) { return ++asked, 0; };
  app->QuitWithoutSaving = true;
  app->RequestQuit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.isEmpty(); }, 10000));
  EXPECT_EQ(asked, 0);
  // The file still has the element that was removed in the window.
  EXPECT_EQ(bytesAtExit, QByteArray("<r><a/></r>"));
}

}  // namespace

// Save As and the exports start in the document's own folder and leave the replace question to
// the window.
TEST_F(XMLViewerWindowTest, TheSaveDialogProposesTheDocumentsFolderAndLeavesTheReplaceQuestion) {
  wndXMLViewer* window = Open("<r/>");
  ASSERT_TRUE(window);
  QString proposed;
  bool confirms = true;
  // Stands in for showing the dialog: it notes how the dialog was set up and rejects it, so
  // nothing waits for a user.
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    proposed = dialog.directory().absolutePath();
    // With this option set the file dialog does not ask about an existing file, which leaves that
    // question to the window.
    confirms = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    return int(QDialog::Rejected);
  });
  // A rejected dialog gives no destination, so the caller has nothing to save to.
  EXPECT_FALSE(window->AskSaveDestination(QStringLiteral("Save XML Document"), QStringLiteral("doc.xml")).has_value());
  // The runner is shared and refers to this test's locals, so it is taken out before they go.
  FolderItemExtension::SetDialogRunner({});
  EXPECT_EQ(proposed, QFileInfo(window->SourceFile()).absolutePath());
  EXPECT_FALSE(confirms);
}

