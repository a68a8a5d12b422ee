// The text editor's own menu and its names for a screen reader.
#include <QAction>
#include <QMenu>

#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"

namespace {

// The toolbar commands no shared menu holds; Open, Save, Save As, Recover and Find are in File,
// Window and Edit already.
const struct {
  const char* identifier;
  const char* caption;
  QKeyCombination key;
} kTextCommands[] = {
    {"btnGoToLine", "Go to Line\u2026", Qt::CTRL | Qt::Key_L},
    {"btnStatistics", "Statistics\u2026", QKeyCombination()},
    {"btnSettings", "Text Settings\u2026", QKeyCombination()},
    {"btnCleanup", "Cleanup\u2026", QKeyCombination()},
};

}  // namespace

void wndTextEditor::SetupTextMenu() {
  mTextMenu = new QMenu(QStringLiteral("&Text"), this);
  mTextMenu->setObjectName(QStringLiteral("TextMenu"));
  for (const auto& command : kTextCommands) {
    QAction* action = mTextMenu->addAction(QString::fromUtf8(command.caption));
    const QString identifier = QLatin1String(command.identifier);
    action->setObjectName(identifier);
    if (command.key != QKeyCombination()) action->setShortcut(QKeySequence(command.key));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(false);
    addAction(action);
    // The toolbar's way: one command at a time, dropped when the file changed meanwhile.
    connect(action, &QAction::triggered, this, [this, identifier] { WindowBRV::RunGuarded([&] { QueueToolbarAction(identifier); }); });
  }
  // A screen reader names the text area by its document, as the title does.
  const auto name = [this](const QString& title) {
    if (txtEditor) txtEditor->setAccessibleName(QString(title).remove(QStringLiteral("[*]")));
  };
  name(windowTitle());
  connect(this, &QWidget::windowTitleChanged, this, name);
}

void wndTextEditor::UpdateTextMenu() {
  if (!mTextMenu) return;
  for (QAction* action : mTextMenu->actions()) action->setEnabled(ButtonEnabled(action->objectName()));
}
