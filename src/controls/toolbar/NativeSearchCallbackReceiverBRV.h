#pragma once

#include <QString>
#include <QtGlobal>

class NativeSearchDeferredTimerBRV;
class NativeSearchMenuItemBRV;
class NativeSearchTrackingObserverBRV;
class QAction;
class QMenu;
class QObject;

// How the search field's deferred timers, menu items and tracking observer call back into it.
// They hold the field weakly and find it through this interface, so a late callback of a field
// that is gone, or of a callback object the field let go, does nothing.
class NativeSearchCallbackReceiverBRV {
 public:
  virtual ~NativeSearchCallbackReceiverBRV() = default;
  virtual void NativeDeferredAction(NativeSearchDeferredTimerBRV* timer) = 0;
  virtual void NativeItemAction(NativeSearchMenuItemBRV* item) = 0;
  // menu: the menu whose tracking ended.
  virtual void NativeMenuTrackingEnded(NativeSearchTrackingObserverBRV* observer, QMenu* menu) = 0;
  virtual bool NativeValidateItem(NativeSearchMenuItemBRV* item, QAction* validated) = 0;
  // Another platform's message hook; nothing here.
  virtual void NativeWindowsMessage(QObject* observer, qint64 message, const QString& name, qint64 wParam,
                                    qint64 lParam, qint64& result, bool& handled) = 0;
};
