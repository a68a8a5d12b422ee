// The status label: what does not fit is shortened with an ellipsis on its one line, or on the
// last line its height holds when it wraps; its text, its accessible name and, where part is
// hidden, its tooltip stay the whole message.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include "controls/StatusLabel.h"

namespace {

const QString kShort = QStringLiteral("12 bytes");
const QString kLong = QStringLiteral(
    "12 bytes  \u2022  Offset 0x0  \u2022  \u201C\u20AC\u201D is not typed: a typed character up to U+00FF writes its "
    "code as the byte; Return or F2 takes any byte as two hex digits");

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

TEST(StatusLabel, ShortensWhatDoesNotFitAndKeepsTheWholeMessage) {
  const QFontMetrics metrics(QApplication::font());
  const struct {
    const char* name;
    QString text;
    bool wrap;
    int lines;        // the label's height in lines
    int shownLines;   // lines drawn
    bool whole;
  } cases[] = {
      {"a short text on one line", kShort, false, 1, 1, true},
      {"a long text on one line", kLong, false, 1, 1, false},
      {"a long text wrapped into two lines' height", kLong, true, 2, 2, false},
      {"a long text wrapped with room for all of it", kLong, true, 8, -1, true},
      {"a short text that wraps into no second line", kShort, true, 2, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(400, 300);
    auto* label = new StatusLabel(c.text, &window);
    label->setWordWrap(c.wrap);
    label->setGeometry(0, 0, 240, c.lines * metrics.lineSpacing());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList shown = label->ShownLines();
    if (c.shownLines > 0) {
      EXPECT_EQ(shown.size(), c.shownLines);
    }
    for (const QString& line : shown) {
      EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
    }
    EXPECT_EQ(label->ShowsWholeText(), c.whole);
    EXPECT_EQ(shown.last().endsWith(QChar(0x2026)), !c.whole);
    if (c.whole) {
      EXPECT_EQ(shown.join(QString()), c.text);
    }
    // The start of the message is what is read first.
    EXPECT_TRUE(c.text.startsWith(shown.first().chopped(c.whole || shown.size() > 1 ? 0 : 1)));
    EXPECT_EQ(label->text(), c.text);
    EXPECT_EQ(AccessibleName(label), c.text);
    EXPECT_EQ(label->EffectiveToolTip(), c.whole ? QString() : c.text);

    // A pointer resting on the label shows the whole message where part of it is hidden.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &help);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.whole ? QString() : c.text);
    QToolTip::hideText();
  }
}

TEST(StatusLabel, ATooltipOfItsOwnStandsAndAWiderLabelShowsAll) {
  QWidget window;
  window.resize(1200, 100);
  auto* label = new StatusLabel(kLong, &window);
  label->setGeometry(0, 0, 200, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_FALSE(label->ShowsWholeText());
  label->setToolTip(QStringLiteral("Own"));
  EXPECT_EQ(label->EffectiveToolTip(), QStringLiteral("Own"));
  label->setToolTip(QString());
  label->resize(1150, 20);
  EXPECT_TRUE(label->ShowsWholeText());
  EXPECT_EQ(label->ShownLines(), QStringList{kLong});
  EXPECT_EQ(label->EffectiveToolTip(), QString());
}
