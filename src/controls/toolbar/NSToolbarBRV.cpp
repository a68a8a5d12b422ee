/*
 * Turns toolbar item descriptions into native actions, tracks which toggle item is selected and
 * describes toggle buttons to screen readers. AddItemBRV puts each action both on the toolbar and
 * in xItems; the identifier lookups and lists read xItems alone, so the two have to stay in step.
 * A click on a toggle item comes back through SetSelectedItemIdentifier, which makes the check
 * marks agree with the identifier it stores. An accessibility factory, installed with the first
 * toolbar, covers the toggle buttons of later ones too.
 */
#include "controls/toolbar/NSToolbarBRV.h"

#include <QAccessibleWidget>
#include <QActionGroup>
#include <QMainWindow>
#include <QSizePolicy>
#include <QToolButton>

#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"

const QString NSToolbarBRV::NSToolbarFlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString NSToolbarBRV::NSToolbarSpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");

namespace {

constexpr int kFixedSpaceWidth = 12;

// A toggle item of the toolbar chooses one of the window's pages (at most one is pushed), so a
// reader is told a page tab, selected while its page shows, rather than the check box the
// framework makes of a checkable tool button. Not checked as well: a page tab is chosen, not
// ticked, and a reader would say both.
class ToolbarPageTabAccessible : public QAccessibleWidget {
 public:
  explicit ToolbarPageTabAccessible(QToolButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

  QString text(QAccessible::Text kind) const override {
    QString text = QAccessibleWidget::text(kind);
    // The framework's name wins; the button text is only the fallback, without the ampersand that
    // marks a shortcut letter, so "&General" is read as "General".
    if (kind == QAccessible::Name && text.isEmpty()) text = Button()->text().remove(QLatin1Char('&'));
    return text;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = false;
    state.checked = false;
    state.selectable = true;
    state.selected = Button()->isChecked();
    return state;
  }
  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& action) override {
    // Going through click() makes a reader's press trigger the action as the mouse does, including
    // selection and ButtonPressed; a disabled button ignores it.
    if (action == pressAction()) Button()->click();
    else QAccessibleWidget::doAction(action);
  }

 private:
  QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }
};

// Null leaves the object to the framework's own handling, so ordinary tool buttons elsewhere are
// unaffected. A button qualifies when its default action is a toggle item and its direct parent is
// an NSToolbarBRV; the check on the object's type is also what makes the static cast in Button()
// valid.
QAccessibleInterface* PageTabFactory(const QString& key, QObject* object) {
  if (key != QLatin1String("QToolButton")) return nullptr;
  auto* button = qobject_cast<QToolButton*>(object);
  auto* item = button ? qobject_cast<NSToolbarItemBRV*>(button->defaultAction()) : nullptr;
  if (!item || !item->IsToggleButton || !qobject_cast<NSToolbarBRV*>(button->parentWidget())) return nullptr;
  return new ToolbarPageTabAccessible(button);
}

QWidget* NewSpacer(bool flexible) {
  auto* spacer = new QWidget;
  if (flexible) {
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  } else {
    spacer->setFixedWidth(kFixedSpaceWidth);
  }
  return spacer;
}

}  // namespace

NSToolbarBRV::NSToolbarBRV(const QString& identifier, QWidget* parent) : QToolBar(parent), mIdentifier(identifier) {
  setObjectName(identifier);
  setAccessibleName(QStringLiteral("Toolbar"));
  setMovable(false);
  setFloatable(false);
  // The View menu shows and hides the toolbar; no context menu that could hide it unseen.
  setContextMenuPolicy(Qt::PreventContextMenu);
  // The button that shows the items a narrow window has no room for has no text of its own.
  if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
    more->setAccessibleName(QStringLiteral("More toolbar items"));
  mToggleGroup = new QActionGroup(this);
  // Optional exclusivity allows no item to be checked, the state after an empty or unknown
  // identifier is selected. It also lets a click uncheck the current item, but Event_Action then
  // selects that item again, so its check mark stays.
  mToggleGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  // The static initializer runs once per process, however many toolbars are built.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&PageTabFactory);
    return true;
  }();
  (void)factoryInstalled;
}

void NSToolbarBRV::AddItemBRV(CrossToolbarBRV* owner, const CrossToolbarItemPtr& item) {
  if (!item) return;
  // All three spacing styles end here: Separator becomes the same fixed gap as Space, with no line
  // drawn. The item's own identifier is dropped for a shared one, so a lookup by the original
  // identifier does not find a space.
  if (item->Style == ToolbarButtonStyles::FlexibleSpace || item->Style == ToolbarButtonStyles::Separator ||
      item->Style == ToolbarButtonStyles::Space) {
    const bool flexible = item->Style == ToolbarButtonStyles::FlexibleSpace;
    auto* space = new NSToolbarItemBRV(flexible ? NSToolbarFlexibleSpaceItemIdentifier : NSToolbarSpaceItemIdentifier,
                                       this);
    // The widget has to be set before addAction, because the toolbar asks for it on insertion and
    // makes a tool button when there is none.
    space->setDefaultWidget(NewSpacer(flexible));
    addAction(space);
    xItems.push_back(space);
    return;
  }

  auto* native = new NSToolbarItemBRV(item->Identifier, this);
  native->setEnabled(item->Enabled);
  NativeImagePtr image;
  if (item->Icon) {
    const PictureBRVPtr picture = item->CurrentPicture();
    // Any scale above 1.0, such as 1.25, takes the 2x bitmap; exactly 1.0, the control's initial 0
    // or a null owner takes the normal one. A missing bitmap gives a null image and the button
    // shows no icon.
    image = ImageFromBitmap(owner && owner->Scaling > 1.0 ? picture->Pic2x : picture->Pic);
    if (image) {
      // SetImage renders the icon at once, so the template mark has to be on the image before that
      // call.
      image->SetTemplate(item->IconIsTemplate);
      native->IconIsTemplate = item->IconIsTemplate;
    }
  }
  native->SetImage(image);
  native->SetLabel(item->Caption);
  native->SetPaletteLabel(item->Caption);
  native->ButtonInterface = owner;
  native->IsToggleButton = item->Style == ToolbarButtonStyles::ToggleButton;
  if (native->IsToggleButton) {
    native->setCheckable(true);
    mToggleGroup->addAction(native);
  }
  addAction(native);
  xItems.push_back(native);
}

NativeImagePtr NSToolbarBRV::ImageFromBitmap(const PicturePtr& bitmap) {
  if (!bitmap) return nullptr;
  const QImage pixels = bitmap->ToImage();
  if (pixels.isNull()) return nullptr;
  // A resolution of zero or less counts as 72 dpi, one point per pixel, which also avoids dividing
  // by zero. So 64 pixels at 144 dpi become 32 points, while 16 pixels without a resolution stay
  // 16 points.
  const double h = bitmap->HorizontalResolution() > 0 ? bitmap->HorizontalResolution() : 72.0;
  const double v = bitmap->VerticalResolution() > 0 ? bitmap->VerticalResolution() : 72.0;
  const QSizeF points(pixels.width() * 72.0 / h, pixels.height() * 72.0 / v);
  return std::make_shared<NativeImage>(pixels, points, QString(), false);
}

NativeImagePtr NSToolbarBRV::CreateImageBRV(double scale, const CrossToolbarItemPtr& item) {
  if (!item) return nullptr;
  const PictureBRVPtr picture = item->CurrentPicture();
  if (!picture) return nullptr;
  return ImageFromBitmap(scale > 1.0 ? picture->Pic2x : picture->Pic);
}

// Returns the first match in item order; since spaces share identifiers, asking for one finds only
// the first of its kind.
NSToolbarItemBRV* NSToolbarBRV::Event_itemForItemIdentifier(const QString& identifier, bool willBeInserted) const {
  Q_UNUSED(willBeInserted);
  for (NSToolbarItemBRV* native : xItems) {
    if (native && native->ItemIdentifier().compare(identifier, Qt::CaseInsensitive) == 0) return native;
  }
  return nullptr;
}

// Duplicates are kept: two flexible spaces put their identifier in the list twice.
QStringList NSToolbarBRV::Event_toolbarAllowedItemIdentifiers() const {
  QStringList identifiers;
  for (NSToolbarItemBRV* native : xItems) {
    if (native) identifiers << native->ItemIdentifier();
  }
  return identifiers;
}

QStringList NSToolbarBRV::Event_toolbarDefaultItemIdentifiers() const { return Event_toolbarAllowedItemIdentifiers(); }

QStringList NSToolbarBRV::Event_toolbarSelectableItemIdentifiers() const {
  QStringList identifiers;
  for (NSToolbarItemBRV* native : xItems) {
    if (native && native->IsToggleButton) identifiers << native->ItemIdentifier();
  }
  return identifiers;
}

void NSToolbarBRV::SetSelectedItemIdentifier(const QString& identifier) {
  mSelected = identifier;
  // One selected item at most: the first selectable item of that identifier.
  NSToolbarItemBRV* selected = nullptr;
  // Matching ignores letter case, but mSelected keeps the text as given: "general" checks the item
  // "General" and is still reported as "general".
  if (!identifier.isEmpty()) {
    for (NSToolbarItemBRV* native : xItems) {
      if (native && native->IsToggleButton && native->ItemIdentifier().compare(identifier, Qt::CaseInsensitive) == 0) {
        selected = native;
        break;
      }
    }
  }
  for (NSToolbarItemBRV* native : xItems) {
    // setChecked does not emit triggered, so this loop cannot lead back into Event_Action.
    if (native && native->IsToggleButton) native->setChecked(native == selected);
  }
}

void NSToolbarBRV::SetDisplayMode(int mode) {
  mDisplayMode = mode;
  switch (mode) {
    case 0: setToolButtonStyle(Qt::ToolButtonFollowStyle); break;
    case 1: setToolButtonStyle(Qt::ToolButtonTextUnderIcon); break;
    case 2: setToolButtonStyle(Qt::ToolButtonIconOnly); break;
    case 3: setToolButtonStyle(Qt::ToolButtonTextOnly); break;
    default: break;
  }
}

void NSToolbarBRV::SetSizeMode(int mode) {
  mSizeMode = mode;
  // Modes 0 and 1 share one icon size, so going from 2 back to either restores 24 pixels.
  switch (mode) {
    case 0:
    case 1: setIconSize(QSize(24, 24)); break;
    case 2: setIconSize(QSize(16, 16)); break;
    default: break;
  }
}

void NSToolbarBRV::SetWindowToolbarStyle(int style) {
  mWindowToolbarStyle = style;
  // Takes effect only if the toolbar already has a main window as its parent; otherwise the style
  // is just stored. Any style other than 3 switches the unified title bar off.
  if (auto* window = qobject_cast<QMainWindow*>(parentWidget())) window->setUnifiedTitleAndToolBarOnMac(style == 3);
}
