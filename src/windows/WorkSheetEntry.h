#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class wndPrompt;

// One owner window's running work, as the shared work tracker keeps it.
struct WorkSheetEntry {
  bool active = true;
  QPointer<QWidget> owner;
  QString caption;
  std::function<void()> stop;
  QPointer<wndPrompt> sheet;  // null until the sheet is presented
};
