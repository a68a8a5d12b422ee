/*
 * Gives edit tests readable failure output, a way to turn a thrown RuntimeException into a
 * comparable string, and file and hash helpers.
 */
#pragma once

#include "docengine/edit/StructuredSourceEditTask.h"

#include <QByteArray>
#include <QString>

#include <ostream>

// GoogleTest finds PrintTo through the argument's own namespace, so these overloads stay global,
// outside EditTestSupport.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace EditTestSupport {

// The message of what the call throws, or empty when it returns.
template <typename F>
QString Failure(F&& call) {
  try {
    call();
  } catch (const RuntimeException& e) {
    // The placeholder keeps a throw without text distinct from a normal return, which gives an
    // empty string; other exception types pass through.
    return e.Message().isEmpty() ? QStringLiteral("(empty message)") : e.Message();
  }
  return QString();
}

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray Fixture(const QString& name);
QString Sha256(const QByteArray& bytes);

}  // namespace EditTestSupport
