#pragma once

#include <QString>

// A control that answers some of the Edit menu's standard commands ("EditCopy", "EditSelectAll",
// …) itself while it has the focus. A command the control owns is enabled and carried out by the
// control alone, for its menu item and its shortcut alike; a command it does not own goes to its
// window, which enables and carries it out.
class EditMenuTarget {
 public:
  virtual ~EditMenuTarget() = default;
  // Whether the command is the control's own now.
  virtual bool OwnsEditCommand(const QString& name) const = 0;
  // Carries out an owned command; true when it was the control's own.
  virtual bool HandleEditCommand(const QString& name) = 0;
  // Whether an owned command would act now.
  virtual bool EditCommandEnabled(const QString& name) const = 0;
};
