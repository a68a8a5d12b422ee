// Byte editing through the key map and the cell editor: one table of
// (bytes, current offset, keys) -> (bytes, current offset, undo steps, BytesChanged, beeps).
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "HexTestSupport.h"
#include "common/CaseName.h"

namespace {

// Drives the hex grid from key input and checks the bytes, current offset, undo steps, change
// events, beeps and status text that result. Keys arrive by three routes: the fixture's Press with
// a short key string, QTest key events sent to the list widget, and QKeyEvent objects handed
// straight to HexKey::Of. Return, F2 and AppendByte open a cell editor, which has to be committed
// or given up before its text counts as a byte. A HexFixture is built for each run, so bytes,
// history and counters do not carry over from one case to the next.
const QString kReturn(QChar(13));
// Separator between the parts of the status line, as in "2 bytes", bullet, "Offset 0x0"; exact
// status comparisons depend on its spaces.
const QString kBullet = QStringLiteral("  \u2022  ");
const QString kLeft{QChar(DesktopTableBRV::kKeyLeft)};
const QString kRight{QChar(DesktopTableBRV::kKeyRight)};
const QString kUp{QChar(DesktopTableBRV::kKeyUp)};
const QString kDown{QChar(DesktopTableBRV::kKeyDown)};
const QString kDelete(QChar(0x7F));
// F2 has no character of its own, so it travels as a private-use code; Press takes such
// one-character strings, with "C-", "S-" or "C-S-" in front for modifiers.
const QString kF2(QChar(0xF705));

// One row of the table: a starting state, the keys pressed in order, and the state and counters
// expected after the last key.
struct EditCase {
  const char* name;
  QString before;  // hex
  qint64 offset;   // -1: none
  // The two markers are taken before Press sees the key, so a row cannot type a literal "!" or a
  // key starting with "=".
  QStringList keys;  // "=text" types text into the open cell editor and commits it; "!" gives the edit up
  QString after;
  // -1 again means none; a value equal to the byte count is the append position, one past the last
  // byte.
  qint64 offsetAfter;
  // Steps still undoable at the end, not edits made: "a" followed by Ctrl-Z leaves 0.
  int undoSteps;
  // Undo and redo count as changes too: "a", Ctrl-Z, Ctrl-Shift-Z gives 3 changes but leaves 1
  // undo step.
  int changes;
  int beeps;
};

class Editing : public ::testing::TestWithParam<EditCase> {};

TEST_P(Editing, KeysGiveBytesOffsetHistoryEventsAndBeeps) {
  const EditCase& c = GetParam();
  HexFixture f;
  f.grid.LoadData(QByteArray::fromHex(c.before.toLatin1()));
  // For -1 the call is skipped, which keeps the state LoadData leaves: no current offset.
  if (c.offset >= 0) f.grid.SelectOffset(c.offset, false);
  for (const QString& key : c.keys) {
    if (key.startsWith('=')) {
      // ASSERT ends the case here if the preceding key opened no editor, since the text that
      // follows would have nowhere to go.
      ASSERT_TRUE(f.grid.lstHex()->IsEditingCell()) << c.name;
      // mid(1) drops the marker, so a bare "=" commits empty text, which the table expects to be
      // refused with one beep.
      f.grid.lstHex()->SetCellEditorText(key.mid(1));
      f.grid.lstHex()->EndCellEdit(true);
    } else if (key == QLatin1String("!")) {
      ASSERT_TRUE(f.grid.lstHex()->IsEditingCell()) << c.name;
      f.grid.lstHex()->EndCellEdit(false);
    } else {
      // The handled flag that Press returns is ignored here, so the "passed on" rows prove only
      // that nothing changed; the EditingKeys tests check the flag itself.
      f.Press(key);
    }
  }
  EXPECT_EQ(f.Hex(), c.after) << c.name;
  EXPECT_EQ(f.grid.CurrentOffset(), c.offsetAfter) << c.name;
  EXPECT_EQ(f.grid.UndoCount(), c.undoSteps) << c.name;
  EXPECT_EQ(f.changes, c.changes) << c.name;
  EXPECT_EQ(f.beeps, c.beeps) << c.name;
}

// Typing moves on by one byte while a committed cell stays put: "a" at 0 ends at 1, "=7f" at 1
// ends at 1. Writing the value already there adds no step and no change. Shift-Return fills the
// last row and adds another: 17 bytes round up to 32, plus 16 is 48, so 31 zero bytes (62 digits)
// follow and the first of them, 17, becomes current. Without an offset, arrows land as if starting
// from -1: down gives -1 + 16 = 15, right gives 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(
        EditCase{"typing in an empty buffer appends", "", -1, {"A"}, "41", 1, 1, 1, 0},
        EditCase{"typing overwrites and moves on", "000000", 0, {"a", "b"}, "616200", 2, 2, 2, 0},
        EditCase{"a hex digit typed is its character code", "00", 0, {"4"}, "34", 1, 1, 1, 0},
        EditCase{"e acute is E9", "", -1, {QString(QChar(0xE9))}, "E9", 1, 1, 1, 0},
        EditCase{"above U+00FF is passed on", "00", 0, {QString(QChar(0x100))}, "00", 0, 0, 0, 0},
        EditCase{"same value records nothing", "41", 0, {"A"}, "41", 1, 0, 0, 0},
        EditCase{"Return on an empty buffer opens the append cell and 00 appends", "", -1, {kReturn, "=00"}, "00", 0, 1,
                 1, 0},
        EditCase{"Return on an empty buffer given up adds nothing", "", -1, {kReturn, "!"}, "", 0, 0, 0, 0},
        EditCase{"Return at the append position given up adds nothing", "616263", 3, {kReturn, "!"}, "616263", 3, 0, 0, 0},
        EditCase{"F2 edits the current byte", "1122", 1, {kF2, "=7f"}, "117F", 1, 1, 1, 0},
        EditCase{"F2 on an empty buffer opens the append cell", "", -1, {kF2, "=41"}, "41", 0, 1, 1, 0},
        EditCase{"Return without offset selects 0", "0102", -1, {kReturn}, "0102", 0, 0, 0, 0},
        EditCase{"cell 4 commits 04", "FF", 0, {kReturn, "=4"}, "04", 0, 1, 1, 0},
        EditCase{"cell ff with spaces commits FF", "00", 0, {kReturn, "= ff "}, "FF", 0, 1, 1, 0},
        EditCase{"cell 7f at the append position appends", "01", 1, {kReturn, "=7f"}, "017F", 1, 1, 1, 0},
        EditCase{"empty cell text is refused", "11", 0, {kReturn, "="}, "11", 0, 0, 0, 1},
        EditCase{"three digits are refused", "11", 0, {kReturn, "=100"}, "11", 0, 0, 0, 1},
        EditCase{"G1 is refused", "11", 0, {kReturn, "=G1"}, "11", 0, 0, 0, 1},
        EditCase{"0x1 is refused", "11", 0, {kReturn, "=0x1"}, "11", 0, 0, 0, 1},
        EditCase{"Delete removes the current byte", "010203", 1, {kDelete}, "0103", 1, 1, 1, 0},
        EditCase{"deleting the last byte moves back", "010203", 2, {kDelete}, "0102", 1, 1, 1, 0},
        EditCase{"deleting the only byte clears the offset", "01", 0, {kDelete}, "", -1, 1, 1, 0},
        EditCase{"Delete at the append position beeps", "01", 1, {kDelete}, "01", 1, 0, 0, 1},
        EditCase{"Delete without offset beeps", "01", -1, {kDelete}, "01", -1, 0, 0, 1},
        EditCase{"Shift-Return on 17 bytes grows to 48", "0102030405060708090A0B0C0D0E0F1011", 3, {"S-" + kReturn},
                 "0102030405060708090A0B0C0D0E0F1011" + QString(62, '0'), 17, 1, 1, 0},
        EditCase{"Shift-Return on empty grows to 16", "", -1, {"S-" + kReturn}, QString(32, '0'), 0, 1, 1, 0},
        EditCase{"Ctrl-Z undoes, Ctrl-Shift-Z redoes", "00", 0, {"a", "C-z", "C-S-Z"}, "61", 0, 1, 3, 0},
        EditCase{"Ctrl-Z arriving as the control character", "00", 0, {"a", "C-" + QString(QChar(0x1A))}, "00", 0, 0,
                 2, 0},
        EditCase{"Ctrl with another key is passed on", "00", 0, {"C-" + kDelete, "C-a"}, "00", 0, 0, 0, 0},
        EditCase{"arrows without offset", "00112233445566778899AABBCCDDEEFF0011", -1, {kDown}, "00112233445566778899AABBCCDDEEFF0011",
                 15, 0, 0, 0},
        EditCase{"right arrow without offset selects 0", "0011", -1, {kRight}, "0011", 0, 0, 0, 0},
        EditCase{"left and up stop at 0", "0011", 1, {kLeft, kLeft, kUp}, "0011", 0, 0, 0, 0},
        EditCase{"right arrow reaches the append position", "0011", 1, {kRight, kRight}, "0011", 2, 0, 0, 0},
        EditCase{"arrows in an empty buffer change nothing", "", -1, {kLeft, kRight, kUp, kDown}, "", -1, 0, 0, 0}),
    CaseName::By(&EditCase::name));

// Press returns whether the grid took the key. Arrows count as taken even with no byte to move to,
// while Tab, Escape, a two-character string and Ctrl-C must return false so that others can act on
// them.
TEST(EditingKeys, ArrowsAreHandledInAnEmptyBufferAndOtherKeysPassOn) {
  HexFixture f;
  f.grid.LoadData(QByteArray());
  EXPECT_TRUE(f.Press(kLeft));
  EXPECT_TRUE(f.Press(kDown));
  EXPECT_FALSE(f.Press(QString(QChar(9))));   // Tab
  EXPECT_FALSE(f.Press(QString(QChar(27))));  // Escape
  EXPECT_FALSE(f.Press("ab"));
  EXPECT_FALSE(f.Press("C-c"));
}

// Sends Qt key events to the list widget in place of the fixture's Press, so the route from widget
// event to command is covered as well. Key_B without Shift carries a lowercase "b", hence 62.
TEST(EditingKeys, RealKeyPressesReachTheKeyMap) {
  HexFixture f;
  f.grid.LoadData(QByteArray::fromHex("00"));
  f.grid.SelectOffset(0, false);
  QTest::keyClick(f.grid.lstHex(), Qt::Key_B);
  EXPECT_EQ(f.Hex(), "62");
  // Ctrl-Z is read by its key code: its text is a control character.
  QTest::keyClick(f.grid.lstHex(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.Hex(), "00");
  QTest::keyClick(f.grid.lstHex(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.Hex(), "62");
}

// The key event as the platform gives it, read once into the grid's command: by its code, or by
// its text where the code says nothing (a control character under Ctrl, Delete as U+007F).
TEST(EditingKeys, AKeyEventIsReadOnceIntoItsCommand) {
  using Command = HexKey::Command;
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  // One key event and the HexKey it must become. The fields after the command depend on it, so a
  // new row has to fill in the right one.
  const struct {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    Command command;
    // The byte to write for Command::Type, 0 to 0xFF; -1 with the other commands.
    int byte;
    // Filled for Command::Untyped only: the whole character that has no one-byte code, which may
    // take two UTF-16 units.
    QString character;
  } cases[] = {
      {"Ctrl-Z by code", Qt::Key_Z, ctrl, QString(QChar(0x1A)), Command::Undo, -1, {}},
      {"Ctrl-Z by its control character alone", 0, ctrl, QString(QChar(0x1A)), Command::Undo, -1, {}},
      {"Ctrl-Z by its letter alone", Qt::Key_unknown, ctrl, "Z", Command::Undo, -1, {}},
      {"Ctrl-Shift-Z", Qt::Key_Z, ctrl | shift, QString(QChar(0x1A)), Command::Redo, -1, {}},
      {"Ctrl-Home", Qt::Key_Home, ctrl, {}, Command::FirstByte, -1, {}},
      {"Ctrl-End", Qt::Key_End, ctrl, {}, Command::LastByte, -1, {}},
      {"End alone is the last byte too", Qt::Key_End, none, {}, Command::LastByte, -1, {}},
      {"Ctrl-C is not the grid's", Qt::Key_C, ctrl, QString(QChar(3)), Command::PassOn, -1, {}},
      {"Ctrl with a typed character is not typed", Qt::Key_A, ctrl, "a", Command::PassOn, -1, {}},
      {"Delete", Qt::Key_Delete, none, QString(QChar(0x7F)), Command::Delete, -1, {}},
      {"Delete by its character alone", 0, none, QString(QChar(0x7F)), Command::Delete, -1, {}},
      {"Backspace", Qt::Key_Backspace, none, QString(QChar(8)), Command::Delete, -1, {}},
      {"Return", Qt::Key_Return, none, "\r", Command::Edit, -1, {}},
      {"Enter", Qt::Key_Enter, none, "\r", Command::Edit, -1, {}},
      {"F2", Qt::Key_F2, none, {}, Command::Edit, -1, {}},
      {"Shift-F2 edits too", Qt::Key_F2, shift, {}, Command::Edit, -1, {}},
      {"Shift-Return", Qt::Key_Return, shift, "\r", Command::GrowByRow, -1, {}},
      {"Page Down", Qt::Key_PageDown, none, {}, Command::PageDown, -1, {}},
      {"Home alone is the first byte of its row", Qt::Key_Home, none, {}, Command::RowStart, -1, {}},
      {"Escape", Qt::Key_Escape, none, QString(QChar(27)), Command::PassOn, -1, {}},
      {"a letter types its code", Qt::Key_A, none, "a", Command::Type, 0x61, {}},
      {"a space", Qt::Key_Space, none, " ", Command::Type, 0x20, {}},
      {"a Latin-1 letter", Qt::Key_Eacute, none, QString(QChar(0xE9)), Command::Type, 0xE9, {}},
      {"the euro sign has no one-byte code", 0, none, QString(QChar(0x20AC)), Command::Untyped, -1,
       QString(QChar(0x20AC))},
      {"a character of two code units", 0, none, QString::fromUcs4(U"\U0001F600"), Command::Untyped, -1,
       QString::fromUcs4(U"\U0001F600")},
      {"a function key's private character is no character", 0, none, QString(QChar(0xF72A)), Command::PassOn, -1, {}},
      {"two characters at once", 0, none, "ab", Command::PassOn, -1, {}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
  // description names the one that failed.
  for (const auto& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
    const HexKey key = HexKey::Of(event);
    EXPECT_EQ(key.command, c.command) << c.what;
    EXPECT_EQ(key.byte, c.byte) << c.what;
    // Rows with {} hold a null QString, which Qt compares equal to an empty one, so either passes.
    EXPECT_EQ(key.character, c.character) << c.what;
  }
}

// Pages hold 16384 bytes. Right from 16383, the last byte of the first page, shows the second; up
// then subtracts 16 and reaches 16368, back on the first.
TEST(EditingKeys, ArrowsCrossPages) {
  HexFixture f;
  f.grid.LoadData(Bytes(40000));
  f.grid.SelectOffset(16383, false);
  f.Press(kRight);
  EXPECT_EQ(f.grid.PageStart(), 16384);
  f.Press(kUp);
  EXPECT_EQ(f.grid.CurrentOffset(), 16384 - 16);
  EXPECT_EQ(f.grid.PageStart(), 0);
}

// The steps run as one walk, each starting from the offset the previous one left, so reordering or
// removing one changes the expected values after it.
TEST(EditingKeys, PageAndCtrlHomeEndKeysMoveTheCurrentByteAndTypingFollows) {
  HexFixture f;
  f.grid.resize(736, 445);
  f.grid.LoadData(Bytes(20480, '\0'));
  // Column 0 shows the row's offset, so byte 0 sits in column 1. The click makes it current, the
  // starting point the first step relies on.
  QTest::mouseClick(f.grid.lstHex()->viewport(), Qt::LeftButton, {},
                    f.grid.lstHex()->visualRect(f.grid.lstHex()->RowModel()->index(0, 1)).center());
  ASSERT_EQ(f.grid.CurrentOffset(), 0);
  // 415 points of list less the margin hold 15 rows of 24: a page key moves 240 bytes.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    qint64 offset;
    qint64 page;
  };
  // Moves are clamped at both ends: Page Up at 0 stays there, and Page Down from 20479 stops at
  // 20480, not 20719. Page Up from 20479 gives 20239, still on the page that starts at 16384.
  const Step steps[] = {
      {Qt::Key_PageDown, Qt::NoModifier, 240, 0},      {Qt::Key_PageDown, Qt::NoModifier, 480, 0},
      {Qt::Key_PageUp, Qt::NoModifier, 240, 0},        {Qt::Key_End, Qt::ControlModifier, 20479, 16384},
      {Qt::Key_PageUp, Qt::NoModifier, 20239, 16384},  {Qt::Key_Home, Qt::ControlModifier, 0, 0},
      {Qt::Key_PageUp, Qt::NoModifier, 0, 0},          {Qt::Key_End, Qt::ControlModifier, 20479, 16384},
      {Qt::Key_PageDown, Qt::NoModifier, 20480, 16384},  // the append position, as the down arrow reaches it
  };
  for (const Step& step : steps) {
    QTest::keyClick(f.grid.lstHex(), step.key, step.modifiers);
    EXPECT_EQ(f.grid.CurrentOffset(), step.offset) << step.key;
    EXPECT_EQ(f.grid.PageStart(), step.page) << step.key;
    // The status shows the offset in uppercase hex without leading zeros: 240 appears as 0xF0.
    EXPECT_TRUE(f.Status().contains("Offset 0x" + QString::number(step.offset, 16).toUpper())) << qPrintable(f.Status());
  }
  // From the first byte down two pages, a typed character lands on the byte the grid shows.
  QTest::keyClick(f.grid.lstHex(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(f.grid.lstHex(), Qt::Key_PageDown);
  QTest::keyClick(f.grid.lstHex(), Qt::Key_PageDown);
  QTest::keyClicks(f.grid.lstHex(), "Q");
  EXPECT_EQ(f.grid.Data().at(480), 'Q');
  // Byte 0 was the cell clicked at the start; it must stay zero, which shows that typing follows
  // the current byte and not that click.
  EXPECT_EQ(f.grid.Data().at(0), '\0');
  // 480 / 16 is row 30 of the first page, well below the 15 rows that fit, so the check below
  // passes only if the list has scrolled.
  const int row = static_cast<int>((480 - f.grid.PageStart()) / 16);
  const QRect shown = f.grid.lstHex()->viewport()->rect();
  EXPECT_TRUE(shown.intersects(f.grid.lstHex()->visualRect(f.grid.lstHex()->RowModel()->index(row, 1))));
}

// As with the arrows, having nothing to move to still counts as handled, and no offset is made up
// for an empty buffer.
TEST(EditingKeys, PageKeysInAnEmptyBufferAreHandledAndChangeNothing) {
  HexFixture f;
  f.grid.LoadData(QByteArray());
  for (const QString& key : {QString(QChar(0xF72D)), QString(QChar(0xF72C)), "C-" + QString(QChar(0xF72B)),
                             "C-" + QString(QChar(0xF729))}) {
    EXPECT_TRUE(f.Press(key));
    EXPECT_EQ(f.grid.CurrentOffset(), -1);
  }
}

// Starts one byte below the limit: the first append fits exactly, the second is refused with a
// beep and a message and leaves the bytes alone.
TEST(EditingLimit, AppendAndGrowStopAtTheLimit) {
  HexFixture f;
  f.grid.LoadData(Bytes(FileBytesIO::kByteLimit - 1));
  f.grid.AppendByte();
  EXPECT_EQ(f.grid.ByteCount(), FileBytesIO::kByteLimit);
  EXPECT_EQ(f.changes, 1);
  // AppendByte leaves the new byte's cell open for editing. Giving that edit up closes the editor
  // but keeps the byte.
  f.grid.lstHex()->EndCellEdit(false);
  EXPECT_TRUE(f.messages.isEmpty());
  f.grid.AppendByte();
  EXPECT_EQ(f.grid.ByteCount(), FileBytesIO::kByteLimit);
  EXPECT_EQ(f.beeps, 1);
  EXPECT_EQ(f.messages, QStringList{ctnHexEditorBRV::kLimitMessage});
  // Shift-Return at the limit is silent and handled.
  EXPECT_TRUE(f.Press("S-" + kReturn));
  EXPECT_EQ(f.beeps, 1);
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(f.grid.ByteCount(), FileBytesIO::kByteLimit);
}

// Fills the final two places by typing. The message belongs to the very last byte only, so "x" is
// silent while "y" and "z" each add one.
TEST(EditingLimit, TypingIntoTheLastByteSaysTheLimit) {
  HexFixture f;
  f.grid.LoadData(Bytes(FileBytesIO::kByteLimit - 2));
  f.grid.SelectOffset(FileBytesIO::kByteLimit - 2, false);  // the append position
  // Typing appends the last byte the editor holds, then types over it: each time it says so.
  f.Press("x");
  EXPECT_EQ(f.grid.ByteCount(), FileBytesIO::kByteLimit - 1);
  EXPECT_TRUE(f.messages.isEmpty());
  f.Press("y");
  EXPECT_EQ(f.grid.ByteCount(), FileBytesIO::kByteLimit);
  // Typing would normally move on, but a full buffer has no append position, so the offset stays
  // on the last byte and "z" overwrites "y".
  EXPECT_EQ(f.grid.CurrentOffset(), FileBytesIO::kByteLimit - 1);
  EXPECT_EQ(f.messages, QStringList{ctnHexEditorBRV::kLastByteMessage});
  f.Press("z");
  const QByteArray data = f.grid.Data();
  EXPECT_EQ(data.size(), FileBytesIO::kByteLimit);
  // The "a" is the fill byte from Bytes, "x" the first append, and "z" what replaced "y".
  EXPECT_EQ(data.right(3), QByteArray("axz"));
  EXPECT_EQ(f.messages.size(), 2);
}

// Completing the row and adding another would reach 104857616 bytes; growth is cut to the limit,
// so 10 bytes are added and the first of them becomes current.
TEST(EditingLimit, GrowByRowStopsAtTheLimit) {
  HexFixture f;
  f.grid.LoadData(Bytes(104857590));
  f.Press("S-" + kReturn);
  EXPECT_EQ(f.grid.ByteCount(), FileBytesIO::kByteLimit);
  EXPECT_EQ(f.grid.CurrentOffset(), 104857590);
}

// Follows one cell editor through unchanged, refused and accepted text. CommitPendingByte returns
// false on refusal and leaves the editor open, so a caller must check the result before moving
// away.
TEST(PendingByte, PendingTextCountsUntilCommittedAndRefusedTextKeepsTheEditor) {
  HexFixture f;
  f.grid.LoadData(QByteArray::fromHex("10"));
  f.grid.AppendByte();  // opens the new byte's cell showing 00
  ASSERT_TRUE(f.grid.lstHex()->IsEditingCell());
  EXPECT_EQ(f.grid.lstHex()->CellEditorText(), "00");
  // An open editor alone is not pending: its text still matches the byte.
  EXPECT_FALSE(f.grid.HasPendingByte());
  f.grid.lstHex()->SetCellEditorText("zz");
  // Text that differs counts as pending even when it is not valid hex; validity is judged on
  // commit.
  EXPECT_TRUE(f.grid.HasPendingByte());
  EXPECT_FALSE(f.grid.CommitPendingByte());
  EXPECT_TRUE(f.grid.lstHex()->IsEditingCell());
  EXPECT_EQ(f.beeps, 1);
  // A refused commit keeps page buttons from paging.
  f.grid.lstHex()->SetCellEditorText("AB");
  EXPECT_TRUE(f.grid.CommitPendingByte());
  EXPECT_FALSE(f.grid.lstHex()->IsEditingCell());
  EXPECT_FALSE(f.grid.HasPendingByte());
  EXPECT_EQ(f.Hex(), "10AB");
  EXPECT_EQ(f.grid.UndoCount(), 2);  // the append, then the overwrite
}

// A committed cell moves nowhere; the status is built again all the same, so a note of an untyped
// character goes with it, whether the value changed or not.
TEST(PendingByte, ACommittedCellClearsTheStatusNote) {
  // "AB" changes the byte 5A, while "5a" commits the value it already has, in lower case.
  for (const QString& text : {QStringLiteral("AB"), QStringLiteral("5a")}) {
    HexFixture f;
    f.grid.LoadData(QByteArray::fromHex("5A10"));
    f.grid.SelectOffset(0, false);
    f.Press(QString(QChar(0x20AC)));
    // Confirms the note is there first; otherwise the exact status check at the end would prove
    // nothing about clearing it.
    ASSERT_TRUE(f.Status().contains("U+00FF")) << qPrintable(f.Status());
    f.Press(kReturn);
    f.grid.lstHex()->SetCellEditorText(text);
    ASSERT_TRUE(f.grid.CommitPendingByte()) << qPrintable(text);
    EXPECT_EQ(f.Hex(), text.toUpper() + "10");
    // Compares the whole line, so any leftover note fails, and offset 0 shows that the commit did
    // not advance.
    EXPECT_EQ(f.Status(), "2 bytes" + kBullet + "Offset 0x0") << qPrintable(text);
  }
}

// Here the edit ends through EndCellEdit(true), not CommitPendingByte: refused text must not
// linger in the cell, which shows the byte's value again while the data stays as it was.
TEST(PendingByte, RefusedCellEditPutsTheTextBack) {
  HexFixture f;
  f.grid.LoadData(QByteArray::fromHex("5A"));
  f.grid.SelectOffset(0, false);
  f.Press(kReturn);
  f.grid.lstHex()->SetCellEditorText("XY");
  f.grid.lstHex()->EndCellEdit(true);
  EXPECT_EQ(f.grid.lstHex()->CellTextAt(0, 1), "5A");
  EXPECT_EQ(f.Hex(), "5A");
}

}  // namespace
