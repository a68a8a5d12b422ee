/*
 * Drives wndPrompt through its static calls and its child widgets, checking the layout, the number
 * filter, the answers returned and the sheet that stands over a window during long work. The
 * asking calls block until the prompt closes, so a test first queues its checks and clicks with
 * WhenPromptShows and only then asks. The work-sheet tests swap the scheduler for FakeScheduler,
 * so delays pass only when Advance is called. Entries returned by ActiveWork outlast a single
 * call, so these tests end their work or delete its owner before they finish.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "common/AccessibleEvents.h"
#include "core/NumericText.h"
#include "windows/wndPrompt.h"

namespace {

// Runs `act` on the prompt once it is shown modally.
void WhenPromptShows(std::function<void(wndPrompt*)> act) {
  // The zero timer fires on the first event loop turn, and here that loop is the one the modal
  // call runs. So this must be queued before Ask or AskFields: after the call it would come too
  // late to close the prompt.
  QTimer::singleShot(0, [act] {
    auto* prompt = qobject_cast<wndPrompt*>(QApplication::activeModalWidget());
    if (!prompt) {
      // Used when the active modal widget is not a wndPrompt. A hidden prompt is passed over, and
      // with several visible the last one in the list is taken.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<wndPrompt*>(w); p && p->isVisible()) prompt = p;
      }
    }
    // A failed ASSERT returns from this lambda alone, so `act` never gets a null prompt, but the
    // test body goes on.
    ASSERT_NE(prompt, nullptr);
    act(prompt);
  });
}

}  // namespace

// The second argument of ValidJSONNumber asks whether the text could still grow into a number. In
// this table each complete number is also partial, but not the reverse: "1e+" needs one more
// digit, and "007" passes as partial although JSON bars leading zeros. "+1" and ".5" fail both
// ways, since a JSON number starts with a minus or a digit.
TEST(NumericTextJSON, TellsCompleteAndGrowingNumbers) {
  const struct {
    const char* text;
    bool complete, partial;
  } cases[] = {
      {"", false, true},     {"-", false, true},      {"0", true, true},       {"007", false, true},
      {"1.", false, true},   {"1e", false, true},     {"1e+", false, true},    {"1.5", true, true},
      {"1e5", true, true},   {"-0.25", true, true},   {"+1", false, false},    {".5", false, false},
      {"1a", false, false},  {" 1", false, false},    {"1.5e-3", true, true},  {"--1", false, false},
      {"1.2.3", false, false}, {"abc", false, false}, {"1E9", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumericText::ValidJSONNumber(c.text, false), c.complete) << c.text;
    EXPECT_EQ(NumericText::ValidJSONNumber(c.text, true), c.partial) << c.text;
  }
}

// Rows add up from a top of 20: a name row takes 57, and a value row 36 for Boolean, 59 for Number
// or 109 for multi-line text. Name with Number gives 20 + 57 + 59 = 136 for the buttons. Kinds
// match in either case, and an empty kind is laid out as String.
TEST(ValuePrompt, FieldLayoutFollowsTheRowsAsked) {
  const struct {
    const char* nameLabel;
    const char* valueLabel;
    const char* kind;
    int buttonsTop, height;
  } cases[] = {
      {"Name", "", "String", 77, 117},  {"Name", "Value", "Boolean", 113, 153},
      {"Name", "Value", "Number", 136, 176}, {"Name", "Value", "String", 186, 226},
      {"", "Value", "boolean", 56, 102},  // 96 asked; the 102 minimum holds
      {"", "Value", "NUMBER", 79, 119},  {"", "Value", "", 129, 169}, {"", "", "", 20, 102},
  };
  for (const auto& c : cases) {
    // A new prompt for each row, so no position or hidden field carries over from the layout
    // before.
    wndPrompt prompt;
    prompt.ConfigureFields(c.nameLabel, "n", c.valueLabel, "1", "Save", c.kind);
    EXPECT_EQ(prompt.btnOK->y(), c.buttonsTop) << c.nameLabel << "/" << c.valueLabel << "/" << c.kind;
    EXPECT_EQ(prompt.btnCancel->y(), c.buttonsTop);
    // The height is the button top plus 40, but not under 102: with no rows 20 + 40 = 60 becomes
    // 102.
    EXPECT_EQ(prompt.height(), c.height) << c.nameLabel << "/" << c.valueLabel << "/" << c.kind;
    EXPECT_EQ(prompt.btnOK->text(), "Save");
  }
}

TEST(ValuePrompt, NumberFilterPutsBadInputBack) {
  wndPrompt prompt;
  prompt.ConfigureFields("", "", "Value", "12", "OK", "Number");
  prompt.show();
  QLineEdit* field = prompt.txtNumberValue;
  ASSERT_EQ(field->text(), "12");
  EXPECT_TRUE(prompt.btnOK->isEnabled());

  field->setFocus();
  // Between the 1 and the 2, so the key would make "1a2". Position 1 afterwards shows the cursor
  // is restored too; a plain setText would leave it at the end, 2.
  field->setCursorPosition(1);
  QTest::keyClick(field, Qt::Key_A);
  EXPECT_EQ(field->text(), "12");
  EXPECT_EQ(field->cursorPosition(), 1);

  // Two rules meet here: the filter keeps text that may still become a number, while OK needs a
  // complete one. So "1." stays with OK off. In "1x2" only the x is refused, and the 2 then lands
  // after the 1, giving "12".
  const struct {
    const char* typed;  // typed at the start of an empty field
    const char* kept;
    bool okEnabled;
  } cases[] = {
      {"+", "", false}, {".", "", false}, {"-", "-", false}, {"1.", "1.", false}, {"1e", "1e", false},
      {"007", "007", false}, {"1.5", "1.5", true}, {"1e5", "1e5", true}, {"-0.25", "-0.25", true}, {"1x2", "12", true},
  };
  for (const auto& c : cases) {
    field->selectAll();
    // Clearing must pass the filter as well: empty text counts as a partial number, so each case
    // starts from an empty field.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, c.typed);
    EXPECT_EQ(field->text(), c.kept) << c.typed;
    EXPECT_EQ(prompt.btnOK->isEnabled(), c.okEnabled) << c.typed;
  }
}

// The number field puts a refused key back without a message: a reader on the field is told why,
// once for each key put back, and the reason goes with the next key taken.
TEST(ValuePrompt, ARefusedNumberKeyIsToldOnTheField) {
  wndPrompt prompt;
  prompt.ConfigureFields("", "", "Value", "12", "OK", "Number");
  prompt.show();
  prompt.activateWindow();
  // A widget has focus only while its window is active, so the hasFocus check below depends on
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
  QLineEdit* field = prompt.txtNumberValue;
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  field->setCursorPosition(2);
  // The rows run in order on one field, each starting from the text the last one left: "12",
  // "123", "123e", "123e-". Moving a row changes what the later ones should expect.
  const struct {
    const char* typed;
    const char* kept;
    bool refused;
  } cases[] = {
      {"a", "12", true}, {"a", "12", true}, {"3", "123", false}, {"+", "123", true}, {"e", "123e", false},
      {"e", "123e", true}, {"-", "123e-", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Made anew for each key, so the count below covers that key alone.
    AccessibleEvents told;
    QTest::keyClicks(field, c.typed);
    EXPECT_EQ(field->text(), c.kept);
    // The second "a" is refused for the same reason as the first and must still be announced, so
    // an unchanged description is no ground for silence. The "3" after it empties the description,
    // and that clearing must raise no event.
    EXPECT_EQ(told.Of(QAccessible::DescriptionChanged).size(), c.refused ? 1 : 0) << told.lines.join('\n').toStdString();
    EXPECT_EQ(field->accessibleDescription().isEmpty(), !c.refused);
    // Nothing is shown for it: no box, and the prompt keeps the keys.
    EXPECT_EQ(QApplication::activeWindow(), &prompt);
  }
}

TEST(ValuePrompt, ANonNumberValueKeepsOkOffUntilReplaced) {
  wndPrompt prompt;
  // The starting value is set without passing the filter, so "abc" stays visible and only OK is
  // held back.
  prompt.ConfigureFields("", "", "Value", "abc", "OK", "Number");
  prompt.show();
  EXPECT_EQ(prompt.txtNumberValue->text(), "abc");
  EXPECT_FALSE(prompt.btnOK->isEnabled());
  prompt.txtNumberValue->setCursorPosition(3);
  // Backspace would leave "ab", which cannot grow into a number either, so even a deletion is put
  // back.
  QTest::keyClick(prompt.txtNumberValue, Qt::Key_Backspace);
  EXPECT_EQ(prompt.txtNumberValue->text(), "abc");
  // Typing over a selection replaces it in one edit: the filter sees "4" and never a mix with the
  // old text. It is the way out of a value that cannot be edited key by key.
  prompt.txtNumberValue->selectAll();
  QTest::keyClicks(prompt.txtNumberValue, "4");
  EXPECT_EQ(prompt.txtNumberValue->text(), "4");
  EXPECT_TRUE(prompt.btnOK->isEnabled());
}

TEST(ValuePrompt, AskAnswersOkAndCancel) {
  WhenPromptShows([](wndPrompt* prompt) {
    EXPECT_EQ(prompt->txtValue->placeholderText(), "Line number");
    EXPECT_EQ(prompt->txtValue->text(), "7");
    EXPECT_EQ(prompt->txtValue->maxLength(), 256);
    // The field holds the default answer, so the prompt shows as a label above it, and the
    // window grows to keep everything inside.
    EXPECT_TRUE(prompt->lblFieldName->isVisible());
    EXPECT_EQ(prompt->lblFieldName->text(), "Line number");
    // Checks order from top to bottom: the label ends no lower than the field starts, and the
    // field ends above the buttons.
    EXPECT_LE(prompt->lblFieldName->geometry().bottom(), prompt->txtValue->y());
    EXPECT_LT(prompt->txtValue->geometry().bottom(), prompt->btnOK->y());
    EXPECT_TRUE(prompt->rect().contains(prompt->btnOK->geometry()));
    EXPECT_GT(prompt->height(), 102);
    prompt->txtValue->setText("42");
    prompt->btnOK->click();
  });
  // The click on OK inside the queued lambda is what lets this call return.
  EXPECT_EQ(wndPrompt::Ask(nullptr, "Go to Line", "Line number", "7"), std::make_pair(true, QString("42")));

  WhenPromptShows([](wndPrompt* prompt) {
    EXPECT_TRUE(prompt->lblFieldName->isHidden()) << "no prompt text, no label";
    EXPECT_EQ(prompt->height(), 102);
    prompt->txtValue->setText("typed");
    prompt->btnCancel->click();
  });
  // Cancel gives back an empty string, neither the default "x" nor the "typed" text.
  EXPECT_EQ(wndPrompt::Ask(nullptr, "Go to Line", "", "x"), std::make_pair(false, QString()));

  WhenPromptShows([](wndPrompt* prompt) {
    prompt->txtValue->clear();
    prompt->btnOK->click();
  });
  // An empty answer is valid. Only the flag tells it from Cancel, so callers must test the flag
  // and not the text.
  EXPECT_EQ(wndPrompt::Ask(nullptr, "T", "", ""), std::make_pair(true, QString()));
}

TEST(ValuePrompt, FieldPromptsReturnTextForEveryKind) {
  WhenPromptShows([](wndPrompt* prompt) {
    EXPECT_TRUE(prompt->chkBooleanValue->isChecked());
    EXPECT_TRUE(prompt->lblFieldValue->isHidden());
    prompt->chkBooleanValue->setChecked(false);
    prompt->btnOK->click();
  });
  // "TRUE" ticks the box whatever its case, and the answer comes back as lower-case text, here
  // "false" after the box is cleared.
  std::optional<PromptFields> answer =
      wndPrompt::AskFields(nullptr, "Edit", "Key", "flag", "Value", "TRUE", "Save", "boolean");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->name, "flag");
  EXPECT_EQ(answer->value, "false");

  WhenPromptShows([](wndPrompt* prompt) {
    prompt->txtFieldValue->setPlainText("two\nlines");
    prompt->btnOK->click();
  });
  answer = wndPrompt::AskFields(nullptr, "Edit", "Key", "k", "Value", "v", "OK", "String");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value, "two\nlines");

  WhenPromptShows([](wndPrompt* prompt) { prompt->btnCancel->click(); });
  // Cancel yields no PromptFields at all, unlike OK on empty fields, which yields one holding
  // empty strings.
  EXPECT_FALSE(wndPrompt::AskFields(nullptr, "Edit", "Key", "k", "Value", "v", "OK", "").has_value());

  WhenPromptShows([](wndPrompt* prompt) {
    EXPECT_EQ(prompt->btnOK->y(), 20);
    prompt->btnOK->click();
  });
  // Without labels neither row is laid out, so the buttons move up to 20. The passed "n" and "v"
  // are not echoed: a field that was not asked for answers with an empty string.
  answer = wndPrompt::AskFields(nullptr, "Edit", "", "n", "", "v", "OK", "");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->name, "");
  EXPECT_EQ(answer->value, "");
}

// The multi-line value takes Return as a line end; Ctrl+Return applies and Escape cancels.
TEST(ValuePrompt, TheMultiLineValueAppliesOnCtrlReturnAndCancelsOnEscape) {
  WhenPromptShows([](wndPrompt* prompt) {
    prompt->txtFieldValue->setFocus();
    // Typing starts after the existing "a"; at the start of the text the result would not be
    // "a\nb".
    prompt->txtFieldValue->moveCursor(QTextCursor::End);
    QTest::keyClick(prompt->txtFieldValue, Qt::Key_Return);
    QTest::keyClicks(prompt->txtFieldValue, "b");
    QTest::keyClick(prompt->txtFieldValue, Qt::Key_Return, Qt::ControlModifier);
    if (prompt->isVisible()) prompt->btnCancel->click();  // not applied: the test fails, not hangs
  });
  std::optional<PromptFields> answer = wndPrompt::AskFields(nullptr, "Edit XML Text", "", "", "Text", "a", "Apply", "");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value, "a\nb");

  WhenPromptShows([](wndPrompt* prompt) {
    prompt->txtFieldValue->setFocus();
    QTest::keyClicks(prompt->txtFieldValue, "typed");
    QTest::keyClick(prompt->txtFieldValue, Qt::Key_Escape);
    // Reached only if Escape left the prompt open. OK then yields an answer and fails the check
    // below, whereas Cancel would give the same empty result as Escape and hide the difference.
    if (prompt->isVisible()) prompt->btnOK->click();
  });
  EXPECT_FALSE(wndPrompt::AskFields(nullptr, "Edit XML Text", "", "", "Text", "a", "Apply", "").has_value());
}

// A line edit keeps 32,767 characters of a paste unless told otherwise; a document's names and
// values come back whole, where Ask's answer keeps its designed 256.
TEST(ValuePrompt, FieldPromptsHoldAPastedValueWhole) {
  const QString text(100000, QLatin1Char('k'));
  // A 1 followed by 99,999 zeros is 100,000 characters long and still a complete JSON number, so
  // the filter keeps it and OK stays enabled.
  const QString number = QStringLiteral("1") + QString(99999, QLatin1Char('0'));
  const struct {
    const char* kind;
    QString value;
  } cases[] = {{"String", text}, {"Number", number}};
  for (const auto& c : cases) {
    // Capturing by reference works because the lambda runs inside the AskFields call below, while
    // `c` and `text` are still alive.
    WhenPromptShows([&](wndPrompt* prompt) {
      prompt->txtValue->selectAll();
      prompt->txtValue->insert(text);  // what a paste does
      // The visible value field shows which kind was asked; text put into the hidden one would not
      // come back.
      if (prompt->txtNumberValue->isVisible()) {
        prompt->txtNumberValue->selectAll();
        prompt->txtNumberValue->insert(c.value);
      } else {
        prompt->txtFieldValue->setPlainText(c.value);
      }
      prompt->btnOK->click();
    });
    const std::optional<PromptFields> answer =
        wndPrompt::AskFields(nullptr, "Edit", "Key", "k", "Value", "1", "OK", c.kind);
    ASSERT_TRUE(answer.has_value()) << c.kind;
    EXPECT_EQ(answer->name.size(), text.size()) << c.kind;
    EXPECT_EQ(answer->value.size(), c.value.size()) << c.kind;
    // A bare comparison, so a mismatch does not print two strings of 100,000 characters.
    EXPECT_TRUE(answer->value == c.value) << c.kind;
  }
  WhenPromptShows([&](wndPrompt* prompt) {
    prompt->txtValue->insert(text);
    prompt->btnOK->click();
  });
  EXPECT_EQ(wndPrompt::Ask(nullptr, "T", "", "").second.size(), 256);
}

TEST(ValuePrompt, ChoicePromptsPreselectAndChoose) {
  // With no choices the call returns at once without a value. Nothing is queued to close a prompt,
  // so showing one here would block the test.
  EXPECT_FALSE(wndPrompt::AskChoiceFields(nullptr, "T", "Name", "", "Type", "", "OK", {}, false).has_value());

  // Preselection tries an exact match first: "dup" picks row 3 although "DUP" stands at 2. Failing
  // that, case is ignored, so "text" finds "TEXT" at 1, and an unknown value falls back to row 0.
  const struct {
    const char* preselect;
    int row;
  } cases[] = {{"text", 1}, {"nothing", 0}, {"dup", 3}};
  for (const auto& c : cases) {
    WhenPromptShows([row = c.row](wndPrompt* prompt) {
      EXPECT_EQ(prompt->popFieldChoice->currentIndex(), row);
      // The popup sits 21 below the top of its row. The name row ends at 77, giving 98; without it
      // the row starts at 20, giving the 41 checked further down.
      EXPECT_EQ(prompt->popFieldChoice->y(), 20 + 77 - 20 + 21 + 0) << "value popup below the name row";
      prompt->btnOK->click();
    });
    const std::optional<PromptFields> answer = wndPrompt::AskChoiceFields(
        nullptr, "Column", "Name", "col", "Type", c.preselect, "OK", {"INTEGER", "TEXT", "DUP", "dup"}, false);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->name, "col");
  }

  WhenPromptShows([](wndPrompt* prompt) {
    EXPECT_EQ(prompt->popFieldChoice->y(), 41);
    EXPECT_TRUE(prompt->txtValue->isHidden());
    EXPECT_EQ(prompt->txtFieldValue->toPlainText(), "body");
    prompt->popFieldChoice->setCurrentIndex(0);
    prompt->btnOK->click();
  });
  // The last argument, true, makes the popup choose the name while the value becomes multi-line
  // text. "b" is preselected and the lambda picks row 0, so "a" shows that the choice made is
  // returned.
  const std::optional<PromptFields> named =
      wndPrompt::AskChoiceFields(nullptr, "T", "Element", "b", "Text", "body", "OK", {"a", "b"}, true);
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->name, "a");
  EXPECT_EQ(named->value, "body");
}

// ---- work-progress sheet ----

namespace {

// A fake clock for the tracker's delayed presentation.
struct FakeScheduler {
  struct Due {
    // Absolute time on the fake clock, not a delay.
    qint64 at;
    std::function<void()> callback;
  };
  qint64 now = 0;
  QList<Due> due;

  FakeScheduler() {
    // The installed lambda holds `this`, so the scheduler must stay in place for as long as it is
    // installed; the destructor takes it out.
    wndPrompt::SetScheduler([this](int delay, std::function<void()> callback) {
      due.append({now + delay, std::move(callback)});
    });
  }
  ~FakeScheduler() { wndPrompt::SetScheduler(nullptr); }

  // Runs callbacks in order of due time, searching again after each one because a callback may
  // schedule another. With a 2000 ms start and retries every 200, Advance(2600) runs those at
  // 2000, 2200, 2400 and 2600 in one call.
  void Advance(qint64 ms) {
    const qint64 until = now + ms;
    for (;;) {
      qsizetype next = -1;
      for (qsizetype i = 0; i < due.size(); ++i) {
        // The strict comparison lets the earlier queued of two equal times run first.
        if (due.at(i).at <= until && (next < 0 || due.at(i).at < due.at(next).at)) next = i;
      }
      if (next < 0) break;
      // Taken out before it runs, since the callback may append to `due`, and a reference into the
      // list could then dangle.
      Due item = due.takeAt(next);
      // The clock stands at the item's own time during its callback, so a delay asked for there
      // counts from that moment and not from the end of the step.
      now = item.at;
      item.callback();
    }
    now = until;
  }
};

// Null both when the owner has no entry and when its work is tracked but the sheet is not up yet.
wndPrompt* SheetOf(QWidget* owner) {
  const auto entry = wndPrompt::ActiveWork().value(owner);
  return entry ? entry->sheet.data() : nullptr;
}

// The caller owns the widget and deletes it. It returns a value, so it can use EXPECT but not
// ASSERT.
QWidget* ShownOwner() {
  auto* owner = new QWidget;
  owner->resize(500, 400);
  owner->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(owner));
  return owner;
}

}  // namespace

TEST(WorkSheet, ShowsOnlyForWorkThatLasts) {
  FakeScheduler clock;
  QWidget* owner = ShownOwner();
  int stops = 0;
  wndPrompt::TrackWork(owner, true, "Reading…", [&stops] { ++stops; });
  // One millisecond short of the 2000 ms delay. The second report at 1999 does not start the wait
  // again: the sheet still appears at 2000, with the newer caption but the first report's stop
  // callback.
  clock.Advance(1999);
  EXPECT_EQ(SheetOf(owner), nullptr);
  wndPrompt::TrackWork(owner, true, "Reading 50%", [] {});  // a later caption, another callback
  clock.Advance(1);
  wndPrompt* sheet = SheetOf(owner);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->lblFieldName->text(), "Reading 50%");
  EXPECT_EQ(sheet->size(), QSize(400, 96));
  EXPECT_EQ(sheet->btnCancel->geometry(), QRect(300, 56, 80, 20));
  EXPECT_EQ(sheet->btnCancel->text(), "Stop");
  EXPECT_TRUE(sheet->btnOK->isHidden());
  EXPECT_FALSE(sheet->arwWork->isHidden());

  sheet->btnCancel->click();
  sheet->btnCancel->click();
  EXPECT_EQ(stops, 1);  // the first report's callback, once
  EXPECT_FALSE(sheet->btnCancel->isEnabled());
  EXPECT_EQ(sheet->lblFieldName->text(), "Stopping…");
  // Once Stop is pressed, later progress captions no longer replace the stopping text.
  wndPrompt::TrackWork(owner, true, "Reading 90%", nullptr);
  EXPECT_EQ(sheet->lblFieldName->text(), "Stopping…");

  QPointer<wndPrompt> gone(sheet);
  wndPrompt::TrackWork(owner, false, QString(), nullptr);
  EXPECT_FALSE(wndPrompt::ActiveWork().contains(owner));
  // Objects given to deleteLater normally go when the event loop turns. No loop runs here, so the
  // deferred deletes are flushed by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  wndPrompt::TrackWork(owner, false, QString(), nullptr);  // harmless twice
  delete owner;
}

// The work sheet stands centred over its window and follows it when the window is resized.
TEST(WorkSheet, StaysOverItsWindowWhenTheWindowIsResized) {
  FakeScheduler clock;
  QWidget* owner = ShownOwner();
  owner->setGeometry(200, 150, 420, 300);  // within the offscreen 800 x 600 screen
  wndPrompt::TrackWork(owner, true, "Reading…", nullptr);
  clock.Advance(2000);
  wndPrompt* sheet = SheetOf(owner);
  ASSERT_NE(sheet, nullptr);
  // Halving whole pixels can round either way, hence the slack of 2. For the window at 200,150
  // sized 420 x 300 the centre is 409,299, so a 400 x 96 sheet belongs at 209,251.
  const auto centred = [owner](const QWidget* shown) {
    const QPoint want = owner->geometry().center() - QPoint(shown->width() / 2, shown->height() / 2);
    return (shown->pos() - want).manhattanLength() <= 2;
  };
  EXPECT_TRUE(centred(sheet)) << sheet->pos().x() << "," << sheet->pos().y();
  // No wait follows, so the sheet must already have moved when resize returns.
  owner->resize(560, 420);
  EXPECT_TRUE(centred(sheet)) << sheet->pos().x() << "," << sheet->pos().y();
  wndPrompt::TrackWork(owner, false, QString(), nullptr);
  delete owner;
}

TEST(WorkSheet, ShortOrRestartedWorkShowsNothingEarly) {
  FakeScheduler clock;
  QWidget* owner = ShownOwner();
  wndPrompt::TrackWork(owner, true, "a", nullptr);
  clock.Advance(1500);
  wndPrompt::TrackWork(owner, false, QString(), nullptr);
  wndPrompt::TrackWork(owner, true, "b", nullptr);
  clock.Advance(600);  // the first schedule falls due and finds its entry inactive
  EXPECT_EQ(SheetOf(owner), nullptr);
  // Work "b" began at 1500, and 600 + 1400 more reaches 3500, its own full 2000 ms. The leftover
  // timer from "a" at 2000 must not bring the sheet up early.
  clock.Advance(1400);
  ASSERT_NE(SheetOf(owner), nullptr);
  EXPECT_EQ(SheetOf(owner)->lblFieldName->text(), "b");

  // An empty stop callback: Stop does nothing and stays enabled.
  SheetOf(owner)->btnCancel->click();
  EXPECT_TRUE(SheetOf(owner)->btnCancel->isEnabled());
  wndPrompt::TrackWork(owner, false, QString(), nullptr);
  delete owner;
}

TEST(WorkSheet, WaitsForAHiddenOrBusyOwnerEvery200ms) {
  FakeScheduler clock;
  QWidget* owner = ShownOwner();
  owner->hide();
  wndPrompt::TrackWork(owner, true, "busy", nullptr);
  // The first try at 2000 and the retries up to 2600 all find the owner hidden. Just one callback
  // is then pending, at 2800, so retries replace each other and do not pile up.
  clock.Advance(2000 + 200 * 3);
  EXPECT_EQ(SheetOf(owner), nullptr);
  ASSERT_EQ(clock.due.size(), 1);
  EXPECT_EQ(clock.due.first().at, clock.now + 200);

  // A visible window-modal dialog also holds the sheet back, even though the owner itself is shown
  // again. As a child it is deleted with the owner.
  auto* dialog = new QWidget(owner, Qt::Dialog);
  dialog->setWindowModality(Qt::WindowModal);
  owner->show();
  dialog->show();
  clock.Advance(400);
  EXPECT_EQ(SheetOf(owner), nullptr);
  dialog->hide();
  // One retry interval after the dialog is hidden is enough; the 2000 ms wait does not begin
  // again.
  clock.Advance(200);
  EXPECT_NE(SheetOf(owner), nullptr);
  wndPrompt::TrackWork(owner, false, QString(), nullptr);
  delete owner;
}

TEST(WorkSheet, EachOwnerHasItsOwnSheetAndAGoneOwnerLeavesNoEntry) {
  FakeScheduler clock;
  QWidget* first = ShownOwner();
  QWidget* second = ShownOwner();
  int firstStops = 0, secondStops = 0;
  wndPrompt::TrackWork(first, true, "one", [&] { ++firstStops; });
  wndPrompt::TrackWork(second, true, "two", [&] { ++secondStops; });
  clock.Advance(2000);
  ASSERT_NE(SheetOf(first), nullptr);
  ASSERT_NE(SheetOf(second), nullptr);
  EXPECT_NE(SheetOf(first), SheetOf(second));
  SheetOf(first)->btnCancel->click();
  EXPECT_EQ(firstStops, 1);
  EXPECT_EQ(secondStops, 0);
  EXPECT_TRUE(SheetOf(second)->btnCancel->isEnabled());

  delete first;  // destroyed without reporting the end of its work
  // The pointer serves only as a key here and is not dereferenced, so it may be used after the
  // delete.
  EXPECT_FALSE(wndPrompt::ActiveWork().contains(first));
  wndPrompt::TrackWork(second, false, QString(), nullptr);
  EXPECT_TRUE(wndPrompt::ActiveWork().isEmpty());

  // An owner destroyed before its sheet fell due: the presentation finds it gone.
  auto* third = ShownOwner();
  wndPrompt::TrackWork(third, true, "three", nullptr);
  delete third;
  clock.Advance(2000);
  EXPECT_TRUE(wndPrompt::ActiveWork().isEmpty());
  delete second;
}

// A screen reader names each field of a field prompt after the label above it.
TEST(ValuePrompt, EachFieldIsNamedAfterItsLabel) {
  const struct {
    const char* kind;
    std::function<QWidget*(const wndPrompt&)> value;
  } cases[] = {
      {"String", [](const wndPrompt& p) -> QWidget* { return p.txtFieldValue; }},
      {"Number", [](const wndPrompt& p) -> QWidget* { return p.txtNumberValue; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    wndPrompt prompt;
    // The prompt is never shown, so the names must be in place as soon as ConfigureFields returns.
    prompt.ConfigureFields("Property name", "n", "String value", "1", "Save", c.kind);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(prompt.txtValue)->text(QAccessible::Name), "Property name");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(c.value(prompt))->text(QAccessible::Name), "String value");
  }
}

// The sheet keeps the owner's content from input, but not its menu bar: a menu opens from the
// bar, and the bar's shortcuts typed on the sheet run the owner's commands (Close and Quit reach
// their question while work runs).
TEST(WorkSheet, TheOwnersMenuBarAndItsShortcutsStayLive) {
  FakeScheduler clock;
  QMainWindow owner;
  auto* field = new QLineEdit(&owner);
  owner.setCentralWidget(field);
  QMenu* file = owner.menuBar()->addMenu(QStringLiteral("File"));
  QAction* close = file->addAction(QStringLiteral("Close"));
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  QAction* off = file->addAction(QStringLiteral("Off"));
  off->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  off->setEnabled(false);
  int closes = 0;
  int offs = 0;
  QWidget* activeAtClose = nullptr;
  QObject::connect(close, &QAction::triggered, [&] {
    ++closes;
    // Recorded inside the handler, because it matters which window is active while the command
    // runs, not afterwards.
    activeAtClose = QApplication::activeWindow();
  });
  QObject::connect(off, &QAction::triggered, [&] { ++offs; });
  owner.resize(500, 400);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  int stops = 0;
  wndPrompt::TrackWork(&owner, true, "Reading…", [&stops] { ++stops; });
  clock.Advance(2000);
  wndPrompt* sheet = SheetOf(&owner);
  ASSERT_NE(sheet, nullptr);

  // The key goes to the sheet, not to the owner, so the shortcut has to be passed on to the menu
  // bar's action.
  QTest::keyClick(sheet, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(activeAtClose, &owner) << "the command reaches the owner";
  QTest::keyClick(sheet, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);  // no such command here
  EXPECT_EQ(offs, 0) << "a disabled command stays disabled";
  EXPECT_EQ(stops, 0) << "only Stop and Escape stop";

  // The bar opens its menu; the content takes no click and no typing.
  QTest::mouseClick(owner.menuBar(), Qt::LeftButton, {}, owner.menuBar()->actionGeometry(file->menuAction()).center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000));
  // An open menu takes mouse and key input itself, so it is closed first; otherwise the checks
  // below would not show that the sheet blocks the field.
  file->hide();
  QTest::mouseClick(field, Qt::LeftButton);
  QTest::keyClicks(field, "typed");
  EXPECT_EQ(field->text(), QString());

  wndPrompt::TrackWork(&owner, false, QString(), nullptr);
  // Lets the event loop turn once so that work queued when the sheet closed can finish before
  // typing resumes.
  QTest::qWait(1);
  QTest::keyClicks(field, "typed");
  EXPECT_EQ(field->text(), QStringLiteral("typed")) << "the content takes input again once the work ends";
}
