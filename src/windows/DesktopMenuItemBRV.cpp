/*
 * Gives menu entries their shortcut, their enabled state and their icon. On a refresh
 * Event_MenuBarSelected switches an entry off and then signals, and a handler that finds the
 * command applicable calls Enable. Shortcut text in the menu table's notation is translated into
 * Qt's before it becomes a key sequence. The derived entries differ from the base in their menu
 * role alone.
 */
#include "windows/DesktopMenuItemBRV.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>

#include "core/RuntimeException.h"

DesktopMenuItemBRV::DesktopMenuItemBRV(QObject* parent) : QAction(parent) {}

// Keeps the text as written beside the translated key sequence; assigning Shortcut directly would
// leave the active keys unchanged.
void DesktopMenuItemBRV::SetShortcutText(const QString& text) {
  Shortcut = text;
  setShortcut(KeySequenceFromText(text));
}

QKeySequence DesktopMenuItemBRV::KeySequenceFromText(const QString& text) {
  if (text.isEmpty()) return QKeySequence();
  // The key is what follows the last "+" that separates, so "Cmd++" would keep its plus.
  const qsizetype split = text.lastIndexOf(QLatin1Char('+'), text.size() - 2);
  // In "Cmd+Shift+S" the split is at index 9, giving the key "S" and the modifiers "Cmd" and
  // "Shift", joined below as "Ctrl+Shift+S". For "Cmd++" the search starts at index 3, so the last
  // plus remains the key.
  const QString key = split < 0 ? text : text.mid(split + 1);
  const QStringList modifiers = split < 0 ? QStringList() : text.left(split).split(QLatin1Char('+'));
  QStringList parts;
  for (const QString& modifier : modifiers) {
    // Since Cmd becomes Qt's Ctrl, a written Ctrl has to become Meta, or the two would collide. A
    // modifier not named here is dropped.
    if (modifier.compare(QLatin1String("Cmd"), Qt::CaseInsensitive) == 0) parts.append(QStringLiteral("Ctrl"));
    else if (modifier.compare(QLatin1String("Option"), Qt::CaseInsensitive) == 0) parts.append(QStringLiteral("Alt"));
    else if (modifier.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0) parts.append(QStringLiteral("Shift"));
    else if (modifier.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0) parts.append(QStringLiteral("Meta"));
  }
  parts.append(key);
  return QKeySequence(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
}

void DesktopMenuItemBRV::Event_MenuBarSelected() {
  // Switching off has to come before the signal; the other way round it would undo what a handler
  // had just enabled.
  if (!AutoEnabled && isEnabled()) setEnabled(false);
  Q_EMIT MenuBarSelected();
}

void DesktopMenuItemBRV::Enable() {
  if (!isEnabled()) setEnabled(true);
}

void DesktopMenuItemBRV::ApplyFileImage(const QString& file, const QString& fileType) {
  if (!icon().isNull()) return;
  try {
    QIcon image;
    if (!file.isEmpty() && QFileInfo::exists(file)) image = QFileIconProvider().icon(QFileInfo(file));
    if (image.isNull() && !fileType.isEmpty()) {
      QMimeDatabase mimes;
      // A type with a dot in it is treated as unknown binary data. One without, such as "pdf", is
      // looked up as the name "x.pdf" by extension alone, so no such file has to exist.
      const QMimeType type = fileType.contains(QLatin1Char('.'))
                                 ? mimes.mimeTypeForName(QStringLiteral("application/octet-stream"))
                                 : mimes.mimeTypeForFile(QStringLiteral("x.") + fileType, QMimeDatabase::MatchExtension);
      // The icon theme may lack the specific icon, then the generic one; the plain file icon is
      // the last resort.
      image = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
      if (image.isNull()) image = QFileIconProvider().icon(QFileIconProvider::File);
    }
    if (image.isNull()) return;
    setIcon(image);
  } catch (const RuntimeException& error) {
    qWarning("Menu file icon: %s", qPrintable(error.Message()));
  }
}

// The role tells Qt where the entry belongs on macOS, which gathers such entries in the
// application menu.
DesktopApplicationMenuItemBRV::DesktopApplicationMenuItemBRV(QObject* parent) : DesktopMenuItemBRV(parent) {
  setMenuRole(QAction::ApplicationSpecificRole);
}

DesktopPreferencesMenuItemBRV::DesktopPreferencesMenuItemBRV(QObject* parent) : DesktopMenuItemBRV(parent) {
  setMenuRole(QAction::PreferencesRole);
}

DesktopQuitMenuItem::DesktopQuitMenuItem(QObject* parent) : DesktopMenuItemBRV(parent) {
  setMenuRole(QAction::QuitRole);
}
