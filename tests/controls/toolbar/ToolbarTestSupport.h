/*
 * Builds the pictures, items, windows and symbol source that toolbar tests share. Pair makes its
 * two bitmaps through Bitmap, and Item can carry such pairs; ToolbarWindow then puts a list of
 * items on a toolbar control, while FakeSymbols answers symbol lookups from a table that the test
 * fills.
 */
#pragma once

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QSizeF>

#include <memory>
#include <vector>

#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "graphics/Picture.h"
#include "graphics/PictureBRV.h"
#include "graphics/SystemImageSource.h"

namespace ToolbarTestSupport {

// Every pixel is filled, so tests don't depend on what a new picture holds.
inline PicturePtr Bitmap(int width, int height) {
  PicturePtr picture = Picture::Create(width, height);
  picture->Pixels().fill(Qt::black);
  return picture;
}

// A pair whose 1x and 2x bitmaps have distinct widths, so a test can tell which one was taken.
inline PictureBRVPtr Pair(int side = 10) { return std::make_shared<PictureBRV>(Bitmap(side, side), Bitmap(2 * side, 2 * side)); }

// The caption is derived from the identifier, so "one" gets "one caption"; the tag stays an
// invalid QVariant.
inline CrossToolbarItemPtr Item(const QString& identifier, ToolbarButtonStyle style = ToolbarButtonStyles::PushButton,
                                const PictureBRVPtr& icon = nullptr, const PictureBRVPtr& selected = nullptr) {
  return std::make_shared<CrossToolbarItemBRV>(identifier, identifier + QStringLiteral(" caption"), QVariant(), icon,
                                               selected, style, true, false);
}

// A main window with a toolbar control on it.
struct ToolbarWindow {
  // Must stay declared before control, whose initializer calls window.get(); members are
  // initialized in order of declaration.
  std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
  CrossToolbarBRV* control = new CrossToolbarBRV(window.get());

  void Create(const std::vector<CrossToolbarItemPtr>& items) {
    control->CreateToolbar(nullptr, QStringLiteral("TestToolbar"), false, false, 1, 1, true, items);
  }
};

// Symbols the desktop "has": each answers an 8 × 8 black image at the size given.
class FakeSymbols : public SystemImageSource {
 public:
  // Maps a symbol name to the size its image reports. A name that isn't here gives nullptr, so
  // fill this before the lookup.
  QHash<QString, QSizeF> known;
  NativeImagePtr SymbolImage(const QString& name, const QString& description) override {
    if (!known.contains(name)) return nullptr;
    QImage bitmap(8, 8, QImage::Format_ARGB32);
    bitmap.fill(Qt::black);
    return std::make_shared<NativeImage>(bitmap, known.value(name), description, false);
  }
  bool OffersSymbolConfigurations() const override { return false; }
  // Hands back the same pointer, so configuring a symbol changes nothing a test could see.
  NativeImagePtr ConfiguredSymbol(const NativeImagePtr& image, const QString&, double) override { return image; }
  PicturePtr NamedImage(const QString&, int) override { return nullptr; }
};

}  // namespace ToolbarTestSupport

#include <ostream>

// Stands outside the namespace because GoogleTest finds PrintTo by argument-dependent lookup,
// which searches the namespace of QString, the global one. With it, failed comparisons print
// readable text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
