#pragma once

#include <QRect>
#include <QString>

#include <optional>

// The message box's text split and layout as pure functions of the texts' measured heights and
// the usable area of the box's screen.
namespace MessageBoxLayout {

struct MessageText {
  QString header;
  QString description;
};

// Header is the text before the first blank line, description the rest (later blank lines kept).
// With quote set every apostrophe becomes a straight double quote.
MessageText SplitMessage(const QString& message, bool quote);

struct Layout {
  bool headerVisible = false;
  int headerHeight = 0;
  int descriptionTop = 0;
  int descriptionHeight = 0;
  int buttonTop = 0;
  int windowHeight = 0;
};

// Designed geometry of the pane.
constexpr int kHeaderTop = 15;
constexpr int kIconTop = 15;
constexpr int kIconHeight = 64;
constexpr int kButtonHeight = 20;
constexpr int kTextWidth = 347;

// headerBest and descriptionBest are the heights the two texts need at the labels' width.
// available is the usable area of the box's screen, when it has one.
Layout Compute(bool hasHeader, int headerBest, int descriptionBest, qint64 windowTop,
               const std::optional<QRect>& available);

}  // namespace MessageBoxLayout
