#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "windows/WorkSheetEntry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The answer of a field prompt: the name and the value, both as text.
struct PromptFields {
  QString name;
  QString value;
};

// The small modal window that asks for a text or for a name and a typed value, and the stoppable
// work-progress sheet that a document window shows while its worker runs.
class wndPrompt : public QDialog {
  Q_OBJECT
 public:
  explicit wndPrompt(QWidget* parent = nullptr);
  ~wndPrompt() override;

  // Judges a field prompt's answer before the prompt closes. A refusal keeps the prompt open with
  // what was typed and says why in a box over it, so the answer can be mended there.
  using AnswerCheck = std::function<bool(const PromptFields& answer, QString& reason)>;

  // Value prompts: each shows a fresh prompt modally over the owner and returns its answer.
  static std::pair<bool, QString> Ask(QWidget* owner, const QString& title, const QString& prompt,
                                      const QString& defaultText);
  static std::optional<PromptFields> AskFields(QWidget* owner, const QString& title, const QString& nameLabel,
                                               const QString& nameValue, const QString& valueLabel,
                                               const QString& value, const QString& okCaption,
                                               const QString& kind, AnswerCheck check = {});
  static std::optional<PromptFields> AskChoiceFields(QWidget* owner, const QString& title,
                                                     const QString& nameLabel, const QString& nameValue,
                                                     const QString& valueLabel, const QString& preselectedValue,
                                                     const QString& okCaption, const QStringList& choices,
                                                     bool chooseName, AnswerCheck check = {});

  void ConfigureFields(const QString& nameLabel, const QString& nameValue, const QString& valueLabel,
                       const QString& value, const QString& okCaption, const QString& kind);
  std::optional<PromptFields> ShowFields(QWidget* owner);

  // Work tracking. A window reports its work state here; work that lasts 2,000 ms gets the sheet.
  static void TrackWork(QWidget* owner, bool active, const QString& caption, std::function<void()> stop);
  static QHash<const QObject*, std::shared_ptr<WorkSheetEntry>>& ActiveWork();
  static void PresentWork(std::shared_ptr<WorkSheetEntry> entry);
  void ConfigureWork(const QPointer<QWidget>& ownerRef, const QString& caption, std::function<void()> stop);
  void DismissWork();

  // Runs a callback on the main thread after a delay; tests replace it with a fake clock.
  using Scheduler = std::function<void(int delayMs, std::function<void()> callback)>;
  static void SetScheduler(Scheduler scheduler);

  // Answers of a value prompt, read after it closed.
  bool Accepted = false;
  QString DefaultValue;
  QString FinalValue;
  QString PromptText;

  bool IsWorkSheet() const { return !mWorkOwner.isNull() || mIsWork; }

  // Controls of the designed form.
  QLineEdit* txtValue = nullptr;
  QLabel* lblFieldName = nullptr;
  QLabel* lblFieldValue = nullptr;
  QPlainTextEdit* txtFieldValue = nullptr;
  QLineEdit* txtNumberValue = nullptr;
  QCheckBox* chkBooleanValue = nullptr;
  QComboBox* popFieldChoice = nullptr;
  QProgressBar* arwWork = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnOK = nullptr;

  void btnCancel_Pressed();
  void btnOK_Pressed();
  void txtNumberValue_TextChanged();

  bool mChooseName = false;
  AnswerCheck Check;

 protected:
  void Event_Opening();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  static void Schedule(int delayMs, std::function<void()> callback);
  // A work sheet keeps the owner's content from input but not its menu bar, and the owner's
  // menu shortcuts typed on the sheet reach the owner's commands.
  bool BlocksOwnerInput(QObject* watched, QEvent* event) const;
  bool ForwardOwnerShortcut(QKeyEvent* event);

  bool mAskingFields = false;
  QString mFieldValue;
  QPointer<QWidget> mWorkOwner;
  bool mIsWork = false;
  std::function<void()> mWorkStop;
  QString mFieldKind;
  QString mLastNumberInput;
  bool mRevertingNumberInput = false;
  bool mHasOpened = false;
  bool mDismissing = false;
};
