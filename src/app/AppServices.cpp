/*
 * Holds the commands, services and launch steps in one process-wide registry that the functions
 * below read and change. Installers fill it, and the application looks entries up later, so a
 * lookup can find nothing.
 */
#include "app/AppServices.h"

#include <QHash>
#include <QList>

#include <utility>

namespace {

struct Registry {
  QHash<QString, AppServices::Command> commands;  // lower-case names
  BackgroundService* textRecovery = nullptr;
  BackgroundService* fileMetadata = nullptr;
  QList<AppServices::Command> launchWaitSteps;
};

// Built on first use, so it does not depend on the order in which static objects are set up.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

namespace AppServices {

void SetCommand(const QString& name, Command command) {
  if (command) {
    TheRegistry().commands.insert(name.toLower(), std::move(command));
  } else {
    TheRegistry().commands.remove(name.toLower());
  }
}

// An unknown name yields an empty function, which must be tested before it is called.
Command CommandFor(const QString& name) { return TheRegistry().commands.value(name.toLower()); }

void SetTextRecovery(BackgroundService* service) { TheRegistry().textRecovery = service; }
BackgroundService* TextRecovery() { return TheRegistry().textRecovery; }
void SetFileMetadata(BackgroundService* service) { TheRegistry().fileMetadata = service; }
BackgroundService* FileMetadata() { return TheRegistry().fileMetadata; }

void AddLaunchWaitStep(Command step) {
  if (step) TheRegistry().launchWaitSteps.append(std::move(step));
}

void RunLaunchWaitSteps() {
  // The list is emptied before the steps run, so a second call repeats nothing and a step may add
  // another without disturbing this loop.
  const QList<Command> steps = std::exchange(TheRegistry().launchWaitSteps, {});
  for (const Command& step : steps) step();
}

void Reset() { TheRegistry() = Registry(); }

}  // namespace AppServices
