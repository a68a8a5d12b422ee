#pragma once

#include <QString>

#include "files/SaveProcedure.h"

namespace FilesTestSupport {

// Words that name each failure of the save procedure, so that a wrong one shows.
inline Files::SaveWords Words() {
  Files::SaveWords words;
  words.NotStaged = [](Files::StagedWriter::Failure, int) { return QStringLiteral("not staged"); };
  words.NotWritten = [](int) { return QStringLiteral("not written"); };
  words.ChangedBeforeCheck = QStringLiteral("changed before check");
  words.Incomplete = QStringLiteral("incomplete");
  words.NotVerified = QStringLiteral("not verified");
  words.ChangedBeforePublish = QStringLiteral("changed before publish");
  words.NotFlushed = [](int) { return QStringLiteral("not flushed"); };
  return words;
}

}  // namespace FilesTestSupport
