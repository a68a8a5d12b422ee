// The preview pane shows where the keys are: a frame in the active selection colour while it
// has the focus, none otherwise.
#include "controls/PreviewTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

TEST(PreviewTextView, FramesItselfInTheSelectionColourOnlyWhileFocused) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* other = new QLineEdit(&window);
  auto* preview = new PreviewTextView(&window);
  preview->setReadOnly(true);
  preview->setPlainText(QStringLiteral("{\n  \"a\": 1\n}"));
  layout->addWidget(other);
  layout->addWidget(preview);
  window.resize(300, 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QColor frame = preview->palette().color(QPalette::Active, QPalette::Highlight);
  // Edge pixels of the viewport: corners and the middle of each side.
  const auto edges = [&] {
    const QImage image = preview->viewport()->grab().toImage();
    const int w = image.width() - 1, h = image.height() - 1;
    QList<QColor> colours;
    for (const QPoint& p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(w / 2, 0), QPoint(0, h / 2),
                            QPoint(w, h / 2), QPoint(w / 2, h)})
      colours << image.pixelColor(p);
    return colours;
  };
  struct Case {
    const char* what;
    QWidget* focus;
    bool framed;
  };
  for (const Case& c : {Case{"focused", preview, true}, Case{"focus elsewhere", other, false},
                        Case{"focused again", preview, true}}) {
    SCOPED_TRACE(c.what);
    c.focus->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.focus->hasFocus());
    for (const QColor& colour : edges()) EXPECT_EQ(colour == frame, c.framed) << colour.name().toStdString();
  }
}
