#pragma once

#include <QByteArray>
#include <QString>

#include "core/CancellableThread.h"
#include "core/Dictionary.h"

// What one upload is built from, taken from the pane on the main thread.
struct BugReportFormInput {
  QString appVersion;
  QString sysVersion;
  QString systemProfile;
  QString name;
  QString email;
  QString subject;
  QString message;
  QString crashLog;
  qint64 reporterStyle = 0;
  // The preference file as it may leave the computer, and its name; none when empty.
  QByteArray preferenceFile;
  QString preferenceFileName;
};

namespace BugReportForm {

inline constexpr char kNoMessage[] = "No information from the user provided.";

// The upload's fields in the order the service lists them: 11, or 13 with the preference file.
Dictionary Build(const BugReportFormInput& input);
// Base64 with a line break after every 76 characters.
QString Base64Lines(const QByteArray& bytes);

}  // namespace BugReportForm

// Builds the form and its encoded body off the main thread: a 16 MiB crash text must not stall
// the window. The owner reads Body() once the thread has finished.
class ReportFormTask : public CancellableThread {
  Q_OBJECT
 public:
  explicit ReportFormTask(BugReportFormInput input);

  const QByteArray& Body() const { return mBody; }
  const Dictionary& Form() const { return mForm; }

 protected:
  void run() override;

 private:
  BugReportFormInput mInput;
  Dictionary mForm;
  QByteArray mBody;
};
