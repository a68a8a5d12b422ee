/*
 * Builds toolbar items with their icons, gives the installed native items their final images and
 * moves the search field into the toolbar. ToolbarCommand records the symbol name as the item's
 * tag and picks a first icon; ConfigureToolbarAppearance later reads that tag, tries the system
 * symbol and otherwise turns the item's picture into native images. Glyphs that have no shared
 * picture are drawn by the functions in GlyphTable through a GlyphPen. Two caches, one of glyph
 * pairs and one of native images, are emptied whole when an insert finds them at their limit.
 */
#include "controls/toolbar/AppToolbar.h"

#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <exception>
#include <functional>
#include <vector>

#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NSToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "core/NilObjectException.h"
#include "core/RuntimeException.h"
#include "prefs/CoreBasicUI.h"

const QString AppToolbar::kSearchItemIdentifier = QStringLiteral("search-document");

namespace {

QString GlyphNameForSymbol(const QString& symbolName) {
  static const std::pair<const char*, const char*> aliases[] = {
      {"square.and.pencil", "edit"},
      {"square.and.arrow.down", "save"},
      {"list.number", "number"},
      {"slider.horizontal.3", "settings"},
  };
  // Whole names are compared, so "square.and.arrow.down.on.square" is not taken for the shorter
  // "square.and.arrow.down" and comes back unchanged.
  for (const auto& [symbol, glyph] : aliases) {
    if (symbolName.compare(QLatin1String(symbol), Qt::CaseInsensitive) == 0) return QString::fromLatin1(glyph);
  }
  return symbolName;
}

// Draws on a 20-unit grid scaled by u; the open path collects path steps and is stroked last.
class GlyphPen {
 public:
  // u is the number of pixels per grid unit: 1 for a 20 pixel glyph and 2 for a 40 pixel one,
  // where the default stroke is 2.9 pixels wide.
  GlyphPen(QPainter& painter, double u) : p(painter), u(u) { SetWidth(1.45); }

  // Counts at once for Line, Oval and RoundOutline, but the open path is stroked in Finish with
  // the width set by then, its earlier steps included.
  void SetWidth(double units) {
    pen = QPen(Qt::black, units * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  }
  void Line(double x1, double y1, double x2, double y2) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(x1 * u, y1 * u), QPointF(x2 * u, y2 * u));
  }
  void Oval(double x, double y, double w, double h) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(Rect(x, y, w, h));
  }
  // aw and ah are the full width and height of the corner ovals while Qt wants radii, hence the
  // halving: 2.6 units at u = 2 give a radius of 2.6 pixels.
  void RoundOutline(double x, double y, double w, double h, double aw, double ah) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(Rect(x, y, w, h), aw * u / 2, ah * u / 2);
  }
  void RoundFill(double x, double y, double w, double h, double aw, double ah) {
    QPainterPath shape;
    shape.addRoundedRect(Rect(x, y, w, h), aw * u / 2, ah * u / 2);
    p.fillPath(shape, Qt::black);
  }
  void Move(double x, double y) { path.moveTo(x * u, y * u); }
  void To(double x, double y) { path.lineTo(x * u, y * u); }
  // The end point comes first and the two control points after it, whereas cubicTo takes the end
  // point last; numbers taken from a Qt path have to be reordered.
  void Curve(double ex, double ey, double c1x, double c1y, double c2x, double c2y) {
    path.cubicTo(c1x * u, c1y * u, c2x * u, c2y * u, ex * u, ey * u);
  }
  // Has to run once after the drawing function, since Move, To and Curve only collect steps. A
  // glyph made of direct shapes alone, such as "chart.bar", leaves the path empty and there is
  // nothing to stroke.
  void Finish() {
    if (!path.isEmpty()) p.strokePath(path, pen);
  }

 private:
  QRectF Rect(double x, double y, double w, double h) const { return QRectF(x * u, y * u, w * u, h * u); }

  QPainter& p;
  double u;
  QPen pen;
  QPainterPath path;
};

using GlyphDrawing = std::function<void(GlyphPen&)>;

// Built on the first call and kept until the program ends, so a pointer to an entry stays valid.
// DrawToolbarGlyph ignores letter case and takes the first match, so names must differ by more
// than case.
const std::vector<std::pair<QString, GlyphDrawing>>& GlyphTable() {
  static const std::vector<std::pair<QString, GlyphDrawing>> table = {
      {QStringLiteral("arrow.clockwise"),
       [](GlyphPen& g) {
         g.Move(15.5, 6);
         g.Curve(4.3, 6.3, 13, 2.2, 6.5, 2.4);
         g.Curve(6.1, 16, 2.3, 9.6, 3.1, 14.2);
         g.Curve(16.3, 13.2, 9.7, 18.4, 14.4, 17.2);
         g.Move(15.8, 2.8);
         g.To(15.8, 7);
         g.To(11.5, 7);
       }},
      {QStringLiteral("stop.circle"),
       [](GlyphPen& g) {
         g.Oval(2.8, 2.8, 14.4, 14.4);
         g.RoundFill(7, 7, 6, 6, 1.2, 1.2);
       }},
      {QStringLiteral("tablecells"),
       [](GlyphPen& g) {
         g.RoundOutline(2.6, 3.9, 14.8, 12.2, 2.6, 2.6);
         g.Line(3, 8, 17, 8);
         g.Line(3, 12, 17, 12);
         g.Line(8, 4, 8, 16);
         g.Line(12, 4, 12, 16);
       }},
      {QStringLiteral("doc.plaintext"),
       [](GlyphPen& g) {
         g.Move(12, 2.7);
         g.To(14.9, 5.7);
         g.To(14.9, 16.9);
         g.To(5.1, 16.9);
         g.To(5.1, 2.7);
         g.To(12, 2.7);
         // Back at its start, the outline goes on without lifting the pen, down and then right, to
         // draw the folded corner.
         g.To(12, 5.8);
         g.To(14.9, 5.8);
         g.Line(7.2, 9.2, 12.8, 9.2);
         g.Line(7.2, 12, 12.8, 12);
         g.Line(7.2, 14.6, 10.5, 14.6);
       }},
      {QStringLiteral("externaldrive"),
       [](GlyphPen& g) {
         g.Oval(3.8, 3.1, 12.4, 4.8);
         g.Move(3.8, 5.5);
         g.To(3.8, 14.8);
         g.Curve(16.2, 14.8, 3.8, 18.1, 16.2, 18.1);
         g.To(16.2, 5.5);
         g.Move(3.8, 10.3);
         g.Curve(16.2, 10.3, 3.8, 13.3, 16.2, 13.3);
       }},
      {QStringLiteral("square.and.arrow.down.on.square"),
       [](GlyphPen& g) {
         g.Move(6.5, 6.1);
         g.To(3.5, 6.1);
         g.To(3.5, 14.4);
         g.Move(8.1, 9.3);
         g.To(6, 9.3);
         g.To(6, 17.2);
         g.To(16.7, 17.2);
         g.To(16.7, 9.3);
         g.To(14.7, 9.3);
         g.Move(11.3, 2.8);
         g.To(11.3, 12.7);
         g.Move(8.6, 10);
         g.To(11.3, 12.7);
         g.To(14.1, 10);
       }},
      {QStringLiteral("clock.arrow.circlepath"),
       [](GlyphPen& g) {
         g.Move(4.4, 6.6);
         g.Curve(14.4, 5.2, 6.8, 2.8, 11.6, 2.6);
         g.Curve(14.8, 15.2, 17.8, 8, 17.5, 12.6);
         g.Curve(4.5, 14.4, 12.3, 17.7, 7.6, 18);
         g.Move(4.2, 3.5);
         g.To(4.2, 7.3);
         g.To(8, 7.3);
         g.Move(10.1, 6.7);
         g.To(10.1, 10.6);
         g.To(12.8, 11.9);
       }},
      {QStringLiteral("chart.bar"),
       [](GlyphPen& g) {
         g.Line(3.3, 16.3, 17, 16.3);
         // All three bars end at y 14.7 (10.2 + 4.5, 6.7 + 8, 3.5 + 11.2), just above the base
         // line, so a bar's top and height have to change together.
         g.RoundFill(4.6, 10.2, 2.2, 4.5, 0.9, 0.9);
         g.RoundFill(8.9, 6.7, 2.2, 8, 0.9, 0.9);
         g.RoundFill(13.2, 3.5, 2.2, 11.2, 0.9, 0.9);
       }},
      {QStringLiteral("wand.and.stars"),
       [](GlyphPen& g) {
         g.SetWidth(1.4);
         g.Line(4, 15.9, 14.7, 5.2);
         g.Line(6.1, 17.1, 16.2, 7);
         g.Line(4.1, 15.9, 6.1, 17.1);
         g.Line(14.7, 5.2, 16.2, 7);
         g.Line(6.7, 2.6, 6.7, 7.6);
         g.Line(4.2, 5.1, 9.2, 5.1);
         g.Line(15.5, 12.6, 15.5, 16.6);
         g.Line(13.5, 14.6, 17.5, 14.6);
       }},
  };
  return table;
}

}  // namespace

QStringList AppToolbar::ToolbarGlyphNames() {
  QStringList names;
  for (const auto& entry : GlyphTable()) names << entry.first;
  return names;
}

PicturePtr AppToolbar::DrawToolbarGlyph(const QString& name, int size) {
  if (size < 1) return nullptr;
  const GlyphDrawing* drawing = nullptr;
  for (const auto& entry : GlyphTable()) {
    if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
      drawing = &entry.second;
      break;
    }
  }
  if (!drawing) return nullptr;
  PicturePtr bitmap = Picture::Create(size, size);
  QPainter painter(&bitmap->Pixels());
  painter.setRenderHint(QPainter::Antialiasing);
  GlyphPen pen(painter, static_cast<double>(size) / 20.0);
  (*drawing)(pen);
  pen.Finish();
  return bitmap;
}

PictureBRVPtr AppToolbar::ToolbarGlyph(const QString& name, int size) {
  if (name.trimmed().isEmpty() || size <= 0) return nullptr;
  if (!mToolbarGlyphCache) mToolbarGlyphCache = std::make_unique<QHash<QString, PictureBRVPtr>>();
  // "Chart.Bar" at size 20 is kept as "chart.bar:20", in line with the lookup in DrawToolbarGlyph,
  // which ignores case too. Names that match no glyph are not cached and walk the table at each
  // request.
  const QString key = (name + QLatin1Char(':') + QString::number(size)).toCaseFolded();
  if (auto found = mToolbarGlyphCache->constFind(key); found != mToolbarGlyphCache->constEnd()) return found.value();
  PicturePtr pic = DrawToolbarGlyph(name, size);
  if (!pic) return nullptr;
  PicturePtr pic2x = DrawToolbarGlyph(name, 2 * size);
  auto pair = std::make_shared<PictureBRV>(pic, pic2x);
  // Emptied as a whole: pairs already handed out stay valid for whoever holds them.
  if (mToolbarGlyphCache->size() >= kGlyphCacheLimit) mToolbarGlyphCache->clear();
  mToolbarGlyphCache->insert(key, pair);
  return pair;
}

CrossToolbarItemPtr AppToolbar::ToolbarCommand(const QString& identifier, const QString& caption,
                                               const QString& symbolName, ToolbarButtonStyle style, bool enabled) {
  // The shared glyph is asked for by alias, the drawn one by the symbol name itself, since
  // GlyphTable knows no aliases: "list.number" is tried as "number" first and then as
  // "list.number". If both fail, the item is made with a null icon.
  PictureBRVPtr icon = PictureBRV::SharedGlyphPair(GlyphNameForSymbol(symbolName), 20);
  if (!icon) icon = ToolbarGlyph(symbolName, 20);
  return std::make_shared<CrossToolbarItemBRV>(identifier, caption, QVariant(symbolName), icon, style, enabled, false);
}

void AppToolbar::ConfigureToolbarAppearance(CrossToolbarBRV* toolbar) {
  if (!toolbar || !toolbar->xMacToolbar()) return;
  toolbar->SetItemBorders(false);
  const std::vector<NSToolbarItemBRV*> natives = toolbar->xMacToolbar()->xItems;
  for (NSToolbarItemBRV* native : natives) {
    if (!native) continue;
    const CrossToolbarItemPtr item = toolbar->GetToolbarItemCross(native->ItemIdentifier());
    if (!item) continue;
    const QString symbol = item->Tag.toString();
    if (!symbol.isEmpty()) {
      // A system symbol wins over the item's own picture and is set as a template image, whatever
      // item->IconIsTemplate says.
      if (NativeImagePtr image = PictureBRV::NativeSymbol(symbol, item->Caption, 20, QString())) {
        native->IconIsTemplate = true;
        native->SetImage(image);
        continue;
      }
    }
    const PictureBRVPtr picture = item->CurrentPicture();
    if (!picture || !picture->Pic) continue;
    try {
      // The glyphs are shared by every window, and so are the images made of them (and with
      // them their icons' pixmaps, which Qt's pixmap cache would otherwise keep for every
      // closed window until it was full).
      const QString key = QStringLiteral("%1/%2/%3")
                              .arg(quintptr(picture->Pic.get()))
                              .arg(quintptr(picture->Pic2x.get()))
                              .arg(item->IconIsTemplate ? 1 : 0);
      // The template flag is part of the key because SetTemplate changes the shared image itself:
      // one pair used with both flags needs two entries.
      if (const auto found = mToolbarImages.constFind(key); found != mToolbarImages.constEnd()) {
        native->IconIsTemplate = item->IconIsTemplate;
        native->SetImage(found->image, found->extra);
        continue;
      }
      // Both images get the size of the 1x picture: a pair of 20 and 40 pixels is shown at 20 by
      // 20 points, and the 40 pixel image adds the detail on dense displays.
      const QSizeF points(picture->Pic->Width(), picture->Pic->Height());
      NativeImagePtr image = NSToolbarBRV::ImageFromBitmap(picture->Pic);
      if (!image) throw RuntimeException(QStringLiteral("The bitmap has no pixels"));
      std::vector<NativeImagePtr> extra;
      if (picture->Pic2x && picture->Pic2x != picture->Pic) {
        if (NativeImagePtr retina = NSToolbarBRV::ImageFromBitmap(picture->Pic2x)) {
          retina->SetSize(points);
          retina->SetTemplate(item->IconIsTemplate);
          extra.push_back(retina);
        }
      }
      image->SetSize(points);
      image->SetTemplate(item->IconIsTemplate);
      native->IconIsTemplate = item->IconIsTemplate;
      if (mToolbarImages.size() >= kToolbarImageLimit) mToolbarImages.clear();
      // extra is copied into the cache before it is moved to the native item; in the other order
      // the cache would store an empty list.
      mToolbarImages.insert(key, ToolbarImage{picture->Pic, picture->Pic2x, image, extra});
      native->SetImage(image, std::move(extra));
    } catch (const RuntimeException& error) {
      // The failure is logged and the loop goes on, so one picture that cannot be converted does
      // not keep the remaining items from getting theirs.
      CoreBasicUI::DebugLogBRV(QStringLiteral("The toolbar image could not be configured: ") + native->ItemIdentifier() +
                               QStringLiteral(". ") + error.Message());
    } catch (const std::exception& error) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("The toolbar image could not be configured: ") + native->ItemIdentifier() +
                               QStringLiteral(". ") + QString::fromLocal8Bit(error.what()));
    }
  }
}

bool AppToolbar::PlaceToolbarSearchField(CrossToolbarBRV* toolbar, QLineEdit* searchField) {
  if (!toolbar) throw NilObjectException(QStringLiteral("No toolbar was given for the search field"));
  if (!searchField) throw NilObjectException(QStringLiteral("No search field was given for the toolbar"));
  // Looked up before any widget is made, so that on false the field keeps its parent and geometry.
  NSToolbarItemBRV* item = toolbar->GetToolbarItemMac(kSearchItemIdentifier);
  if (!item) return false;

  // Frames below are top-left based; the host is 32 high, so bottom offsets 2 and 3 become 2 and 3.
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("SearchFieldHost"));
  host->setFixedSize(228, 32);
  auto* box = new QFrame(host);
  box->setObjectName(QStringLiteral("SearchFieldBox"));
  // Centred in the host: 7 + 214 + 7 = 228 and 2 + 28 + 2 = 32. The field lies a further 2 inside
  // the box at each side and 1 at top and bottom. The radius of 14 is half the box height, which
  // makes the ends round.
  box->setGeometry(7, 2, 214, 28);
  box->setStyleSheet(QStringLiteral("QFrame#SearchFieldBox { background: transparent; border: 1px solid palette(mid);"
                                    " border-radius: 14px; }"));

  // Reparented after box was made, so the field lies above it. setParent hides a widget, hence the
  // show() below.
  searchField->setParent(host);
  searchField->setGeometry(9, 3, 210, 26);
  searchField->setFrame(true);
  searchField->show();

  item->SetMinSize(QSize(228, 32));
  item->SetMaxSize(QSize(228, 32));
  item->SetView(host);
  item->SetLabel(QString());
  return true;
}
