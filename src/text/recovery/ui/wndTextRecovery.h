#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

#include "core/Dictionary.h"
#include "windows/BusyFocus.h"
#include "windows/WindowBRV.h"

class DesktopTableBRV;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TextRecovery;

// "Recover Unsaved Text": the stored records of text recovery, ticked to restore them into new
// editors or to discard one. The window mirrors the service's catalog: it takes a snapshot of its
// rows and fills the table in short slices, so a long list never holds up the event loop, and it
// enables its buttons only while that snapshot is current and the service is idle.
class wndTextRecovery : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndTextRecovery(TextRecovery& service, QWidget* parent = nullptr);
  ~wndTextRecovery() override;

  // Shows a new window modally for the service; the rows the user chose to restore.
  static QList<Dictionary> Present(TextRecovery& service);

  void RefreshRecords();
  void StopRefresh();
  QList<Dictionary> CheckedRecords() const;
  void UpdatePresentation();
  void CancelRefreshTimer();
  void RenderRows(QTimer* timer);

  // The rows chosen by Restore; filled only when the window closes through Restore.
  QList<Dictionary> RestoreSelection;

  DesktopTableBRV* lstRecords() const { return mTable; }
  QLabel* lblStatus() const { return mStatusLabel; }
  QProgressBar* arwBusy() const { return mBusy; }
  QPushButton* btnDiscard() const { return mDiscard; }
  QPushButton* btnRestore() const { return mRestore; }
  QTimer* tmrRenderRows() const { return mRenderTimer; }
  bool IsRendering() const { return mRendering; }
  void SetRestoreTarget(std::shared_ptr<QList<Dictionary>> target) { mRestoreTarget = std::move(target); }

  bool HandleMenuCommand(const QString& itemName) override;

 protected:
  void Opening() override;
  void Closing() override;

 private:
  void lstRecords_CellAction(int row, int column);
  void btnDiscard_Pressed();
  void btnRestore_Pressed();
  void CaptureViewState();
  void RecordCheckChanged(int row);
  void UpdateButtons();
  int ScrollPosition() const;

  TextRecovery& mService;
  DesktopTableBRV* mTable = nullptr;
  QLabel* mStatusLabel = nullptr;
  QProgressBar* mBusy = nullptr;
  QPushButton* mDiscard = nullptr;
  QPushButton* mRestore = nullptr;
  QTimer* mRenderTimer = nullptr;
  std::shared_ptr<QList<Dictionary>> mRestoreTarget;
  // The list is off while its rows arrive; it takes the window's first focus once they are in.
  BusyFocus mTableFocus;
  bool mFirstRowChosen = false;

  bool mApplyingRows = false;
  qint64 mCatalogRevision = -1;
  bool mClosed = false;
  qint64 mLastAppliedScroll = 0;
  QString mListError;
  qint64 mNextRow = 0;
  bool mRemovingRows = false;
  bool mRendering = false;
  qint64 mRestoreScroll = 0;
  QList<Dictionary> mRows;
  QSet<QString> mCheckedIDs;
};
