/*
 * Drives a live property list editor widget and checks that the rows it shows, the tree it returns
 * and the signals it emits agree. The fixture swaps the editor's prompts for recorders whose
 * answers a test sets in advance. A fixture test loads a tree with LoadValue, acts through the
 * table or the editor, then compares the shown cells with the tree from Value. Value commits an
 * open cell edit first, so the moment it is read matters. Cell widgets are looked up after
 * UpdateContainers has run for the current rows. One test works without the fixture and reaches
 * the codec and the pane through the installed shell.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

#include "common/AccessibleEvents.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/table/ConditionPopupCellBRV.h"
#include "controls/table/ConditionTableBRV.h"
#include "dataeditor/plist/PropertyListDocumentBRV.h"
#include "dataeditor/plist/ui/PropertyListDataCellBRV.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"
#include "windows/ComboBoxAccessible.h"

namespace P = PropertyListDocumentBRV;
using Type = PlistObject::Type;

namespace {

// Column numbers as the table counts them. Cell, Type and the container lookups pass them straight
// on, so they must match the editor's column order.
constexpr int kKey = 0, kType = 1, kValue = 2;

PlistRef Str(const char* text) { return PlistObject::NewString(QString::fromUtf8(text)); }
PlistRef Int(qint64 n) { return PlistObject::NewInteger(n); }

// Rows follow the order of this list, and the tests address them by number: with the branches
// above it closed, the first entry is row 1, below Root at row 0. An immutable dictionary is
// filled with Set after it is made, as the nested trees of the copying test are.
PlistRef Dict(std::initializer_list<std::pair<const char*, PlistRef>> entries, bool isMutable = true) {
  PlistRef d = PlistObject::NewDictionary(isMutable);
  for (const auto& [k, v] : entries) d->Set(QString::fromUtf8(k), v);
  return d;
}

PlistRef Array(std::initializer_list<PlistRef> items) {
  PlistRef a = PlistObject::NewArray();
  for (const PlistRef& v : items) a->Append(v);
  return a;
}

// An editor whose messages, beeps, kind menu and hex dialog are recorded fakes.
class EditorTest : public ::testing::Test {
 protected:
  // The callbacks read the fixture's members when they are called, not when they are set, so a
  // test can change an answer between two steps without installing anything again.
  void SetUp() override {
    editor = std::make_unique<ctnPropertyListEditorBRV>();
    editor->ShowMessage = [this](const QString& m) { messages << m; };
    editor->Beep = [this] { ++beeps; };
    // The list of offered kinds is ignored. An empty chosenKind plays the part of a menu that was
    // dismissed.
    editor->ChooseKind = [this](const QStringList&) { return chosenKind; };
    // Records the kind the value would become. The answer, keepGoing, is shared with the removal
    // question below.
    editor->ConfirmDroppingContent = [this](const QString& kind) {
      questions << kind;
      return keepGoing;
    };
    editor->ConfirmRemoval = [this](const QString& key, qsizetype count) {
      removals << key + QLatin1Char(' ') + QString::number(count);
      return keepGoing;
    };
    // duringDialog runs after the input is recorded and before the result is returned, so a test
    // can change the editor's rows while the dialog counts as open.
    editor->EditBytes = [this](const QByteArray& bytes, QWidget*) -> std::optional<QByteArray> {
      ++dialogs;
      dialogInput = bytes;
      if (duringDialog) duringDialog();
      return dialogResult;
    };
  }

  ConditionTableBRV* table() const { return editor->lstPlist(); }
  // Reads what the user sees, not the stored value. A commit is fully checked when both this text
  // and the tree from Value are compared.
  QString Cell(int row, int column) const { return table()->CellTextAt(row, column); }
  // Lists the rows present at the moment, so the children of an open branch appear between their
  // parent and its next sibling, and those of a closed one are absent.
  QStringList Keys() const {
    QStringList keys;
    for (int r = 0; r < table()->RowCount(); ++r) keys << Cell(r, kKey);
    return keys;
  }
  // Opens the cell's line editor, types, and ends the edit as Return does.
  void Type(int row, int column, const QString& text) {
    // A failed ASSERT here leaves this helper and not the test that called it, so the test goes on
    // with its next line. In the tests a call to Type means this method, while Type::Dictionary
    // still finds the alias, because the lookup of a name before :: skips functions.
    table()->EditCellAt(row, column);
    ASSERT_TRUE(table()->IsEditingCell());
    table()->SetCellEditorText(text);
    table()->EndCellEdit(true);
  }

  std::unique_ptr<ctnPropertyListEditorBRV> editor;
  QStringList messages;
  int beeps = 0;
  QString chosenKind;
  QStringList questions;
  QStringList removals;  // "key count" of each removal question
  // The answer to both questions, retyping and removal. True goes on, false cancels.
  bool keepGoing = true;
  int dialogs = 0;
  QByteArray dialogInput;
  // No value means Cancel. A value that holds no bytes is a Save of empty data, so the two must
  // not be confused.
  std::optional<QByteArray> dialogResult;
  std::function<void()> duringDialog;
};

}  // namespace

// Ten entries and the Root row make the 11 rows expected below. The unsigned entry has all 64 bits
// set, one case past what a signed integer can hold, and it is the number that must stay
// read-only.
TEST_F(EditorTest, RowsShowEveryKind) {
  const PlistRef root = Dict({{"s", Str("text")},
                              {"n", PlistObject::NewReal(0.001)},
                              {"max", Int(std::numeric_limits<qint64>::max())},
                              {"top", PlistObject::NewUnsigned(~quint64(0))},
                              {"uid", PlistObject::NewUid(7)},
                              {"t", PlistObject::NewBoolean(true)},
                              {"one byte", PlistObject::NewData(QByteArray(1, 'x'))},
                              {"no bytes", PlistObject::NewData(QByteArray())},
                              {"d", PlistObject::NewDictionary()},
                              {"a", Array({Str("x")})}});
  editor->LoadValue(root);
  ASSERT_EQ(table()->RowCount(), 11);
  EXPECT_EQ(Cell(0, kKey), QStringLiteral("Root"));
  EXPECT_EQ(Cell(0, kType), QStringLiteral("Dictionary"));
  EXPECT_EQ(Cell(0, kValue), QStringLiteral("10 items"));
  EXPECT_TRUE(table()->RowExpandedAt(0));
  EXPECT_EQ(table()->CellTypeAt(0, kKey), TableCellType::Normal);
  // The row is the entry's place in the dictionary above, so "uid", the fifth entry, is row 5. The
  // cell type listed is that of the Value column; the Key column of these ten rows is checked to
  // be a text field in the loop.
  const struct {
    int row;
    const char* type;
    const char* value;
    TableCellType cell;
  } rows[] = {
      {1, "String", "text", TableCellType::TextField},
      {2, "Number", "0.001", TableCellType::TextField},
      {3, "Number", "9223372036854775807", TableCellType::TextField},
      // Read-only: written back as read, never typed over.
      {4, "Number", "18446744073709551615", TableCellType::Normal},
      {5, "UID", "7", TableCellType::Normal},
      {6, "Boolean", "", TableCellType::CheckBox},
      {7, "Data", "1 bytes", TableCellType::Container},
      {8, "Data", "0 bytes", TableCellType::Container},
      {9, "Dictionary", "0 items", TableCellType::Normal},
      {10, "Array", "1 items", TableCellType::Normal},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Cell(r.row, kType), QString::fromUtf8(r.type)) << r.row;
    EXPECT_EQ(Cell(r.row, kValue), QString::fromUtf8(r.value)) << r.row;
    EXPECT_EQ(table()->CellTypeAt(r.row, kValue), r.cell) << r.row;
    EXPECT_EQ(table()->CellTypeAt(r.row, kKey), TableCellType::TextField) << r.row;
  }
  // The Boolean's cell text is empty, so its state has to be read from the check box.
  EXPECT_TRUE(table()->CellCheckBoxValueAt(6, kValue));
  // An empty dictionary can be expanded although it has no children, and it starts out closed.
  EXPECT_TRUE(table()->RowExpandableAt(9));
  EXPECT_FALSE(table()->RowExpandedAt(9));
  // Only Data rows get a container from the pane.
  EXPECT_TRUE(qobject_cast<PropertyListDataCellBRV*>(editor->lstPlist_ContainerAt(7, kValue)));
  EXPECT_EQ(editor->lstPlist_ContainerAt(1, kValue), nullptr);
  EXPECT_EQ(editor->lstPlist_ContainerAt(7, kKey), nullptr);
  // Expanding an empty dictionary adds nothing; headers never sort.
  table()->SetRowExpandedAt(9, true);
  EXPECT_EQ(table()->RowCount(), 11);
  EXPECT_TRUE(editor->lstPlist_ColumnHeaderPressed(kKey));

  // Array items are labelled by position and keep plain keys; a scalar root is one row.
  editor->LoadValue(Array({Str("a"), Str("b"), Str("c")}));
  EXPECT_EQ(Keys(), (QStringList{"Root", "Item 0", "Item 1", "Item 2"}));
  EXPECT_EQ(table()->CellTypeAt(1, kKey), TableCellType::Normal);
  editor->LoadValue(Str("alone"));
  ASSERT_EQ(table()->RowCount(), 1);
  EXPECT_FALSE(table()->RowExpandableAt(0));
  EXPECT_EQ(table()->CellTypeAt(0, kValue), TableCellType::TextField);
  // A root row has no key to rename, so the column to edit is the value.
  EXPECT_EQ(editor->EditColumn(0), kValue);
}

// The mutable copy must be in place when Value is first read, must be the same object on the next
// call, and must not count as an edit. Otherwise a caller that loads a tree and reads it back
// would find its own tree changed, or a document marked as edited that nobody touched.
TEST_F(EditorTest, ImmutableTreesAreCopiedAsTheyAreShown) {
  const PlistRef nested = Dict({{"x", Int(1)}}, false);
  const PlistRef root = Dict({{"inner", nested}}, false);
  // Set up before the load, so that a signal sent by the loading or the copying would be counted
  // too.
  QSignalSpy edited(editor.get(), &ctnPropertyListEditorBRV::EditedStateChanged);
  editor->LoadValue(root);
  const PlistRef value = editor->Value();
  EXPECT_NE(value, root);
  EXPECT_TRUE(value->IsMutable());
  EXPECT_EQ(editor->Value(), value);
  EXPECT_FALSE(root->IsMutable());
  EXPECT_EQ(root->Get("inner"), nested);  // the caller's tree is untouched
  // The nested dictionary, shown once, is an editable copy in the editor's root.
  EXPECT_NE(value->Get("inner"), nested);
  EXPECT_TRUE(value->Get("inner")->IsMutable());
  EXPECT_FALSE(editor->Edited());
  EXPECT_EQ(edited.count(), 0);

  // A collapsed and re-expanded branch shows what was committed inside it.
  table()->SetRowExpandedAt(1, true);
  Type(2, kValue, QStringLiteral("5"));
  table()->SetRowExpandedAt(1, false);
  table()->SetRowExpandedAt(1, true);
  EXPECT_EQ(Cell(2, kValue), QStringLiteral("5"));
  // The value pointer was taken before the edit and still sees the 5, so the commit writes into
  // the nested copy in place and does not swap the root for a new one.
  EXPECT_EQ(value->Get("inner")->Get("x")->IntegerValue(), 5);
}

// The two signals count different things. ValueCommitted follows each stored value, while
// EditedStateChanged marks a flip between edited and saved: two edits give one change and two
// commits, and two calls of MarkSaved bring the changes to two, not three.
TEST_F(EditorTest, EditedStateAndItsEvents) {
  editor->LoadValue(Dict({{"a", Str("1")}}));
  QSignalSpy changed(editor.get(), &ctnPropertyListEditorBRV::EditedStateChanged);
  QSignalSpy committed(editor.get(), &ctnPropertyListEditorBRV::ValueCommitted);
  Type(1, kValue, QStringLiteral("2"));
  Type(1, kValue, QStringLiteral("3"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(committed.count(), 2);
  EXPECT_TRUE(editor->Edited());
  editor->MarkSaved();
  editor->MarkSaved();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_FALSE(editor->Edited());

  // An open edit whose text changed counts as an edit; Value commits it first.
  table()->EditCellAt(1, kValue);
  // Opening an editor is not yet an edit; the state turns once the text differs from what the cell
  // held.
  EXPECT_FALSE(editor->Edited());
  table()->SetCellEditorText(QStringLiteral("typed"));
  EXPECT_TRUE(editor->Edited());
  const PlistRef root = editor->Value();
  EXPECT_EQ(root->Get("a")->Text(), QStringLiteral("typed"));
  // Value has already ended the edit, so ending it again must store nothing: two earlier commits
  // and the one made by Value give three.
  table()->EndCellEdit(true);
  EXPECT_EQ(committed.count(), 3);
}

// The rows are a, other, real, date and flag at 1 to 5. They keep those numbers for the whole
// first half, even while the key of row 1 goes from "a" to "b", "B" and the empty string.
TEST_F(EditorTest, CommittingCells) {
  const PlistRef root = Dict({{"a", Str("x")},
                              {"other", Int(12)},
                              {"real", PlistObject::NewReal(2.5)},
                              {"date", PlistObject::NewDate(0.5)},
                              {"flag", PlistObject::NewBoolean(false)}});
  editor->LoadValue(root);
  // The same object is watched through the renames and value edits below, which works because
  // commits change the tree in place.
  const PlistRef live = editor->Value();
  // Keys: renamed in place; letter case counts; a taken key is refused with a message.
  Type(1, kKey, QStringLiteral("b"));
  // Index 0 shows that a rename keeps the entry's position; removing the key and adding a new one
  // would move it to the end.
  EXPECT_EQ(live->KeyAt(0), QStringLiteral("b"));
  EXPECT_FALSE(live->Contains(QStringLiteral("a")));
  // Clears the edited state so that the two commits that follow, the same key again and a key
  // already taken, can be shown to leave it clear.
  editor->MarkSaved();
  Type(1, kKey, QStringLiteral("b"));
  EXPECT_FALSE(editor->Edited());
  Type(1, kKey, QStringLiteral("other"));
  EXPECT_EQ(messages, QStringList{QStringLiteral("An item with that key already exists.")});
  EXPECT_EQ(Cell(1, kKey), QStringLiteral("b"));
  EXPECT_FALSE(editor->Edited());
  Type(1, kKey, QStringLiteral("B"));
  EXPECT_TRUE(live->Contains(QStringLiteral("B")));
  // The empty string is a valid key. The value of this entry is looked up under it further down.
  Type(1, kKey, QString());
  EXPECT_TRUE(live->Contains(QString()));

  // The cases run in order on one tree, so the expected cell depends on the case before. "12abc"
  // leaves "1000" because "1e3" was stored there just before, not because of the original 12.
  struct Case {
    int row;
    const char* text;
    const char* cell;     // the cell afterwards
    bool accepted;
  } cases[] = {
      {1, " x ", " x ", true},                      // strings keep their white space
      {2, "1e3", "1000", true},                     // a real now
      {2, "12abc", "1000", false},                  // refused: reverted and a beep
      {2, "-9223372036854775808", "-9223372036854775808", true},
      {4, " 2001-01-01T00:00:10Z", "2001-01-01T00:00:00Z", false},  // no trimming for dates
      {4, "2001-01-01T00:00:10Z", "2001-01-01T00:00:10Z", true},
  };
  for (const Case& c : cases) {
    // Beeps and messages add up over the test, so a refusal is seen as a change from these
    // starting counts.
    const int before = beeps;
    const qsizetype said = messages.size();
    Type(c.row, kValue, QString::fromUtf8(c.text));
    EXPECT_EQ(Cell(c.row, kValue), QString::fromUtf8(c.cell)) << c.text;
    // A refusal beeps, or says why (a date).
    EXPECT_EQ(beeps == before && messages.size() == said, c.accepted) << c.text;
  }
  EXPECT_EQ(live->Get(QString())->Text(), QStringLiteral(" x "));
  // The row held the real number 1000 before this value, yet the smallest 64-bit integer comes
  // back exactly, so whole-number text is stored as an integer whatever the old number was.
  EXPECT_EQ(live->Get("other")->IntegerValue(), std::numeric_limits<qint64>::min());
  // Absolute time counts seconds from 2001-01-01T00:00:00Z, so ten seconds past it is 10.0. The
  // date began as 0.5, which the cell shows without the fraction.
  EXPECT_EQ(live->Get("date")->AbsoluteTime(), 10.0);

  // The same number by value writes nothing: "12.0" over 12 keeps the integer.
  editor->LoadValue(Dict({{"n", Int(12)}, {"r", PlistObject::NewReal(0.001)}, {"d", PlistObject::NewDate(0.5)}}));
  // Taken before the edits, so the checks below read the very objects the editor would have
  // written to.
  const PlistRef second = editor->Value();
  Type(1, kValue, QStringLiteral("12.0"));
  EXPECT_FALSE(second->Get("n")->IsReal());
  EXPECT_EQ(Cell(1, kValue), QStringLiteral("12"));
  // Ending an edit with the text it began with changes nothing, not even a date's fraction.
  Type(2, kValue, QStringLiteral("0.001"));
  Type(3, kValue, Cell(3, kValue));
  // The cell shows 0.5 as a whole second. Storing the parsed text again would turn it into 0.0,
  // which is why unchanged text must not be written back.
  EXPECT_EQ(second->Get("d")->AbsoluteTime(), 0.5);
  EXPECT_FALSE(editor->Edited());

  // Booleans toggle from the check box; the root's value is replaced when edited.
  editor->LoadValue(Dict({{"flag", PlistObject::NewBoolean(false)}}));
  editor->ShowTreeActions();
  table()->SetSelectedRowIndex(1);
  editor->EditSelectedItem();
  // On a Boolean row the edit action flips the value at once, from false to true, and opens no
  // line editor.
  EXPECT_TRUE(editor->Value()->Get("flag")->BooleanValue());
  EXPECT_TRUE(table()->CellCheckBoxValueAt(1, kValue));
  editor->LoadValue(Int(4));
  EXPECT_EQ(editor->EditColumn(0), kValue);
  Type(0, kValue, QStringLiteral("5"));
  EXPECT_EQ(editor->Value()->IntegerValue(), 5);
  // Rows out of range or columns without editing change nothing.
  EXPECT_FALSE(editor->CommitCell(7, kValue, QStringLiteral("1")));
  // CommitCell reports true for the Type column, where it writes nothing, and false for a missing
  // row or the root's key. Its result therefore tells whether the text was refused, not whether
  // something was stored.
  EXPECT_TRUE(editor->CommitCell(0, kType, QStringLiteral("1")));
  EXPECT_FALSE(editor->CommitCell(0, kKey, QStringLiteral("x")));
}

// Rows 0 to 4 are Root, inner, a, b and s once inner is open. The open branch matters: retyping
// has to replace the two child rows below it, keep it open and leave s at row 4.
TEST_F(EditorTest, ChangingTypes) {
  const PlistRef inner = Dict({{"a", Str("1")}, {"b", Str("2")}});
  editor->LoadValue(Dict({{"inner", inner}, {"s", Str("3.14159")}}));
  table()->SetRowExpandedAt(1, true);
  ASSERT_EQ(Keys(), (QStringList{"Root", "inner", "a", "b", "s"}));
  editor->ChangeType(1, QStringLiteral("Array"));
  EXPECT_EQ(Keys(), (QStringList{"Root", "inner", "Item 0", "Item 1", "s"}));
  EXPECT_TRUE(table()->RowExpandedAt(1));
  EXPECT_EQ(table()->SelectedRowIndex(), 1);
  EXPECT_EQ(Cell(1, kType), QStringLiteral("Array"));
  editor->ChangeType(1, QStringLiteral("Dictionary"));
  EXPECT_EQ(Keys(), (QStringList{"Root", "inner", "Key 0", "Key 1", "s"}));
  // The way through an array keeps the values and their order but not the names: "a" and "b" come
  // back as "Key 0" and "Key 1".
  EXPECT_EQ(editor->Value()->Get("inner")->Get("Key 1")->Text(), QStringLiteral("2"));

  // A conversion that is not possible gives a message and leaves the row as it was.
  editor->ChangeType(1, QStringLiteral("Boolean"));
  EXPECT_EQ(messages, QStringList{QStringLiteral("This value could not be converted to Boolean.")});
  EXPECT_EQ(Cell(1, kType), QStringLiteral("Dictionary"));

  // Picking the kind a row has already must count as no change. The state is cleared first so that
  // this can be seen.
  editor->MarkSaved();
  editor->ChangeType(1, QStringLiteral("Dictionary"));
  EXPECT_FALSE(editor->Edited());

  // Number takes the string's text; back to String gives it unchanged.
  editor->ChangeType(4, QStringLiteral("Number"));
  EXPECT_EQ(Cell(4, kValue), QStringLiteral("3.14159"));
  editor->ChangeType(4, QStringLiteral("String"));
  EXPECT_EQ(editor->Value()->Get("s")->Text(), QStringLiteral("3.14159"));
  // A collapsed scalar made an array becomes expandable but stays collapsed.
  editor->ChangeType(4, QStringLiteral("Array"));
  EXPECT_TRUE(table()->RowExpandableAt(4));
  EXPECT_FALSE(table()->RowExpandedAt(4));
  table()->SetRowExpandedAt(4, true);
  // The string became the single item of the new array, so it sits at row 5, right below its
  // parent.
  EXPECT_EQ(Cell(5, kValue), QStringLiteral("3.14159"));

  // The popup offers every kind with the current one checked; a stale popup is dropped.
  QMenu* menu = editor->lstPlist_PopupMenuForCell(1, QStringLiteral("type"));
  ASSERT_TRUE(menu);
  // The checks rely on the order of the menu: action 0 is Array and action 1 is Dictionary, the
  // present kind of row 1.
  ASSERT_EQ(menu->actions().size(), 7);
  EXPECT_TRUE(menu->actions().at(1)->isChecked());
  EXPECT_FALSE(editor->lstPlist_PopupMenuForCell(1, QStringLiteral("value")));
  // Loading the same value again builds new rows. Row 1 looks the same as before, but its tag
  // differs, and that is how a pick from a menu opened earlier is recognised and dropped.
  const QVariant staleTag = table()->RowTagAt(1);
  editor->LoadValue(editor->Value());
  editor->lstPlist_PopupMenuSelected(1, QStringLiteral("type"), menu->actions().at(0), staleTag);
  EXPECT_EQ(Cell(1, kType), QStringLiteral("Dictionary"));
  // The same action with the tag of the current row is applied, so it was the tag and not the
  // action that stopped the pick before.
  editor->lstPlist_PopupMenuSelected(1, QStringLiteral("type"), menu->actions().at(0), table()->RowTagAt(1));
  EXPECT_EQ(Cell(1, kType), QStringLiteral("Array"));
}

// An array has no keys, so turning a filled dictionary into one loses them, and the editor asks
// beforehand. With n open the rows are Root, n, k, e and a at 0 to 4.
TEST_F(EditorTest, RetypingThatDropsKeysAsksFirst) {
  editor->LoadValue(Dict({{"n", Dict({{"k", Str("v")}})}, {"e", Dict({})}, {"a", Array({Str("x")})}}));
  table()->SetRowExpandedAt(1, true);
  ASSERT_EQ(Keys(), (QStringList{"Root", "n", "k", "e", "a"}));
  // Cancel keeps the dictionary, its keys and the rows, and marks nothing.
  keepGoing = false;
  editor->ChangeType(1, QStringLiteral("Array"));
  EXPECT_EQ(questions, QStringList{QStringLiteral("Array")});
  EXPECT_EQ(Keys(), (QStringList{"Root", "n", "k", "e", "a"}));
  EXPECT_EQ(Cell(1, kType), QStringLiteral("Dictionary"));
  // The next line looks up "k" in this value, which makes sense for a dictionary and not for an
  // array, so the test stops here if the kind changed.
  ASSERT_EQ(editor->Value()->Get("n")->GetType(), Type::Dictionary);
  EXPECT_EQ(editor->Value()->Get("n")->Get("k")->Text(), QStringLiteral("v"));
  EXPECT_FALSE(editor->Edited());
  // Nothing is lost from an empty dictionary, from an array made a dictionary, or from a
  // dictionary retyped to a kind it cannot become (that says why instead).
  questions.clear();
  // keepGoing is still false, so a question asked by mistake would be recorded and would block the
  // change as well. The last of these three calls fails as a conversion before there is anything
  // to ask.
  editor->ChangeType(3, QStringLiteral("Array"));
  editor->ChangeType(3, QStringLiteral("Dictionary"));
  editor->ChangeType(1, QStringLiteral("Number"));
  EXPECT_TRUE(questions.isEmpty());
  // Going on converts as before.
  keepGoing = true;
  editor->ChangeType(1, QStringLiteral("Array"));
  EXPECT_EQ(questions, QStringList{QStringLiteral("Array")});
  EXPECT_EQ(editor->Value()->Get("n")->GetType(), Type::Array);
  // The value survives as item 0; what the user agreed to lose is the key "k".
  EXPECT_EQ(editor->Value()->Get("n")->At(0)->Text(), QStringLiteral("v"));
  EXPECT_TRUE(editor->Edited());
}

// Refusals come in two sorts. Text that is a number but out of range gets a message naming the
// limit, and text that is no number gets a beep. For example, 9223372036854775808 is one above the
// largest whole number, and the message quotes it without the spaces typed around it. The real
// number 1e400 is beyond the range of a double.
TEST_F(EditorTest, NumbersThatDoNotFitSayWhy) {
  const struct {
    const char* text;
    const char* message;  // empty: refused with a beep only
  } cases[] = {
      {"12345678901234567890123",
       "The number 12345678901234567890123 does not fit: a whole number goes from -9223372036854775808 to "
       "9223372036854775807."},
      {" 9223372036854775808 ",
       "The number 9223372036854775808 does not fit: a whole number goes from -9223372036854775808 to "
       "9223372036854775807."},
      {"-9223372036854775809",
       "The number -9223372036854775809 does not fit: a whole number goes from -9223372036854775808 to "
       "9223372036854775807."},
      {"1e400", "The number 1e400 does not fit: it is too large for a real number."},
      {"12abc", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Loaded anew for each case, so that the cell starts at 7 and the edited state starts clear.
    editor->LoadValue(Dict({{"n", Int(7)}}));
    messages.clear();
    const int before = beeps;
    Type(1, kValue, QString::fromUtf8(c.text));
    EXPECT_EQ(Cell(1, kValue), QStringLiteral("7")) << c.text;
    EXPECT_EQ(editor->Value()->Get("n")->IntegerValue(), 7) << c.text;
    EXPECT_FALSE(editor->Edited()) << c.text;
    const QString message = QString::fromUtf8(c.message);
    // Message and beep exclude each other: a case with a message expects no beep, and a case
    // without one expects exactly one.
    EXPECT_EQ(messages, message.isEmpty() ? QStringList() : QStringList{message}) << c.text;
    EXPECT_EQ(beeps - before, message.isEmpty() ? 1 : 0) << c.text;
  }
  // A string is any text: the same digits are kept there as they stand.
  editor->LoadValue(Dict({{"s", Str("x")}}));
  Type(1, kValue, QStringLiteral("12345678901234567890123"));
  EXPECT_EQ(editor->Value()->Get("s")->Text(), QStringLiteral("12345678901234567890123"));
}

TEST_F(EditorTest, RetypingKeepsTheScrollPositionAndSelection) {
  // An open branch at the end: collapsing it on the way would pull the view up.
  PlistRef root = PlistObject::NewDictionary();
  for (int i = 0; i < 100; ++i) root->Set(QStringLiteral("k%1").arg(i), Str("v"));
  PlistRef big = PlistObject::NewDictionary();
  for (int i = 0; i < 100; ++i) big->Set(QStringLiteral("b%1").arg(i), Int(i));
  root->Set("big", big);
  // A fixed, small window makes the 202 rows overflow, so there is something to scroll.
  editor->resize(736, 445);
  editor->show();
  editor->LoadValue(root);
  // Root is row 0 and k0 to k99 are rows 1 to 100, so "big" is row 101 and its children take rows
  // 102 to 201.
  table()->SetRowExpandedAt(101, true);
  // The scroll range is settled once pending layout events have run, so the maximum is read after
  // that.
  QApplication::processEvents();
  QScrollBar* bar = table()->verticalScrollBar();
  bar->setValue(bar->maximum());
  const int bottom = bar->value();
  // If all rows fitted, both positions would be 0 and the comparison below would prove nothing.
  ASSERT_GT(bottom, 0);
  editor->ChangeType(101, QStringLiteral("Array"));
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bottom);
  EXPECT_EQ(table()->SelectedRowIndex(), 101);
  EXPECT_TRUE(table()->RowExpandedAt(101));
  // Row 201 is the last child, 101 + 1 + 99, so the whole branch was rebuilt as array items.
  EXPECT_EQ(Cell(201, kKey), QStringLiteral("Item 99"));
}

TEST_F(EditorTest, AddingItems) {
  // The name tried first is "New Key", then "New Key 1", "New Key 2" and so on, and the first free
  // one is taken. With just "New Key 1" present the plain name is still free. Letter case counts,
  // so "new key" does not stand in the way.
  const struct {
    std::vector<const char*> keys;
    const char* added;
  } cases[] = {
      {{}, "New Key"},
      {{"New Key", "New Key 1"}, "New Key 2"},
      {{"New Key 1"}, "New Key"},
      {{"new key"}, "New Key"},
  };
  chosenKind = QStringLiteral("Number");
  for (const auto& c : cases) {
    PlistRef root = PlistObject::NewDictionary();
    for (const char* k : c.keys) root->Set(QString::fromUtf8(k), Int(1));
    editor->LoadValue(root);
    editor->AddItem();
    const PlistRef live = editor->Value();
    ASSERT_TRUE(live->Contains(QString::fromUtf8(c.added))) << c.added;
    // A new item starts with a neutral value of its kind, here the integer 0.
    EXPECT_EQ(live->Get(QString::fromUtf8(c.added))->IntegerValue(), 0);
  }

  // A selected string of an array gets a sibling at the end, selected once the actions show.
  editor->ShowTreeActions();
  editor->LoadValue(Dict({{"list", Array({Str("a"), Str("b")})}}));
  table()->SetRowExpandedAt(1, true);
  // Row 2 is "Item 0", a string that can hold nothing itself, so the new item goes into its
  // parent, the list. It lands after "Item 1" at row 4.
  table()->SetSelectedRowIndex(2);
  chosenKind = QStringLiteral("Date");
  editor->AddItem();
  EXPECT_EQ(Keys(), (QStringList{"Root", "list", "Item 0", "Item 1", "Item 2"}));
  EXPECT_EQ(table()->SelectedRowIndex(), 4);
  EXPECT_TRUE(table()->RowExpandedAt(1));
  EXPECT_EQ(Cell(4, kType), QStringLiteral("Date"));
  // A dismissed menu changes nothing.
  editor->MarkSaved();
  chosenKind.clear();
  editor->AddItem();
  EXPECT_FALSE(editor->Edited());

  // A scalar root has nowhere to add to.
  editor->LoadValue(Str("x"));
  // The segment is off, yet AddItem can still be called directly, as below. It then has to say why
  // nothing is added and leave the scalar root alone.
  EXPECT_FALSE(editor->segTreeActions()->IsEnabledByTag(SegmentedButtonBRV::kAddTag));
  chosenKind = QStringLiteral("String");
  editor->AddItem();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Select a dictionary or an array to add an item.")});
  EXPECT_EQ(editor->Value()->Text(), QStringLiteral("x"));
}

TEST_F(EditorTest, RemovingItemsAndKeys) {
  editor->ShowTreeActions();
  editor->LoadValue(Dict({{"list", Array({Str("a"), Str("b"), Str("c")})}}));
  // With nothing selected: Add follows the root, Edit and Remove are off.
  table()->SetSelectedRowIndex(-1);
  // Brings the segments in line with the cleared selection. Further down they follow a change of
  // selection without this call.
  editor->UpdateTreeActions();
  EXPECT_TRUE(editor->segTreeActions()->IsEnabledByTag(SegmentedButtonBRV::kAddTag));
  EXPECT_FALSE(editor->segTreeActions()->IsEnabledByTag(SegmentedButtonBRV::kEditTag));
  EXPECT_FALSE(editor->segTreeActions()->IsEnabledByTag(SegmentedButtonBRV::kRemoveTag));

  table()->SetRowExpandedAt(1, true);
  table()->SetSelectedRowIndex(2);
  EXPECT_TRUE(editor->segTreeActions()->IsEnabledByTag(SegmentedButtonBRV::kRemoveTag));
  EXPECT_TRUE(table()->EditCommandEnabled(QStringLiteral("EditClear")));  // Edit > Delete, as the segment
  // lstPlist_KeyDown takes the key as a one-character string and answers whether it consumed it. A
  // key it does not consume is left for others to handle.
  EXPECT_TRUE(editor->lstPlist_KeyDown(QString(QChar(0xF728))));
  EXPECT_EQ(Keys(), (QStringList{"Root", "list", "Item 0", "Item 1"}));
  // Removing the first item shifts the rest: "b" is now at row 2 and labelled "Item 0". The
  // parent's count is updated too, and the selection moves up to the parent.
  EXPECT_EQ(Cell(2, kValue), QStringLiteral("b"));
  EXPECT_EQ(Cell(1, kValue), QStringLiteral("2 items"));
  EXPECT_EQ(table()->SelectedRowIndex(), 1);
  EXPECT_TRUE(table()->RowExpandedAt(1));

  // The root row stays, but the key is still consumed; with Control held it is not.
  editor->MarkSaved();
  table()->SetSelectedRowIndex(0);
  EXPECT_FALSE(table()->EditCommandEnabled(QStringLiteral("EditClear")));
  // True here means the key was taken, not that something was removed; the edited state shows that
  // the root stayed.
  EXPECT_TRUE(editor->lstPlist_KeyDown(QString(QChar(0x08))));
  EXPECT_FALSE(editor->Edited());
  // Replaces the reading of the held modifiers, because calling lstPlist_KeyDown directly brings
  // no key event to read them from. It is cleared again before Return is tried.
  table()->KeyboardState = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
  EXPECT_FALSE(editor->lstPlist_KeyDown(QString(QChar(0x7F))));
  table()->KeyboardState = nullptr;
  // Return starts the Edit segment's edit: the key of a dictionary entry here.
  table()->SetSelectedRowIndex(1);
  EXPECT_TRUE(editor->lstPlist_KeyDown(QString(QChar(0x0D))));
  EXPECT_TRUE(table()->IsEditingCell());
  EXPECT_EQ(table()->EditingColumn(), kKey);
  // While a cell is being edited the key must reach the text field; taking it here would remove
  // the row under the user's cursor.
  EXPECT_FALSE(editor->lstPlist_KeyDown(QString(QChar(0xF728))));  // the cell editor's key
  table()->EndCellEdit(false);
}

TEST_F(EditorTest, ARemovalByKeyOfAnItemThatHoldsOthersAsksFirstAndTheSegmentRemovesAtOnce) {
  editor->ShowTreeActions();
  editor->show();
  QMenu* menu = editor->CommandMenu();
  ASSERT_TRUE(menu);
  // The command is found by its visible text, so renaming the menu item breaks this lookup, and
  // the check after the loop reports it.
  QAction* removeNode = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == QLatin1String("Remove Node")) removeNode = action;
  ASSERT_TRUE(removeNode);
  enum class Way { DeleteKey, BackspaceKey, NodeMenu, EditDelete, Segment };
  // Where no question is expected the answer is mostly set to Cancel, so a question asked by
  // mistake would also keep the row and show up in the keys.
  const struct {
    const char* name;
    Way way;
    int row;  // of the top level after Root: 1 nested, 2 empty, 3 leaf
    bool answer;
    const char* asked;  // empty: no question
    QStringList keysAfter;
  } cases[] = {
      {"Delete on a branch, Remove", Way::DeleteKey, 1, true, "nested 2", {"Root", "empty", "leaf"}},
      {"Delete on a branch, Cancel", Way::DeleteKey, 1, false, "nested 2", {"Root", "nested", "empty", "leaf"}},
      {"Backspace on a branch, Cancel", Way::BackspaceKey, 1, false, "nested 2", {"Root", "nested", "empty", "leaf"}},
      {"Remove Node on a branch, Cancel", Way::NodeMenu, 1, false, "nested 2", {"Root", "nested", "empty", "leaf"}},
      {"Edit > Delete on a branch, Cancel", Way::EditDelete, 1, false, "nested 2", {"Root", "nested", "empty", "leaf"}},
      {"the segment on a branch", Way::Segment, 1, false, "", {"Root", "empty", "leaf"}},
      {"Delete on an empty collection", Way::DeleteKey, 2, false, "", {"Root", "nested", "leaf"}},
      {"Delete on a leaf", Way::DeleteKey, 3, false, "", {"Root", "nested", "empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "nested" holds "a" and "b", and "a" holds "deep". The question says 2, so it counts direct
    // children and not the three entries at all depths.
    editor->LoadValue(
        Dict({{"nested", Dict({{"a", Dict({{"deep", Str("x")}})}, {"b", Int(1)}})}, {"empty", Array({})}, {"leaf", Str("y")}}));
    removals.clear();
    keepGoing = c.answer;
    // Branches are closed after the load, so rows 1, 2 and 3 are nested, empty and leaf.
    table()->SetSelectedRowIndex(c.row);
    table()->setFocus();
    switch (c.way) {
      case Way::DeleteKey: QTest::keyClick(table(), Qt::Key_Delete); break;
      case Way::BackspaceKey: QTest::keyClick(table(), Qt::Key_Backspace); break;
      case Way::NodeMenu: removeNode->trigger(); break;
      case Way::EditDelete: ASSERT_TRUE(table()->HandleEditCommand(QStringLiteral("EditClear"))); break;
      case Way::Segment: editor->segTreeActions()->PressButtonWithTag(SegmentedButtonBRV::kRemoveTag); break;
    }
    // Lets queued work from the key, menu or segment finish before the rows are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(removals, *c.asked ? QStringList{QLatin1String(c.asked)} : QStringList());
    EXPECT_EQ(Keys(), c.keysAfter);
    // Root and three entries make four rows, so three rows afterwards mean one was removed. The
    // document must be edited in exactly those cases.
    EXPECT_EQ(editor->Edited(), c.keysAfter.size() == 3);
  }
}

// The editor's keys read the modifiers of the key itself, not the keyboard's state when it is
// handled (pinned here to none held).
TEST_F(EditorTest, KeysThroughTheTableCountTheirOwnModifiers) {
  editor->show();
  // The keyboard is said to hold nothing, so Alt+Down and Control+Delete can behave as expected
  // only if the modifiers come from the key event.
  table()->KeyboardState = [] { return Qt::KeyboardModifiers(Qt::NoModifier); };
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool popupShown;
    QStringList keysAfter;
  } cases[] = {
      {"Alt+Down opens the type popup", Qt::Key_Down, Qt::AltModifier, true, {"Root", "a", "b"}},
      {"Down alone moves on", Qt::Key_Down, Qt::NoModifier, false, {"Root", "a", "b"}},
      {"Control+Delete removes nothing", Qt::Key_Delete, Qt::ControlModifier, false, {"Root", "a", "b"}},
      {"Delete removes the row", Qt::Key_Delete, Qt::NoModifier, false, {"Root", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor->LoadValue(Dict({{"a", Str("x")}, {"b", Int(1)}}));
    table()->SetSelectedRowIndex(1);
    // Brings the cell widgets in line with the rows just loaded, before one of them is looked up.
    table()->UpdateContainers();
    auto* cell = qobject_cast<ConditionPopupCellBRV*>(table()->ContainerForCellAt(1, kType));
    ASSERT_TRUE(cell);
    table()->setFocus();
    // Deleting the row may destroy its popup as well. The guarded pointer then turns null, and the
    // check below counts that as not shown.
    QPointer<QComboBox> popup = cell->popValue();
    QTest::keyClick(table(), c.key, c.modifiers);
    EXPECT_EQ(popup && popup->view()->isVisible(), c.popupShown);
    if (popup) popup->hidePopup();
    EXPECT_EQ(Keys(), c.keysAfter);
  }
}

// A Boolean row is heard with its value ("Enabled, Boolean, true"), and Space on the row, the
// keys on its key, tells the new value on the row the reader is on, once, not on the box beside.
TEST_F(EditorTest, ABooleanRowSaysItsValueAndSpaceTellsTheRowTheReaderIsOn) {
  editor->show();
  editor->activateWindow();
  QApplication::setActiveWindow(editor.get());
  // Keyboard focus needs an active window, and activation may arrive late, so it is waited for up
  // to five seconds. Without it the focus checks below would fail for reasons of the desktop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == editor.get(); }, 5000));
  editor->LoadValue(Dict({{"Enabled", PlistObject::NewBoolean(true)}}));
  table()->UpdateContainers();
  table()->setFocus();
  table()->SetSelectedRowIndex(1);
  // The selected row and the current cell are separate. What Space does depends on the current
  // cell, so it is placed on the key explicitly.
  table()->setCurrentIndex(table()->RowModel()->index(1, kKey));
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(table());
  ASSERT_TRUE(tree && tree->focusChild());
  EXPECT_EQ(tree->focusChild()->text(QAccessible::Name), QStringLiteral("Enabled, Boolean, true"));
  // Created right before the key press, so the events of loading, focusing and selecting are not
  // in the record.
  AccessibleEvents told;
  QTest::keyClick(table(), Qt::Key_Space);
  EXPECT_FALSE(table()->CellCheckBoxValueAt(1, kValue));
  // The list must match exactly, so a second event, or one sent for the check box, fails the test
  // as well.
  EXPECT_EQ(told.lines, QStringList{QStringLiteral("NameChanged TreeItem \"Enabled, Boolean, false\"")});
  // On the row's Type cell, reached alone, Space presses nothing the keys are not on: the value
  // stays and nothing is told.
  table()->setCurrentIndex(table()->RowModel()->index(1, kType));
  // Moving the current cell may itself be announced, so the record is emptied after the move and
  // before the key.
  told.Clear();
  QTest::keyClick(table(), Qt::Key_Space);
  EXPECT_FALSE(table()->CellCheckBoxValueAt(1, kValue));
  EXPECT_EQ(told.lines, QStringList{});
}

// A row's type popup is named after its row, as its value editor is ("Type of port"), reached by
// the keys and after the row's key changes.
TEST_F(EditorTest, ARowsTypePopupIsNamedAfterItsRow) {
  // Qt keeps the accessible interface it first made for an object, so the factory has to be in
  // place before one is asked for.
  ComboBoxAccessible::InstallFactory();
  editor->show();
  editor->activateWindow();
  QApplication::setActiveWindow(editor.get());
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == editor.get(); }, 5000));
  editor->LoadValue(Dict({{"host", Str("x")}, {"port", Int(8080)}}));
  table()->UpdateContainers();
  table()->setFocus();
  table()->SetSelectedRowIndex(1);
  // Down goes from "host" to "port" and Right from the key to the Type column, so the popup is
  // reached with the keys alone. The next check confirms the position.
  QTest::keyClick(table(), Qt::Key_Down);
  QTest::keyClick(table(), Qt::Key_Right);
  ASSERT_EQ(table()->currentIndex(), table()->RowModel()->index(2, kType));
  auto* cell = qobject_cast<ConditionPopupCellBRV*>(table()->ContainerForCellAt(2, kType));
  ASSERT_TRUE(cell);
  QTest::keyClick(table(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(cell->popValue()->view()->isVisible());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(cell->popValue())->text(QAccessible::Name),
            QStringLiteral("Type of port"));
  cell->popValue()->hidePopup();
  Type(2, kKey, QStringLiteral("server"));
  // The row is found again by its new key and not assumed to be row 2. A missing key gives -1, and
  // the check that follows also rules out the Root row.
  const int renamed = int(Keys().indexOf(QStringLiteral("server")));
  ASSERT_GT(renamed, 0);
  table()->UpdateContainers();
  // Looked up afresh, since renaming may have replaced the cell's widget.
  cell = qobject_cast<ConditionPopupCellBRV*>(table()->ContainerForCellAt(renamed, kType));
  ASSERT_TRUE(cell);
  table()->setFocus();
  table()->SetSelectedRowIndex(renamed);
  QTest::keyClick(table(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(cell->popValue()->view()->isVisible());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(cell->popValue())->text(QAccessible::Name),
            QStringLiteral("Type of server"));
  // The list it opens, which takes the keys, is named as the popup.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(cell->popValue()->view())->text(QAccessible::Name),
            QStringLiteral("Type of server"));
  cell->popValue()->hidePopup();
}

TEST_F(EditorTest, ADateThatDoesNotReadSaysWhy) {
  // The text of the unchanged date, taken from the same formatter the document offers, so the
  // format is not spelled out a second time.
  const QString kept = PropertyListDocumentBRV::DateText(0);
  // One full time stamp with a letter too many, one plain word, and one with the right shape but a
  // month 13.
  for (const char* typed : {"2024-01-01T00:00:09Zz", "tomorrow", "2024-13-01T00:00:00Z"}) {
    SCOPED_TRACE(typed);
    editor->LoadValue(Dict({{"when", PlistObject::NewDate(0)}}));
    messages.clear();
    const int before = beeps;
    Type(1, kValue, QString::fromUtf8(typed));
    EXPECT_EQ(Cell(1, kValue), kept);
    EXPECT_EQ(editor->Value()->Get("when")->AbsoluteTime(), 0.0);
    EXPECT_FALSE(editor->Edited());
    ASSERT_EQ(messages.size(), 1);
    // The message quotes the text as typed, between curly quotation marks, and further on gives a
    // time stamp as an example of the accepted form.
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("\u201C") + QString::fromUtf8(typed) +
                                            QStringLiteral("\u201D is not a date")))
        << messages.first().toStdString();
    EXPECT_TRUE(messages.first().contains(QStringLiteral("2024-01-01T09:30:00Z")));
    EXPECT_EQ(beeps, before) << "said, not beeped";
  }
  // A time stamp that reads is taken.
  Type(1, kValue, QStringLiteral("2001-01-01T00:01:00Z"));
  // One minute past the reference date is 60.0. The row is the one left by the last round of the
  // loop.
  EXPECT_EQ(editor->Value()->Get("when")->AbsoluteTime(), 60.0);
}

TEST_F(EditorTest, DataThroughTheHexDialog) {
  // The rows are blob at 1 and s at 2. The length is given because a byte string need not end at a
  // zero.
  const PlistRef bytes = PlistObject::NewData(QByteArray("\x01\x02", 2));
  editor->LoadValue(Dict({{"blob", bytes}, {"s", Str("x")}}));
  QSignalSpy changed(editor.get(), &ctnPropertyListEditorBRV::EditedStateChanged);
  QSignalSpy committed(editor.get(), &ctnPropertyListEditorBRV::ValueCommitted);

  dialogResult = QByteArray("\x01\x02", 2);  // Save with the same bytes
  editor->lstPlist_DoublePressed(1, kValue);
  EXPECT_EQ(dialogInput, bytes->Bytes());
  // Compares the object and not its bytes: saving the same content must not even replace it with
  // an equal copy.
  EXPECT_EQ(editor->Value()->Get("blob"), bytes);
  EXPECT_EQ(committed.count(), 0);
  dialogResult.reset();  // Cancel
  editor->EditData(1);
  EXPECT_EQ(editor->Value()->Get("blob"), bytes);
  // The rows were rebuilt while the dialog was open: the bytes are dropped.
  dialogResult = QByteArray("abc");
  // Loads the same tree again, which leaves the data in place but replaces the rows. The bytes
  // "abc" differ from the stored ones, so writing them by mistake would show.
  duringDialog = [this] { editor->LoadValue(editor->Value()); };
  editor->EditData(1);
  EXPECT_EQ(editor->Value()->Get("blob"), bytes);
  duringDialog = nullptr;
  // Other kinds never open the dialog.
  const int opened = dialogs;
  editor->lstPlist_DoublePressed(2, kValue);
  // Row 0 is the root dictionary, so a direct call is ignored just like the double press on the
  // string above.
  editor->EditData(0);
  EXPECT_EQ(dialogs, opened);

  // The Modify button of the shown cell: selects its row, saves new bytes.
  editor->show();
  table()->UpdateContainers();
  auto* cell = qobject_cast<PropertyListDataCellBRV*>(table()->ContainerForCellAt(1, kValue));
  ASSERT_TRUE(cell);
  // Another row is selected first, so that the button has to move the selection itself.
  table()->SetSelectedRowIndex(2);
  dialogResult = QByteArray();  // an empty file loaded, then Save
  cell->btnModify()->click();
  EXPECT_EQ(table()->SelectedRowIndex(), 1);
  EXPECT_EQ(Cell(1, kValue), QStringLiteral("0 bytes"));
  EXPECT_TRUE(editor->Value()->Get("blob")->Bytes().isEmpty());
  // The spies have been counting since the start of the test, so this also shows that the
  // unchanged save, the cancel and the dropped result sent no signal.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(committed.count(), 1);

  // A cell whose editor is gone does nothing.
  PropertyListDataCellBRV orphan;
  {
    ctnPropertyListEditorBRV other;
    orphan.Configure(&other);
  }
  // The editor was destroyed at the end of the block, and the cell sees a null pointer instead of
  // a dead one. The press has to cope with that.
  EXPECT_EQ(orphan.Editor(), nullptr);
  orphan.btnModify_Pressed();
}

TEST_F(EditorTest, WideBranchesArriveInSlices) {
  // The root has 300 children, far over this limit, so its rows are added in slices and not in one
  // pass.
  editor->OnePassRowLimit = 10;
  // With no time allowed, a slice ends at its first look at the clock, which makes the row counts
  // below predictable.
  editor->SliceMilliseconds = 0;  // every 64 rows
  PlistRef root = PlistObject::NewDictionary();
  for (int i = 0; i < 300; ++i) {
    // The second entry is an array of two, so that a branch among the early rows can be opened
    // while later rows are still to come. Padding the numbers to three digits only fixes how the
    // keys look.
    root->Set(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), i == 1 ? Array({Str("x"), Str("y")}) : Int(i));
  }
  editor->LoadValue(root);
  EXPECT_TRUE(editor->AddingRows());
  // No events have run since the load, so the first 64 children were added inside LoadValue
  // itself.
  EXPECT_EQ(table()->RowCount(), 1 + 64);
  // Nothing is added while the editor is disabled (a save reads the tree then).
  editor->setEnabled(false);
  // Several rounds of events, so a slice that ignored the disabled state would have had its chance
  // to run.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(table()->RowCount(), 1 + 64);
  editor->setEnabled(true);
  // The user opens a branch among the first rows and edits one while the rest arrive.
  table()->SetRowExpandedAt(2, true);
  Type(1, kValue, QStringLiteral("42"));
  while (editor->AddingRows()) QApplication::processEvents();
  // Root, 300 children and the two items of the opened array make 303.
  ASSERT_EQ(table()->RowCount(), 1 + 300 + 2);
  QStringList expected{"Root", "k000", "k001", "Item 0", "Item 1"};
  for (int i = 2; i < 300; ++i) expected << QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0'));
  EXPECT_EQ(Keys(), expected);
  // Row 5 is k002, the first row after the opened array's items. Depth 1 shows that the row is a
  // child of Root and did not slip into the array.
  EXPECT_EQ(table()->RowDepthAt(5), 1);
  EXPECT_EQ(editor->Value()->Get("k000")->IntegerValue(), 42);

  // Collapsing stops the listing; a reload drops it.
  editor->LoadValue(root);
  // The remaining rows must not arrive under a closed root.
  table()->SetRowExpandedAt(0, false);
  while (editor->AddingRows()) QApplication::processEvents();
  EXPECT_EQ(table()->RowCount(), 1);
  editor->LoadValue(root);
  // The second load comes while the first still has rows pending. They belong to the tree that was
  // replaced, so the listing is dropped at once.
  editor->LoadValue(Str("small"));
  EXPECT_FALSE(editor->AddingRows());
  EXPECT_EQ(table()->RowCount(), 1);
}

TEST(PropertyListSeam, CodecAndPaneBehindTheSeam) {
  // Registers the real implementation behind the interface. It comes first because the codec and
  // the pane are obtained through it, and Reset at the end takes it out again.
  PropertyListEditorShell::Install();
  ASSERT_TRUE(DataEditorPropertyList::Available());
  const auto codec = DataEditorPropertyList::Codec();
  const PropertyListRoot root = codec->Parse("<plist><dict><key>k</key><integer>1</integer></dict></plist>");
  ASSERT_TRUE(root);
  EXPECT_FALSE(codec->Parse("junk"));
  const std::optional<QByteArray> binary = codec->Encode(root, true);
  ASSERT_TRUE(binary);
  // These eight characters open a binary property list, so the flag true selected the binary
  // format.
  EXPECT_TRUE(binary->startsWith("bplist00"));
  // XML 1.0 has no way to write the character U+0001, so encoding as XML has to report failure
  // instead of producing a file that cannot be read back.
  EXPECT_FALSE(codec->Encode(PropertyListEditorShell::ToRoot(Str("\x01")), false));
  EXPECT_EQ(PropertyListEditorShell::FromRoot(codec->NewDictionary())->GetType(), Type::Dictionary);

  QWidget window;
  PropertyListPane* pane = DataEditorPropertyList::NewPane(&window);
  ASSERT_TRUE(pane);
  int changes = 0;
  // Set before the load, so the single change expected below also shows that loading reports none.
  pane->EditedStateChanged = [&] { ++changes; };
  pane->LoadValue(root);
  ctnPropertyListEditorBRV* editor = PropertyListEditorShell::EditorOf(pane);
  ASSERT_TRUE(editor);
  // Row 1 is the entry "k", whose integer 1 becomes the text "1". The edit is made on the inner
  // editor and has to come out through the pane.
  editor->ChangeType(1, QStringLiteral("String"));
  EXPECT_TRUE(pane->Edited());
  EXPECT_EQ(changes, 1);
  const PlistRef value = PropertyListEditorShell::FromRoot(pane->Value());
  EXPECT_EQ(value->Get("k")->Text(), QStringLiteral("1"));
  pane->MarkSaved();
  EXPECT_FALSE(pane->Edited());
  DataEditorPropertyList::Reset();
}

TEST_F(EditorTest, RetypingThroughTheTypePopupAppliesEveryAllowedConversion) {
  // Opens the row's popup with the mouse, as the user does, and picks the kind with the keys:
  // the list closes and gives the focus back to the popup before the pick is reported.
  auto pick = [this](int row, const QString& kind) {
    // Widgets are refreshed on each pick, as the rows were just loaded. The helper answers false
    // if the cell is missing or its list does not open, and the calls assert on that.
    table()->UpdateContainers();
    auto* cell = qobject_cast<ConditionPopupCellBRV*>(table()->ContainerForCellAt(row, kType));
    if (!cell) return false;
    QComboBox* combo = cell->popValue();
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView* list = combo->view();
    if (!list->isVisible()) return false;
    // The entry is found by its text and made current; Return then picks it. Kinds can thus change
    // places in the list without affecting the test.
    list->setCurrentIndex(list->model()->index(combo->findText(kind), 0));
    QTest::keyClick(list, Qt::Key_Return);
    // The pick may be reported after the list has closed, so pending events run before the caller
    // looks at the result.
    QApplication::processEvents();
    return true;
  };
  const PlistRef data = PlistObject::NewData(QByteArray("\x12", 1));
  const PlistRef date = PlistObject::NewDate(86400.0);
  // Pairs of a value and a kind it can become, among them one-byte data and a date one day, 86400
  // seconds, past the reference date. Conversions that are refused do not belong here, since the
  // loop requires each to succeed.
  const struct {
    PlistRef source;
    const char* target;
  } cases[] = {
      {Array({Str("x"), Str("y")}), "Dictionary"},
      {Dict({{"a", Int(1)}, {"b", Str("2")}}), "Array"},
      {PlistObject::NewBoolean(true), "Array"},  {PlistObject::NewBoolean(true), "Dictionary"},
      {PlistObject::NewBoolean(true), "Number"}, {PlistObject::NewBoolean(true), "String"},
      {data, "Array"}, {data, "Dictionary"}, {data, "Boolean"}, {data, "Date"}, {data, "Number"}, {data, "String"},
      {date, "Array"}, {date, "Dictionary"}, {date, "String"},
      {Int(12), "Array"}, {Int(12), "Dictionary"}, {Int(12), "Boolean"}, {Int(12), "Data"}, {Int(12), "Date"},
      {Int(12), "String"},
      {Str("12"), "Array"}, {Str("12"), "Dictionary"}, {Str("12"), "Boolean"}, {Str("12"), "Data"},
      {Str("12"), "Date"}, {Str("12"), "Number"},
  };
  editor->resize(736, 445);
  editor->show();
  editor->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
  for (const auto& c : cases) {
    const QString target = QString::fromUtf8(c.target);
    const QString what = P::Kind(c.source) + QStringLiteral(" to ") + target;
    // The expected result comes from the document's own conversion, called directly. The loop
    // therefore tests that the popup applies that conversion faithfully, not the conversion rules
    // themselves.
    const PlistRef expected = P::ConvertValue(c.source, target);
    ASSERT_TRUE(expected) << what.toStdString();
    editor->LoadValue(Dict({{"v", c.source}}));
    QApplication::processEvents();
    // Created after the load and for one case at a time, so a count of one means that opening,
    // closing and picking together caused a single change.
    QSignalSpy changed(editor.get(), &ctnPropertyListEditorBRV::EditedStateChanged);
    ASSERT_TRUE(pick(1, target)) << what.toStdString();
    const PlistRef now = editor->Value()->Get("v");
    EXPECT_EQ(P::Kind(now), target) << what.toStdString();
    EXPECT_TRUE(PlistObject::Equal(now, expected)) << what.toStdString();
    EXPECT_EQ(Cell(1, kType), target) << what.toStdString();
    EXPECT_EQ(Cell(1, kValue), editor->Describe(now)) << what.toStdString();
    EXPECT_TRUE(editor->Edited()) << what.toStdString();
    EXPECT_EQ(changed.count(), 1) << what.toStdString();
    table()->UpdateContainers();
    auto* cell = qobject_cast<ConditionPopupCellBRV*>(table()->ContainerForCellAt(1, kType));
    ASSERT_TRUE(cell);
    // The popup is looked up again after the change, since it too must show the new kind.
    EXPECT_EQ(cell->popValue()->currentText(), target) << what.toStdString();
  }

  // The root row, and a pick the value refuses: the message, the kind shown again, no edit.
  editor->LoadValue(Dict({{"a", Str("x")}}));
  QApplication::processEvents();
  ASSERT_TRUE(pick(0, QStringLiteral("Array")));
  // The root has no parent to store the new array in, so the tree returned by Value must itself
  // have changed kind.
  ASSERT_EQ(editor->Value()->GetType(), Type::Array);
  EXPECT_EQ(editor->Value()->At(0)->Text(), QStringLiteral("x"));
  EXPECT_EQ(Keys(), (QStringList{"Root", "Item 0"}));
  editor->LoadValue(Dict({{"s", Str("twelve")}}));
  QApplication::processEvents();
  ASSERT_TRUE(pick(1, QStringLiteral("Number")));
  // The list holds this message alone, which also shows that none of the conversions above raised
  // one.
  EXPECT_EQ(messages, QStringList{QStringLiteral("This value could not be converted to Number.")});
  EXPECT_EQ(Cell(1, kType), QStringLiteral("String"));
  EXPECT_FALSE(editor->Edited());
  auto* cell = qobject_cast<ConditionPopupCellBRV*>(table()->ContainerForCellAt(1, kType));
  ASSERT_TRUE(cell);
  // The user picked Number, so the popup has to be set back to the kind the value still has.
  EXPECT_EQ(cell->popValue()->currentText(), QStringLiteral("String"));

  // A dictionary picked to become an array asks; Cancel leaves the popup on Dictionary.
  editor->LoadValue(Dict({{"n", Dict({{"k", Str("v")}})}}));
  QApplication::processEvents();
  keepGoing = false;
  // Dictionaries were turned into arrays earlier in this test, and those questions were recorded
  // too.
  questions.clear();
  ASSERT_TRUE(pick(1, QStringLiteral("Array")));
  EXPECT_EQ(questions, QStringList{QStringLiteral("Array")});
  ASSERT_EQ(editor->Value()->Get("n")->GetType(), Type::Dictionary);
  EXPECT_EQ(editor->Value()->Get("n")->Get("k")->Text(), QStringLiteral("v"));
  EXPECT_FALSE(editor->Edited());
  table()->UpdateContainers();
  cell = qobject_cast<ConditionPopupCellBRV*>(table()->ContainerForCellAt(1, kType));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->popValue()->currentText(), QStringLiteral("Dictionary"));
}
