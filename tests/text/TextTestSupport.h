#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <variant>

#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

// Small helpers shared by the text engine's tests.
namespace TextTestSupport {

inline QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

inline QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Runs one step through the engine's frame with a fresh token; its answer is the step's own type.
template <typename Step>
typename Step::Result RunStep(Step step) {
  return std::get<typename Step::Result>(TextFileIO::Work(TextIORequest{std::move(step), 0, TextFileIO::NewToken()}));
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

// A sparse file of exactly size bytes, made quickly.
inline void MakeSizedFile(const QString& path, qint64 size) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_TRUE(file.resize(size));
}

}  // namespace TextTestSupport

// Readable failures for Qt types.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << "hex " << b.toHex(' ').toStdString(); }
