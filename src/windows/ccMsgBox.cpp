/*
 * Builds the fixed layout shared by the message box windows and turns a WindowBRV into such a box.
 * HostIn configures the window and installs the pane as its central widget; the caller can then
 * fill in the labels through the returned pane. When the pane is first shown it emits Opening, and
 * the button closes whichever window holds it.
 */
#include "windows/ccMsgBox.h"

#include <QLabel>
#include <QPushButton>

#include "graphics/ApplicationIconCanvas.h"
#include "windows/SelectableLabel.h"
#include "windows/WindowBRV.h"

ccMsgBox::ccMsgBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ctnMsgBox"));
  setGeometry(0, 0, 475, 106);

  cvsAppIcon = new ApplicationIconCanvas(this);
  cvsAppIcon->setObjectName(QStringLiteral("cvsAppIcon"));
  cvsAppIcon->setGeometry(16, 15, 64, 64);

  lblHeader = new QLabel(this);
  lblHeader->setObjectName(QStringLiteral("lblHeader"));
  lblHeader->setGeometry(96, 15, 347, 17);
  QFont bold = lblHeader->font();
  bold.setBold(true);
  lblHeader->setFont(bold);
  lblHeader->setProperty("norvalkFontName", QStringLiteral("System"));
  lblHeader->setProperty("norvalkFontSize", 0);
  // Plain text keeps markup characters in a message from being interpreted.
  lblHeader->setTextFormat(Qt::PlainText);
  lblHeader->setWordWrap(true);
  SelectableLabel::Make(lblHeader);
  lblHeader->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  lblDescription = new QLabel(this);
  lblDescription->setObjectName(QStringLiteral("lblDescription"));
  lblDescription->setGeometry(96, 40, 347, 14);
  QFont small = lblDescription->font();
  // Scales the font by 11/13, so 13 points become 11. A font sized in pixels reports -1 here and
  // keeps its size.
  if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
  lblDescription->setFont(small);
  lblDescription->setProperty("norvalkFontName", QStringLiteral("SmallSystem"));
  lblDescription->setProperty("norvalkFontSize", 0);
  lblDescription->setTextFormat(Qt::PlainText);
  lblDescription->setWordWrap(true);
  SelectableLabel::Make(lblDescription);
  lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  btnDismiss = new QPushButton(QStringLiteral("OK"), this);
  btnDismiss->setObjectName(QStringLiteral("btnDismiss"));
  btnDismiss->setGeometry(363, 66, 80, 20);
  btnDismiss->setDefault(true);
  btnDismiss->setAutoDefault(true);
  connect(btnDismiss, &QPushButton::clicked, this, [this] {
    // The host is looked up at click time, since the pane may have been placed in another window
    // after construction.
    if (QWidget* host = window()) host->close();
  });
}

void ccMsgBox::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again when a window is hidden and reshown; Opening must go out just once.
  if (mHasOpened) return;
  mHasOpened = true;
  // Covers a pane that was put into a WindowBRV without going through HostIn.
  if (auto* host = qobject_cast<WindowBRV*>(window())) host->IncludeInWindowMenu = false;
  Q_EMIT Opening();
}

ccMsgBox* ccMsgBox::HostIn(WindowBRV& window, bool closeBox) {
  window.IncludeInWindowMenu = false;
  // OK is the box's only answer, so Escape puts it away too (OK stays no cancel button).
  window.EscapeClosesBRV = true;
  window.setWindowTitle(QString());
  auto* pane = new ccMsgBox(&window);
  window.setCentralWidget(pane);
  window.setMinimumSize(64, 64);
  window.resize(475, 106);
  window.HasMinimizeBoxBRV(false);
  window.HasMaximizeBoxBRV(false);
  if (!closeBox) window.HasCloseBoxBRV(false);
  return pane;
}
