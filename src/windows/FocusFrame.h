#pragma once

class QColor;
class QWidget;

// The frame a focused view draws to show it has the keys when no selection shows it.
namespace FocusFrame {

inline constexpr int kWidth = 2;

// Draws the frame inside the viewport's edge, whatever its content scrolled to. Call from the
// view's paintEvent, after the view has painted.
void Draw(QWidget* viewport, const QColor& color);

}  // namespace FocusFrame
