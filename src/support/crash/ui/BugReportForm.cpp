/*
 * Turns the fields of a bug report into the upload's form and encoded body. ReportFormTask::run
 * fills mForm and then mBody without a lock, so the owner has to let the thread finish before
 * reading either. A cancel seen between the two steps leaves the form filled and the body empty.
 */
#include "support/crash/ui/BugReportForm.h"

#include "support/web/HTTPSocketBRV.h"

namespace BugReportForm {

QString Base64Lines(const QByteArray& bytes) {
  const QByteArray encoded = bytes.toBase64();
  QByteArray wrapped;
  // Room for the text and its line breaks: 100 bytes encode to 136 characters with one break, 137
  // in all, and 138 are reserved.
  wrapped.reserve(encoded.size() + encoded.size() / 76 + 1);
  for (qsizetype at = 0; at < encoded.size(); at += 76) {
    // The break goes before each line except the first, so the text does not end with one and
    // empty input stays empty.
    if (at > 0) wrapped.append('\n');
    wrapped.append(encoded.mid(at, 76));
  }
  return QString::fromLatin1(wrapped);
}

Dictionary Build(const BugReportFormInput& input) {
  const QString message = input.message.isEmpty() ? QString::fromLatin1(kNoMessage) : input.message;
  Dictionary form;
  form.SetValue(QStringLiteral("reporttype"), QStringLiteral("bugreport"));
  form.SetValue(QStringLiteral("appname"), QStringLiteral("Norvalk"));
  form.SetValue(QStringLiteral("appversion"), input.appVersion);
  form.SetValue(QStringLiteral("sysversion"), input.sysVersion);
  form.SetValue(QStringLiteral("systemprofile"), input.systemProfile);
  form.SetValue(QStringLiteral("name"), input.name);
  form.SetValue(QStringLiteral("email"), input.email);
  form.SetValue(QStringLiteral("subject"), input.subject);
  form.SetValue(QStringLiteral("message"), message);
  form.SetValue(QStringLiteral("crashlog"), input.crashLog);
  form.SetValue(QStringLiteral("contact_us_style"), input.reporterStyle == 0 ? QStringLiteral("y") : QStringLiteral("n"));
  // Data and name go together; a name without data is not sent.
  if (!input.preferenceFile.isEmpty()) {
    form.SetValue(QStringLiteral("filedata"), Base64Lines(input.preferenceFile));
    form.SetValue(QStringLiteral("filename"), input.preferenceFileName);
  }
  return form;
}

}  // namespace BugReportForm

ReportFormTask::ReportFormTask(BugReportFormInput input) : mInput(std::move(input)) {}

void ReportFormTask::run() {
  mForm = BugReportForm::Build(mInput);
  if (IsCancelled()) return;
  // The request's own form encoding, on a request that never connects.
  HTTPSocketBRV encoder;
  encoder.SetFormData(mForm);
  mBody = encoder.RequestContent();
}
