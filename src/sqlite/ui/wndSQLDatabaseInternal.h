#pragma once

// What the database window's source files share.

#include <QString>

#include <exception>

#include "core/GlobalHelpers.h"
#include "prefs/CoreBasicUI.h"
#include "sqlite/ui/wndSQLDatabase.h"

namespace SQLDatabaseWindowInternal {

// A refused record edit, queued to reopen its form with the message.
struct RecordFormRetry {
  SQLDataWork::Mutate request;
  QString message;
};

using GlobalMethods::Is;
QString MessageOf(const std::exception& error);
bool QuitPending();

}  // namespace SQLDatabaseWindowInternal

Q_DECLARE_METATYPE(SQLDatabaseWindowInternal::RecordFormRetry)

using SQLDatabaseWindowInternal::Is;
using SQLDatabaseWindowInternal::MessageOf;
using SQLDatabaseWindowInternal::QuitPending;

template <typename F>
void wndSQLDatabase::Guarded(const char* context, F&& body) {
  // No exception crosses the event loop: it is logged, and shown where the window shows one.
  try {
    body();
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QLatin1String(context) + MessageOf(error));
    ShowDataMessage(MessageOf(error));
  } catch (...) {
    CoreBasicUI::DebugLogBRV(QLatin1String(context) + QStringLiteral("unexpected failure"));
  }
}
