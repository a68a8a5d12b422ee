#include "platform/MimeKindCache.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

namespace MimeKindCache {
namespace {

// Names without a suffix are kept by their whole name, so the cache is bounded.
constexpr qsizetype kMaximumEntries = 8192;

// Each thread keeps its own answers: no lock is shared on the way to one.
QHash<QString, Kind>& Entries() {
  thread_local QHash<QString, Kind> entries;
  return entries;
}

Kind FromType(const QMimeType& type) {
  Kind kind;
  if (!type.isValid() || type.isDefault()) return kind;
  kind.Description = type.comment();
  kind.IconName = type.iconName();
  kind.GenericIconName = type.genericIconName();
  return kind;
}

// "report.tar.gz" is kept as ".tar.gz": the longest suffix decides the type, so a shorter key
// could give one name's answer to another.
QString CacheKey(const QString& name, bool folder) {
  if (folder) return QStringLiteral("/");
  const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
  if (dot < 0) return QStringLiteral("=") + name;
  return name.mid(dot);
}

}  // namespace

Kind KindOf(const QString& name, bool folder) {
  const QString key = CacheKey(name, folder);
  const auto found = Entries().constFind(key);
  if (found != Entries().constEnd()) return *found;
  const QMimeDatabase database;
  Kind kind;
  if (folder) {
    kind = FromType(database.mimeTypeForName(QStringLiteral("inode/directory")));
  } else {
    // By the name's globs only: nothing on disk is looked at.
    const QList<QMimeType> types = database.mimeTypesForFileName(name);
    if (!types.isEmpty()) kind = FromType(types.first());
  }
  if (Entries().size() >= kMaximumEntries) Entries().clear();
  Entries().insert(key, kind);
  return kind;
}

void Clear() { Entries().clear(); }

}  // namespace MimeKindCache
