#pragma once

// What the window base asks of a window's toolbar control; the toolbar area's control implements it.
class CrossToolbarInterface {
 public:
  virtual ~CrossToolbarInterface() = default;
  virtual bool ToolbarVisible() const = 0;
  virtual void SetToolbarVisible(bool visible) = 0;
  virtual bool IsCustomizable() const = 0;
  virtual void ShowCustomizationSheet() = 0;
  // 0 default, 1 icon and label, 2 icon only, 3 label only.
  virtual int ViewMode() const = 0;
  virtual void SetViewMode(int mode) = 0;
  // 0 default, 1 regular, 2 small.
  virtual int ViewSize() const = 0;
  virtual void SetViewSize(int size) = 0;
};
