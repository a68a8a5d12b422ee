/*
 * Registers the compiled-in Qt resources once, at the first call; later calls do nothing.
 */
#include "graphics/GraphicsResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares an external function, so it must expand outside a namespace.
static void RegisterGraphicsResources() { Q_INIT_RESOURCE(graphics); }

namespace GraphicsResources {

void EnsureRegistered() {
  static const bool registered = [] {
    RegisterGraphicsResources();
    return true;
  }();
  (void)registered;
}

}  // namespace GraphicsResources
