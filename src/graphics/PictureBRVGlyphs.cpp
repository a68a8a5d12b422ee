// The tinted-template and shared-glyph builders of PictureBRV, and their caches.
#include <QHash>
#include <QPainter>

#include <cmath>
#include <functional>

#include "graphics/Appearance.h"
#include "graphics/GlyphSet.h"
#include "graphics/Graphics.h"
#include "graphics/PictureBRV.h"
#include "graphics/PictureCaches.h"

namespace {

// The cache is emptied as a whole, not entry by entry: with 128 templates held, asking for a 129th
// clears them all and leaves only the new one. A template already held never causes this.
constexpr int kTemplateLimit = 128;
// A ninth size-and-colour for one template drops its eight earlier entries before the new one is
// stored. Other templates keep theirs.
constexpr int kEntriesPerTemplate = 8;

struct TemplateEntries {
  PicturePtr keptTemplate;  // keys are by identity; holding it keeps the identity unique
  QHash<QString, PicturePtr> byKey;
};

QHash<const Picture*, TemplateEntries>& TemplateArtworkCache() {
  static QHash<const Picture*, TemplateEntries> mTemplateArtworkCache;
  return mTemplateArtworkCache;
}

QHash<QString, PicturePtr>& GlyphCache() {
  static QHash<QString, PicturePtr> cache;
  return cache;
}

// One representation: the tint, with the opacity of whatever the drawer put into an n·S
// carrier. The artwork's colours never reach the result, only its shape.
PicturePtr RenderRepresentation(int side, const QColor& tint, const std::function<void(QPainter&)>& drawSource) {
  QImage carrier(side, side, QImage::Format_ARGB32_Premultiplied);
  carrier.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the carrier's pixels are read below, so all drawing
    // is finished by then.
    QPainter painter(&carrier);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    drawSource(painter);
  }
  PicturePtr tinted = Picture::Create(side, side);
  QImage& pixels = tinted->Pixels();
  for (int y = 0; y < side; ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(carrier.constScanLine(y));
    QRgb* to = reinterpret_cast<QRgb*>(pixels.scanLine(y));
    // The two opacities multiply: a carrier alpha of 128 under a tint alpha of 128 gives 128 * 128
    // / 255 = 64. Where the carrier stayed transparent, the result is transparent too.
    for (int x = 0; x < side; ++x)
      to[x] = qRgba(tint.red(), tint.green(), tint.blue(), qAlpha(from[x]) * tint.alpha() / 255);
  }
  return tinted;
}

}  // namespace

PicturePtr PictureBRV::TintedTemplate(const PicturePtr& templatePicture, const QColor& tint, int size) {
  if (!templatePicture || size < 1) return nullptr;
  auto& cache = TemplateArtworkCache();
  // Clearing has to come before the reference on the next line is taken, since it would destroy
  // the entry referred to.
  if (cache.size() > kTemplateLimit - 1 && !cache.contains(templatePicture.get())) cache.clear();
  // The lookup adds an empty entry for a new template, so the template counts towards the limit
  // even if no bitmap can be made of it.
  TemplateEntries& entries = cache[templatePicture.get()];
  entries.keptTemplate = templatePicture;
  // Size and colour are both in the key, so a change of theme colour makes a new entry and finds
  // the old one again when the colour returns.
  const QString key = QString::number(size) + QLatin1Char(':') + Appearance::ColorKey(tint);
  if (auto found = entries.byKey.find(key); found != entries.byKey.end()) return found.value();
  if (entries.byKey.size() >= kEntriesPerTemplate) entries.byKey.clear();

  std::vector<PicturePtr> representations;
  for (int n = 1; n <= 3; ++n) {
    // The n-th bitmap is used for scale n when there is one. A template with only two has none for
    // n = 3, so the whole template stays the source and the drawing step below picks a bitmap by
    // target width.
    PicturePtr source = templatePicture;
    if (templatePicture->IsMultiRepresentation() && templatePicture->RepresentationCount() >= n)
      source = templatePicture->Representation(n - 1);
    const int sw = source->Width();
    const int sh = source->Height();
    // An empty bitmap would make the scale factor divide by zero. Skipping it means the result can
    // hold fewer than three bitmaps.
    if (sw < 1 || sh < 1) continue;
    const int side = n * size;
    // The longer side fills the square and the shorter one is centred: a 40 × 20 source at size 16
    // and n = 2 has side 32 and f = 0.8, so it is drawn 32 × 16 at (0, 8).
    const double f = double(side) / std::max(sw, sh);
    const QRectF target((side - f * sw) / 2, (side - f * sh) / 2, f * sw, f * sh);
    representations.push_back(RenderRepresentation(side, tint, [&](QPainter& painter) {
      PicturePtr bitmap = source->IsMultiRepresentation() ? source->RepresentationForPixelWidth(target.width()) : source;
      if (bitmap) painter.drawImage(target, bitmap->ToImage());
    }));
  }
  // Nothing is stored under the key here, so the next call tries again.
  if (representations.empty()) return nullptr;
  PicturePtr result = Picture::CreateMultiRepresentation(size, size, std::move(representations));
  entries.byKey.insert(key, result);
  return result;
}

PicturePtr PictureBRV::SharedGlyph(const QString& name, int size) {
  if (size < 1) return nullptr;
  const QColor text = Appearance::TextColor();
  // The key holds the name as asked for, not the glyph it resolves to, so two names for one glyph
  // make two entries.
  const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + Appearance::ColorKey(text);
  auto& cache = GlyphCache();
  if (auto found = cache.find(key); found != cache.end()) return found.value();
  const QString glyph = GlyphSet::GlyphFor(name);
  // An unknown name is not remembered; each call for it looks it up again.
  if (glyph.isEmpty() || !GlyphSet::HasArtwork(glyph)) return nullptr;
  std::vector<PicturePtr> representations;
  for (int n = 1; n <= 3; ++n) {
    const int side = n * size;
    representations.push_back(RenderRepresentation(side, text, [&](QPainter& painter) {
      GlyphSet::DrawArtwork(glyph, painter, QRectF(0, 0, side, side));
    }));
  }
  PicturePtr result = Picture::CreateMultiRepresentation(size, size, std::move(representations));
  cache.insert(key, result);
  return result;
}

bool PictureBRV::HasSharedGlyph(const QString& name) {
  const QString glyph = GlyphSet::GlyphFor(name);
  // This must stay the same test as in SharedGlyph, or callers would be promised a glyph that
  // SharedGlyph then refuses.
  return !glyph.isEmpty() && GlyphSet::HasArtwork(glyph);
}

PictureBRVPtr PictureBRV::SharedGlyphPair(const QString& name, int size) {
  PicturePtr glyph = SharedGlyph(name, size);
  if (!glyph) return nullptr;
  // SharedGlyph adds its bitmaps in the order 1x, 2x, 3x, so 0 and 1 are the pair wanted: 16 and
  // 32 pixels for size 16.
  return std::make_shared<PictureBRV>(glyph->Representation(0), glyph->Representation(1));
}

namespace PictureCaches {

int TintedTemplateCount() { return static_cast<int>(TemplateArtworkCache().size()); }

int TintedTemplateEntryCount(const PicturePtr& templatePicture) {
  // Looking up with find, not with the index operator, keeps a mere question from adding an entry
  // to the cache.
  auto found = TemplateArtworkCache().find(templatePicture.get());
  return found == TemplateArtworkCache().end() ? 0 : static_cast<int>(found->byKey.size());
}

bool HoldsTintedTemplate(const PicturePtr& templatePicture) {
  return TemplateArtworkCache().contains(templatePicture.get());
}

int SharedGlyphCount() { return static_cast<int>(GlyphCache().size()); }

}  // namespace PictureCaches
