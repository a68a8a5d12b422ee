#pragma once

#include <QAction>
#include <QVariant>

#include "controls/toolbar/ToolbarButtonStyle.h"
#include "graphics/Picture.h"

// One button of the framework toolbar: name, caption, tag, picture, style and pressed state.
class RBToolbarButtonBRV : public QAction {
  Q_OBJECT

 public:
  explicit RBToolbarButtonBRV(QObject* parent = nullptr);

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
  QVariant Tag;
  PicturePtr Icon() const { return mIcon; }
  void SetIcon(const PicturePtr& icon);
  ToolbarButtonStyle ButtonStyle() const { return mStyle; }
  void SetButtonStyle(ToolbarButtonStyle style);
  bool Pressed() const { return isChecked(); }
  void SetPressed(bool pressed) { setChecked(pressed); }

 private:
  PicturePtr mIcon;
  ToolbarButtonStyle mStyle = 0;
};
