/*
 * Fills a segmented bar with three tagged buttons, then gives each a symbol image where one can be
 * made.
 */
#include "tree/ui/ViewerTreeActions.h"

#include "controls/SegmentedButtonBRV.h"
#include "graphics/PictureBRV.h"

namespace ViewerTreeActions {

void AddSegments(SegmentedButtonBRV* bar, const QString& addTooltip, const QString& editTooltip,
                 const QString& removeTooltip) {
  // The captions show only where no symbol image can be made.
  const struct {
    QString caption;
    const QString& tag;
    const char* symbol;
    const QString& tooltip;
  } segments[] = {{QStringLiteral("+"), SegmentedButtonBRV::kAddTag, "plus", addTooltip},
                  {QStringLiteral("Edit"), SegmentedButtonBRV::kEditTag, "pencil", editTooltip},
                  {QStringLiteral("\u2212"), SegmentedButtonBRV::kRemoveTag, "minus", removeTooltip}};
  for (const auto& segment : segments) bar->AddButton(segment.caption, false, 32, nullptr, segment.tooltip, segment.tag);
  // Glyphs are set by position, so i must be both the entry in segments and the button's index in
  // the bar; the bar has to be empty on entry, or buttons already there would receive the images.
  for (int i = 0; i < 3; ++i) {
    if (NativeImagePtr glyph = PictureBRV::NativeSymbol(QString::fromLatin1(segments[i].symbol), segments[i].tooltip, 18))
      bar->SetNativeGlyph(i, glyph, true);
  }
  bar->setFixedHeight(24);
}

}  // namespace ViewerTreeActions
