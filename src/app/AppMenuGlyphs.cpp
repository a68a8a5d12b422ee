// The glyphs beside the main menus' items, drawn when a menu first shows.
#include "app/App.h"

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPalette>

#include "graphics/NativeImage.h"
#include "graphics/PictureBRV.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuItem_Window.h"

// The table is built once, on the first call, and kept for the rest of the run. An unlisted name,
// or an empty one, gives an empty string, which ApplyMenuBranchGlyphs takes as "no glyph".
QString App::StandardMenuGlyphName(const QString& itemName) {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> map;
    const auto add = [&map](std::initializer_list<const char*> names, const char* symbol) {
      // Names are stored in lower case and looked up the same way, so "HelpCheckforUpdates" and
      // "HelpCheckForUpdates" find one entry. A name added twice would keep the later symbol.
      for (const char* name : names) map.insert(QString::fromUtf8(name).toLower(), QString::fromUtf8(symbol));
    };
    add({"FileNewJSON"}, "curlybraces");
    add({"FileNewXML"}, "chevron.left.forwardslash.chevron.right");
    add({"FileNewSQLite"}, "cylinder");
    add({"FileNewText", "FileOpenText"}, "doc.plaintext");
    add({"FileNewHex", "FileOpenHex"}, "number");
    add({"FileNewPlist"}, "list.bullet.rectangle");
    add({"FileOpenRecent"}, "clock");
    add({"FileSave"}, "square.and.arrow.down");
    add({"FileSaveAs"}, "square.and.arrow.down.on.square");
    add({"WindowRecoverText"}, "clock.arrow.circlepath");
    add({"FileOpen"}, "folder");
    add({"FileClose"}, "xmark");
    add({"FileQuit"}, "power");
    add({"EditUndo"}, "arrow.uturn.backward");
    add({"EditRedo"}, "arrow.uturn.forward");
    add({"EditCut"}, "scissors");
    add({"EditCopy"}, "doc.on.doc");
    add({"EditPaste"}, "doc.on.clipboard");
    add({"EditClear"}, "delete.left");
    add({"EditSelectAll"}, "checkmark.circle");
    add({"EditFindSubMenu", "EditFind"}, "magnifyingglass");
    add({"FindNext"}, "arrow.down");
    add({"FindPrevious"}, "arrow.up");
    add({"EditSpeech", "SpeechStartSpeaking"}, "speaker.wave.2");
    add({"SpeechStopSpeaking"}, "speaker.slash");
    add({"EditPreferences"}, "gearshape");
    add({"ViewHideShowToolbar", "ViewToolbarView"}, "rectangle.topthird.inset.filled");
    add({"ToolbarViewIcons"}, "square.grid.2x2");
    add({"ToolbarViewIconsText"}, "rectangle.grid.1x2");
    add({"ToolbarViewText"}, "textformat");
    add({"ToolbarViewSmall"}, "arrow.down.right.and.arrow.up.left");
    add({"ViewCustomizeToolbar"}, "slider.horizontal.3");
    add({"WindowMinimize"}, "minus");
    add({"WindowZoom"}, "arrow.up.left.and.arrow.down.right");
    add({"WindowShowMainWindow"}, "macwindow");
    add({"WindowBringAlltoFront"}, "macwindow.on.rectangle");
    add({"HelpHelp"}, "questionmark.circle");
    add({"HelpReportaBug"}, "bug");
    add({"HelpSubscribe"}, "person.crop.circle.badge.plus");
    add({"HelpDebugLog"}, "terminal");
    add({"HelpReleaseNotes"}, "doc.text");
    add({"HelpAbout"}, "info.circle");
    add({"HelpBrevant"}, "support");
    add({"HelpCheckForUpdates"}, "arrow.down.circle");
    return map;
  }();
  return table.value(itemName.toLower());
}

namespace {

NativeImagePtr MainMenuTemplate(QAction* item, const QString& symbol) {
  static QHash<QString, NativeImagePtr> cache;
  // Window entries share one image under their symbol; other items are kept by object name, so two
  // items with the same symbol still get an image each. The text passed on below is that of the
  // first item to ask for the key.
  const QString key = qobject_cast<MenuItem_Window*>(item) ? symbol : item->objectName();
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return found.value();
  NativeImagePtr image;
  // The glyph is drawn when its menu first shows: most menus are never opened in a run, and
  // drawing them all held up the first window. Its bitmaps are square, shown at 16 points.
  if (PictureBRV::HasSharedGlyph(symbol)) {
    image = std::make_shared<NativeImage>(
        [symbol] {
          const PicturePtr glyph = PictureBRV::SharedGlyph(symbol, 32);
          return glyph ? glyph->ToImage() : QImage();
        },
        QSizeF(16, 16), item->text(), true);
  }
  if (!image) image = PictureBRV::NativeSymbol(symbol, item->text(), 16, QString());
  // A missing image is not remembered, so the next refresh tries again. A stored one is never
  // replaced or dropped, and TemplateIcon relies on that.
  if (image) cache.insert(key, image);
  return image;
}

// The icon made of an image for one palette, kept so a refresh does not tint it again.
QIcon TemplateIcon(const NativeImagePtr& image, const QPalette& palette) {
  // The key is a bare address. It stays valid because the cache in MainMenuTemplate holds each
  // image for good, so no later image can take the address of a freed one.
  static QHash<const NativeImage*, std::pair<qint64, QIcon>> icons;
  const qint64 paletteKey = palette.cacheKey();
  auto found = icons.find(image.get());
  // Here "first" is the palette key stored in the value, not the hash key. Each image keeps one
  // icon: going from palette A to B and back to A makes the icon three times.
  if (found != icons.end() && found->first == paletteKey) return found->second;
  const QIcon icon = image->ToIcon(palette);
  icons.insert(image.get(), {paletteKey, icon});
  return icon;
}

}  // namespace

// Event_MenuBarSelected ends with this, so it runs on every menu refresh, even one made for a
// single shortcut key. The two caches keep the repeated walk cheap.
void App::ApplyMainMenuGlyphs() {
  for (const char* name : {"FileMenu", "EditMenu", "ViewMenu", "WindowMenu", "HelpMenu"}) {
    ApplyMenuBranchGlyphs(MenuBarAccess::FindMenu(QString::fromUtf8(name)));
  }
}

void App::ApplyMenuBranchGlyphs(QMenu* menu) {
  if (!menu) return;
  for (QAction* item : menu->actions()) {
    // A hidden item is passed over together with its submenu; a refresh after it becomes visible
    // gives them their glyphs.
    if (!item || !item->isVisible() || item->isSeparator() || item->text() == QLatin1String("-")) continue;
    const bool windowEntry = qobject_cast<MenuItem_Window*>(item) != nullptr;
    const QString symbol = windowEntry ? QStringLiteral("macwindow") : StandardMenuGlyphName(item->objectName());
    if (!symbol.isEmpty()) {
      // A failure is caught for each item, so the rest of the menu still gets its glyphs.
      try {
        if (NativeImagePtr image = MainMenuTemplate(item, symbol)) {
          const QIcon icon = TemplateIcon(image, menu->palette());
          // Copies of a cached icon share its cache key, so an unchanged item is left alone and
          // sends no change signal to its menus.
          if (item->icon().cacheKey() != icon.cacheKey()) item->setIcon(icon);
        }
      } catch (const std::exception& error) {
        qWarning("Could not set menu glyph for %s: %s", qPrintable(item->objectName()), error.what());
      }
    }
    // This stands outside the symbol check: a submenu is walked even when the item that opens it
    // has no glyph of its own.
    if (QMenu* submenu = item->menu()) ApplyMenuBranchGlyphs(submenu);
  }
}
