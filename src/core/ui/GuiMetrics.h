#pragma once

#include <QString>

// Measurements that need the widget toolkit, part of the GlobalMethods module. Main thread.
namespace GlobalMethods {

// The height of a menu bar in points; NilObjectException without an application object.
int GetMenuBarHeight();

// The height (points, cut toward zero) of the text wrapped to `wrapWidth`; an empty text
// measures one line ("LINE"), and a text that ends with a line ending gets one more line.
int GetGraphicsTextHeight(const QString& text, int wrapWidth, const QString& fontName,
                          int fontSize, bool bold);

}  // namespace GlobalMethods
