/*
 * Turns the exception in flight into one message, logs it, then passes it to the optional
 * callback.
 */
#include "tree/ui/ViewerEventEntry.h"

#include <exception>

#include "core/RuntimeException.h"
#include "prefs/CoreBasicUI.h"

namespace ViewerEventEntry {

QString Failed(const QString& window, const char* where, const std::function<void(const QString&)>& shown) {
  QString message;
  try {
    // Rethrows the exception being handled so that its type picks the message; outside a catch
    // block this would end the program.
    throw;
  } catch (const RuntimeException& error) {
    message = error.Message();
  } catch (const std::exception& error) {
    message = QString::fromLocal8Bit(error.what());
  } catch (...) {
    message = QStringLiteral("An unexpected error occurred.");
  }
  CoreBasicUI::DebugLogBRV(window + QStringLiteral(", ") + QString::fromLatin1(where) + QStringLiteral(": ") + message);
  if (shown) shown(message);
  return message;
}

}  // namespace ViewerEventEntry
