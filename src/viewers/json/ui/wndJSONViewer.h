#pragma once

#include "app/DocumentWindows.h"
#include "viewers/json/JSONViewerHost.h"
#include "viewers/json/JSONViewerWork.h"
#include "viewers/json/ui/JSONTableRows.h"
#include "windows/WindowBRV.h"

#include <QTimer>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class DesktopTableBRV;
class SmartFolderItemBRV;

// The window of one JSON document: the lazily expanded tree, the content pane with its three
// modes and the search field. Its work side (worker, queues, batches) is JSONViewerWork.
class wndJSONViewer : public WindowBRV, public JSONViewerHost, public BusyDocument {
  Q_OBJECT
 public:
  explicit wndJSONViewer(QWidget* parent = nullptr);
  ~wndJSONViewer() override;

  QString SourceFile() const { return mWork.SourceFile; }
  void SetSourceFile(const QString& file) { mWork.SourceFile = file; }
  std::shared_ptr<SmartFolderItemBRV> DocumentGrant;
  bool HasOriginalSource() const { return mWork.HasOriginalSource; }

  void BeginOpenSource(bool showErrors, const QByteArray& initialBytes) { mWork.BeginOpenSource(showErrors, initialBytes); }
  // A new, untitled document.
  void ConfigureNewDocument();
  // Asked by the quit sequence.
  bool IsBusy() override { return mWork.IsBusy(); }
  void RequestStop() override { mWork.RequestStop(); }

  bool HandleMenuCommand(const QString& itemName) override;

  JSONViewerWork& Work() { return mWork; }
  JSONTableRows& Rows() { return mRows; }
  DesktopTableBRV* lstJSON() const { return mTree; }
  QPlainTextEdit* txtContent() const { return mContent; }
  QLineEdit* txtSearch() const { return mSearch; }
  QLabel* lblSearchResults() const { return mSearchResults; }
  QComboBox* popContentMode() const { return mContentMode; }

  // Test seams for the modal questions: a message box and the stop question (1 = stop).
  std::function<void(const QString&)> MessageShower;
  std::function<int()> StopQuestion;

  // JSONViewerHost.
  QString ContentText() const override;
  void SetContentText(const QString& text) override;
  int ContentMode() const override;
  QString SearchText() const override;
  void SetSearchStatus(const QString& text) override;
  void StopSearchTimer() override { tmrSearch.stop(); }
  void StartSearchTimer() override { tmrSearch.start(); }
  std::optional<qint64> PasteboardChangeCount() override;
  void CopyToClipboard(const QString& text) override;
  void ShowMessage(const QString& text) override;
  void CloseWindow() override;
  void RequestQuit() override;
  bool IsQuitPending() const override;
  void SourceOpened(const QString& file) override;
  void ApplyControlState(const JSONViewerControlState& state) override;

 protected:
  void Opening() override;
  bool CancelClosing(bool appQuitting) override;
  void Closing() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetupContentModes();
  bool TreeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

  DesktopTableBRV* mTree = nullptr;
  QPlainTextEdit* mContent = nullptr;
  QLineEdit* mSearch = nullptr;
  QLabel* mSearchResults = nullptr;
  QComboBox* mContentMode = nullptr;
  QSplitter* splitLeft = nullptr;
  QTimer tmrSearch;
  JSONTableRows mRows;
  JSONViewerWork mWork;
};

// Opening a .json file: the window that already shows it comes forward, otherwise a new one.
namespace CommandOpenJSONFile {

bool OpenJSONFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant);

// What the application answers; until the shell sets them no quit is pending and nothing is
// remembered.
void SetQuitPendingQuery(std::function<bool()> query);
void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember);
bool QuitPending();
void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant);

}  // namespace CommandOpenJSONFile
