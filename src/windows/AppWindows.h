#pragma once

#include <QList>

class QWidget;

// The application's windows front to back. Qt keeps no z-order, so the window base notes each
// activation and showing here; windows never noted follow in Qt's own order.
namespace AppWindows {

void NoteFront(QWidget* window);
void Forget(QWidget* window);

// Every open top-level window, most recently activated first.
QList<QWidget*> Ordered();

}  // namespace AppWindows
