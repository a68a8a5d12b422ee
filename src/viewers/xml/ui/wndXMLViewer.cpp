#include "viewers/xml/ui/wndXMLViewer.h"

#include "app/App.h"
#include "app/CoreFileTypes.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/split/BRVAutoSplitManager.h"
#include "controls/split/SplitterBarBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/AppToolbar.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NativeSearchFieldBRV.h"
#include "core/DocumentRegistry.h"
#include "docengine/StructuredSourceTask.h"
#include "files/SmartFolderItemBRV.h"
#include "graphics/ExtensionMenu.h"
#include "graphics/Graphics.h"
#include "graphics/PictureBRV.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "viewers/common/ui/ViewerClipboardCount.h"
#include "viewers/common/ui/ViewerClosing.h"
#include "viewers/common/ui/ViewerDialogs.h"
#include "viewers/common/ui/ViewerOpener.h"
#include "viewers/common/ui/ViewerTreeActions.h"
#include "windows/AppWindows.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"
#include "windows/wndPrompt.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cmath>

namespace {

std::function<bool()> gQuitPending;
std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> gRemember;

DesktopTableBRV* MakeTable(QWidget* parent, const char* name) {
  auto* table = new DesktopTableBRV(parent);
  table->setObjectName(QLatin1String(name));
  table->SetColumnCount(2);
  table->SetHasColumnHeader(true);
  table->SetAllowColumnReordering(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->SetDefaultRowHeight(22);
  table->DefaultFirstColumnMinimumWidthBRV = 100;
  table->QuickLookOnSpace = false;
  return table;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, double points) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(geometry);
  label->setTextFormat(Qt::PlainText);
  if (points > 0) {
    QFont font = label->font();
    font.setPointSizeF(points);
    label->setFont(font);
  }
  return label;
}

}  // namespace

template <typename F>
void wndXMLViewer::Guarded(const char* where, F&& handler) {
  try {
    handler();
  } catch (...) {
    CoreBasicUI::DebugLogBRV(QLatin1String(where) + QStringLiteral(": ") + SourceViewerWork::ExceptionMessage());
  }
}

wndXMLViewer::wndXMLViewer(QWidget* parent)
    : WindowBRV(parent), mTree(MakeTable(nullptr, "lstXML")), mRows(mTree), mWork(mRows, *this) {
  // "[*]" is where the platform shows the changed mark.
  setWindowTitle(QStringLiteral("Untitled.xml[*]"));
  resize(800, 540);
  setMinimumSize(612, 340);
  setMaximumSize(32000, 32000);

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("contentArea"));
  central->resize(800, 540);
  mTree->setParent(central);
  mTree->setGeometry(0, 0, 404, 467);
  mTree->setSelectionMode(QAbstractItemView::SingleSelection);
  mTree->setContextMenuPolicy(Qt::CustomContextMenu);
  BRVAutoSplitManager::SetLocks(mTree, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  mTreeActions = new SegmentedButtonBRV(central);
  mTreeActions->setObjectName(QStringLiteral("segTreeActions"));
  mTreeActions->setGeometry(12, 475, 96, 24);
  BRVAutoSplitManager::SetLocks(mTreeActions, Qt::LeftEdge | Qt::BottomEdge);
  mAttributes = MakeTable(central, "lstAttributes");
  mAttributes->setGeometry(418, 304, 382, 195);
  mAttributes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  BRVAutoSplitManager::SetLocks(mAttributes, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  mPreviewMode = new SegmentedButtonBRV(central);
  mPreviewMode->setObjectName(QStringLiteral("segPreviewMode"));
  mPreviewMode->setGeometry(430, 8, 120, 24);
  mPreviewMode->setToolTip(QStringLiteral("Node preview format"));
  mPreviewMode->setEnabled(false);
  BRVAutoSplitManager::SetLocks(mPreviewMode, Qt::LeftEdge | Qt::TopEdge);
  mContent = new QPlainTextEdit(central);
  mContent->setObjectName(QStringLiteral("txtContent"));
  mContent->setGeometry(418, 40, 382, 250);
  mContent->setReadOnly(true);
  mContent->setTabChangesFocus(true);
  mContent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  BRVAutoSplitManager::SetLocks(mContent, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  splitLeft = new SplitterBarBRV(central);
  splitLeft->setObjectName(QStringLiteral("splitLeft"));
  splitLeft->setGeometry(404, 0, 14, 499);
  splitLeft->AutoManaged = true;
  splitLeft->ScopeFullWindow = true;
  splitLeft->MinBefore = 250;
  splitLeft->MinAfter = 280;
  splitLeft->MaxBefore = 32000;
  splitLeft->MaxAfter = 32000;
  splitLeft->setFocusPolicy(Qt::NoFocus);
  BRVAutoSplitManager::SetLocks(splitLeft, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  splitVert = new SplitterBarBRV(central);
  splitVert->setObjectName(QStringLiteral("splitVert"));
  splitVert->setGeometry(418, 290, 382, 14);
  splitVert->AutoManaged = true;
  splitVert->ScopeFullWindow = true;
  splitVert->MinBefore = 112;
  splitVert->MinAfter = 112;
  splitVert->MaxBefore = 32000;
  splitVert->MaxAfter = 32000;
  splitVert->setFocusPolicy(Qt::NoFocus);
  BRVAutoSplitManager::SetLocks(splitVert, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  mSearch = new NativeSearchFieldBRV(central);
  mSearch->setObjectName(QStringLiteral("txtSearch"));
  mSearch->setGeometry(12, 505, 210, 26);
  mSearch->setPlaceholderText(QStringLiteral("Search XML"));
  mSearch->setToolTip(QStringLiteral("Search nodes, attributes, and values"));
  mSearch->setClearButtonEnabled(true);
  BRVAutoSplitManager::SetLocks(mSearch, Qt::LeftEdge | Qt::TopEdge);
  mSearchResults = MakeLabel(central, "lblSearchResults", QRect(120, 479, 272, 17), 0);
  BRVAutoSplitManager::SetLocks(mSearchResults, Qt::RightEdge | Qt::BottomEdge);
  mPathRule = new QFrame(central);
  mPathRule->setObjectName(QStringLiteral("sepPath"));
  mPathRule->setFrameShape(QFrame::HLine);
  mPathRule->setGeometry(0, 507, 800, 2);
  BRVAutoSplitManager::SetLocks(mPathRule, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  mPathCaption = MakeLabel(central, "lblNodePath", QRect(12, 516, 34, 17), 11);
  mPathCaption->setText(QStringLiteral("Path"));
  BRVAutoSplitManager::SetLocks(mPathCaption, Qt::LeftEdge | Qt::BottomEdge);
  mPathValue = MakeLabel(central, "lblNodePathValue", QRect(50, 516, 738, 17), 11);
  mPathValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
  BRVAutoSplitManager::SetLocks(mPathValue, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  setCentralWidget(central);
  central->installEventFilter(this);
  setTabOrder(mTree, mTreeActions);
  setTabOrder(mTreeActions, mContent);
  setTabOrder(mContent, mAttributes);

  connect(mTreeActions, &SegmentedButtonBRV::Opening, this, [this] { segTreeActions_Opening(); });
  connect(mTreeActions, &SegmentedButtonBRV::AddPressed, this,
          [this] { Guarded("XML tree action", [&] { mWork.BeginTreeEdit(QStringLiteral("add")); }); });
  connect(mTreeActions, &SegmentedButtonBRV::RemovePressed, this,
          [this] { Guarded("XML tree action", [&] { mWork.BeginTreeEdit(QStringLiteral("remove")); }); });
  connect(mTreeActions, &SegmentedButtonBRV::EditPressed, this,
          [this] { Guarded("XML tree action", [&] { mWork.RequestNodeEdit(mRows.SelectedRow()); }); });
  connect(mPreviewMode, &SegmentedButtonBRV::Opening, this, [this] { segPreviewMode_Opening(); });
  connect(mPreviewMode, &SegmentedButtonBRV::OtherPressed, this,
          [this](int index, std::shared_ptr<SegmentBRV>) { segPreviewMode_Pressed(index); });

  tmrSearch.setSingleShot(true);
  tmrSearch.setInterval(250);
  connect(&tmrSearch, &QTimer::timeout, this, [this] { Guarded("XML search", [&] { mWork.BeginSearch(std::nullopt); }); });
  connect(mSearch, &QLineEdit::textChanged, this, [this] {
    tmrSearch.stop();
    tmrSearch.setInterval(250);
    tmrSearch.start();
  });
  connect(mSearch, &QLineEdit::returnPressed, this,
          [this] { Guarded("XML search", [&] { mWork.BeginSearch(std::nullopt); }); });
  connect(mTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    Guarded("XML context menu", [&] {
      QMenu menu(this);
      if (!lstXML_ConstructContextualMenu(&menu, point.x(), point.y())) return;
      lstXML_ContextualMenuItemSelected(menu.exec(mTree->viewport()->mapToGlobal(point)));
    });
  });
  // A click on a column header never sorts the tree.
  mTree->Events.ColumnHeaderPressed = [](int) { return true; };
  mTree->Events.DoublePressed = [this](int row, int) {
    Guarded("XML double-click", [&] { mWork.RowDoublePressed(row); });
  };
  mTree->Events.PaintCellText = [this](Graphics& g, int row, int column, int x, int y) {
    bool drawn = false;
    Guarded("XML row painting", [&] { drawn = lstXML_PaintCellText(g, row, column, x, y); });
    return drawn;
  };
  // The table's own row events reach the work through the rows; failures stay here.
  auto expanded = mRows.RowExpanded;
  auto collapsed = mRows.RowCollapsed;
  auto selected = mRows.SelectionChanged;
  mRows.RowExpanded = [this, expanded](int row) { Guarded("XML branch", [&] { expanded(row); }); };
  mRows.RowCollapsed = [this, collapsed](int row) { Guarded("XML branch", [&] { collapsed(row); }); };
  mRows.SelectionChanged = [this, selected] { Guarded("XML selection", [&] { selected(); }); };
  mWork.GrantDropped = [this] { DocumentGrant.reset(); };
  mTree->installEventFilter(this);
  mSearch->installEventFilter(this);
  Opening();
}

wndXMLViewer::~wndXMLViewer() { DocumentRegistry::Unregister(this); }

void wndXMLViewer::showEvent(QShowEvent* event) {
  WindowBRV::showEvent(event);
  if (!ClosedForSureBRV) DocumentRegistry::Register(this);
}

void wndXMLViewer::Activated() { DocumentRegistry::BringToFront(this); }

bool wndXMLViewer::RequestClose() {
  return ViewerClosing::RequestClose(mWork, ClosedForSureBRV, [this] { return CloseBRV(true); });
}

void wndXMLViewer::segTreeActions_Opening() {
  ViewerTreeActions::AddSegments(mTreeActions, QStringLiteral("Add element"), QStringLiteral("Edit selection"), QStringLiteral("Remove element"));
  mWork.UpdateContentActions();
}

void wndXMLViewer::segPreviewMode_Opening() {
  mPreviewMode->SetSelectionStyle(SegmentedButtonBRV::kSelectOne);
  mPreviewMode->AddButton(QStringLiteral("Text"), true, 60, nullptr, QStringLiteral("Show the selected node's text content"),
                          QStringLiteral("preview-text"));
  mPreviewMode->AddButton(QStringLiteral("XML"), true, 60, nullptr, QStringLiteral("Show XML markup for the selected node"),
                          QStringLiteral("preview-xml"));
  mPreviewMode->SetSelectedSegment(1);
  mPreviewMode->setFixedHeight(24);
}

void wndXMLViewer::segPreviewMode_Pressed(int index) {
  if (!mPreviewMode->isEnabled()) return;
  const auto segment = std::dynamic_pointer_cast<SegmentBRV>(mPreviewMode->SegmentAt(index));
  if (!segment || !segment->Enabled) return;
  const QString tag = segment->Tag;
  if (tag != QLatin1String("preview-text") && tag != QLatin1String("preview-xml")) return;
  Guarded("XML preview mode", [&] { mWork.SetPreviewMode(tag == QLatin1String("preview-xml")); });
}

void wndXMLViewer::Opening() {
  SetupViewerToolbar();  // needs the platform window, which showing brings
  LayoutTreeActions();
  if (!mSplitMgr) {
    mSplitMgr = BRVAutoSplitManager::ForWindow(this);
    mSplitMgr->Kickstart();
  }
  if (mTree->ColumnHeaderAt(0) == QLatin1String("Node")) return;  // set up once
  mWork.OpenWindowActions();
  SetupXMLViewerUI();
}

void wndXMLViewer::SetupXMLViewerUI() {
  mTree->SetColumnWidths(QStringLiteral("*,112"));
  mTree->SetColumnHeaderAt(0, QStringLiteral("Node"));
  mTree->SetColumnHeaderAt(1, QStringLiteral("Type"));
  mAttributes->SetColumnWidths(QStringLiteral("35%,*"));
  mAttributes->SetColumnHeaderAt(0, QStringLiteral("Attribute"));
  mAttributes->SetColumnHeaderAt(1, QStringLiteral("Value"));
  mAttributes->SetColumnAlignmentAt(0, Qt::AlignRight);
  mWork.ClearDetails();
}

void wndXMLViewer::SetupViewerToolbar() {
  if (mWork.mToolbarReady || !HasNativeWindowBRV()) return;
  static AppToolbar toolbarServices;
  std::vector<CrossToolbarItemPtr> items{
      toolbarServices.ToolbarCommand(QStringLiteral("save-document"), QStringLiteral("Save"),
                                     QStringLiteral("square.and.arrow.down"), ToolbarButtonStyles::PushButton, false),
      toolbarServices.ToolbarCommand(QStringLiteral("export-source"), QStringLiteral("Export"),
                                     QStringLiteral("square.and.arrow.up"), ToolbarButtonStyles::DropDownMenu, false),
      std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr, ToolbarButtonStyles::FlexibleSpace,
                                            true, false),
      std::make_shared<CrossToolbarItemBRV>(QStringLiteral("search-document"), QStringLiteral("Search"), QVariant(), nullptr,
                                            ToolbarButtonStyles::PushButton, true, false)};
  xViewerToolbar = new CrossToolbarBRV(this);
  connect(xViewerToolbar, &CrossToolbarBRV::Action, this, [this](CrossToolbarItemPtr item) {
    if (item) Guarded("XML toolbar", [&] { mWork.QueueToolbarAction(item->Identifier); });
  });
  connect(xViewerToolbar, &CrossToolbarBRV::CreateMenuForItem, this, [](CrossToolbarItemPtr item, QMenu*& menu) {
    if (!item || !menu || item->Identifier != QLatin1String("export-source")) return;
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Original XML…"), QStringLiteral("export-source"));
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Formatted XML…"), QStringLiteral("export-formatted"));
  });
  connect(xViewerToolbar, qOverload<CrossToolbarItemPtr, QAction*>(&CrossToolbarBRV::MenuItemSelected), this, [this](CrossToolbarItemPtr item, QAction* chosen) {
    if (!item || !chosen || item->Identifier != QLatin1String("export-source")) return;
    Guarded("XML toolbar", [&] { mWork.QueueToolbarAction(chosen->data().toString()); });
  });
  xViewerToolbar->CreateToolbar(nullptr, ApplicationIdentity::BundleIdentifier() + QStringLiteral(".xml.source.v1"), false,
                                false, 1, 1, true, items);
  if (NSToolbarBRV* native = xViewerToolbar->xMacToolbar()) native->SetWindowToolbarStyle(1);
  mSearchInToolbar = toolbarServices.PlaceToolbarSearchField(xViewerToolbar, mSearch);
  toolbarServices.ConfigureToolbarAppearance(xViewerToolbar);
  mWork.mToolbarReady = true;
  mWork.UpdateContentActions();
}

void wndXMLViewer::ConfigureNewDocument() {
  setWindowTitle(QStringLiteral("Untitled.xml[*]"));
  mWork.BeginOpenSource(true, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n"));
}

// ---- Events -------------------------------------------------------------------------------

bool wndXMLViewer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == centralWidget()) LayoutTreeActions();
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == mSearch && key->key() == Qt::Key_Escape) {
      mSearch->clear();
      return true;
    }
    if (watched == mTree) {
      bool handled = false;
      Guarded("XML key", [&] { handled = lstXML_KeyDown(key->key(), key->modifiers()); });
      if (handled) return true;
    }
  }
  return WindowBRV::eventFilter(watched, event);
}

bool wndXMLViewer::lstXML_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (mWork.ApplyingTreeRows()) return true;
  if (!(modifiers & Qt::ControlModifier)) {
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      mWork.BeginTreeEdit(QStringLiteral("remove"));
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return mWork.RequestNodeEdit(mRows.SelectedRow());
    return false;
  }
  const int row = mRows.SelectedRow();
  if (key == Qt::Key_C) {
    // A plain copy belongs to the table (its selected rows, as Edit > Copy does).
    if (modifiers & Qt::ShiftModifier) {
      mWork.QueueViewerDetails(row, QStringLiteral("COPY_PATH"), true);
      return true;
    }
    if (modifiers & Qt::AltModifier) {
      mWork.CopyText(XMLViewerWork::NodeLabel(mWork.NodeAt(row)));
      return true;
    }
    return false;
  }
  if (key == Qt::Key_E) {
    mWork.ExpandAllFromRow(row);
    return true;
  }
  if (key == Qt::Key_F) {
    mSearch->setFocus();
    return true;
  }
  return false;
}

bool wndXMLViewer::lstXML_ConstructContextualMenu(QMenu* menu, int x, int y) {
  if (!menu || mWork.ApplyingTreeRows()) return false;
  int row = x >= 0 && y >= 0 ? mTree->rowAt(y) : -1;
  if (row < 0) row = mRows.SelectedRow();
  mContextNode = mWork.RowDescriptor(row);
  if (row >= 0) mRows.SelectRow(row);
  if (!mWork.NodeAt(row)) return false;
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Node Name"), QStringLiteral("copy_name"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Node Path"), QStringLiteral("copy_path"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Content"), QStringLiteral("copy_content"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy XML"), QStringLiteral("copy_xml"));
  if (!mWork.mSearchQuery.isEmpty()) {
    ExtensionMenu::AddSeparatorBRV(menu);
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Reveal in Tree"), QStringLiteral("reveal"));
  } else if (mRows.ExpandableAt(row)) {
    ExtensionMenu::AddSeparatorBRV(menu);
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Expand All From Here"), QStringLiteral("expand_all"));
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Collapse All From Here"), QStringLiteral("collapse_all"));
  }
  return true;
}

bool wndXMLViewer::lstXML_ContextualMenuItemSelected(QAction* item) {
  if (mWork.ApplyingTreeRows()) return true;
  if (!item) return false;
  const QString tag = item->data().typeId() == QMetaType::QString ? item->data().toString() : QString();
  const XMLRowDescriptor descriptor = std::move(mContextNode);
  mContextNode.reset();
  const int row = mWork.FindViewerRow(descriptor, -1);
  if (row < 0) return false;
  const XMLNodeRef node = mWork.NodeAt(row);
  const auto is = [&](const char* name) { return tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
  if (is("copy_name")) {
    mWork.CopyText(XMLViewerWork::NodeLabel(node));
  } else if (is("copy_path")) {
    mWork.QueueViewerDetails(row, QStringLiteral("COPY_PATH"), true);
  } else if (is("reveal")) {
    mWork.QueueWindowAction(1, QStringLiteral("RevealSearchRow"), QVariant::fromValue(descriptor));
  } else if (is("copy_xml")) {
    if (node) mWork.QueueViewerDetails(row, QStringLiteral("COPY_XML"), true);
  } else if (is("copy_content")) {
    mWork.QueueViewerDetails(row, QStringLiteral("COPY_VALUE"), true);
  } else if (is("expand_all")) {
    mWork.ExpandAllFromRow(row);
  } else if (is("collapse_all")) {
    mWork.CollapseAllFromRow(row);
  } else {
    return false;
  }
  return true;
}

bool wndXMLViewer::lstXML_PaintCellText(Graphics& g, int row, int column, int x, int y) {
  if (column != 0 || !mWork.mSearchQuery.isEmpty()) return false;
  const XMLRowDescriptor descriptor = mWork.RowDescriptor(row);
  if (!descriptor || descriptor->childCount <= 0) return false;
  const bool selected = mRows.SelectedRow() == row && mTree->isActiveWindow() && mTree->hasFocus();
  const QPalette& palette = mTree->palette();
  QColor colour = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  if (!mTree->isEnabled()) colour = palette.color(QPalette::Disabled, QPalette::Text);
  const QString badge = QString::number(descriptor->childCount);
  struct Saved {
    float size;
    bool bold;
  } const saved{g.FontSize, g.Bold};
  const auto restore = [&] {
    g.FontSize = saved.size;
    g.Bold = saved.bold;
    g.Transparency = 0;
  };
  g.FontSize = 11;
  g.Bold = true;
  const double w = g.TextWidth(badge);
  const double W = std::max(18.0, std::ceil(w) + 10);
  const double X = g.Width() - W - 6;
  const double room = X - x - 6;
  if (room < 24) {
    restore();
    return false;
  }
  const double H = std::min(16.0, g.Height() - 4.0);
  const double Y = (g.Height() - H) / 2;
  g.DrawingColor = colour;
  g.Transparency = selected ? 205.0 / 255.0 * 100 : 228.0 / 255.0 * 100;
  g.FillRoundRectangle(X, Y, W, H, H, H);
  g.Transparency = 0;
  const double h = g.TextHeight(badge, w + 2);
  g.DrawText(badge, X + (W - w) / 2, Y + (H - h) / 2 + g.TextAscent(), w + 1, true);
  restore();
  g.DrawingColor = colour;
  g.DrawText(mTree->CellTextAt(row, 0), x, y, room, true);
  return true;
}

bool wndXMLViewer::HandleMenuCommand(const QString& itemName) {
  const auto is = [&](const char* name) { return itemName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
  if (is("EditFind")) {
    mSearch->setFocus();
    return true;
  }
  if (is("FileSave")) {
    mWork.BeginSourceOutputStep(true, false);
    return true;
  }
  if (is("FileSaveAs")) {
    mWork.BeginSourceOutputStep(true, true);
    return true;
  }
  return WindowBRV::HandleMenuCommand(itemName);
}

void wndXMLViewer::MenuBarSelected() {
  if (QAction* find = MenuBarAccess::FindItem(QStringLiteral("EditFind")); find && mSearch->isEnabled()) {
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditFindSubMenu")));
    MenuBarAccess::Enable(find);
  }
  if (mWork.CanSaveDocument()) {
    if (mWork.SourceFile.isEmpty() || isWindowModified()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSave")));
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSaveAs")));
  }
}

void wndXMLViewer::Resized() {
  if (mSplitMgr) mSplitMgr->WindowResizedOrResizing();
  LayoutTreeActions();
}

void wndXMLViewer::Resizing() { Resized(); }

void wndXMLViewer::LayoutTreeActions() {
  if (!mWork.mToolbarReady) return;
  const int reserve = mSearchInToolbar ? 0 : mSearch->height() + 8;
  // The rule above the path line stays with the bottom edge; the tree column fits above it.
  QWidget* area = centralWidget();
  if (area) mPathRule->move(mPathRule->x(), area->height() - 33);
  const int height = std::max(1, mPathRule->y() - 8 - reserve - mTreeActions->height() - 8 - mTree->y());
  mTree->setGeometry(mTree->x(), mTree->y(), mTree->width(), height);
  mTreeActions->move(mTree->x() + 12, mTree->y() + mTree->height() + 8);
  const int labelLeft = mTreeActions->x() + mTreeActions->width() + 12;
  mSearchResults->setGeometry(labelLeft, mTreeActions->y() + 4, std::max(0, mTree->x() + mTree->width() - labelLeft - 12),
                              mSearchResults->height());
  if (!mSearchInToolbar)
    mSearch->setGeometry(mTreeActions->x(), mTreeActions->y() + mTreeActions->height() + 8, mTree->width() - 24,
                         mSearch->height());
  if (area) {
    mPathCaption->move(mPathCaption->x(), mPathRule->y() + 9);
    mPathValue->setGeometry(mPathValue->x(), mPathRule->y() + 9, std::max(0, area->width() - mPathValue->x() - 12),
                            mPathValue->height());
    mPathRule->resize(area->width(), mPathRule->height());
  }
}

// ---- Host ---------------------------------------------------------------------------------

QString wndXMLViewer::ContentText() const { return mContent->toPlainText(); }

void wndXMLViewer::SetContentText(const QString& text) {
  mContent->setPlainText(text);
  mContent->verticalScrollBar()->setValue(0);
}

QString wndXMLViewer::SearchText() const { return mSearch->text(); }

void wndXMLViewer::SetSearchText(const QString& text) { mSearch->setText(text); }

void wndXMLViewer::SetSearchStatus(const QString& text) { mSearchResults->setText(text); }

std::optional<qint64> wndXMLViewer::PasteboardChangeCount() { return ViewerClipboardCount::PasteboardChangeCount(); }

void wndXMLViewer::CopyToClipboard(const QString& text) { ViewerClipboardCount::CopyText(text); }

void wndXMLViewer::ShowMessage(const QString& text) {
  if (MessageShower) {
    MessageShower(text);
    return;
  }
  CoreBasicUI::MsgBoxBRV(text, false, true, false, nullptr);
}

void wndXMLViewer::CloseWindow() {
  QTimer::singleShot(0, this, [this] { CloseBRV(); });
}

void wndXMLViewer::RequestQuit() {
  // The ordinary quit: every window is asked to close and may refuse.
  App::RequestQuitSoon();
}

bool wndXMLViewer::IsQuitPending() const { return CommandOpenXMLFile::QuitPending(); }

void wndXMLViewer::SourceOpened(const QString& file) {
  SetWindowFileBRV(file);
  setWindowTitle(QFileInfo(file).fileName() + QStringLiteral("[*]"));
  CommandOpenXMLFile::RememberFile(file, DocumentGrant);
}

std::optional<QString> wndXMLViewer::AskSaveDestination(const QString& title, const QString& suggestedName) {
  if (SaveDestinationChooser) return SaveDestinationChooser(title, suggestedName);
  return ViewerDialogs::AskSaveDestination(this, title, suggestedName, mWork.SourceFile, CoreFileTypes::XMLFile());
}

bool wndXMLViewer::AskReplace(const QString& fileName) {
  if (ReplaceQuestion) return ReplaceQuestion(fileName);
  return ViewerDialogs::AskReplace(fileName);
}

void wndXMLViewer::SetNodePath(const QString& text) {
  mPathValue->setText(text);
  mPathValue->setToolTip(text);
}

QString wndXMLViewer::NodePath() const { return mPathValue->text(); }

void wndXMLViewer::ClearAttributes() { mAttributes->RemoveAllRows(); }

void wndXMLViewer::AddAttributeRow(const QString& name, const QString& value) { mAttributes->AddRow({name, value}); }

void wndXMLViewer::SetTreeHeading(const QString& text) { mTree->SetColumnHeaderAt(0, text); }

void wndXMLViewer::SetPreviewFont(bool markup) {
  mContent->setFont(QFontDatabase::systemFont(markup ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont));
}

void wndXMLViewer::ApplyControlState(const XMLViewerControlState& state) {
  wndPrompt::TrackWork(this, state.TrackWork, state.WorkCaption, [this] { RequestStop(); });
  if (mTreeActions->SegmentCount() >= 3) {
    mTreeActions->SetEnabledByTag(SegmentedButtonBRV::kAddTag, state.AddEnabled);
    mTreeActions->SetEnabledByTag(SegmentedButtonBRV::kEditTag, state.EditEnabled);
    mTreeActions->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, state.RemoveEnabled);
  }
  mTree->setEnabled(state.TreeEnabled);
  mSearch->setEnabled(state.SearchEnabled);
  mPreviewMode->setEnabled(state.PreviewEnabled);
  if (state.UpdateToolbar && xViewerToolbar) {
    xViewerToolbar->SetButtonEnabled(QStringLiteral("save-document"), state.SaveEnabled);
    xViewerToolbar->SetButtonEnabled(QStringLiteral("export-source"), state.ExportEnabled);
  }
}

std::optional<XMLFieldAnswer> wndXMLViewer::AskTreeFields(const QString& title, const QString& nameLabel,
                                                          const QString& nameValue, const QString& valueLabel,
                                                          const QString& value, const QString& okCaption) {
  if (FieldsPrompt) return FieldsPrompt(title, nameLabel, nameValue, valueLabel, value, okCaption);
  const std::optional<PromptFields> answer =
      wndPrompt::AskFields(this, title, nameLabel, nameValue, valueLabel, value, okCaption, QString());
  if (!answer) return std::nullopt;
  return XMLFieldAnswer{answer->name, answer->value};
}

bool wndXMLViewer::ConfirmTreeRemoval() {
  if (RemovalQuestion) return RemovalQuestion();
  return CoreBasicUI::MsgDialogBRV(1, QStringLiteral("Remove the selected element?"),
                                   QStringLiteral("The removal will be applied to your draft."), true,
                                   QStringLiteral("Remove"), true, QStringLiteral("Cancel"), false,
                                   QStringLiteral("No")) == 1;
}

// ---- Closing ------------------------------------------------------------------------------

bool wndXMLViewer::CancelClosing(bool appQuitting) {
  return ViewerClosing::CancelClosing(
      mWork, appQuitting, [this] { return StopQuestion ? StopQuestion() : ViewerDialogs::AskStopAndClose(); },
      [this](bool quitting) { return ConfirmDocumentClose(quitting); });
}

bool wndXMLViewer::ConfirmDocumentClose(bool quitting) {
  return ViewerClosing::ConfirmDocumentClose(
      mWork, quitting,
      [this](const QString& name) { return CloseSaveQuestion ? CloseSaveQuestion(name) : ViewerDialogs::AskSaveChanges(name); },
      [this] { return mWork.BeginSourceOutputStep(true, false); });
}

void wndXMLViewer::Closing() {
  DocumentRegistry::Unregister(this);
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  mWork.CloseWindowActions();
  mWork.mCloseWhenContentStopped = true;
  tmrSearch.stop();
  mWork.tmrContent.stop();
  mWork.tmrViewerWork.stop();
  if (mSplitMgr) {
    mSplitMgr->WindowClosing();
    mSplitMgr.reset();
  }
}

// ---- Opening files ------------------------------------------------------------------------

namespace CommandOpenXMLFile {

void SetQuitPendingQuery(std::function<bool()> query) { gQuitPending = std::move(query); }

void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember) {
  gRemember = std::move(remember);
}

bool QuitPending() { return gQuitPending && gQuitPending(); }

void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant) {
  if (gRemember && !QuitPending()) gRemember(file, std::move(grant));
}

bool OpenXMLFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant) {
  return ViewerOpener::OpenFile<wndXMLViewer>(file, showErrors, std::move(grant), QuitPending(), RememberFile);
}

}  // namespace CommandOpenXMLFile
