#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "graphics/Picture.h"

class QPainter;

// A drawing context: either over a picture's bitmap (a painter is opened per operation, so the
// picture stays usable between calls) or over a painter that someone else holds open, such as a
// widget's paint event. It keeps font, colour and transparency between operations.
// Coordinates are in points of the target; a picture is 72 dpi, so one point is one pixel there.
class Graphics {
 public:
  explicit Graphics(Picture* target);
  Graphics(QPainter* painter, int width, int height);

  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  int Width() const;
  int Height() const;

  // "System" and "SmallSystem" (and an empty name) stand for the desktop's own font.
  QString FontName;
  // Points; 0 means the font's default size.
  float FontSize = 0;
  bool Bold = false;
  QColor DrawingColor = Qt::black;
  // Percent: 0 opaque, 100 invisible.
  double Transparency = 0;

  // Draws the source rectangle of the picture into the destination rectangle.
  void DrawPicture(const PicturePtr& picture, double x, double y, double width, double height,
                   double sourceX, double sourceY, double sourceWidth, double sourceHeight);
  // Draws the whole picture at its own size.
  void DrawPicture(const PicturePtr& picture, double x, double y);
  // Text with its baseline at y. A wrap width above 0 wraps lines at it; with condense the text
  // stays on one line and is shortened with an ellipsis to fit the wrap width.
  void DrawText(const QString& text, double x, double y, double wrapWidth = 0, bool condense = false);
  void DrawLine(double x1, double y1, double x2, double y2);
  void FillRectangle(double x, double y, double width, double height);
  void DrawRectangle(double x, double y, double width, double height);
  void FillRoundRectangle(double x, double y, double width, double height, double arcWidth, double arcHeight);
  void DrawRoundRectangle(double x, double y, double width, double height, double arcWidth, double arcHeight);

  double TextWidth(const QString& text) const;
  // Line height of the current font.
  double TextHeight() const;
  // Height of the text wrapped at the width.
  double TextHeight(const QString& text, double wrapWidth) const;
  double TextAscent() const;

  // The font these settings stand for.
  QFont CurrentFont() const;

 private:
  template <typename Fn>
  void Paint(Fn&& fn);

  Picture* mTarget = nullptr;
  QPainter* mPainter = nullptr;
  int mWidth = 0;
  int mHeight = 0;
};
