/*
 * Compares a control's height with the one its kind calls for and words a log line when the two
 * differ. The expected height starts as the actual one, so a kind without a rule of its own
 * passes. The check works on the facts alone: it touches no widget and leaves the logging to its
 * caller.
 */
#include "windows/ControlHeightAudit.h"

#include <cmath>

namespace ControlHeightAudit {

namespace {
bool IsWholeMultiple(qint64 height, double of) {
  const double ratio = double(height) / of;
  return ratio == std::floor(ratio);
}
}  // namespace

std::optional<QString> Check(const ControlFacts& control) {
  if (control.kind == Kind::Canvas || control.kind == Kind::ImageViewer) return std::nullopt;
  const qint64 height = control.height;
  qint64 expected = height;
  if (control.kind == Kind::BevelButton) {
    if (control.fontName.compare(QStringLiteral("SmallSystem"), Qt::CaseInsensitive) == 0 &&
        !control.caption.isEmpty()) {
      expected = 20;
    }
  } else if (control.kind == Kind::Label) {
    expected = control.bestHeight;
    // A multi-line label may be taller than its text needs; a shorter one goes on to the tests
    // below.
    if (control.multiLine && height >= expected) return std::nullopt;
    if (control.fontSize == 0) {
      if (control.fontName.compare(QStringLiteral("System"), Qt::CaseInsensitive) == 0) {
        // A height of 34 passes as 2 x 17 whatever bestHeight says; 35 falls through to the
        // comparison with bestHeight.
        if (IsWholeMultiple(height, 17.0)) return std::nullopt;
      } else if (control.fontName.compare(QStringLiteral("SmallSystem"), Qt::CaseInsensitive) == 0) {
        if (IsWholeMultiple(height, 14.0)) return std::nullopt;
      }
    }
  }
  if (height == expected) return std::nullopt;
  QString line = QStringLiteral("Invalid Control Height (is: %1; should be: %2) on %3")
                     .arg(height)
                     .arg(expected)
                     .arg(control.path);
  if (control.kind == Kind::Label) line += QStringLiteral("; Contents: ") + control.caption;
  return line;
}

}  // namespace ControlHeightAudit
