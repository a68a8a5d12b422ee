#pragma once

#include <QToolBar>

#include "windows/CrossToolbarInterface.h"

// A window toolbar with display and size modes. It offers no customization: the desktops this
// runs on have no customization sheet.
class WindowToolbar : public QToolBar, public CrossToolbarInterface {
  Q_OBJECT
 public:
  explicit WindowToolbar(const QString& identifier, QWidget* parent = nullptr);

  bool ToolbarVisible() const override;
  void SetToolbarVisible(bool visible) override;
  bool IsCustomizable() const override { return false; }
  void ShowCustomizationSheet() override {}
  int ViewMode() const override { return mViewMode; }
  void SetViewMode(int mode) override;
  int ViewSize() const override { return mViewSize; }
  void SetViewSize(int size) override;

 private:
  int mViewMode = 0;
  int mViewSize = 0;
};
