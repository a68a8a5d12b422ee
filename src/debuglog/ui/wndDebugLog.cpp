/*
 * Shows the debug log as a list with the newest line on top, and lets the user save, clear or copy
 * it and switch the debug-mode preference. ConfigureControls fills the list from the global log,
 * and AddLog then puts each fed line on top. The toolbar and the Log menu share identifiers and
 * both end in ToolbarAction, while commands from the menu bar come through HandleMenuCommand.
 * Saving and clearing work on the global log; copying works on the rows. The toolbar exists only
 * once Opening has run.
 */
#include "debuglog/ui/wndDebugLog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "files/FolderItemExtension.h"
#include "graphics/Picture.h"
#include "graphics/PictureBRV.h"
#include "prefs/DebugLog.h"
#include "debuglog/ui/DebugLogServices.h"
#include "debuglog/ui/DebugLogShow.h"
#include "windows/AccessibleItemFocus.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowKeyboard.h"

namespace {

// The cap is applied in AddLog only, so ConfigureControls may fill in more rows. With 1200 rows
// loaded, the first fed line makes 1201 and the trimming then removes the last 201.
constexpr int kMaxFedRows = 1000;

// A toolbar item with a glyph from the shared set; the desktop theme's icon should the set lack it.
CrossToolbarItemPtr ToolbarItem(const char* identifier, const QString& caption, const char* glyph) {
  PictureBRVPtr picture = PictureBRV::SharedGlyphPair(QLatin1String(glyph), 32);
  bool themed = false;
  if (!picture || !picture->Pic) {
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
    // Drops a picture object that has no image in it, so a glyph without a usable icon gives an
    // item with no picture at all.
    picture = nullptr;
    for (const Map& entry : map) {
      if (qstrcmp(entry.glyph, glyph) != 0) continue;
      const QIcon icon =
          QIcon::fromTheme(QLatin1String(entry.theme), QApplication::style()->standardIcon(entry.fallback));
      if (icon.isNull()) break;
      picture = std::make_shared<PictureBRV>(Picture::FromImage(icon.pixmap(32, 32).toImage()),
                                             Picture::FromImage(icon.pixmap(64, 64).toImage()));
      themed = true;
      break;
    }
  }
  auto item = std::make_shared<CrossToolbarItemBRV>(QLatin1String(identifier), caption, QVariant(), picture,
                                                    ToolbarButtonStyles::PushButton, true, false);
  // A theme icon has its own colours; only a glyph is tinted to the palette.
  if (themed) item->IconIsTemplate = false;
  return item;
}

// Rows of the designed height, whatever the font.
class FixedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is replaced; the width still comes from the base class. Equal heights are
    // also what the list's uniform item sizes setting relies on.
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
  lstLog->setAccessibleName(QStringLiteral("Log entries"));
  lstLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstLog->setFrameShape(QFrame::NoFrame);
  lstLog->setAttribute(Qt::WA_MacShowFocusRect, false);
  lstLog->setUniformItemSizes(true);
  lstLog->setItemDelegate(new FixedRowDelegate(lstLog));
  lstLog->setDragEnabled(false);
  // With the horizontal scroll bar off, a long line ends in an ellipsis. Copying still gives the
  // whole line, because it takes the item's text and not what is painted.
  lstLog->setTextElideMode(Qt::ElideRight);
  lstLog->setProperty("norvalkCanvas", true);
  // Lets eventFilter see the Copy key before the list's own key handling does.
  lstLog->installEventFilter(this);
  new AccessibleItemFocus(lstLog);
  layout->addWidget(lstLog, 1);

  auto* footer = new QWidget(content);
  footer->setFixedHeight(50);
  chkDebugMode = new QCheckBox(QStringLiteral("Debug Mode"), footer);
  chkDebugMode->setObjectName(QStringLiteral("chkDebugMode"));
  chkDebugMode->setToolTip(QStringLiteral("Record additional diagnostic information after the next launch."));
  // The footer has no layout, so the box is placed by hand: 15 above and 15 below its 20 make up
  // the fixed height of 50.
  chkDebugMode->setGeometry(20, 15, 140, 20);
  layout->addWidget(footer);
  setCentralWidget(content);

  // Set before the handler is connected, and the handler ignores a value equal to the stored one,
  // so opening the window never shows the restart message.
  chkDebugMode->setChecked(DebugLogServices::ShowDebugMenu());
  connect(chkDebugMode, &QCheckBox::toggled, this, [this] { chkDebugMode_ValueChanged(); });

  BuildLogMenu();
  SetWindowCenterBRV();
  // Calling this again for the same timer changes nothing, so a window created without
  // DebugLogShow gets its new lines too.
  CoreBasicUI::InstallDebugLogFeed();
}

void wndDebugLog::BuildLogMenu() {
  mLogMenu = new QMenu(QStringLiteral("&Log"), this);
  mLogMenu->setObjectName(QStringLiteral("LogMenu"));
  for (const auto& [identifier, caption] : {std::pair{"btnExport", "Save As..."},
                                            std::pair{"btnCrashReports", "Check for Crash Reports…"},
                                            std::pair{"btnClear", "Clear Log"}}) {
    // One caption holds a real ellipsis character, which a Latin-1 conversion would garble.
    QAction* item = mLogMenu->addAction(QString::fromUtf8(caption));
    // Captured by value, since the action fires long after this loop has ended. It must match a
    // name that ToolbarAction knows.
    const QString id = QLatin1String(identifier);
    item->setObjectName(id);
    connect(item, &QAction::triggered, this, [this, id] { RunGuarded([&] { ToolbarAction(id); }); });
  }
}

void wndDebugLog::showEvent(QShowEvent* event) {
  WindowBRV::showEvent(event);
  WindowKeyboard::PlaceOwnMenu(this, mLogMenu);
}

void wndDebugLog::MenuBarSelected() {
  // Enables File's Save As, which HandleMenuCommand answers by saving the log. A menu bar without
  // that item is left alone.
  if (QAction* saveAs = MenuBarAccess::FindItem(QStringLiteral("FileSaveAs"))) MenuBarAccess::Enable(saveAs);
}

void wndDebugLog::Opening() {
  const DebugLogServices::ToolbarRecord record = DebugLogServices::WindowRecord(QStringLiteral("WindowDebugLog"));
  xToolbar = new CrossToolbarBRV(this);
  xToolbar->setObjectName(QStringLiteral("xToolbar"));
  // The entry with an empty identifier is a flexible space that pushes Clear Log to the far end.
  // The caption loop below skips it, having no identifier to look it up by.
  const std::vector<CrossToolbarItemPtr> items = {
      ToolbarItem("btnExport", QStringLiteral("Save As..."), "export"),
      ToolbarItem("btnCrashReports", QStringLiteral("Check for Crash Reports…"), "bug"),
      std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr,
                                            ToolbarButtonStyles::FlexibleSpace, true, false),
      ToolbarItem("btnClear", QStringLiteral("Clear Log"), "delete"),
  };
  connect(xToolbar, &CrossToolbarBRV::Action, this, [this](const CrossToolbarItemPtr& item) {
    if (item) ToolbarAction(item->Identifier);
  });
  xToolbar->CreateToolbar(nullptr, QStringLiteral("CF:WindowDebugLog"), false, false, record.viewMode,
                          record.viewSize, true, items);
  // As given: a tool button would drop the trailing "..." of a caption.
  for (const CrossToolbarItemPtr& item : items) {
    if (NSToolbarItemBRV* native = item->Identifier.isEmpty() ? nullptr : xToolbar->GetToolbarItemMac(item->Identifier))
      native->setIconText(item->Caption);
  }
  // Tab reaches the toolbar's commands too, before the list and the check box.
  WindowKeyboard::ChainTabOrder(this, {lstLog, chkDebugMode});
  SetHeight(Height());
}

// Replaces all rows with the global log as it stands. The caller must then discard the feed's
// waiting lines, as DebugLogShow does, or the lines already loaded here would be added a second
// time.
void wndDebugLog::ConfigureControls() {
  lstLog->clear();
  const QStringList log = GlobalMethods::DebugLog();
  lstLog->addItems(log);
}

void wndDebugLog::AddLog(const QString& line) {
  // Each line goes above the earlier ones, so a batch must be handed over oldest first. Once the
  // list is full, the row dropped from the bottom is the oldest; takeItem passes its ownership to
  // the caller, hence the delete.
  lstLog->insertItem(0, line);
  while (lstLog->count() > kMaxFedRows) delete lstLog->takeItem(lstLog->count() - 1);
}

// Carries out a command from the toolbar or the Log menu. Identifiers are compared without regard
// to case, and an unknown one only beeps.
void wndDebugLog::ToolbarAction(const QString& identifier) {
  if (identifier.compare(QStringLiteral("btnExport"), Qt::CaseInsensitive) == 0) {
    SaveLog();
  } else if (identifier.compare(QStringLiteral("btnCrashReports"), Qt::CaseInsensitive) == 0) {
    DebugLogServices::CrashLogCheck(true);
  } else if (identifier.compare(QStringLiteral("btnClear"), Qt::CaseInsensitive) == 0) {
    // Both are emptied, because SaveLog writes the global log and not the rows on screen.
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
  // Read after the dialog has closed, so lines logged while it was open are included. The whole
  // log is written, whatever rows are selected or have been trimmed from the list.
  const QString text = GlobalMethods::DebugLog().join(QLatin1Char('\n'));
  // The save reports its own failure to the user.
  FolderItemExtension::SaveInfoToFileBRV(file, {text.toUtf8(), QStringLiteral("UTF-8")}, true, false);
}

void wndDebugLog::chkDebugMode_ValueChanged() {
  const bool value = chkDebugMode->isChecked();
  // Nothing to do when the box agrees with the stored preference. If false is stored and the user
  // ticks the box, true is stored and the message speaks of enabling.
  if (value == DebugLogServices::ShowDebugMenu()) return;
  DebugLogServices::SetShowDebugMenu(value);
  CoreBasicUI::MsgBoxBRV(QStringLiteral("Restart Norvalk to finish ") +
                             (value ? QStringLiteral("enabling") : QStringLiteral("disabling")) +
                             QStringLiteral(" Debug Mode."),
                         false, true, false, nullptr);
}

void wndDebugLog::CopySelection() {
  QStringList lines;
  // Walks the rows from the top instead of using selectedItems(), whose order need not follow the
  // list: picking row 4 and then row 1 still copies row 1 first. With nothing selected the
  // clipboard keeps its contents.
  for (int row = 0; row < lstLog->count(); ++row) {
    if (lstLog->item(row)->isSelected()) lines << lstLog->item(row)->text();
  }
  if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// Returns true for a command dealt with here, even if Copy found no selected row; other names go
// on to the base class.
bool wndDebugLog::HandleMenuCommand(const QString& itemName) {
  if (itemName.compare(QStringLiteral("EditCopy"), Qt::CaseInsensitive) == 0) {
    CopySelection();
    return true;
  }
  if (itemName.compare(QStringLiteral("EditSelectAll"), Qt::CaseInsensitive) == 0) {
    lstLog->selectAll();
    return true;
  }
  // File's Save As (and its key) saves the log, as the toolbar's Save As... does.
  if (itemName.compare(QStringLiteral("FileSaveAs"), Qt::CaseInsensitive) == 0) {
    SaveLog();
    return true;
  }
  return WindowBRV::HandleMenuCommand(itemName);
}

bool wndDebugLog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstLog && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The list's own handling of Copy would take only the current item. Returning true keeps the
    // key from reaching it, so all selected rows are copied.
    if (key->matches(QKeySequence::Copy)) {
      CopySelection();
      return true;
    }
  }
  return WindowBRV::eventFilter(watched, event);
}
