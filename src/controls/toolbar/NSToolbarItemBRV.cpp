/*
 * Connects a toolbar action to its owner and keeps its button's icon, border and optional custom
 * view up to date. A trigger runs Event_Action, which updates the toolbar's selection first and
 * then notifies ButtonInterface. The border and view methods rely on the parent being the toolbar
 * that shows the action.
 */
#include "controls/toolbar/NSToolbarItemBRV.h"

#include <QApplication>
#include <QToolBar>
#include <QToolButton>

#include "controls/toolbar/ButtonInterfaceBRV.h"
#include "controls/toolbar/NSToolbarBRV.h"

NSToolbarItemBRV::NSToolbarItemBRV(const QString& itemIdentifier, QObject* parent)
    : QWidgetAction(parent), mItemIdentifier(itemIdentifier) {
  setObjectName(itemIdentifier);
  connect(this, &QAction::triggered, this, [this] { Event_Action(); });
}

NSToolbarItemBRV::~NSToolbarItemBRV() { ButtonInterface = nullptr; }

void NSToolbarItemBRV::Event_Action() {
  // The toolbar selects a selectable item before its action runs.
  if (IsToggleButton) {
    if (auto* toolbar = qobject_cast<NSToolbarBRV*>(parent())) toolbar->SetSelectedItemIdentifier(mItemIdentifier);
  }
  if (ButtonInterface) ButtonInterface->ButtonPressed(mItemIdentifier);
}

void NSToolbarItemBRV::SetImage(const NativeImagePtr& image, std::vector<NativeImagePtr> extraRepresentations) {
  mImage = image;
  // Extra representations are dropped when there is no main image to add them to.
  mExtra = image ? std::move(extraRepresentations) : std::vector<NativeImagePtr>{};
  RefreshIcon();
}

void NSToolbarItemBRV::RefreshIcon() {
  if (!mImage) {
    setIcon(QIcon());
    return;
  }
  // Colors come from the palette of this moment, and only SetImage calls this method, so a palette
  // change shows once the image is set again.
  const QPalette palette = QApplication::palette();
  QIcon icon = mImage->ToIcon(palette);
  for (const NativeImagePtr& extra : mExtra) {
    if (!extra) continue;
    const QIcon more = extra->ToIcon(palette);
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
      for (const QSize& size : more.availableSizes(mode)) icon.addPixmap(more.pixmap(size, mode), mode);
    }
  }
  setIcon(icon);
}

void NSToolbarItemBRV::SetBordered(bool bordered) {
  mBordered = bordered;
  ApplyBorder();
}

void NSToolbarItemBRV::ApplyBorder() {
  auto* toolbar = qobject_cast<QToolBar*>(parent());
  if (!toolbar) return;
  // Auto-raise draws the frame only under the pointer, hence the negation. An item showing its own
  // view usually has no tool button, and nothing changes.
  if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(this))) button->setAutoRaise(!mBordered);
}

void NSToolbarItemBRV::SetView(QWidget* view) {
  auto* toolbar = qobject_cast<QToolBar*>(parent());
  QAction* next = nullptr;
  if (toolbar) {
    const QList<QAction*> actions = toolbar->actions();
    const qsizetype at = actions.indexOf(this);
    // Remembers the right-hand neighbor so the item returns to its place: with A, B, C, setting a
    // view on B reinserts it before C. For the last item next stays null, which appends.
    if (at >= 0 && at + 1 < actions.size()) next = actions.at(at + 1);
    if (at >= 0) toolbar->removeAction(this);
  }
  // The action takes ownership of the view and deletes a different one set earlier.
  setDefaultWidget(view);
  if (view) {
    // An unset size is -1 by -1 and counts as empty, so the view keeps its own limits.
    if (!mMinSize.isEmpty()) view->setMinimumSize(mMinSize);
    if (!mMaxSize.isEmpty()) view->setMaximumSize(mMaxSize);
  }
  if (toolbar) {
    toolbar->insertAction(next, this);
    // Reinsertion may have created a new button, which knows nothing of the stored border.
    ApplyBorder();
  }
}

void NSToolbarItemBRV::SetMinSize(const QSize& size) {
  mMinSize = size;
  if (QWidget* view = defaultWidget()) view->setMinimumSize(size);
}

void NSToolbarItemBRV::SetMaxSize(const QSize& size) {
  mMaxSize = size;
  if (QWidget* view = defaultWidget()) view->setMaximumSize(size);
}
