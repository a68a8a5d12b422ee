/*
 * Draws shapes, text and pictures with the current colour, font and transparency, either into a
 * picture's pixels or through a painter supplied by the caller. The drawing methods hand their
 * work to Paint, which picks the target and sets the opacity. Text measuring and text drawing both
 * get their font from CurrentFont, so sizes measured beforehand match only if the font fields are
 * not changed in between.
 */
#include "graphics/Graphics.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "core/NilObjectException.h"

namespace {

bool IsSystemFontName(const QString& name) {
  return name.isEmpty() || name.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("SmallSystem"), Qt::CaseInsensitive) == 0;
}

// Default sizes in points of the desktop's regular and small control fonts.
constexpr double kSystemFontSize = 13;
constexpr double kSmallSystemFontSize = 11;

}  // namespace

Graphics::Graphics(Picture* target) : mTarget(target) {}

// The painter is kept as a plain pointer and not deleted here, so it has to outlive the drawing
// calls.
Graphics::Graphics(QPainter* painter, int width, int height)
    : mPainter(painter), mWidth(width), mHeight(height) {}

int Graphics::Width() const { return mTarget ? mTarget->Width() : mWidth; }
int Graphics::Height() const { return mTarget ? mTarget->Height() : mHeight; }

// System names keep the application's font family and only set the size. A size of zero or less
// picks the default, 11 for "SmallSystem" and 13 otherwise. A tiny size such as 0.3 rounds to 0
// and is raised to 1, as Qt needs a pixel size above zero.
QFont Graphics::CurrentFont() const {
  QFont font = qGuiApp ? QGuiApplication::font() : QFont();
  if (!IsSystemFontName(FontName)) font.setFamily(FontName);
  double size = FontSize;
  if (size <= 0)
    size = FontName.compare(QLatin1String("SmallSystem"), Qt::CaseInsensitive) == 0 ? kSmallSystemFontSize
                                                                                    : kSystemFontSize;
  // Pictures are 72 dpi: a point is a pixel.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  font.setBold(Bold);
  return font;
}

// Pen, brush and hints set by fn do not carry over to the next call: a supplied painter is saved
// and restored, and a picture gets a fresh painter each time. The opacity replaces the one a
// supplied painter had, it does not multiply with it.
template <typename Fn>
void Graphics::Paint(Fn&& fn) {
  if (mPainter) {
    mPainter->save();
    mPainter->setOpacity(std::clamp(1.0 - Transparency / 100.0, 0.0, 1.0));
    fn(*mPainter);
    mPainter->restore();
    return;
  }
  if (!mTarget || mTarget->IsMultiRepresentation()) throw NilObjectException(QStringLiteral("No bitmap to draw into"));
  QPainter painter(&mTarget->Pixels());
  painter.setOpacity(std::clamp(1.0 - Transparency / 100.0, 0.0, 1.0));
  fn(painter);
}

void Graphics::DrawPicture(const PicturePtr& picture, double x, double y, double width, double height,
                           double sourceX, double sourceY, double sourceWidth, double sourceHeight) {
  if (!picture) throw NilObjectException(QStringLiteral("No picture to draw"));
  Paint([&](QPainter& p) {
    PicturePtr source = picture;
    double sx = sourceX, sy = sourceY, sw = sourceWidth, sh = sourceHeight;
    if (picture->IsMultiRepresentation()) {
      const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
      // Asks for the bitmap by the device pixels to be covered: a width of 16 on a device ratio of
      // 2 without scaling asks for 32.
      source = picture->RepresentationForPixelWidth(width * ratio * p.transform().m11());
      if (!source) return;
      // The source rectangle is in the picture's points; map it onto the chosen bitmap.
      const double fx = picture->Width() > 0 ? double(source->Width()) / picture->Width() : 1.0;
      const double fy = picture->Height() > 0 ? double(source->Height()) / picture->Height() : 1.0;
      sx *= fx; sw *= fx; sy *= fy; sh *= fy;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(x, y, width, height), source->ToImage(), QRectF(sx, sy, sw, sh));
  });
}

void Graphics::DrawPicture(const PicturePtr& picture, double x, double y) {
  if (!picture) throw NilObjectException(QStringLiteral("No picture to draw"));
  DrawPicture(picture, x, y, picture->Width(), picture->Height(), 0, 0, picture->Width(), picture->Height());
}

// In all three modes y is a baseline, not the top of the text. Zero or negative wrapWidth draws
// without a limit, condense cuts one line with an ellipsis, and otherwise the text wraps.
void Graphics::DrawText(const QString& text, double x, double y, double wrapWidth, bool condense) {
  const QFont font = CurrentFont();
  Paint([&](QPainter& p) {
    p.setFont(font);
    p.setPen(DrawingColor);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QFontMetricsF metrics(font, p.device());
    if (wrapWidth <= 0) {
      p.drawText(QPointF(x, y), text);
      return;
    }
    if (condense) {
      p.drawText(QPointF(x, y), metrics.elidedText(text, Qt::ElideRight, wrapWidth));
      return;
    }
    // Wrapped: the first line's baseline sits at y.
    const QRectF box(x, y - metrics.ascent(), wrapWidth, 1e6);
    p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  });
}

void Graphics::DrawLine(double x1, double y1, double x2, double y2) {
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // A pen of width 0 is cosmetic in Qt: the line stays one device pixel wide whatever the
    // scaling.
    p.setPen(QPen(DrawingColor, 0));
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  });
}

void Graphics::FillRectangle(double x, double y, double width, double height) {
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(x, y, width, height), DrawingColor);
  });
}

void Graphics::DrawRectangle(double x, double y, double width, double height) {
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(DrawingColor, 0));
    p.setBrush(Qt::NoBrush);
    // Cover the pixels from x to x + width - 1, as a frame of that size should.
    p.drawRect(QRectF(x, y, width - 1, height - 1));
  });
}

// Arc sizes are full diameters, while Qt takes radii, hence the halving: 9 becomes 4.5.
void Graphics::FillRoundRectangle(double x, double y, double width, double height, double arcWidth,
                                  double arcHeight) {
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(DrawingColor);
    p.drawRoundedRect(QRectF(x, y, width, height), arcWidth / 2, arcHeight / 2);
  });
}

void Graphics::DrawRoundRectangle(double x, double y, double width, double height, double arcWidth,
                                  double arcHeight) {
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(DrawingColor, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel shift puts the 1-wide pen on pixel centres. At x 10 with width 50 the outline
    // runs from 10.5 to 59.5 and so covers exactly 10 to 60.
    p.drawRoundedRect(QRectF(x + 0.5, y + 0.5, width - 1, height - 1), arcWidth / 2, arcHeight / 2);
  });
}

double Graphics::TextWidth(const QString& text) const {
  return QFontMetricsF(CurrentFont()).horizontalAdvance(text);
}

double Graphics::TextHeight() const { return QFontMetricsF(CurrentFont()).height(); }

// Without a wrap width the line breaks are counted, so "a\nb" is two lines high and empty text is
// one. With one, the text is wrapped by the same word-wrap rule that DrawText uses.
double Graphics::TextHeight(const QString& text, double wrapWidth) const {
  const QFontMetricsF metrics(CurrentFont());
  if (wrapWidth <= 0) return metrics.height() * std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
  return metrics.boundingRect(QRectF(0, 0, wrapWidth, 1e6), Qt::TextWordWrap, text).height();
}

// Added to the top of a line, this gives the baseline that DrawText expects as y.
double Graphics::TextAscent() const { return QFontMetricsF(CurrentFont()).ascent(); }
