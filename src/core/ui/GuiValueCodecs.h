#pragma once

// Installs the picture coding of the typed XML serialiser (QImage and QPixmap as PNG).
// The application calls it once at start-up, after the application object exists.
namespace GuiValueCodecs {

void Install();

}  // namespace GuiValueCodecs
