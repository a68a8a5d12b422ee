#pragma once

#include <QObject>

// Tells listeners when the application palette changes, and whether the appearance flipped
// between light and dark. One instance per process, made on first use on the main thread.
class AppearanceObserver : public QObject {
  Q_OBJECT

 public:
  static AppearanceObserver* Shared();

  bool IsDark() const { return mDark; }

 Q_SIGNALS:
  // Every change of the application palette.
  void PaletteChanged();
  // Only when the palette change switched between light and dark.
  void AppearanceChanged(bool isDark);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppearanceObserver();
  void Recheck();

  bool mDark = false;
};
