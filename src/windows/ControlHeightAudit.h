#pragma once

#include <QString>

#include <optional>

// The opening audit of control heights as a pure function of what it reads from a control.
namespace ControlHeightAudit {

enum class Kind { Other, Canvas, ImageViewer, BevelButton, Label };

struct ControlFacts {
  Kind kind = Kind::Other;
  qint64 height = 0;
  qint64 bestHeight = 0;     // labels: the height their text needs
  bool multiLine = false;    // labels
  QString fontName;          // "System", "SmallSystem" or a family
  double fontSize = 0;       // 0: the system's default size
  QString caption;           // bevel buttons: caption; labels: text
  QString path;              // dotted path of the control
};

// The log line for a control whose height is off, or nothing.
std::optional<QString> Check(const ControlFacts& control);

}  // namespace ControlHeightAudit
