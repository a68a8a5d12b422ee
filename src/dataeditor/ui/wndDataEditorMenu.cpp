// The data-editor window's own menu: the hex grid's toolbar and page commands with their keys,
// or the property-list pane's node commands.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPushButton>

#include "dataeditor/ui/ctnHexEditorBRV.h"
#include "dataeditor/ui/wndDataEditor.h"

QMenu* wndDataEditor::OwnMenu() const {
  if (mHexMenu) return mHexMenu;
  return mPlist ? mPlist->CommandMenu() : nullptr;
}

void wndDataEditor::BuildHexMenu() {
  mHexMenu = new QMenu(QStringLiteral("&Bytes"), this);
  mHexMenu->setObjectName(QStringLiteral("BytesMenu"));
  const struct {
    const char* name;
    const char* caption;
    QKeySequence key;
  } items[] = {{"add", "Add Byte", QKeySequence(Qt::Key_Insert)},
               {"previous-page", "Previous Page", QKeySequence(Qt::ALT | Qt::Key_Left)},
               {"next-page", "Next Page", QKeySequence(Qt::ALT | Qt::Key_Right)}};
  for (const auto& item : items) {
    QAction* action = mHexMenu->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QLatin1String(item.name));
    action->setShortcut(item.key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
  const QList<QAction*> actions = mHexMenu->actions();
  // Add Byte goes the toolbar's way, one command at a time; the pages as their buttons do.
  connect(actions.at(0), &QAction::triggered, this, [this] { xToolbar_Action(QStringLiteral("add")); });
  connect(actions.at(1), &QAction::triggered, this, [this] { mHex->btnPrev_Pressed(); });
  connect(actions.at(2), &QAction::triggered, this, [this] { mHex->btnNext_Pressed(); });
  // The page buttons show and switch as the grid pages; their items follow them.
  for (QPushButton* button : {mHex->btnPrev(), mHex->btnNext()}) button->installEventFilter(this);
  UpdateHexMenu();
}

void wndDataEditor::UpdateHexMenu() {
  if (!mHexMenu || !mHex) return;
  const bool idle = !IsBusy();
  const QList<QAction*> actions = mHexMenu->actions();
  actions.at(0)->setEnabled(idle);
  const QPushButton* buttons[] = {mHex->btnPrev(), mHex->btnNext()};
  for (int i = 0; i < 2; ++i) actions.at(i + 1)->setEnabled(idle && !buttons[i]->isHidden() && buttons[i]->isEnabled());
}

bool wndDataEditor::eventFilter(QObject* watched, QEvent* event) {
  if (mHex && (watched == mHex->btnPrev() || watched == mHex->btnNext())) {
    const QEvent::Type type = event->type();
    if (type == QEvent::EnabledChange || type == QEvent::ShowToParent || type == QEvent::HideToParent) UpdateHexMenu();
  }
  return WindowBRV::eventFilter(watched, event);
}
