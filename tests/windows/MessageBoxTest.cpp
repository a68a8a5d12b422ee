#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

#include "common/AccessibleWalk.h"
#include "common/MouseSelection.h"
#include "windows/MessageBoxLayout.h"
#include "windows/WindowBRV.h"
#include "windows/MessageBoxes.h"
#include "windows/ccMsgBox.h"
#include "windows/wndMsgBox.h"
#include "windows/wndMsgBoxModal.h"
#include "windows/wndMsgBoxSheet.h"

using MessageBoxLayout::Compute;
using MessageBoxLayout::SplitMessage;

TEST(MessageBoxText, SplitsAtTheFirstBlankLine) {
  const struct {
    const char* message;
    bool quote;
    const char* header;
    const char* description;
  } cases[] = {
      {"Just one line", false, "Just one line", ""},
      {"\n\nNo header", false, "", "No header"},
      {"Title\r\n\r\nBody", false, "Title", "Body"},
      {"Title\n\nBody", false, "Title", "Body"},
      {"Title\r\rBody", false, "Title", "Body"},
      {"A\n\nB\n\nC", false, "A", "B\n\nC"},
      {"A\n\n\nB", false, "A", "\nB"},
      {"It's done", true, "It\"s done", ""},
      {"It's done", false, "It's done", ""},
      {"Line one\nline two", false, "Line one\nline two", ""},
  };
  for (const auto& c : cases) {
    const MessageBoxLayout::MessageText text = SplitMessage(QString::fromUtf8(c.message), c.quote);
    EXPECT_EQ(text.header, QString::fromUtf8(c.header)) << c.message;
    EXPECT_EQ(text.description, QString::fromUtf8(c.description)) << c.message;
  }
}

TEST(MessageBoxLayout, GrowsWithTheTextAndStopsAtTheScreen) {
  const QRect usable(0, 25, 1440, 875);
  const struct {
    bool hasHeader;
    int header, description;
    qint64 windowTop;
    int descriptionTop, descriptionHeight, buttonTop, windowHeight;
  } cases[] = {
      {true, 17, 14, 100, 40, 14, 91, 131},     // icon-bound
      {false, 0, 14, 100, 15, 14, 91, 131},     // the description takes the header's place
      {true, 17, 200, 100, 40, 200, 252, 292},  // a long description grows the window
      {true, 17, 400, 700, 40, 100, 152, 192},  // cut to the room left on the screen
      {true, 17, 400, 870, 40, 0, 52, 92},      // no room at all: no negative height
  };
  for (const auto& c : cases) {
    const MessageBoxLayout::Layout layout = Compute(c.hasHeader, c.header, c.description, c.windowTop, usable);
    EXPECT_EQ(layout.headerVisible, c.hasHeader);
    EXPECT_EQ(layout.descriptionTop, c.descriptionTop) << c.description << "@" << c.windowTop;
    EXPECT_EQ(layout.descriptionHeight, c.descriptionHeight) << c.description << "@" << c.windowTop;
    EXPECT_EQ(layout.buttonTop, c.buttonTop) << c.description << "@" << c.windowTop;
    EXPECT_EQ(layout.windowHeight, c.windowHeight) << c.description << "@" << c.windowTop;
  }
  // Without a screen nothing is cut.
  EXPECT_EQ(Compute(true, 17, 400, 700, std::nullopt).descriptionHeight, 400);
}

namespace {

void WhenModalShows(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

}  // namespace

TEST(MessageBox, ModalBoxShowsPlainTextAndReturnsWhenDismissed) {
  bool seen = false;
  WhenModalShows([&seen](QWidget* modal) {
    auto* box = qobject_cast<wndMsgBoxModal*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IncludeInWindowMenu);
    EXPECT_EQ(box->AnimationStyle(), 5);
    EXPECT_EQ(box->ctnMsgBox->lblHeader->text(), "<b>Could not open</b>");
    EXPECT_EQ(box->ctnMsgBox->lblHeader->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->ctnMsgBox->lblDescription->text(), "file.xyz");
    EXPECT_EQ(box->width(), 475);
    EXPECT_GE(box->height(), 131);
    seen = true;
    box->ctnMsgBox->btnDismiss->click();
  });
  CoreBasicUI::MsgBoxBRV("<b>Could not open</b>\n\nfile.xyz", false, true, false, nullptr);
  EXPECT_TRUE(seen);
}

// A reader meets a box as an alert and hears its text; a dialog-kind window is a dialog.
TEST(MessageBox, ABoxIsAnAlertNamedByItsTextAndADialogIsADialog) {
  const struct {
    const char* message;
    const char* name;
  } boxes[] = {{"Export complete\n\n3 records were written.", "Export complete 3 records were written."},
               {"Done", "Done"}};
  for (const auto& c : boxes) {
    CoreBasicUI::MsgBoxBRV(QString::fromUtf8(c.message), false, false, false, nullptr);
    wndMsgBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<wndMsgBox*>(w); b && b->isVisible()) box = b;
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::AlertMessage);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(c.name));
    box->ctnMsgBox->btnDismiss->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  WindowBRV dialog(nullptr, Qt::Dialog);
  dialog.setWindowTitle(QStringLiteral("Edit Record in Alpha"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&dialog)->role(), QAccessible::Dialog);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&dialog)->text(QAccessible::Name), "Edit Record in Alpha");
  auto* window = new WindowBRV();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  delete window;
}

// An alert has only OK, and Escape puts it away as OK does: modal, on its window or free.
TEST(MessageBox, EscapeClosesEveryKindOfBox) {
  const struct {
    const char* kind;
    bool modal, sheet;
  } kinds[] = {{"modal", true, false}, {"sheet", true, true}, {"free", false, false}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.kind);
    WindowBRV parent;
    parent.setAttribute(Qt::WA_DeleteOnClose, false);
    parent.show();
    QPointer<QWidget> box;
    bool escaped = false;
    const auto escape = [&box, &escaped](QWidget* shown) {
      box = shown;
      QWidget* keys = shown->focusWidget() ? shown->focusWidget() : shown;
      QTest::keyClick(keys, Qt::Key_Escape);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      escaped = box.isNull() || !box->isVisible();
      // Still up: put away, so that the modal call returns.
      if (!escaped) box->close();
    };
    if (kind.modal) {
      WhenModalShows(escape);
      CoreBasicUI::MsgBoxBRV("The SELECT failed.\n\nno such table: Beta", false, true, kind.sheet,
                             kind.sheet ? &parent : nullptr);
    } else {
      CoreBasicUI::MsgBoxBRV("Done", false, false, false, nullptr);
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<wndMsgBox*>(w); b && b->isVisible()) box = b;
      ASSERT_TRUE(box);
      escape(box);
    }
    EXPECT_TRUE(escaped);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The box's texts are selected by mouse and copied by Ctrl+C, yet neither label is a stop: Tab
// stays on OK, and a reader is told of no label that could take the focus.
TEST(MessageBox, ItsTextIsSelectedByMouseAndCopiedWithoutItsLabelsTakingTheFocus) {
  QGuiApplication::clipboard()->clear();
  QStringList copied;
  QStringList chains;
  bool focusable = true;
  WhenModalShows([&](QWidget* shown) {
    auto* box = qobject_cast<wndMsgBoxModal*>(shown);
    if (!box) {
      shown->close();
      return;
    }
    box->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    EXPECT_EQ(box->focusWidget(), box->ctnMsgBox->btnDismiss);
    focusable = false;
    for (QLabel* label : {box->ctnMsgBox->lblHeader, box->ctnMsgBox->lblDescription}) {
      focusable = focusable || label->focusPolicy() != Qt::NoFocus ||
                  QAccessible::queryAccessibleInterface(label)->state().focusable;
      const QString selected = DragAcross(label);
      EXPECT_FALSE(label->hasFocus());
      QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_C, Qt::ControlModifier);
      copied << selected << QGuiApplication::clipboard()->text();
    }
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Tab);
    if (box->focusWidget()) chains << AccessibleWalk::Names({box->focusWidget()});
    box->close();
  });
  CoreBasicUI::MsgBoxBRV("Could not open\n\nfile.xyz", false, true, false, nullptr);
  EXPECT_FALSE(focusable);
  EXPECT_EQ(copied, QStringList({"Could not open", "Could not open", "file.xyz", "file.xyz"}));
  EXPECT_EQ(chains, QStringList{"btnDismiss"});
}

TEST(MessageBox, SheetWithoutParentFallsBackToTheModalBox) {
  bool modalBox = false;
  WhenModalShows([&modalBox](QWidget* modal) {
    modalBox = qobject_cast<wndMsgBoxModal*>(modal) != nullptr;
    modal->close();
  });
  CoreBasicUI::MsgBoxBRV("Notice", false, true, true, nullptr);
  EXPECT_TRUE(modalBox);
}

TEST(MessageBox, NonModalBoxReturnsAtOnce) {
  CoreBasicUI::MsgBoxBRV("Done", false, false, false, nullptr);
  wndMsgBox* box = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* b = qobject_cast<wndMsgBox*>(w); b && b->isVisible()) box = b;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->IncludeInWindowMenu);
  QPointer<wndMsgBox> guard(box);
  box->ctnMsgBox->btnDismiss->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
}

TEST(MessageDialog, MapsThePressedButton) {
  const struct {
    const char* press;
    int expected;
  } cases[] = {{"Quit", 1}, {"Cancel", 0}, {"No", -1}, {"", 0}};
  for (const auto& c : cases) {
    WhenModalShows([press = QString(c.press)](QWidget* modal) {
      auto* dialog = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->textFormat(), Qt::PlainText);
      if (press.isEmpty()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* button : dialog->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == press) button->click();
      }
    });
    EXPECT_EQ(CoreBasicUI::MsgDialogBRV(2, "Quit now?", "Work is running.", true, "Quit", true, "Cancel", true, "No"),
              c.expected)
        << c.press;
  }
}

TEST(MessageDialog, EveryButtonHasItsOwnUnderlinedLetter) {
  const struct {
    QStringList captions;
    QStringList expected;
  } cases[] = {
      {{"Save", "Cancel", "Don\u2019t Save"}, {"&Save", "&Cancel", "&Don\u2019t Save"}},
      {{"Discard", "Keep Editing"}, {"&Discard", "&Keep Editing"}},
      {{"Stop", "Save"}, {"&Stop", "S&ave"}},                 // a later letter where the first is taken
      {{"Replace", "Remove", "Run"}, {"&Replace", "R&emove", "R&un"}},
      {{"Save & Close", "Cancel"}, {"&Save && Close", "&Cancel"}},  // its own & stays text
      {{"OK", "OK", "OK"}, {"&OK", "O&K", "OK"}},            // no letter left: none
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBoxLayout::WithMnemonics(c.captions), c.expected) << c.captions.join('|').toStdString();
}

// Alt and the underlined letter press a button, as a click does.
TEST(MessageDialog, AltAndTheLetterPressTheButton) {
  const struct {
    Qt::Key key;
    int expected;
  } cases[] = {{Qt::Key_S, 1}, {Qt::Key_D, -1}, {Qt::Key_C, 0}};
  for (const auto& c : cases) {
    QStringList shown;
    WhenModalShows([&shown, key = c.key](QWidget* modal) {
      auto* dialog = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(dialog, nullptr);
      for (QAbstractButton* button : dialog->buttons()) shown << button->text();
      dialog->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
      QTest::keyClick(dialog, key, Qt::AltModifier);
      // A key that pressed nothing leaves the box up: it is dismissed so that the case fails.
      // (The button's press is animated, so the box closes a moment later.)
      if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 2000)) dialog->done(99);
    });
    EXPECT_EQ(CoreBasicUI::MsgDialogBRV(1, "Save changes to \u201Cnotes\u201D?", QString(), true, "Save", true, "Cancel",
                                        true, "Don\u2019t Save"),
              c.expected)
        << c.key;
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"&Cancel", "&Don\u2019t Save", "&Save"}));
  }
}

TEST(MessageBox, SheetSitsOnItsParentAndBlocksOnlyWhenModal) {
  auto* parent = new WindowBRV;
  parent->resize(500, 400);
  parent->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent));
  bool onParent = false;
  QTimer::singleShot(0, [&onParent, parent] {
    for (QObject* child : parent->children()) {
      if (auto* sheet = qobject_cast<wndMsgBoxSheet*>(child); sheet && sheet->isVisible()) {
        onParent = sheet->windowModality() == Qt::WindowModal;
        sheet->ctnMsgBox->btnDismiss->click();
      }
    }
  });
  CoreBasicUI::MsgBoxBRV("Saved", false, true, true, parent);
  EXPECT_TRUE(onParent);

  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the dismissed sheet goes
  CoreBasicUI::MsgBoxBRV("Saved again", false, false, true, parent);  // returns at once
  wndMsgBoxSheet* open = parent->findChild<wndMsgBoxSheet*>();
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isVisible());
  delete parent;
}

// A box or form shown over a window opens centred over that window, wherever the window is, and
// stays over it when the window moves or changes size; a window placed by the program before it
// was shown keeps its place.
TEST(MessageBox, ABoxOpensOverItsOwnWindowAndFollowsIt) {
  auto* parent = new WindowBRV;
  parent->setGeometry(260, 180, 500, 380);  // within the offscreen 800 x 600 screen
  parent->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent));
  const auto centred = [parent](const QWidget* box) {
    const QPoint want = parent->geometry().center() - QPoint(box->width() / 2, box->height() / 2);
    return (box->pos() - want).manhattanLength() <= 2;
  };
  CoreBasicUI::MsgBoxBRV("Over its window", false, false, true, parent);
  wndMsgBoxSheet* box = parent->findChild<wndMsgBoxSheet*>();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isVisible());
  EXPECT_TRUE(centred(box)) << box->pos().x() << "," << box->pos().y();
  parent->setGeometry(40, 30, 680, 520);
  EXPECT_TRUE(centred(box)) << "after a resize: " << box->pos().x() << "," << box->pos().y();
  parent->move(90, 60);
  EXPECT_TRUE(centred(box)) << "after a move: " << box->pos().x() << "," << box->pos().y();

  auto* placed = new wndMsgBoxSheet;
  placed->move(10, 10);
  placed->Show(static_cast<QWidget*>(parent));
  EXPECT_EQ(placed->pos(), QPoint(10, 10));
  delete parent;
}

// Each label is as tall as the label itself needs to draw its text, descenders included.
TEST(MessageBox, LabelsShowTheirWholeTextDescendersIncluded) {
  const char* messages[] = {
      "zz_vt\n\nzz_vt",
      ("gjpqy_\n\nA description long enough to wrap over several lines of the box, ending in zz_vt and "
       "g_j_p_q_y and more words to reach yet another line of text at the label's width."),
      "A header long enough to wrap onto a second line of the message box, with zz_vt and gjpqy_ in it\n\nx",
  };
  for (const char* message : messages) {
    WindowBRV window;
    ccMsgBox* pane = ccMsgBox::HostIn(window, true);
    CoreBasicUI::MsgBoxBRV_Setup(pane, QString::fromUtf8(message), false);
    for (QLabel* label : {pane->lblHeader, pane->lblDescription}) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << message;
    }
  }
}

// A box or question that names no window opens over the window in use, wherever that window is,
// with it as its transient parent, and still holds the whole application; with no window in use
// it opens where it always did.
TEST(MessageBox, FreeStandingBoxesAndQuestionsOpenOverTheWindowInUse) {
  const auto over = [](const QWidget* box, const QWidget* owner) {
    const QPoint want = owner->geometry().center() - QPoint(box->width() / 2, box->height() / 2);
    return (box->pos() - want).manhattanLength() <= 2;
  };
  const QRect places[] = {{0, 0, 520, 500}, {300, 240, 490, 350}};  // within the offscreen 800 x 600 screen
  for (const QRect& place : places) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(place.x()).arg(place.y()).toStdString());
    auto* owner = new WindowBRV;
    owner->setAttribute(Qt::WA_DeleteOnClose, false);
    owner->setGeometry(place);
    owner->show();
    owner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
    const struct {
      const char* what;
      std::function<void()> ask;
    } boxes[] = {
        {"modal box", [] { CoreBasicUI::MsgBoxBRV("Could not open\n\nfile.xyz", false, true, false, nullptr); }},
        {"question", [] { CoreBasicUI::MsgDialogBRV(1, "Delete table Banana?", "It goes.", true, "Delete", true, "Cancel", false, "No"); }},
    };
    for (const auto& box : boxes) {
      // The window in use is the one in front, whether or not the desktop gave it the keyboard back.
      owner->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
      bool seen = false;
      WhenModalShows([&](QWidget* modal) {
        seen = true;
        EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal) << box.what;
        ASSERT_NE(modal->windowHandle(), nullptr);
        EXPECT_EQ(modal->windowHandle()->transientParent(), owner->windowHandle()) << box.what;
        EXPECT_TRUE(over(modal, owner)) << box.what << " at " << modal->x() << "," << modal->y();
        modal->close();
      });
      box.ask();
      EXPECT_TRUE(seen) << box.what;
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A box that does not wait goes over it too.
    owner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
    CoreBasicUI::MsgBoxBRV("Done", false, false, false, nullptr);
    wndMsgBox* notice = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<wndMsgBox*>(w); b && b->isVisible()) notice = b;
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->windowHandle()->transientParent(), owner->windowHandle());
    EXPECT_TRUE(over(notice, owner)) << notice->x() << "," << notice->y();
    notice->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A closed box may leave no window with the keyboard: the next goes over the window in front.
    bool followed = false;
    WhenModalShows([&](QWidget* modal) {
      followed = over(modal, owner);
      modal->close();
    });
    CoreBasicUI::MsgBoxBRV("Again", false, true, false, nullptr);
    EXPECT_TRUE(followed);
    delete owner;
  }
  // No window in use: where boxes always went.
  bool seen = false;
  WhenModalShows([&](QWidget* modal) {
    seen = true;
    EXPECT_EQ(modal->windowHandle()->transientParent(), nullptr);
    modal->close();
  });
  CoreBasicUI::MsgBoxBRV("Alone", false, true, false, nullptr);
  EXPECT_TRUE(seen);
}

// The question goes with the window it was asked over, should that window go while it waits.
TEST(MessageDialog, AQuestionWhoseWindowGoesIsAnsweredNo) {
  auto* owner = new WindowBRV;
  owner->setAttribute(Qt::WA_DeleteOnClose, false);
  owner->setGeometry(100, 100, 400, 300);
  owner->show();
  owner->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
  WhenModalShows([owner](QWidget*) { delete owner; });
  EXPECT_EQ(CoreBasicUI::MsgDialogBRV(1, "Close?", QString(), true, "Close", true, "Cancel", false, "No"), 0);
}
