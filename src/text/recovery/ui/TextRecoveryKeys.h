#pragma once

#include <QString>

#include <algorithm>
#include <exception>
#include <optional>
#include <variant>

#include "text/recovery/TextRecoveryWork.h"

// What the parts of the recovery service share: the record key of a recovery ID, the queue's own
// keys, and two small helpers.
namespace TextRecoveryKeys {

inline const QString kID = QStringLiteral("ID");
inline const QString kScan = QStringLiteral("@SCAN");
inline const QString kRestorePrefix = QStringLiteral("@RESTORE:");
inline const QString kUserDiscard = QStringLiteral("@USER");

QString ExceptionText(const std::exception& error);

// The removal a request is; null for any other step.
inline const TextRecoveryWork::Delete* AsDelete(const std::optional<TextRecoveryWork::Request>& request) {
  return request ? std::get_if<TextRecoveryWork::Delete>(&*request) : nullptr;
}

// Raises the counter for the time of a modal step and lowers it (never below 0) on every way out.
class ModalStep {
 public:
  explicit ModalStep(int& depth) : mDepth(depth) { ++mDepth; }
  ~ModalStep() { mDepth = std::max(0, mDepth - 1); }

 private:
  int& mDepth;
};

}  // namespace TextRecoveryKeys
