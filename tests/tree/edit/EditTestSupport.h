#pragma once

#include "json/edit/JSONSourceEditTask.h"
#include "core/RuntimeException.h"
#include "xml/edit/XMLSourceEditTask.h"

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace EditTestSupport {

// The message of what the call throws, or empty when it returns.
template <typename F>
QString Failure(F&& call) {
  try {
    call();
  } catch (const RuntimeException& e) {
    return e.Message().isEmpty() ? QStringLiteral("(empty message)") : e.Message();
  }
  return QString();
}

// The tree action a case names ("add", "edit", "edit-leaf", "remove"); any other name stands for
// a value no window sends.
inline ContentWork::TreeEditAction ActionNamed(const char* name) {
  using Action = ContentWork::TreeEditAction;
  const QLatin1String n(name);
  if (n == QLatin1String("add")) return Action::Add;
  if (n == QLatin1String("edit")) return Action::Edit;
  if (n == QLatin1String("edit-leaf")) return Action::EditLeaf;
  if (n == QLatin1String("remove")) return Action::Remove;
  return static_cast<Action>(99);
}

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray Fixture(const QString& name);
QString Sha256(const QByteArray& bytes);

}  // namespace EditTestSupport
