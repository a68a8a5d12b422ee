// Property lists in the data-editor window, end to end: opened in either form through the
// shell, edited in the tree, saved in the form read and read back by plistlib.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <ctime>

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "common/TestEnvironment.h"
#include "controls/table/ConditionPopupCellBRV.h"
#include "controls/table/ConditionTableBRV.h"
#include "dataeditor/DataEditorPropertyList.h"
#include "dataeditor/plist/PlistTestSupport.h"
#include "dataeditor/plist/PropertyListDocumentBRV.h"
#include "dataeditor/plist/ui/PropertyListDataCellBRV.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"
#include "dataeditor/ui/wndHexEditor.h"
#include "app/DataEditorShell.h"
#include "dataeditor/ui/wndDataEditor.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CorePreferences.h"

namespace {

// Drives the property-list editor through a real App and its installed shells, with files in a
// scratch folder. A test writes a file, opens it with the fixture's Open, edits through the tree
// or with real key and mouse events, saves, and compares the bytes on disk or has plistlib read
// them. The fixture swaps the hooks that would ask a person something for recorders, so messages,
// close questions and exit codes become lists to check. Loading and saving go on in the event
// loop, so WaitIdle has to run before a result is read.
void WriteFile(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(PlistTestSupport::WriteAll(path, bytes)); }
QByteArray ReadFile(const QString& path) { return PlistTestSupport::ReadAll(path); }

// The windows the shell holds: shown, or still loading their file unseen.
QList<wndDataEditor*> Editors() {
  QList<wndDataEditor*> found;
  // A closed window can stay among the top-level widgets until its deferred delete runs. Skipping
  // those marked ClosedForSureBRV lets a test close one document, open another and take the first
  // entry.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* editor = qobject_cast<wndDataEditor*>(widget); editor && !editor->ClosedForSureBRV)
      found.append(editor);
  return found;
}

// The QPointer turns null if the window is deleted while events run, which ends the loop. After 10
// seconds the wait gives up without a failure of its own, so the caller's next check has to
// notice.
void WaitIdle(QPointer<wndDataEditor> window) {
  QElapsedTimer clock;
  clock.start();
  while (window && window->IsBusy() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // One more pass delivers what was queued as the window went idle.
  QCoreApplication::processEvents();
}

using PlistTestSupport::Python;

// Runs a plistlib script with the file as sys.argv[1]; true when it exits with 0.
bool Plistlib(const char* script, const QString& file, QString& output) {
  // The imports are put in front here, so the scripts use datetime, plistlib and sys without
  // importing them. An uncaught Python exception also exits nonzero and so counts as a failure.
  return PlistTestSupport::RunPython(QStringLiteral("import datetime, plistlib, sys\n") + QString::fromUtf8(script),
                                     {file}, output);
}

// One App per test, with its hooks recording into the members below. The hooks capture the
// fixture, so windows have to be gone before it is; TearDown sees to that.
class PropertyListWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These calls are static, and what they clear is shared by the tests of one process. They run
    // before the App is built so that it starts without an earlier test's preferences, windows or
    // types.
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    DataEditorPropertyList::Reset();
    Startup::ResetForTesting();
    app = std::make_unique<App>();
    app->InstallMenus();
    app->ShowMessage = [this](const QString& text) { messages.append(text); };
    // Quitting records its exit code here, so the test process keeps running and can check the
    // code.
    app->ExitEventLoop = [this](int code) { exits.append(code); };
    app->AskStopTasks = [] { return 1; };
    DataEditorShell::Install();
    PropertyListEditorShell::Install();
    folder = TestEnvironment::NewScratchFolder("plist-window");
  }
  void TearDown() override {
    // Editors() returns a list of its own, so closing windows inside the loop does not disturb the
    // iteration.
    for (wndDataEditor* w : Editors()) {
      // Replaces the test's own answer, so a window left edited, for instance after a failed
      // assertion, raises no dialog here. The wait then lets a running load or save end before the
      // close.
      w->CloseSaveQuestion = [](const QString&) { return -1; };
      WaitIdle(w);
      w->close();
    }
    // Windows handed to deleteLater are destroyed now, while the App still exists; app.reset()
    // comes after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    DocumentWindows::Reset();
    DataEditorPropertyList::Reset();
  }
  // Both App and window messages land in the one list, so messages.isEmpty() covers the two. The
  // members answer and destination are read when a hook is called, so a test may set them after
  // the window is open.
  void Seams(wndDataEditor* w) {
    w->MessageShower = [this](const QString& text) { messages.append(text); };
    w->CloseSaveQuestion = [this](const QString& title) {
      asked.append(title);
      return answer;
    };
    w->SaveDestinationChooser = [this](const QString&) { return destination; };
  }
  // OpenFile returning true means only that the opening began; a bad file fails later, in the
  // event loop. The hooks therefore go in before the wait, to catch a load error. Afterwards w may
  // already be deleted, so its address is just looked up in a fresh list and not followed. Null
  // means refused or closed.
  wndDataEditor* Open(const QString& file) {
    if (!app->OpenFile(file, nullptr)) return nullptr;
    for (wndDataEditor* w : Editors())
      if (w->SourcePath() == file) {
        Seams(w);
        WaitIdle(w);
        return Editors().contains(w) ? w : nullptr;
      }
    return nullptr;
  }
  static ctnPropertyListEditorBRV* Tree(wndDataEditor* w) { return PropertyListEditorShell::EditorOf(w->cnPlist()); }
  // Opens the cell's line editor, types and presses Return.
  static void Type(ctnPropertyListEditorBRV* tree, int row, int column, const QString& text) {
    // Uses the table's editing calls and sends no key events. Row 0 is the root and row 1 its
    // first child; column 0 holds the key, 1 the type and 2 the value.
    tree->lstPlist()->EditCellAt(row, column);
    tree->lstPlist()->SetCellEditorText(text);
    tree->lstPlist()->EndCellEdit(true);
  }

  std::unique_ptr<App> app;
  QString folder;
  QStringList messages;
  QStringList asked;
  QList<int> exits;
  int answer = 0;
  QString destination;
};

// Values at the edges of the format: 2**63 - 1 is the largest signed 64-bit integer, 2**64 - 1
// needs an unsigned one, and 1850 lies before the date epochs. A UID exists only in the binary
// form. With sort_keys=False the order stays as written, which fixes the rows: name 1, count 2,
// big 3, when 4, list 5.
const char kMake[] = R"PY(
fmt = plistlib.FMT_BINARY if sys.argv[1].endswith('.bplist.plist') else plistlib.FMT_XML
v = {'name': 'old', 'count': 2**63 - 1, 'big': 2**64 - 1, 'when': datetime.datetime(1850, 6, 1, 12),
     'list': ['a', 'b', 'c'], 'blob': b'\x00\x01', 'cr': 'x\ry', 'nested': {'deep': [1.5, True]}}
if fmt == plistlib.FMT_BINARY: v['uid'] = plistlib.UID(9)
open(sys.argv[1], 'wb').write(plistlib.dumps(v, fmt=fmt, sort_keys=False))
)PY";

}  // namespace

// The parameter is true for the binary form and false for XML.
class PropertyListWindowForms : public PropertyListWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PropertyListWindowForms, EditedAndSavedInTheFormReadThenReadBackByPlistlib) {
  if (Python().isEmpty()) GTEST_SKIP() << "python3 with plistlib is not installed";
  const bool binary = GetParam();
  // The ending is what both Python scripts test to choose the form and the expected values.
  const QString file = folder + (binary ? "/doc.bplist.plist" : "/doc.plist");
  QString output;
  ASSERT_TRUE(Plistlib(kMake, file, output)) << output.toStdString();
  const QByteArray before = ReadFile(file);

  wndDataEditor* w = Open(file);
  ASSERT_NE(w, nullptr) << messages.join('\n').toStdString();
  ASSERT_TRUE(w->IsPropertyList());
  ctnPropertyListEditorBRV* tree = Tree(w);
  ASSERT_NE(tree, nullptr);
  ConditionTableBRV* table = tree->lstPlist();
  // The root and its eight keys make nine rows while the inner containers are closed; the binary
  // file has a tenth for uid.
  ASSERT_GE(table->RowCount(), 9);
  EXPECT_EQ(table->CellTextAt(0, 0), "Root");
  EXPECT_TRUE(table->RowExpandedAt(0));
  // Every digit counts: a value passed through a double would end in 808.
  EXPECT_EQ(table->CellTextAt(2, 2), "9223372036854775807");
  EXPECT_FALSE(w->isWindowModified());

  // Rename, retype, edit a value and remove an item.
  Type(tree, 1, 2, "new");          // name
  Type(tree, 2, 0, "total");        // count → total
  EXPECT_TRUE(w->isWindowModified());
  // Opening the list at row 5 puts a, b and c at rows 6, 7 and 8, so removing row 6 leaves b and
  // c. RemoveItem acts on the selected row, so the selection comes first.
  table->SetRowExpandedAt(5, true);  // list
  table->SetSelectedRowIndex(6);     // Item 0
  tree->RemoveItem();
  // Retyping a string to Array keeps it as the array's first item: "new" is read back as ['new'].
  tree->ChangeType(1, "Array");
  // True does not prove that the file was written: a document that cannot be encoded returns true
  // as well. The outcome is read after the wait, from the messages, the modified mark and the
  // file.
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  EXPECT_FALSE(w->isWindowModified());
  const QByteArray after = ReadFile(file);
  EXPECT_EQ(after.startsWith("bplist00"), binary);
  EXPECT_NE(after, before);
  // Python compares dictionaries without regard to order, so list(v) is compared too: total must
  // stand where count stood. plistlib's XML writer turns a carriage return into a newline, hence
  // the two expected values for cr.
  ASSERT_TRUE(Plistlib(R"PY(
v = plistlib.loads(open(sys.argv[1], 'rb').read())
binary = sys.argv[1].endswith('.bplist.plist')
want = {'name': ['new'], 'total': 2**63 - 1, 'big': 2**64 - 1, 'when': datetime.datetime(1850, 6, 1, 12),
        'list': ['b', 'c'], 'blob': b'\x00\x01', 'cr': 'x\ry' if binary else 'x\ny', 'nested': {'deep': [1.5, True]}}
if binary: want['uid'] = plistlib.UID(9)
if v != want or list(v) != list(want): print(v); sys.exit(1)
)PY",
                       file, output))
      << output.toStdString();

  // Unchanged now: closing asks nothing and leaves the file as saved.
  EXPECT_TRUE(w->RequestClose());
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(ReadFile(file), after);
}

// The program's own preference file opens with every value as the store wrote it and saves
// back in the store's forms: only the edited value changes.
TEST_F(PropertyListWindowTest, OurPreferenceFileSavesBackWithEveryValueKept) {
  QFile fixture(QStringLiteral(NORVALK_FIXTURES "/preferences/norvalk-preferences.plist"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray before = fixture.readAll();
  const QString file = folder + "/com.brevantco.norvalk.plist";
  // The test saves over its file, so it works on a copy and leaves the fixture as it was.
  WriteFile(file, before);

  wndDataEditor* w = Open(file);
  ASSERT_NE(w, nullptr) << messages.join('\n').toStdString();
  ASSERT_TRUE(w->IsPropertyList());
  ctnPropertyListEditorBRV* tree = Tree(w);
  ASSERT_NE(tree, nullptr);
  ConditionTableBRV* table = tree->lstPlist();
  EXPECT_EQ(table->CellTextAt(2, 0), "bell");
  // The cell holds the real control character U+0001, and the byte comparison below requires it to
  // be written back exactly as the fixture spells it.
  EXPECT_EQ(table->CellTextAt(2, 2), QString::fromUtf16(u"a\u0001b"));
  Type(tree, 1, 2, "new");
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  // The expected file is the original with one string exchanged, so any change of layout, order or
  // number spelling fails. This holds as long as that string element occurs once in the fixture.
  QByteArray expected = before;
  expected.replace("<string>old</string>", "<string>new</string>");
  EXPECT_EQ(ReadFile(file), expected);
}

// The names returned here become the endings of the test names, so a failure shows which form
// broke.
INSTANTIATE_TEST_SUITE_P(BothForms, PropertyListWindowForms, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Binary" : "XML"; });

TEST_F(PropertyListWindowTest, QuittingWithoutEditsLeavesEitherFormUnchanged) {
  const QString xml = folder + "/a.plist";
  // Written without line breaks or indentation, so a needless save would show as changed bytes.
  WriteFile(xml, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><real>0.001</real>"
                 "<key>d</key><date>2001-01-01T00:00:00Z</date></dict></plist>");
  PlistRef root = PlistObject::NewDictionary();
  root->Set("when", PlistObject::NewDate(0.5));  // a fraction the cell does not show
  QByteArray binaryBytes;
  ASSERT_TRUE(PropertyListDocumentBRV::Encode(root, true, binaryBytes));
  const QString binary = folder + "/b.plist";
  WriteFile(binary, binaryBytes);
  const QByteArray xmlBefore = ReadFile(xml);
  for (const QString& file : {xml, binary}) {
    wndDataEditor* w = Open(file);
    ASSERT_NE(w, nullptr) << file.toStdString();
    // Visiting a cell and leaving it with its text is no edit.
    ctnPropertyListEditorBRV* tree = Tree(w);
    // For the date this commits text without the half second. Parsing that text back would turn
    // 0.5 into 0, so text equal to what the cell showed must not count as an edit.
    Type(tree, 1, 2, tree->lstPlist()->CellTextAt(1, 2));
    EXPECT_FALSE(w->HasChanges());
  }
  // Both windows are still open, so the quit has to get past each without a question, then record
  // one exit with code 0.
  EXPECT_TRUE(app->RequestQuit());
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(ReadFile(xml), xmlBefore);
  EXPECT_EQ(ReadFile(binary), binaryBytes);
}

TEST_F(PropertyListWindowTest, ANewDocumentSavesAsXMLAndBadFilesAreRefused) {
  app->CreateDataDocument(true);
  ASSERT_EQ(Editors().size(), 1);
  wndDataEditor* w = Editors().first();
  Seams(w);
  ctnPropertyListEditorBRV* tree = Tree(w);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->lstPlist()->CellTextAt(0, 1), "Dictionary");
  EXPECT_TRUE(w->RequestClose());  // nothing to save yet
  EXPECT_TRUE(asked.isEmpty());

  app->CreateDataDocument(true);
  // The first document was closed just above and is filtered out, so the first entry is the new
  // one.
  w = Editors().first();
  Seams(w);
  tree = Tree(w);
  tree->ChooseKind = [](const QStringList&) { return QStringLiteral("String"); };
  tree->AddItem();
  EXPECT_TRUE(w->isWindowModified());
  // A new document has no path, so the save takes this one from the chooser hook; it has to be set
  // before SaveDocument.
  destination = folder + "/new.plist";
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  const QByteArray saved = ReadFile(destination);
  EXPECT_TRUE(saved.startsWith("<?xml")) << saved.constData();
  const PlistRef back = PropertyListDocumentBRV::Parse(saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->KeyAt(0), "New Key");

  // A string XML cannot hold is not written; the document stays edited.
  Type(tree, 1, 2, QString(QChar(0x1)));
  // The save returns true although nothing is written; the failure shows in the message, in the
  // unchanged file and in HasChanges.
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  EXPECT_EQ(ReadFile(destination), saved);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().contains("The document could not be encoded.")) << messages.first().toStdString();
  EXPECT_TRUE(w->HasChanges());

  // Bytes that are no property list, a hostile one and cut base64 open nothing; nor does one
  // nested deeper than the editor opens, which is said.
  const QByteArray deep = QByteArray("<plist>") + QByteArray("<array>").repeated(600) +
                          QByteArray("</array>").repeated(600) + QByteArray("</plist>");
  // The second entry's base64 has three characters where groups of four are needed. The third is
  // well formed, but its 600 arrays exceed the limit of 512, so it gets a message of its own.
  const struct {
    QByteArray bytes;
    const char* said;
  } refused[] = {{QByteArray("<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><string>&a;</string></plist>"),
                  "This file is not a valid property list."},
                 {QByteArray("<plist><data>QUJ</data></plist>"), "This file is not a valid property list."},
                 {deep, "This property list nests deeper than the 512 levels the editor opens."}};
  for (const auto& [bytes, said] : refused) {
    messages.clear();
    const QString bad = folder + "/bad.plist";
    WriteFile(bad, bytes);
    bool visible = false;
    // Called directly because Open would return null for a refused file, and its hook does not
    // note whether the window was visible when the message came.
    ASSERT_TRUE(app->OpenFile(bad, nullptr));
    for (wndDataEditor* opening : Editors()) {
      // The document saved above is still open under another path and must keep its own hooks.
      if (opening->SourcePath() != bad) continue;
      Seams(opening);
      QPointer<wndDataEditor> guard(opening);
      // The guard is copied into the hook, so a message sent while the window is going away reads
      // null and not a deleted window.
      opening->MessageShower = [&, guard](const QString& text) {
        messages.append(text);
        visible = guard && guard->isVisible();
      };
      WaitIdle(opening);
    }
    EXPECT_FALSE(visible) << "only the message shows, no Untitled window behind it";
    // The hook refers to locals of this turn, and the next turn reuses the same path, so a window
    // waiting for deletion is destroyed here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(messages.size(), 1) << bytes.constData();
    EXPECT_TRUE(messages.first().contains(QLatin1String(said))) << messages.first().toStdString();
  }
}

TEST_F(PropertyListWindowTest, AtTheDefaultSizeTypePopupsKeepTheirArrowAndDataRowsShowTheirByteCount) {
  const QString file = folder + "/shown.plist";
  WriteFile(file, "<plist><dict><key>blob</key><data>" + QByteArray(1000, 'x').toBase64() +
                      "</data><key>n</key><string>12</string></dict></plist>");
  wndDataEditor* w = Open(file);
  ASSERT_NE(w, nullptr) << messages.join('\n').toStdString();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  ctnPropertyListEditorBRV* tree = Tree(w);
  ConditionTableBRV* table = tree->lstPlist();
  // The cell widgets have to be placed and laid out before their geometry is read.
  table->UpdateContainers();
  QApplication::processEvents();
  const int typeColumn = table->ColumnForIdentifier("type");
  const int valueColumn = table->ColumnForIdentifier("value");
  for (int row = 0; row < 3; ++row) {
    auto* cell = qobject_cast<ConditionPopupCellBRV*>(table->ContainerForCellAt(row, typeColumn));
    ASSERT_TRUE(cell) << row;
    const QRect column = table->visualRect(table->RowModel()->index(row, typeColumn));
    EXPECT_TRUE(column.contains(cell->geometry())) << row;
    QComboBox* popup = cell->popValue();
    QStyleOptionComboBox option;
    option.initFrom(popup);
    // The style says where it draws the arrow. A popup can fit its column and still have no room
    // for the arrow, so the arrow is checked by itself.
    const QRect arrow = popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, popup);
    ASSERT_FALSE(arrow.isEmpty());
    // The arrow is relative to the popup and the popup to its cell; adding both positions gives
    // the coordinates visualRect uses.
    EXPECT_TRUE(column.contains(arrow.translated(popup->pos() + cell->pos()))) << row;
  }

  // The byte count is drawn beside Modify, not under it: dark text pixels right of the button.
  auto* data = qobject_cast<PropertyListDataCellBRV*>(table->ContainerForCellAt(1, valueColumn));
  ASSERT_TRUE(data);
  EXPECT_EQ(table->CellTextAt(1, valueColumn), "1000 bytes");
  const QRect value = table->visualRect(table->RowModel()->index(1, valueColumn));
  const QRect button = data->btnModify()->geometry().translated(data->pos());
  ASSERT_TRUE(value.contains(button));
  const QImage shot = table->viewport()->grab().toImage();
  int dark = 0;
  // Starts two pixels past the button to miss its edge and counts pixels darker than mid-grey.
  // Text hidden under the button would leave almost none, while the margin of 20 absorbs stray
  // line pixels.
  for (int x = button.right() + 2; x < value.right(); ++x)
    for (int y = value.top(); y <= value.bottom(); ++y) dark += qGray(shot.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20);

  // A retype picked in the popup marks the window edited and is saved.
  auto* cell = qobject_cast<ConditionPopupCellBRV*>(table->ContainerForCellAt(2, typeColumn));
  ASSERT_TRUE(cell);
  QComboBox* popup = cell->popValue();
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->rect().center());
  ASSERT_TRUE(popup->view()->isVisible());
  // The choice is made in the open list and confirmed with Return because a combo box emits
  // activated for a user's choice, not for an index set by code.
  popup->view()->setCurrentIndex(popup->view()->model()->index(popup->findText("Number"), 0));
  QTest::keyClick(popup->view(), Qt::Key_Return);
  EXPECT_TRUE(w->isWindowModified());
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  EXPECT_TRUE(ReadFile(file).contains("<key>n</key>\n\t<integer>12</integer>")) << ReadFile(file).constData();
}

// Save As and the export of a Data value from the hex dialog both start in the document's folder.
TEST_F(PropertyListWindowTest, SaveAsAndDataExportProposeTheDocumentsFolder) {
  const QString file = folder + QStringLiteral("/a.plist");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\"><dict><key>d</key><data>AAE=</data></dict></plist>\n");
  out.close();
  wndDataEditor* w = Open(file);
  ASSERT_TRUE(w);
  // With the hook gone the save builds its real file dialog, which the runner below receives in
  // place of a user. Rejecting it makes SaveDocument return false.
  w->SaveDestinationChooser = nullptr;
  QString proposed;
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    proposed = dialog.directory().absolutePath();
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(w->SaveDocument(true, false, false));
  EXPECT_EQ(proposed, folder);

  ConditionTableBRV* table = Tree(w)->lstPlist();
  table->UpdateContainers();
  QApplication::processEvents();
  auto* data = qobject_cast<PropertyListDataCellBRV*>(table->ContainerForCellAt(1, table->ColumnForIdentifier("value")));
  ASSERT_TRUE(data);
  // Cleared so that the second check cannot pass on the folder the first dialog left.
  proposed.clear();
  bool shown = false;
  // The hex dialog runs modally: press its Save As, then Cancel, from inside its loop.
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* hex = qobject_cast<wndHexEditor*>(widget); hex && hex->isVisible()) {
        shown = true;
        // Save As runs the dialog runner, which records the folder and rejects; Cancel then ends
        // the modal loop.
        hex->btnSaveAs_Pressed();
        hex->btnCancel_Pressed();
      }
  });
  // This click does not return until the hex dialog closes, so the timer that closes it had to be
  // started first.
  data->btnModify()->click();
  FolderItemExtension::SetDialogRunner({});
  ASSERT_TRUE(shown);
  EXPECT_EQ(proposed, folder);
}

// After a date the cell refuses, by real keys, the next double-click opens the cell's editor
// again and the date typed there is taken and saved.
TEST_F(PropertyListWindowTest, ARefusedDateLeavesTheCellReadyForTheNextEdit) {
  const QByteArray tz = qgetenv("TZ");
  // Fixes the zone for the test whatever the machine uses; tzset makes the C library read the
  // variable again.
  qputenv("TZ", "UTC");
  tzset();
  const QString file = folder + QStringLiteral("/dates.plist");
  WriteFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>when</key>\n"
                  "\t<date>2020-01-01T00:00:00Z</date>\n</dict>\n</plist>\n");
  wndDataEditor* window = Open(file);
  ASSERT_TRUE(window);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ctnPropertyListEditorBRV* tree = Tree(window);
  ASSERT_TRUE(tree);
  ConditionTableBRV* table = tree->lstPlist();
  int row = -1;
  for (int r = 0; r < table->RowCount(); ++r)
    if (table->CellTextAt(r, 0) == QStringLiteral("when")) row = r;
  ASSERT_GE(row, 0);
  int column = -1;
  for (int c = 0; c < table->ColumnCount(); ++c)
    if (table->CellTextAt(row, c) == QStringLiteral("2020-01-01T00:00:00Z")) column = c;
  ASSERT_GE(column, 0);
  // A box that opens (the refusal's) is read and closed as its user would.
  QStringList boxes;
  // A modal box runs its own event loop inside the key press that raised it, so the test cannot go
  // on to close it. The timer still fires in that loop and presses Return.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      boxes << modal->metaObject()->className();
      QTest::keyClick(modal, Qt::Key_Return);
    }
  });
  closer.start(100);
  // Opens the cell by a double-click, replaces its text and commits with Return. False means no
  // editor opened or nothing had the focus, which is how a cell left stuck by the refusal would
  // show.
  const auto typeDate = [&](const QString& text) {
    const QRect cell = table->visualRect(table->model()->index(row, column));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    if (!QTest::qWaitFor([&] { return table->IsEditingCell(); }, 2000)) return false;
    QWidget* field = QApplication::focusWidget();
    if (!field) return false;
    // Selects the old text so that the typed date replaces it and is not added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    // As long as a user takes to read a box and press its button, and then some.
    QTest::qWait(400);
    return true;
  };
  // The leading space is the whole difference from the date accepted below. The cell has to keep
  // its 2020 date.
  ASSERT_TRUE(typeDate(QStringLiteral(" 2021-01-01T00:00:00Z")));
  EXPECT_EQ(table->CellTextAt(row, column), QStringLiteral("2020-01-01T00:00:00Z"));
  // The refusal may come through the message hook or as a box; either way it is told once.
  EXPECT_EQ(messages.size() + boxes.size(), 1) << boxes.join(",").toStdString();
  EXPECT_FALSE(table->IsEditingCell());
  ASSERT_TRUE(typeDate(QStringLiteral("2021-01-01T00:00:00Z"))) << "no editor opened after the refusal";
  EXPECT_EQ(table->CellTextAt(row, column), QStringLiteral("2021-01-01T00:00:00Z"));
  QTest::keyClick(table, Qt::Key_S, Qt::ControlModifier);
  WaitIdle(window);
  EXPECT_TRUE(ReadFile(file).contains("<date>2021-01-01T00:00:00Z</date>")) << ReadFile(file).toStdString();
  // A null value means TZ was not set at all, which differs from set but empty, so it is removed
  // again and not set to an empty string.
  if (tz.isNull()) qunsetenv("TZ");
  else qputenv("TZ", tz);
  tzset();
}
