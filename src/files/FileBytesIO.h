#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// The bytes of a file, away from the main thread: reading a whole file, its identity and its
// signature. No state between calls; any thread. `cancelled` (when set) is asked between chunks.
namespace FileBytesIO {

inline constexpr qint64 kChunkSize = 262144;

// The most bytes the data editor and its hex dialog hold: 100 MiB.
inline constexpr qint64 kByteLimit = 104857600;

// The whole content of file, read in chunks; empty when cancelled. limit 0 means none; a file
// over it raises limitMessage. Anything but a regular file is refused before a byte is read,
// and a short read or a length that changes meanwhile raises. Raises IOException.
QByteArray ReadBytes(const QString& file, quint64 limit, const std::function<bool()>& cancelled,
                     const QString& limitMessage);

// FileSnapshot's identity of the file, links resolved; empty for none or missing.
QString Identity(const QString& file);

// "missing", "folder" or the upper-case hexadecimal SHA-256 of the file's bytes; empty when
// cancelled. Raises IOException.
QString Signature(const QString& file, const std::function<bool()>& cancelled);

// The signature form of bytes in memory.
QString SignatureOf(QByteArrayView bytes);

}  // namespace FileBytesIO
