#pragma once

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include "files/stage/FolderItemExtensionStage.h"

// What a save killed midway leaves beside its file: the work folder of a process that has ended,
// holding a second name of the file it published as output<suffix>, and one killed while staging,
// holding a partial copy. False when one could not be made.
inline bool PlantKilledSaveLeftovers(const QString& file, const QString& suffix) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const QString stale = QFileInfo(file).absolutePath() + QLatin1Char('/') +
                        QLatin1String(FolderItemExtension::kSaveWorkFolderPrefix) + QString::number(child) +
                        QStringLiteral("-killed");
  const QString partial = stale + QStringLiteral("-partial");
  if (!QDir().mkdir(stale) || !QDir().mkdir(partial)) return false;
  if (::link(QFile::encodeName(file).constData(), QFile::encodeName(stale + QStringLiteral("/output") + suffix).constData()) != 0)
    return false;
  QFile copy(partial + QStringLiteral("/output") + suffix);
  return copy.open(QIODevice::WriteOnly) && copy.write(QByteArray(4096, 'p')) == 4096;
}
