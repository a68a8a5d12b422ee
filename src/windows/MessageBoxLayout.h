#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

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

// The buttons' captions with an underlined letter each ("&" before it), distinct within the box:
// a word's first letter where one is free (Don't Save takes D beside Save), else any letter of
// the caption. An "&" of the caption itself is kept as text. A caption with no free letter
// stays without one.
QStringList WithMnemonics(const QStringList& captions);

}  // namespace MessageBoxLayout
