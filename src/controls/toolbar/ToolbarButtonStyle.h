#pragma once

#include <QtGlobal>

// The style number of a toolbar item. Value 4 has no role of its own and is treated like a
// push button.
using ToolbarButtonStyle = qint64;

namespace ToolbarButtonStyles {
inline constexpr ToolbarButtonStyle PushButton = 0;
inline constexpr ToolbarButtonStyle Separator = 1;  // placed as a fixed space
inline constexpr ToolbarButtonStyle ToggleButton = 2;
inline constexpr ToolbarButtonStyle DropDownMenu = 3;
inline constexpr ToolbarButtonStyle Space = 5;
inline constexpr ToolbarButtonStyle FlexibleSpace = 6;
}  // namespace ToolbarButtonStyles
