#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "controls/toolbar/NativeSearchCallbackReceiverBRV.h"

class LocalKeyMonitorBRV;
class NativeSearchDeferredTimerBRV;
class NativeSearchMenuItemBRV;
class NativeSearchTrackingObserverBRV;
class QKeyEvent;
class QMenu;
class QTimer;

// The application's search field. It adds to the line edit:
// - a debounced search: the owner binds a timer (SetSearchTimer), asks for searches
//   (RequestSearch) and gets SearchRequested once the deadline has passed, only while the field,
//   its window and its menu owner are usable;
// - an options menu filled by a menu owner (BuildOptions, OptionsValid, OptionChosen), shown as
//   the field's search menu, from Option+Down or from ShowOptionsMenu;
// - deferred actions on one-shot timers stamped with the option generation, so that nothing
//   queued for an outdated option list runs.
// Main thread only; the generation and identity checks guard against re-entrant owner code.
class NativeSearchFieldBRV : public QLineEdit, public NativeSearchCallbackReceiverBRV {
  Q_OBJECT

 public:
  using MenuPtr = std::shared_ptr<QMenu>;
  using TimerPtr = std::shared_ptr<NativeSearchDeferredTimerBRV>;

  explicit NativeSearchFieldBRV(QWidget* parent = nullptr);
  ~NativeSearchFieldBRV() override;

  // The microsecond clock of the debounce; replaceable so tests can step time.
  static std::function<double()> MicrosecondClock;
  // Whether a window has begun closing for good: the window base's ClosedForSureBRV.
  static std::function<bool(const QWidget* window)> WindowClosedForSure;
  // Pops a menu up at a global point and returns when it has closed; replaceable for tests.
  static std::function<void(QMenu& menu, const QPoint& globalPosition)> PopUpMenu;

  // Opening runs at the first show, closing when the field goes; windows may call both earlier.
  virtual void Event_Opening();
  virtual void Event_Closing();

  // Debounced search.
  virtual void SetSearchTimer(QTimer* timer, qint64 delay);
  virtual void RequestSearch(qint64 delay = -1);
  virtual void CancelSearch();
  virtual void DeliverSearch();
  virtual bool SearchIsReady() const;

  // Options.
  virtual void SetMenuOwner(QObject* owner);
  virtual void AddOption(QMenu* menu, const QString& caption, const QVariant& tag, bool checked);
  virtual void InvalidateOptions();
  virtual void RefreshOptions();
  virtual void ShowOptionsMenu();

  // Callbacks of the deferred timers, option items and tracking observer.
  void NativeDeferredAction(NativeSearchDeferredTimerBRV* timer) override;
  void NativeItemAction(NativeSearchMenuItemBRV* item) override;
  void NativeMenuTrackingEnded(NativeSearchTrackingObserverBRV* observer, QMenu* menu) override;
  bool NativeValidateItem(NativeSearchMenuItemBRV* item, QAction* validated) override;
  void NativeWindowsMessage(QObject*, qint64, const QString&, qint64, qint64, qint64&, bool&) override {}

  // The field's own search menu, shown from its magnifying-glass button; none by default.
  QMenu* SearchMenuTemplate() const { return mTemplate.data(); }
  void SetSearchMenuTemplate(QMenu* menu);

  QString SelectedOptionTag;

  // State for tests and diagnostics.
  quint64 Generation() const { return mGeneration; }
  bool IsSearchPending() const { return mSearchPending; }
  double SearchDeadline() const { return mSearchDeadline; }
  qint64 SearchDelay() const { return mSearchDelay; }
  QTimer* BoundSearchTimer() const;
  const TimerPtr& OpenMenuTimer() const { return mOpenMenuTimer; }
  const TimerPtr& ChoiceTimer() const { return mChoiceTimer; }
  const TimerPtr& RefreshTimer() const { return mRefreshTimer; }
  QMenu* OptionsMenu() const { return mMacMenu.get(); }
  QMenu* PresentedMenu() const { return mPresentedMenu.get(); }
  const std::vector<std::shared_ptr<QAction>>& NativeItems() const { return mMacItems; }
  bool IsMenuOpen() const { return mMenuOpen; }
  LocalKeyMonitorBRV* KeyMonitor() const { return mMacKeyMonitor; }

 Q_SIGNALS:
  void BuildOptions(QMenu* menu);
  void Closing();
  void Opening();
  void OptionChosen(const QString& tag);
  void OptionsValid(bool& valid);
  void SearchRequested(const QString& text);
  void KeyDown(const QString& key, bool& handled);

 protected:
  virtual bool Event_KeyDown(const QString& key, Qt::KeyboardModifiers modifiers);
  virtual bool OwnerIsUsable(QObject* owner) const;
  virtual MenuPtr NewOptionsMenu() const;
  virtual void PreparePopupItems(QMenu* menu);

  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // The menu owner, or null when none is set or it is gone.
  QObject* OwnerObject() const { return mOwner ? mOwner->data() : nullptr; }

  // A new reference object for every owner given, so that an owner change is seen by identity.
  std::shared_ptr<QPointer<QObject>> mOwner;
  bool mSearchReady = false;
  bool mClosing = false;
  QString mNamedAfter;

 private:
  enum class Deferred { OpenMenu, Choice, Refresh };

  QWidget* FieldWindow() const;
  bool IsActiveBRV() const;
  bool HasCurrentOptions();
  void CancelDeferredActions();
  void Queue(Deferred kind);
  TimerPtr& Slot(Deferred kind);
  void QueueOpenMenu() { Queue(Deferred::OpenMenu); }
  void QueueChoiceDispatch() { Queue(Deferred::Choice); }
  void QueueOptionsRefresh() { Queue(Deferred::Refresh); }
  void OpenQueuedMenu();
  void CancelQueuedMenu();
  void DispatchChoice();
  void QueueChoice(const QString& tag, quint64 generation);
  bool PrepareNativeOptions();
  bool MacRefreshContextMatches(const std::shared_ptr<int>& intent, quint64 generation,
                                const std::shared_ptr<QPointer<QObject>>& owner) const;
  void AppendMacItems(QMenu* menu, QMenu* target);
  void ClearMacItems();
  bool MacOptionsKeyDown(LocalKeyMonitorBRV* monitor, QKeyEvent* event, QObject* receiver);
  static bool IsPopupChoice(QMenu* menu, QAction* item);
  void ValidateShownMenu(QMenu* menu);
  static QMenu* RootMenuOf(QMenu* menu);
  qsizetype IndexOfNativeItem(const QAction* item) const;

  QPointer<QMenu> mActualMacMenu;
  TimerPtr mChoiceTimer;
  bool mConsumeClick = false;
  quint64 mGeneration = 0;
  std::vector<std::shared_ptr<QAction>> mMacItems;
  LocalKeyMonitorBRV* mMacKeyMonitor = nullptr;
  std::unique_ptr<QMenu> mMacMenu;
  std::vector<std::shared_ptr<QMenu>> mMacMenus;
  std::shared_ptr<int> mMacPopupIntent;
  std::shared_ptr<int> mMacRefreshIntent;
  std::unique_ptr<NativeSearchTrackingObserverBRV> mMacTrackingObserver;
  bool mMenuOpen = false;
  TimerPtr mOpenMenuTimer;
  QPointer<QMenu> mOriginalMacMenu;
  bool mOriginalMacMenuCaptured = false;
  QString mPendingChoice;
  bool mPendingChoiceReady = false;
  quint64 mPendingGeneration = 0;
  std::vector<QPointer<QAction>> mPlainItems;
  quint64 mPresentedGeneration = 0;
  MenuPtr mPresentedMenu;
  TimerPtr mRefreshTimer;
  bool mNativeOptionsReady = false;
  QPointer<QTimer> mSearchTimer;
  qint64 mSearchDelay = 150;
  bool mSearchPending = false;
  double mSearchDeadline = 0;

  QPointer<QMenu> mTemplate;
  QAction* mMenuButton = nullptr;
  bool mOpenedOnce = false;
};
