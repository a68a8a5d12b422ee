#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "core/Dictionary.h"
#include "text/TextCancelToken.h"

// Text recovery's worker messages: one struct per step, each holding what the step reads, and
// its own result type. A record's catalog metadata (a scan's records, a write's new entry, the
// "Expected" state a step checks against) stays a Dictionary of the record's own keys, as the
// catalog and the recovery window keep it.
namespace TextRecoveryWork {

// What every step carries: the service's generation, which its result gives back, and the token
// the service cancels it with (a null token counts as cancelled).
struct Step {
  qint64 Generation = 0;
  TextIOCancelTokenRef Token;
};

// The store as INIT opened it; every later step runs only while the store is still the one held.
struct StoreStep : Step {
  QString Root;
  QString RootIdentity;
  QString LockIdentity;
  int FD = -1;
};

// What every result carries. Diagnostic is for the log; StoreLost says the store is no longer
// the one held, and nothing was done.
struct Outcome {
  qint64 Generation = 0;
  bool Cancelled = false;
  std::optional<QString> Error;
  QString Diagnostic;
  bool StoreLost = false;
};

// The INIT result: the store handle (FD only when the lock is held), or Locked when another copy
// holds it.
struct InitResult : Outcome {
  std::optional<int> FD;
  QString Root;
  QString RootIdentity;
  QString LockIdentity;
  bool Locked = false;
};

// INIT: opens the store in the application's support folder and takes its lock.
struct Init : Step {
  QString AppRoot;
  using Result = InitResult;
};

// The SCAN result: the metadata of each valid record, and how many record files could not be
// read. Records only when the scan ran to its end.
struct ScanResult : Outcome {
  std::optional<QList<Dictionary>> Records;
  qint64 Issues = 0;
  // The metadata of valid records whose file already holds their text as it would be saved
  // (a crash came between a save and the removal of its record): nothing in them to recover.
  QList<Dictionary> Saved;
};

// SCAN: lists the store's records.
struct Scan : StoreStep {
  using Result = ScanResult;
};

// Why a WRITE was refused: File when the file at the record path stands in the way (a new record
// under a fresh ID is the way out), Content when this revision can never be written (too large,
// or fields its reader would refuse).
enum class WriteRefusal { None, File, Content };

// The WRITE result: whether the record was published, and its new catalog metadata.
struct WriteResult : Outcome {
  bool Committed = false;
  std::optional<Dictionary> Metadata;
  WriteRefusal Refusal = WriteRefusal::None;
};

// WRITE: an editor's snapshot, written over the record only while that is still in the Expected
// state (and only where no record is when there is none).
struct Write : StoreStep {
  QString ID;
  QString Revision;
  double When = 0;
  QString Title;
  QString Text;
  QString SourcePath;
  QString LoadedSignature;
  qint64 Encoding = 0;
  QString LineEnding;
  bool BOM = false;
  std::optional<Dictionary> Expected;
  using Result = WriteResult;
};

// The DELETE result: whether the record is gone (or was never there).
struct DeleteResult : Outcome {
  bool Deleted = false;
};

// DELETE: removes the record while it is in the Expected state. Owner, CloseGeneration and
// CloseRevision name the editor whose close waits on the removal; they are the service's and
// never reach the worker.
struct Delete : StoreStep {
  QString ID;
  std::optional<Dictionary> Expected;
  std::optional<quint64> Owner;
  qint64 CloseGeneration = 0;
  QString CloseRevision;
  using Result = DeleteResult;
};

// The READ result: the whole record with its "DecodedText", when it was still the Expected one.
struct ReadResult : Outcome {
  std::optional<Dictionary> Record;
};

// READ: a record to restore.
struct Read : StoreStep {
  QString ID;
  std::optional<Dictionary> Expected;
  using Result = ReadResult;
};

using Request = std::variant<Init, Scan, Write, Delete, Read>;
// The answer to a Request: the alternative of the same place, Op::Result.
using Reply = std::variant<InitResult, ScanResult, WriteResult, DeleteResult, ReadResult>;

// Whether the request is one of Ops.
template <typename... Ops>
bool Is(const Request& request) {
  return (std::holds_alternative<Ops>(request) || ...);
}

}  // namespace TextRecoveryWork
