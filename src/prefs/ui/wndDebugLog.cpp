#include "prefs/ui/wndDebugLog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "graphics/Picture.h"
#include "graphics/PictureBRV.h"
#include "prefs/GlobalMethods.h"
#include "prefs/ui/DebugLogServices.h"
#include "prefs/ui/DebugLogShow.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowToolbar.h"

namespace {

constexpr int kMaxFedRows = 1000;

// A toolbar icon from the shared glyph set; the desktop theme's icon should the set lack it.
QIcon Glyph(const char* name) {
  if (const PictureBRVPtr pair = PictureBRV::SharedGlyphPair(QLatin1String(name), 32); pair && pair->Pic) {
    QIcon icon;
    icon.addPixmap(pair->Pic->ToPixmap(1.0));
    if (pair->Pic2x) icon.addPixmap(pair->Pic2x->ToPixmap(2.0));
    return icon;
  }
  struct Map {
    const char* glyph;
    const char* theme;
    QStyle::StandardPixmap fallback;
  };
  static const Map map[] = {
      {"export", "document-save-as", QStyle::SP_DialogSaveButton},
      {"bug", "tools-report-bug", QStyle::SP_MessageBoxWarning},
      {"delete", "edit-clear", QStyle::SP_TrashIcon},
  };
  for (const Map& entry : map) {
    if (qstrcmp(entry.glyph, name) == 0) {
      return QIcon::fromTheme(QLatin1String(entry.theme), QApplication::style()->standardIcon(entry.fallback));
    }
  }
  return QIcon();
}

// Rows of the designed height, whatever the font.
class FixedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(24);
    return size;
  }
};

}  // namespace

wndDebugLog::wndDebugLog(QWidget* parent) : WindowBRV(parent) {
  setWindowTitle(QStringLiteral("Debug Log"));
  setMinimumSize(320, 180);
  setMaximumSize(32000, 32000);
  resize(600, 400);
  HasMaximizeBoxBRV(true);

  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("content"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  lstLog = new QListWidget(content);
  lstLog->setObjectName(QStringLiteral("lstLog"));
  lstLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstLog->setFrameShape(QFrame::NoFrame);
  lstLog->setAttribute(Qt::WA_MacShowFocusRect, false);
  lstLog->setUniformItemSizes(true);
  lstLog->setItemDelegate(new FixedRowDelegate(lstLog));
  lstLog->setDragEnabled(false);
  lstLog->setTextElideMode(Qt::ElideRight);
  lstLog->setProperty("norvalkCanvas", true);
  lstLog->installEventFilter(this);
  layout->addWidget(lstLog, 1);

  auto* footer = new QWidget(content);
  footer->setFixedHeight(50);
  chkDebugMode = new QCheckBox(QStringLiteral("Debug Mode"), footer);
  chkDebugMode->setObjectName(QStringLiteral("chkDebugMode"));
  chkDebugMode->setToolTip(QStringLiteral("Record additional diagnostic information after the next launch."));
  chkDebugMode->setGeometry(20, 15, 140, 20);
  layout->addWidget(footer);
  setCentralWidget(content);

  // Set before the handler is connected, and the handler ignores a value equal to the stored one,
  // so opening the window never shows the restart message.
  chkDebugMode->setChecked(DebugLogServices::ShowDebugMenu());
  connect(chkDebugMode, &QCheckBox::toggled, this, [this] { chkDebugMode_ValueChanged(); });

  SetWindowCenterBRV();
  CoreBasicUI::InstallDebugLogFeed();
}

void wndDebugLog::Opening() {
  const DebugLogServices::ToolbarRecord record = DebugLogServices::WindowRecord(QStringLiteral("WindowDebugLog"));
  xToolbar = new WindowToolbar(QStringLiteral("CF:WindowDebugLog"), this);
  xToolbar->setObjectName(QStringLiteral("xToolbar"));
  const struct {
    const char* identifier;
    QString caption;
    const char* glyph;
  } items[] = {
      {"btnExport", QStringLiteral("Save As..."), "export"},
      {"btnCrashReports", QStringLiteral("Check for Crash Reports…"), "bug"},
      {nullptr, QString(), nullptr},
      {"btnClear", QStringLiteral("Clear Log"), "delete"},
  };
  for (const auto& item : items) {
    if (!item.identifier) {
      auto* space = new QWidget(xToolbar);
      space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      xToolbar->addWidget(space);
      continue;
    }
    QAction* action = xToolbar->addAction(Glyph(item.glyph), item.caption);
    action->setObjectName(QLatin1String(item.identifier));
    action->setIconText(item.caption);  // as given: a tool button would drop the trailing "..."
    const QString identifier = QLatin1String(item.identifier);
    connect(action, &QAction::triggered, this, [this, identifier] { ToolbarAction(identifier); });
  }
  xToolbar->SetViewMode(record.viewMode);
  xToolbar->SetViewSize(record.viewSize);
  addToolBar(Qt::TopToolBarArea, xToolbar);
  xToolbar->SetToolbarVisible(true);
  SetHeight(Height());
}

void wndDebugLog::ConfigureControls() {
  lstLog->clear();
  const QStringList log = GlobalMethods::DebugLog();
  lstLog->addItems(log);
}

void wndDebugLog::AddLog(const QString& line) {
  lstLog->insertItem(0, line);
  while (lstLog->count() > kMaxFedRows) delete lstLog->takeItem(lstLog->count() - 1);
}

void wndDebugLog::ToolbarAction(const QString& identifier) {
  if (identifier.compare(QStringLiteral("btnExport"), Qt::CaseInsensitive) == 0) {
    SaveLog();
  } else if (identifier.compare(QStringLiteral("btnCrashReports"), Qt::CaseInsensitive) == 0) {
    DebugLogServices::CrashLogCheck(true);
  } else if (identifier.compare(QStringLiteral("btnClear"), Qt::CaseInsensitive) == 0) {
    GlobalMethods::ClearDebugLog();
    lstLog->clear();
  } else {
    QApplication::beep();
  }
}

void wndDebugLog::SaveLog() {
  const QString file = DebugLogServices::ChooseSaveFile(QStringLiteral("Save Debug Log"),
                                                        QStringLiteral("Debug Log for Norvalk.txt"));
  if (file.isEmpty()) return;
  const QString text = GlobalMethods::DebugLog().join(QLatin1Char('\n'));
  DebugLogServices::SaveInfoToFile(file, text, true, false);
}

void wndDebugLog::chkDebugMode_ValueChanged() {
  const bool value = chkDebugMode->isChecked();
  if (value == DebugLogServices::ShowDebugMenu()) return;
  DebugLogServices::SetShowDebugMenu(value);
  CoreBasicUI::MsgBoxBRV(QStringLiteral("Restart Norvalk to finish ") +
                             (value ? QStringLiteral("enabling") : QStringLiteral("disabling")) +
                             QStringLiteral(" Debug Mode."),
                         false, true, false, nullptr);
}

void wndDebugLog::CopySelection() {
  QStringList lines;
  for (int row = 0; row < lstLog->count(); ++row) {
    if (lstLog->item(row)->isSelected()) lines << lstLog->item(row)->text();
  }
  if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

bool wndDebugLog::HandleMenuCommand(const QString& itemName) {
  if (itemName.compare(QStringLiteral("EditCopy"), Qt::CaseInsensitive) == 0) {
    CopySelection();
    return true;
  }
  if (itemName.compare(QStringLiteral("EditSelectAll"), Qt::CaseInsensitive) == 0) {
    lstLog->selectAll();
    return true;
  }
  return WindowBRV::HandleMenuCommand(itemName);
}

bool wndDebugLog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstLog && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      CopySelection();
      return true;
    }
  }
  return WindowBRV::eventFilter(watched, event);
}
