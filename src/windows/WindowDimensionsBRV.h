#pragma once

#include <QtGlobal>

namespace WindowGeometry {

// A wanted frame of a window's content area; -1 in a field means "not given, keep the window's own".
// Core utilities own the shared record of this shape; this one stays local until it lands there.
struct WindowDimensionsBRV {
  qint64 top = -1;
  qint64 left = -1;
  qint64 width = -1;
  qint64 height = -1;
};

}  // namespace WindowGeometry
