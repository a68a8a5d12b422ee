#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "graphics/NativeImage.h"
#include "graphics/PictureBRV.h"

class CrossToolbarBRV;
class QLineEdit;

// The toolbar services of the application object: command items named by system symbols with
// shared or drawn fallback glyphs, the final item images once a native toolbar is installed,
// the search field moved into the toolbar, and the drawn glyphs with their cache. The
// application object holds one of these and forwards its toolbar methods to it.
class AppToolbar {
 public:
  static const QString kSearchItemIdentifier;  // "search-document"
  static constexpr int kGlyphCacheLimit = 96;

  // A command item: the symbol name is the item's tag; its icon is the shared glyph for the
  // symbol (four symbols have an alias) or else the drawn glyph, or none.
  CrossToolbarItemPtr ToolbarCommand(const QString& identifier, const QString& caption, const QString& symbolName,
                                     ToolbarButtonStyle style, bool enabled);
  // Borders off, then every native item gets its system symbol, or else its own picture.
  void ConfigureToolbarAppearance(CrossToolbarBRV* toolbar);
  // Moves the field into the "search-document" item inside a rounded frame of 228 × 32 points.
  // False when the toolbar has no such item; both arguments must be given (NilObjectException).
  bool PlaceToolbarSearchField(CrossToolbarBRV* toolbar, QLineEdit* searchField);

  // A drawn glyph as a 1x/2x pair of size and twice size pixels, cached; null for an empty name,
  // a size below 1 or a name that is not a drawn glyph.
  PictureBRVPtr ToolbarGlyph(const QString& name, int size);
  // One drawn glyph on a transparent bitmap of size × size pixels; null for an unknown name.
  static PicturePtr DrawToolbarGlyph(const QString& name, int size);
  // The names of the drawn glyphs, in table order.
  static QStringList ToolbarGlyphNames();

  // Keys: the requested name as given, ":" and the size; letter case ignored. Null until first use.
  std::unique_ptr<QHash<QString, PictureBRVPtr>> mToolbarGlyphCache;
  int GlyphCacheCount() const { return mToolbarGlyphCache ? static_cast<int>(mToolbarGlyphCache->size()) : 0; }

 private:
  // The final images made of a glyph pair, by the pictures' identity (kept, so that it stays
  // unique) and the template flag: every window's toolbar shows the same ones.
  struct ToolbarImage {
    PicturePtr keptPic;
    PicturePtr keptPic2x;
    NativeImagePtr image;
    std::vector<NativeImagePtr> extra;
  };
  static constexpr int kToolbarImageLimit = 256;
  QHash<QString, ToolbarImage> mToolbarImages;
};
