/*
 * Choosing the action looks its weakly held window up again at that moment and shows it, so an
 * entry that outlived its window does nothing.
 */
#include "windows/MenuItem_Window.h"

#include "windows/WindowBRV.h"

MenuItem_Window::MenuItem_Window(QObject* parent) : QAction(parent) {
  connect(this, &QAction::triggered, this, [this] { ShowRepresentedWindow(); });
}

WindowBRV* MenuItem_Window::RepresentedWindowBRV() const {
  WindowBRV* window = RepresentedWindowRefBRV.data();
  if (!window) return nullptr;
  if (window->ClosedForSureBRV || !window->isVisible() || !window->IsDocumentWindowBRV() ||
      !window->IncludeInWindowMenu) {
    return nullptr;
  }
  // A zero handle never matches, so an entry whose Tag is still 0 stands for no window.
  if (window->NativeHandleBRV() == 0 || window->NativeHandleBRV() != Tag) return nullptr;
  return window;
}

bool MenuItem_Window::ShowRepresentedWindow() {
  WindowBRV* window = RepresentedWindowBRV();
  if (!window) return false;
  window->Show(QString(), false);
  return true;
}
