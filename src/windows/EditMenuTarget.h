#pragma once

#include <QString>

// A control that answers the Edit menu's standard commands ("EditCopy", "EditSelectAll", …)
// itself while it has the focus. The application routes the chosen command to the focused
// control first and, on every menu refresh, enables a command only when the control says it acts.
class EditMenuTarget {
 public:
  virtual ~EditMenuTarget() = default;
  // True when the command is the control's own (it acted, or had nothing to act on).
  virtual bool HandleEditCommand(const QString& name) = 0;
  // Whether the command would act now.
  virtual bool EditCommandEnabled(const QString& name) const = 0;
};
