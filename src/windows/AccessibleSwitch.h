#pragma once

#include <QWidget>

#include <functional>

// Work switches controls off while it runs and on again as it ends, mostly within a moment, and
// the framework tells a reader of each (a popup also of its hidden list and scroll bars) going
// off and coming on. Switched through here, a control is told off only once it has stayed off a
// while, and on again only when its going off was told: a short piece of work tells nothing.
// A control holding the keys is switched as ever, since the framework then tells where they go.
class AccessibleSwitch {
 public:
  // How long a control stays off untold.
  static constexpr int kUntoldMs = 500;

  static void SetEnabled(QWidget* control, bool enabled);
  // The same for a control that something else switches (a toolbar button by its action): apply
  // turns it on or off.
  static void SetEnabled(QWidget* control, bool enabled, const std::function<void(bool)>& apply);
};
