#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include "common/AccessibleEvents.h"
#include "controls/SegmentedButtonBRV.h"
#include "core/RuntimeException.h"
#include "core/UnsupportedFormatException.h"

namespace {

// Records every event the control raises, in order.
struct Recorder {
  QStringList events;
  explicit Recorder(SegmentedButtonBRV& bar) {
    QObject::connect(&bar, &SegmentedButtonBRV::AddPressed, [this] { events << "add"; });
    QObject::connect(&bar, &SegmentedButtonBRV::RemovePressed, [this] { events << "remove"; });
    QObject::connect(&bar, &SegmentedButtonBRV::GearPressed, [this] { events << "gear"; });
    QObject::connect(&bar, &SegmentedButtonBRV::EditPressed, [this] { events << "edit"; });
    QObject::connect(&bar, &SegmentedButtonBRV::OtherPressed,
                     [this](int index, std::shared_ptr<SegmentBRV> s) { events << QStringLiteral("other %1 %2").arg(index).arg(s->Tag); });
  }
};

PicturePtr Glyph(QColor colour, QColor ground = Qt::transparent, int size = 16) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(ground);
  for (int y = 4; y < 12 && y < size; ++y)
    for (int x = 4; x < 12 && x < size; ++x) image.setPixelColor(x, y, colour);
  return Picture::FromImage(image);
}

// A shown bar, opened, with the given segments added in its Opening handler.
struct Bar {
  QWidget window;
  SegmentedButtonBRV* bar = new SegmentedButtonBRV(&window);
  Recorder recorder{*bar};
  explicit Bar(std::function<void(SegmentedButtonBRV&)> add) {
    QObject::connect(bar, &SegmentedButtonBRV::Opening, [this, add] { add(*bar); });
    window.resize(400, 100);
    window.show();
  }
};

void ClickSegment(SegmentedButtonBRV& bar, int index) {
  double left = 0;
  for (int i = 0; i < index; ++i) left += bar.NativeSegmentAt(i).Width;
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(static_cast<int>(left) + 4, bar.height() / 2));
}

}  // namespace

TEST(SegmentedButton, UserPressesRouteByTagNotCaption) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddButton("+", true, 32, nullptr, "Add node", SegmentedButtonBRV::kAddTag);
    bar.AddButton("XML", true, 40, nullptr, "", "preview-xml");
    bar.AddButton("Edit", false, 40, nullptr, "", SegmentedButtonBRV::kEditTag);
  });
  ASSERT_EQ(b.bar->SegmentCount(), 3);
  ClickSegment(*b.bar, 0);
  ClickSegment(*b.bar, 1);
  ClickSegment(*b.bar, 2);  // disabled: nothing
  EXPECT_EQ(b.recorder.events, QStringList({"add", "other 1 preview-xml"}));
}

TEST(SegmentedButton, PressFromCode) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddButton("+", false, 32, nullptr, "", SegmentedButtonBRV::kAddTag);
    bar.AddButton("Next", true, 40, nullptr, "", "next-record");
  });
  b.bar->Press("+");                         // the caption: OtherPressed whatever the tag
  b.bar->Press(SegmentedButtonBRV::kAddTag);  // reserved: raised even though disabled
  b.bar->Press(SegmentedButtonBRV::kGearTag); // reserved, no such segment: still raised
  b.bar->PressButtonWithTag(SegmentedButtonBRV::kAddTag);  // disabled: nothing
  b.bar->PressButtonWithTag("NEXT-record");
  EXPECT_EQ(b.recorder.events, QStringList({"other 0 " + SegmentedButtonBRV::kAddTag, "add", "gear", "other 1 next-record"}));

  EXPECT_THROW(b.bar->Press("nothing"), UnsupportedFormatException);
  try {
    b.bar->PressButtonWithTag("missing");
    FAIL();
  } catch (const RuntimeException& error) {
    EXPECT_EQ(error.Message(), "Missing Segment with Tag: missing");
    EXPECT_EQ(error.ErrorNumber(), 0);
  }
}

TEST(SegmentedButton, EnablingByTagTitleAndTooltipIgnoresCase) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddButton("One", false, 0, nullptr, "First", 7);
    bar.AddButton("Two", false, 0, nullptr, "Second", "7");
    bar.AddButton("Three", false, 0, nullptr, "", "preview-xml");
  });
  EXPECT_EQ(std::dynamic_pointer_cast<SegmentBRV>(b.bar->SegmentAt(0))->Tag, "7");
  b.bar->SetEnabledByTag("PREVIEW-XML", true);
  EXPECT_TRUE(b.bar->IsEnabledByTag("preview-xml"));
  b.bar->SetEnabledByTag(7, true);  // every match, number or text
  EXPECT_TRUE(b.bar->SegmentAt(0)->Enabled);
  EXPECT_TRUE(b.bar->SegmentAt(1)->Enabled);
  b.bar->SetEnabledByTitle("two", false);
  EXPECT_FALSE(b.bar->SegmentAt(1)->Enabled);
  b.bar->SetEnabledByTooltip("FIRST", false);
  EXPECT_FALSE(b.bar->IsEnabledByTag("7"));
  EXPECT_FALSE(b.bar->PlusEnabled());  // no such segment
  b.bar->SetPlusEnabled(true);         // changes nothing
  EXPECT_EQ(b.bar->SegmentCount(), 3);
  EXPECT_TRUE(b.bar->SegmentAt(1)->Tooltip == "Second");
}

// Windows set their buttons on every update of their state: only a change paints the bar again.
TEST(SegmentedButton, EnablingByTagPaintsOnlyAChange) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddButton("+", true, 32, nullptr, "Add node", SegmentedButtonBRV::kAddTag);
    bar.AddButton("Edit", false, 40, nullptr, "", SegmentedButtonBRV::kEditTag);
  });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&b.window));
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } count;
  b.bar->installEventFilter(&count);
  const int width = b.bar->width();
  QTest::qWait(50);
  count.paints = 0;
  for (int i = 0; i < 5; ++i) {
    b.bar->SetEnabledByTag(SegmentedButtonBRV::kAddTag, true);
    b.bar->SetEnabledByTag(SegmentedButtonBRV::kEditTag, false);
    b.bar->SetEnabledByTag("no such tag", true);
  }
  QTest::qWait(50);
  EXPECT_EQ(count.paints, 0);
  b.bar->SetEnabledByTag(SegmentedButtonBRV::kEditTag, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; }, 2000));
  EXPECT_TRUE(b.bar->IsEnabledByTag(SegmentedButtonBRV::kEditTag));
  EXPECT_EQ(b.bar->width(), width);
}

TEST(SegmentedButton, SpecialButtonsAndTheirDefaults) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddSpecialButton(SegmentedButtonBRV::kAddTag);
    bar.AddSpecialButton(SegmentedButtonBRV::kEditTag, "");
    bar.AddSpecialButton(SegmentedButtonBRV::kRemoveTag, "Remove node");
  });
  ASSERT_EQ(b.bar->SegmentCount(), 3);
  const auto add = b.bar->SegmentAt(0), edit = b.bar->SegmentAt(1), remove = b.bar->SegmentAt(2);
  EXPECT_TRUE(add->Enabled);
  EXPECT_FALSE(edit->Enabled);
  EXPECT_EQ(edit->Tooltip, "Edit");
  EXPECT_EQ(remove->Tooltip, "Remove node");
  EXPECT_EQ(edit->Width, 32);
  // With a glyph the caption is empty; without one the kind itself stands there.
  EXPECT_TRUE(edit->Icon ? edit->Caption.isEmpty() : edit->Caption == SegmentedButtonBRV::kEditTag);
  if (edit->Icon) { EXPECT_TRUE(b.bar->NativeSegmentAt(1).Image->IsTemplate()); }
  EXPECT_THROW(b.bar->AddSpecialButton("+"), UnsupportedFormatException);
  EXPECT_EQ(b.bar->SegmentCount(), 3);
}

TEST(SegmentedButton, OpeningDropsSegmentsAddedBeforeIt) {
  QWidget window;
  auto* bar = new SegmentedButtonBRV(&window);
  bar->AddButton("early", true, 0, nullptr, "", "early");
  int seenAtOpening = -1;
  QObject::connect(bar, &SegmentedButtonBRV::Opening, [&] { seenAtOpening = bar->SegmentCount(); });
  window.show();
  EXPECT_EQ(seenAtOpening, 0);
}

TEST(SegmentedButton, MonochromeGlyphTest) {
  struct Case {
    const char* name;
    PicturePtr picture;
    bool expected;
  };
  auto greys = [](int from, int to) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int i = 0; i <= to - from; ++i) image.setPixelColor(i % 16, 1 + i / 16, QColor(from + i, from + i, from + i));
    return Picture::FromImage(image);
  };
  auto withPixel = [](QColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(3, 3, colour);
    return Picture::FromImage(image);
  };
  QImage faint(16, 16, QImage::Format_ARGB32);
  faint.fill(Qt::transparent);
  faint.setPixelColor(2, 2, QColor(0, 0, 0));
  faint.setPixelColor(5, 5, QColor(255, 0, 0, 255 - 220));  // transparency 220: ignored
  const Case cases[] = {
      {"black glyph", Glyph(Qt::black), true},
      {"red glyph", Glyph(QColor(255, 0, 0)), false},
      {"greys 100..124", greys(100, 124), true},
      {"greys 100..125", greys(100, 125), false},
      {"spread of 4", withPixel(QColor(10, 14, 12)), true},
      {"spread of 5", withPixel(QColor(10, 15, 12)), false},
      {"opaque square", Glyph(Qt::gray, Qt::gray), false},
      {"all clear", Picture::Create(16, 16), false},
      {"faint colour ignored", Picture::FromImage(faint), true},
      {"65 wide", Glyph(Qt::black, Qt::transparent, 65), false},
      {"none", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentedButtonBRV::IsMonochromeGlyph(c.picture), c.expected) << c.name;

  // A 64-point picture over a 128-pixel bitmap is examined; over a 192-pixel one it is not.
  auto multi = [](int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(10, 10, Qt::black);
    return Picture::CreateMultiRepresentation(64, 64, {Picture::FromImage(image)});
  };
  EXPECT_TRUE(SegmentedButtonBRV::IsMonochromeGlyph(multi(128)));
  EXPECT_FALSE(SegmentedButtonBRV::IsMonochromeGlyph(multi(192)));
}

TEST(SegmentedButton, NativeGlyphsAndTemplateCopies) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddButton("A", true, 32, nullptr, "Alpha", "a");
    bar.AddButton("B", true, 32, Glyph(Qt::red), "Beta", "b");
  });
  auto tmpl = std::make_shared<NativeImage>(QImage(18, 18, QImage::Format_ARGB32), QSizeF(18, 18), "mine", true);
  b.bar->SetNativeGlyph(0, tmpl, true);
  EXPECT_EQ(b.bar->NativeSegmentAt(0).Image, tmpl);
  EXPECT_EQ(b.bar->NativeSegmentAt(0).Image->AccessibilityDescription(), "mine");
  EXPECT_TRUE(b.bar->NativeSegmentAt(0).Label.isEmpty());

  auto coloured = std::make_shared<NativeImage>(QImage(18, 18, QImage::Format_ARGB32), QSizeF(18, 18), "", false);
  b.bar->SetNativeGlyph(1, coloured, false);
  const NativeImagePtr shown = b.bar->NativeSegmentAt(1).Image;
  EXPECT_NE(shown, coloured);
  EXPECT_TRUE(shown->IsTemplate());
  EXPECT_FALSE(coloured->IsTemplate());
  EXPECT_EQ(shown->AccessibilityDescription(), "Beta");
  EXPECT_EQ(b.bar->NativeSegmentAt(1).Label, "B");

  b.bar->SetNativeGlyph(2, coloured, true);  // out of range: nothing
  b.bar->ApplyTemplateGlyph(1);              // already a template: unchanged
  EXPECT_EQ(b.bar->NativeSegmentAt(1).Image, shown);
  // The red icon kept its colours when it was added.
  EXPECT_FALSE(SegmentedButtonBRV::IsMonochromeGlyph(b.bar->SegmentAt(1)->Icon));
}

TEST(SegmentedButton, FooterStyle) {
  Bar b([](SegmentedButtonBRV& bar) { bar.AddButton("A", true, 0, Glyph(Qt::black), "", "a"); });
  b.bar->setFixedHeight(30);
  b.bar->ApplyFooterStyle();
  EXPECT_EQ(b.bar->height(), 24);
  EXPECT_EQ(b.bar->SegmentStyle(), 1);
  EXPECT_EQ(b.bar->NativeSegmentAt(0).ImageScaling, 0);
}

TEST(SegmentedButton, MenuOpensUnderTheTaggedSegment) {
  QWidget window;
  auto* pane = new QWidget(&window);
  pane->setGeometry(20, 300, 300, 40);
  auto* bar = new SegmentedButtonBRV(pane);
  QObject::connect(bar, &SegmentedButtonBRV::Opening, [bar] {
    bar->AddButton("1", true, 32, nullptr, "", "one");
    bar->AddButton("2", true, 32, nullptr, "", "two");
    bar->AddButton("3", true, 40, nullptr, "", SegmentedButtonBRV::kAddTag);
    bar->AddButton("4", false, 40, nullptr, "", "off");
  });
  bar->move(5, 2);
  window.resize(400, 400);
  window.show();
  QMenu menu;
  menu.addAction("child");
  const auto position = bar->PopupPositionByTag(&menu, SegmentedButtonBRV::kAddTag);
  ASSERT_TRUE(position.has_value());
  const QPoint origin = window.mapToGlobal(QPoint(20 + 5, 300 + 2));
  EXPECT_EQ(*position, origin + QPoint(64, bar->height() + 6));

  QMenu empty;
  EXPECT_FALSE(bar->PopupPositionByTag(&empty, SegmentedButtonBRV::kAddTag));
  EXPECT_FALSE(bar->PopupPositionByTag(&menu, "   "));
  EXPECT_FALSE(bar->PopupPositionByTag(&menu, "off"));
  EXPECT_FALSE(bar->PopupPositionByTag(nullptr, "one"));
  EXPECT_EQ(bar->PopupMenuByTag(&menu, "missing"), nullptr);
  bar->setEnabled(false);
  EXPECT_FALSE(bar->PopupPositionByTag(&menu, "one"));
}

// What a screen reader reaches: one node per segment, named by its tooltip, pressed through its
// action exactly as a click presses it (disabled segments press nothing).
TEST(SegmentedButtonAccess, EachSegmentIsANamedPressableNode) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddSpecialButton(SegmentedButtonBRV::kAddTag, "Add element");
    bar.AddSpecialButton(SegmentedButtonBRV::kEditTag);
    bar.AddSpecialButton(SegmentedButtonBRV::kRemoveTag);
    bar.AddButton("XML", true, 40, nullptr, "", "preview-xml");
  });
  b.bar->SetEditEnabled(true);
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(b.bar);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->childCount(), 4);
  EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Add element, Edit, Remove, XML"))
      << "a bar without a name of its own is named by its segments";
  b.bar->setAccessibleName(QStringLiteral("Element actions"));
  EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Element actions"));
  const struct {
    const char* name;
    bool disabled;
    const char* pressed;
  } rows[] = {{"Add element", false, "add"}, {"Edit", false, "edit"}, {"Remove", true, nullptr},
              {"XML", false, "other 3 preview-xml"}};
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    QAccessibleInterface* segment = group->child(index);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment, group->child(index));
    EXPECT_EQ(group->indexOfChild(segment), index);
    EXPECT_EQ(segment->parent(), group);
    EXPECT_EQ(segment->text(QAccessible::Name), QString::fromLatin1(rows[index].name));
    EXPECT_EQ(segment->role(), QAccessible::PushButton);
    EXPECT_EQ(segment->state().disabled, rows[index].disabled);
    const QRect place = segment->rect();
    EXPECT_EQ(group->childAt(place.center().x(), place.center().y()), segment);
    QAccessibleActionInterface* actions = segment->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    b.recorder.events.clear();
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(b.recorder.events.isEmpty()) << "the press comes after the reader's call has returned";
    QCoreApplication::processEvents();
    EXPECT_EQ(b.recorder.events, rows[index].pressed ? QStringList{rows[index].pressed} : QStringList{});
  }
  b.bar->RemoveAllSegments();
  EXPECT_EQ(group->childCount(), 0);
}

// A switch turned by a key is heard: the segment now chosen and the one left tell their
// checked state.
TEST(SegmentedButtonAccess, TurningTheSwitchByKeyIsTold) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddButton("Text", true, 40, nullptr, "", "text");
    bar.AddButton("XML", true, 40, nullptr, "", "xml");
  });
  b.bar->SetSelectionStyle(SegmentedButtonBRV::kSelectOne);
  b.bar->SetSelectedSegment(0);
  b.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  b.bar->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  AccessibleEvents events;
  QTest::keyClick(b.bar, Qt::Key_Right);
  QTest::keyClick(b.bar, Qt::Key_Space);
  EXPECT_EQ(b.bar->SelectedSegment(), 1);
  EXPECT_EQ(events.Of(QAccessible::StateChanged),
            (QStringList{"StateChanged RadioButton \"Text\" checked=0", "StateChanged RadioButton \"XML\" checked=1"}));
}

// The keys' segment is seen, the chosen segment of a switch too, which the selection fills.
TEST(SegmentedButtonAccess, TheFocusedSegmentIsFramedEvenWhenChosen) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddButton("Text", true, 60, nullptr, "", "text");
    bar.AddButton("XML", true, 60, nullptr, "", "xml");
  });
  b.bar->SetSelectionStyle(SegmentedButtonBRV::kSelectOne);
  b.bar->SetSelectedSegment(0);
  auto* other = new QLineEdit(&b.window);
  other->move(0, 50);
  other->show();
  b.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  other->setFocus();
  ASSERT_FALSE(b.bar->hasFocus());
  const QImage unfocused = b.bar->grab().toImage();
  b.bar->setFocus(Qt::OtherFocusReason);  // as a click gives it
  ASSERT_EQ(b.bar->FocusedSegment(), 0);
  const QImage focused = b.bar->grab().toImage();
  const QRect chosen(0, 0, b.bar->width() / 2, b.bar->height());
  EXPECT_NE(focused.copy(chosen), unfocused.copy(chosen));
}

TEST(SegmentedButtonAccess, SwitchSegmentsAreCheckedRadioButtons) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddButton("Text", true, 40, nullptr, "", "text");
    bar.AddButton("XML", true, 40, nullptr, "", "xml");
  });
  b.bar->SetSelectionStyle(SegmentedButtonBRV::kSelectOne);
  b.bar->SetSelectedSegment(1);
  b.bar->setToolTip(QStringLiteral("Node preview format"));
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(b.bar);
  EXPECT_EQ(group->text(QAccessible::Name), "Node preview format") << "the switch is named by what it chooses";
  QAccessibleInterface* text = group->child(0);
  EXPECT_EQ(text->role(), QAccessible::RadioButton);
  EXPECT_EQ(text->text(QAccessible::Name), "Text");
  EXPECT_TRUE(text->state().checkable);
  EXPECT_FALSE(text->state().checked);
  EXPECT_TRUE(group->child(1)->state().checked);
  text->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QCoreApplication::processEvents();
  EXPECT_EQ(b.bar->SelectedSegment(), 0);
  EXPECT_TRUE(text->state().checked);
  EXPECT_EQ(b.recorder.events, QStringList{"other 0 text"});
}

// The keyboard: Tab reaches the bar (a click does not take the focus from the list it serves),
// the arrows move between enabled segments, Space and Return press the one the keyboard is on.
TEST(SegmentedButtonAccess, KeysMoveBetweenAndPressSegments) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddSpecialButton(SegmentedButtonBRV::kAddTag);
    bar.AddSpecialButton(SegmentedButtonBRV::kEditTag);
    bar.AddSpecialButton(SegmentedButtonBRV::kRemoveTag);
  });
  auto* before = new QLineEdit(&b.window);
  before->show();
  b.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  EXPECT_EQ(b.bar->focusPolicy(), Qt::TabFocus);
  before->setFocus();
  ClickSegment(*b.bar, 0);
  EXPECT_EQ(QApplication::focusWidget(), before);
  b.recorder.events.clear();

  b.bar->SetRemoveEnabled(true);  // Edit stays disabled and is passed over
  b.bar->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(b.bar->FocusedSegment(), 0);
  QTest::keyClick(b.bar, Qt::Key_Space);
  QTest::keyClick(b.bar, Qt::Key_Right);
  EXPECT_EQ(b.bar->FocusedSegment(), 2);
  QTest::keyClick(b.bar, Qt::Key_Return);
  QTest::keyClick(b.bar, Qt::Key_Right);
  EXPECT_EQ(b.bar->FocusedSegment(), 0);
  QTest::keyClick(b.bar, Qt::Key_Left);
  QTest::keyClick(b.bar, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(b.recorder.events, (QStringList{"add", "remove", "remove"}));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(b.bar)->child(2)->state().focused);

  // A segment switched off under the keyboard hands it to the next one that is on.
  ASSERT_EQ(b.bar->FocusedSegment(), 2);
  b.bar->SetRemoveEnabled(false);
  EXPECT_EQ(b.bar->FocusedSegment(), 0);
  // A bar focused before it has segments is on the first one once it has them.
  b.bar->RemoveAllSegments();
  EXPECT_EQ(b.bar->FocusedSegment(), -1);
  QTest::keyClick(b.bar, Qt::Key_Space);
  EXPECT_EQ(b.recorder.events.size(), 3);
  b.bar->AddSpecialButton(SegmentedButtonBRV::kEditTag);
  b.bar->AddSpecialButton(SegmentedButtonBRV::kAddTag);
  EXPECT_EQ(b.bar->FocusedSegment(), 1);
  QTest::keyClick(b.bar, Qt::Key_Space);
  EXPECT_EQ(b.recorder.events.last(), "add");
  b.bar->clearFocus();
  EXPECT_EQ(b.bar->FocusedSegment(), -1);
}

// A reader hears the bar once per Tab into it: the segment the keys land on is the focus; the
// bar around it is no focus stop of its own. Each arrow tells the next segment, once.
TEST(SegmentedButtonAccess, TabIntoTheBarTellsOnlyTheSegment) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddSpecialButton(SegmentedButtonBRV::kAddTag, "Add node");
    bar.AddSpecialButton(SegmentedButtonBRV::kEditTag, "Edit node");
  });
  b.bar->SetEditEnabled(true);
  auto* before = new QLineEdit(&b.window);
  before->show();
  b.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  before->setFocus();
  AccessibleEvents events;
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), b.bar);
  QCoreApplication::processEvents();
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList{"Focus Button \"Add node\""});
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(b.bar);
  EXPECT_FALSE(group->state().focused);
  EXPECT_FALSE(group->state().focusable);
  EXPECT_TRUE(group->child(0)->state().focused);
  events.Clear();
  QTest::keyClick(b.bar, Qt::Key_Right);
  QCoreApplication::processEvents();
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList{"Focus Button \"Edit node\""});
  // Work switching the keys' segment off moves the keys quietly; with the other segment off an
  // arrow stays put, and tells nothing either.
  events.Clear();
  b.bar->SetEditEnabled(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(b.bar->FocusedSegment(), 0);
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList());
  QTest::keyClick(b.bar, Qt::Key_Right);
  QTest::keyClick(b.bar, Qt::Key_Left);
  EXPECT_EQ(b.bar->FocusedSegment(), 0);
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList());
}

// Tab stops at a bar only while it has a segment to press: a bar whose segments are all off is
// passed over, and is a stop again once one is on.
TEST(SegmentedButtonAccess, ABarWithNothingToPressIsNoTabStop) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddSpecialButton(SegmentedButtonBRV::kAddTag);
    bar.AddSpecialButton(SegmentedButtonBRV::kRemoveTag);
  });
  auto* before = new QLineEdit(&b.window);
  auto* after = new QLineEdit(&b.window);
  before->move(0, 40);
  after->move(0, 70);
  QWidget::setTabOrder(before, b.bar);
  QWidget::setTabOrder(b.bar, after);
  before->show();
  after->show();
  b.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  const auto tabFrom = [&](QWidget* from) {
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Tab);
    QCoreApplication::processEvents();
    return QApplication::focusWidget();
  };
  EXPECT_EQ(tabFrom(before), b.bar);
  b.bar->SetPlusEnabled(false);
  AccessibleEvents events;
  EXPECT_EQ(tabFrom(before), after) << "Add and Remove both off";
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList()) << "no segment told on the way";
  QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), before);
  b.bar->SetEnabledByTooltip(QStringLiteral("Remove"), true);
  EXPECT_EQ(tabFrom(before), b.bar);
  EXPECT_EQ(b.bar->FocusedSegment(), 1);
  // The keys' bar losing its last segment keeps the focus (taking it would leave the window
  // without one); the next Tab goes on.
  b.bar->SetEnabledByTooltip(QStringLiteral("Remove"), false);
  EXPECT_EQ(QApplication::focusWidget(), b.bar);
  QTest::keyClick(b.bar, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), after);
  EXPECT_EQ(tabFrom(before), after);
  b.bar->RemoveAllSegments();
  b.bar->AddSpecialButton(SegmentedButtonBRV::kAddTag);
  EXPECT_EQ(tabFrom(before), b.bar);
}

// The framework tells of every widget that takes the focus, just after the application's
// focusChanged: at that moment the bar has no node to tell, so a reader hears its segment alone,
// told right after.
TEST(SegmentedButtonAccess, TheFrameworksOwnFocusEventForTheBarFindsNoNode) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddSpecialButton(SegmentedButtonBRV::kAddTag, "Add node");
    bar.AddSpecialButton(SegmentedButtonBRV::kRemoveTag);
  });
  auto* before = new QLineEdit(&b.window);
  before->show();
  b.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  before->setFocus();
  QStringList framework;
  const auto told = [&](QWidget* now) {
    QAccessibleEvent event(now, QAccessible::Focus);
    QAccessibleInterface* node = event.accessibleInterface();
    framework << (node ? node->text(QAccessible::Name) : QStringLiteral("none"));
  };
  const QMetaObject::Connection watch =
      QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) { if (now) told(now); });
  AccessibleEvents events;
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), b.bar);
  QCoreApplication::processEvents();
  EXPECT_EQ(framework, QStringList{"none"});
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList{"Focus Button \"Add node\""});
  // Once told, the bar is there for a reader to walk.
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(b.bar);
  ASSERT_TRUE(group && group->isValid());
  EXPECT_EQ(group->focusChild(), group->child(0));
  // Tab back to the field: that is told as the framework tells it.
  framework.clear();
  QTest::keyClick(b.bar, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(framework.size(), 1);
  EXPECT_NE(framework.value(0), QStringLiteral("none"));
  QObject::disconnect(watch);
}

// A window coming back to the front gives the keys to a bar whose segments it has not yet
// switched on again: nothing is told then, and the segment the keys settle on is told once as
// they come on; later switching is no news.
TEST(SegmentedButtonAccess, ABarFocusedWithNothingToPressTellsItsSegmentOnceOneComesOn) {
  Bar b([](SegmentedButtonBRV& bar) {
    bar.AddSpecialButton(SegmentedButtonBRV::kAddTag, "Add record");
    bar.AddSpecialButton(SegmentedButtonBRV::kRemoveTag, "Delete record");
  });
  b.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  b.bar->SetEnabledByTag(SegmentedButtonBRV::kAddTag, false);
  b.bar->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, false);
  AccessibleEvents events;
  b.bar->setFocus(Qt::ActiveWindowFocusReason);
  ASSERT_TRUE(b.bar->hasFocus());
  QCoreApplication::processEvents();
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList());
  b.bar->SetEnabledByTag(SegmentedButtonBRV::kAddTag, true);
  b.bar->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, true);
  QCoreApplication::processEvents();
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList{"Focus Button \"Add record\""});
  events.Clear();
  b.bar->SetEnabledByTag(SegmentedButtonBRV::kAddTag, false);
  b.bar->SetEnabledByTag(SegmentedButtonBRV::kAddTag, true);
  QCoreApplication::processEvents();
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList());
}
