#include "viewers/sqlite/ui/wndSQLQuery.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QPushButton>
#include <QTimer>

#include "controls/TextAreaUndo.h"

std::function<void(wndSQLQuery& dialog)> wndSQLQuery::TestDriver;

wndSQLQuery::wndSQLQuery(QWidget* parent) : WindowBRV(parent) {
  setWindowTitle(QStringLiteral("SQL Query"));
  resize(680, 360);
  setMinimumSize(560, 300);
  setMaximumSize(32000, 32000);
  setWindowFlag(Qt::Dialog);
  auto* central = new QWidget(this);
  setCentralWidget(central);
  mCancel = new QPushButton(QStringLiteral("Cancel"), central);
  mOK = new QPushButton(QStringLiteral("OK"), central);
  mText = new TextAreaUndo(central, true);
  mText->setObjectName(QStringLiteral("txtSQL"));
  // The platform's fixed-width font stands for the monospaced one the dialog is drawn with.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(12);
  mText->setFont(fixed);
  mText->SetStyledText(false);
  mText->setTabChangesFocus(false);
  mText->setLineWrapMode(QTextEdit::WidgetWidth);
  mText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mCopy = new QPushButton(QStringLiteral("Copy"), central);
  mExport = new QPushButton(QStringLiteral("Export\u2026"), central);
  mOK->setDefault(true);
  mOK->setAutoDefault(true);
  connect(mOK, &QPushButton::clicked, this, [this] { btnOK_Pressed(); });
  connect(mCancel, &QPushButton::clicked, this, [this] { btnCancel_Pressed(); });
  connect(mCopy, &QPushButton::clicked, this, [this] { btnCopy_Pressed(); });
  connect(mExport, &QPushButton::clicked, this, [this] { btnExport_Pressed(); });
  Relayout();
}

void wndSQLQuery::Relayout() {
  QWidget* area = centralWidget();
  const int w = area ? area->width() : 680;
  const int h = area ? area->height() : 360;
  mText->setGeometry(20, 20, std::max(1, w - 40), std::max(1, h - 78));
  const int buttons = h - 40;
  mCopy->setGeometry(20, buttons, 120, 24);
  mExport->setGeometry(152, buttons, 80, 24);
  mCancel->setGeometry(w - 192, buttons, 80, 24);
  mOK->setGeometry(w - 100, buttons, 80, 24);
}

void wndSQLQuery::Resized() { Relayout(); }

void wndSQLQuery::Opening() {
  // The editor takes what the statement check can measure; the viewer shows anything.
  mText->SetText(InitialValue);
  mText->setReadOnly(ReadOnlyMode);
  mCopy->setVisible(ReadOnlyMode || CanBrowseTable);
  mCopy->setText(ReadOnlyMode ? QStringLiteral("Copy") : QStringLiteral("Browse Table"));
  mExport->setVisible(ReadOnlyMode);
  mCancel->setVisible(!ReadOnlyMode);
  mOK->setText(ReadOnlyMode ? QStringLiteral("Done") : QStringLiteral("Run"));
  if (!ReadOnlyMode) mText->setFocus();
}

void wndSQLQuery::btnOK_Pressed() {
  FinalValue = mText->Text();
  ChosenAction = ReadOnlyMode ? QString() : QStringLiteral("run");
  CloseBRV();
}

void wndSQLQuery::btnCancel_Pressed() {
  ChosenAction.clear();
  CloseBRV();
}

void wndSQLQuery::btnCopy_Pressed() {
  if (ReadOnlyMode) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(mText->Text());
    return;
  }
  if (!CanBrowseTable) return;
  ChosenAction = QStringLiteral("browse");
  CloseBRV();
}

void wndSQLQuery::btnExport_Pressed() {
  FinalValue = mText->Text();
  ChosenAction = QStringLiteral("export");
  CloseBRV();
}

std::pair<QString, QString> wndSQLQuery::Present(QWidget* parent, const QString& title, const QString& text,
                                                 bool readOnly, bool canBrowse) {
  auto* dialog = new wndSQLQuery();
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setWindowTitle(title);
  dialog->InitialValue = text;
  dialog->ReadOnlyMode = readOnly;
  dialog->CanBrowseTable = canBrowse;
  if (TestDriver) {
    dialog->Opening();  // showing would run it
    TestDriver(*dialog);
  } else {
    dialog->ShowModal(parent);
  }
  std::pair<QString, QString> result{dialog->ChosenAction, dialog->FinalValue};
  dialog->deleteLater();
  return result;
}
