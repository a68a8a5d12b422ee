#pragma once

#include "graphics/CanvasBRV.h"

// A 64 × 64 control with the application's icon: the project's application picture, else the
// desktop's icon of the folder the program runs from. Raises Paint after the icon so that a
// holder can draw over it.
class ApplicationIconCanvas : public CanvasBRV {
  Q_OBJECT

 public:
  explicit ApplicationIconCanvas(QWidget* parent = nullptr);

  virtual void Event_Opening();

 protected:
  virtual void Event_PaintIcon(Graphics& g);
  void Paint(Graphics& g) final;
  void Opening() final;

  // The project picture and its 2x form; a test may take them away.
  virtual PicturePtr AppPicture() const;
  virtual PicturePtr AppPicture2x() const;
  // The folder of the running program, whose desktop icon stands in without the project picture.
  virtual QString ApplicationFolder() const;
};
