#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The desktop's own network settings program: GNOME's control centre, KDE's system settings or
// the NetworkManager editor, whichever the running desktop has.
namespace NetworkSettings {

struct Program {
  QString path;  // empty: the desktop has none
  QStringList arguments;
};

// Picks the program for `desktop` (XDG_CURRENT_DESKTOP) from those `find` locates.
Program Find(const QString& desktop, const std::function<QString(const QString&)>& find);
// The program of this session; tests install a fake.
Program Current();
void SetFinder(std::function<Program()> finder);

// Starts the program detached, with an argument list and no shell; a failure is logged only.
// Tests install a fake starter.
void Open();
void SetStarter(std::function<bool(const Program&)> starter);

}  // namespace NetworkSettings
