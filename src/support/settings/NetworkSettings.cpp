/*
 * Resolves which settings program fits the running desktop and starts it. Current asks an
 * installed finder, or else has Find search by the desktop's name; Open launches what Current
 * returns and does nothing when the path is empty. Finder and Starter each hold one process-wide
 * function, and while it is empty the real search and the real launch are used.
 */
#include "support/settings/NetworkSettings.h"

#include <QProcess>
#include <QStandardPaths>

#include "prefs/CoreBasicUI.h"

namespace {

std::function<NetworkSettings::Program()>& Finder() {
  static std::function<NetworkSettings::Program()> finder;
  return finder;
}

std::function<bool(const NetworkSettings::Program&)>& Starter() {
  static std::function<bool(const NetworkSettings::Program&)> starter;
  return starter;
}

}  // namespace

namespace NetworkSettings {

Program Find(const QString& desktop, const std::function<QString(const QString&)>& find) {
  struct Candidate {
    const char* desktop;  // null: any desktop
    const char* program;
    QStringList arguments;
  };
  // Order decides: the entry without a desktop matches everywhere, so it has to stay last as the
  // fallback. A KDE session in which systemsettings is not found still ends up with
  // nm-connection-editor.
  const Candidate candidates[] = {
      {"gnome", "gnome-control-center", {QStringLiteral("network")}},
      {"kde", "systemsettings", {QStringLiteral("kcm_networkmanagement")}},
      {nullptr, "nm-connection-editor", {}},
  };
  // The variable may list several names: "ubuntu:GNOME" becomes "ubuntu" and "gnome", and the
  // second matches the first candidate.
  const QStringList desktops = desktop.toLower().split(u':', Qt::SkipEmptyParts);
  for (const Candidate& candidate : candidates) {
    if (candidate.desktop && !desktops.contains(QLatin1String(candidate.desktop))) continue;
    const QString path = find(QString::fromLatin1(candidate.program));
    if (!path.isEmpty()) return Program{path, candidate.arguments};
  }
  return Program{};
}

Program Current() {
  if (Finder()) return Finder()();
  return Find(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
              [](const QString& name) { return QStandardPaths::findExecutable(name); });
}

void SetFinder(std::function<Program()> finder) { Finder() = std::move(finder); }

void Open() {
  const Program program = Current();
  if (program.path.isEmpty()) return;
  const bool started = Starter() ? Starter()(program) : QProcess::startDetached(program.path, program.arguments);
  if (!started) CoreBasicUI::DebugLogBRV(QStringLiteral("Network settings could not be opened: ") + program.path);
}

void SetStarter(std::function<bool(const Program&)> starter) { Starter() = std::move(starter); }

}  // namespace NetworkSettings
