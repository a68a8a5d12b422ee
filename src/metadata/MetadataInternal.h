#pragma once

#include <QString>

#include <exception>
#include <limits>

#include "files/stage/PosixFile.h"

// Small helpers the service's units share.
namespace AsyncFileMetadata::Internal {

QString MessageOf(const std::exception& error);

// Counters and byte totals never fall below 0.
inline void Lower(qint64& counter, qint64 amount) { counter = counter - amount > 0 ? counter - amount : 0; }

inline qint64 SaturatingAdd(qint64 a, qint64 b) {
  qint64 sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return sum;
}

inline qint64 SaturatingMultiply(qint64 a, qint64 b) {
  qint64 product = 0;
  if (__builtin_mul_overflow(a, b, &product))
    return (a < 0) == (b < 0) ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return product;
}

// "dev:ino" of one look at an item.
inline QString DevIno(const PosixFile::Status& status) {
  return QString::number(static_cast<qulonglong>(status.Device)) + QLatin1Char(':') +
         QString::number(static_cast<qulonglong>(status.Inode));
}

// The same for the item a path names now, links followed; empty when it cannot be looked at.
inline QString CurrentDevIno(const QString& path) {
  const PosixFile::Status status = PosixFile::StatusOf(path, true);
  return status.Exists ? DevIno(status) : QString();
}

inline bool HasNul(const QString& text) { return text.contains(QChar(u'\0')); }

}  // namespace AsyncFileMetadata::Internal
