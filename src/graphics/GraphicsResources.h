#pragma once

// The glyph and icon resources are compiled into this static library; registers them once
// before the first lookup so the linker cannot leave them out.
namespace GraphicsResources {
void EnsureRegistered();
}
