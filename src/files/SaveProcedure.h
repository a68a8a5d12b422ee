#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

#include "files/FileSnapshot.h"
#include "files/stage/StagedWriter.h"

namespace Files {

// A save's destination as it is measured before the write or checked again after it: one look
// at the item, one hash of its bytes when the look lets them be read, and a look once the hash
// is done. Each caller judges the looks with its own words. Any thread; no state.
struct Measurement {
  // The look before a byte is read.
  FileSnapshot Before;
  // Whether the bytes were read (the judge let them be).
  bool Hashed = false;
  // The hex of the bytes; empty when they were not read or the read was cancelled.
  QString Hex;
  // The item as it stood while it was hashed, where that proves its bytes (Signature::Seen).
  FileSnapshot Seen;
  // The look once the hash is done; taken only when the bytes were read.
  FileSnapshot After;
};

struct MeasureSteps {
  bool FollowLinks = true;
  std::function<bool()> Cancelled;
  qint64 Chunk = 1 << 20;
  FileSnapshot::SignatureKind Kind = FileSnapshot::SignatureKind::SHA256;
  // The caller's words for a failed read (see FileSnapshot::SignatureHex).
  FileSnapshot::SignatureMessages Messages;
  // Judges the first look before a byte is read: true reads the bytes, false takes the item as
  // it stands (nothing there, a folder); raises to refuse it with the caller's message.
  std::function<bool(const FileSnapshot& look)> Admit;
};

// Raises IOException with the caller's words when the bytes cannot be read, and with
// KernelFileSystemSaveRefused for a path in a kernel file system, before the first look.
Measurement Measure(const QString& path, const MeasureSteps& steps);

// How a save proves that its staging file holds what it meant to write, read back once it is
// complete: by its size alone (a stream that is not kept), against the bytes in memory, or by
// the SHA-256 of what is read against the signature the caller keeps or stores.
enum class StagingCheck { Size, Bytes, Signature };

// When the staging file is flushed, and when a failed flush is told.
enum class SaveFlush {
  // By the writer, beside the checks; a failure is told just before the publish.
  Aside,
  // By the writer, beside the checks; a failure is told ahead of whatever a later check found,
  // as a flush done in line before them would be.
  AsideFirst,
  // Not by the writer: the publish flushes it.
  AtPublish,
};

// Who makes the staging file.
enum class StagingMade {
  // The writer, exclusively, and the producer's bytes go through it.
  ByWriter,
  // The producer, by the staging file's name (a database engine writes it so): the writer
  // prepares the stage only, and the file is proved by its identity alone, its bytes being the
  // engine's (nothing is counted or read back).
  ByName,
};

// One save or export around the writer, in its order: a destination in a kernel file system
// refused, the caller's checks, the staging file, the
// producer's bytes, the flush (on a thread of its own while the rest goes on), the proof and the
// read-back of the staging file, the caller's checks of the destination, the proof again, the
// flush's result and the publish. The caller's checks end the save with their message (an
// empty one for a quiet end); every failure of the writer is worded by SaveWords.
struct SavePlan {
  QString Destination;
  // As StagedWriter::Open.
  int Mode = -1;
  // Empty: a new lease of the files area's own.
  std::unique_ptr<NativeOutputStageLease> Stage;
  StagingMade Made = StagingMade::ByWriter;
  // Hands the bytes to the writer (Append, or a writer of the caller's own by the staging file's
  // name); false when it stopped early.
  std::function<bool(StagedWriter& writer)> Produce;
  StagingCheck Check = StagingCheck::Size;
  // The size the staging file must have; below 0, what was produced.
  qint64 Size = -1;
  // With StagingCheck::Bytes, what the staging file must hold.
  QByteArrayView Bytes;
  // With StagingCheck::Signature, the upper-case hexadecimal SHA-256 it must have; asked once
  // the staging file is read.
  std::function<QString()> Signature;
  qint64 ReadChunk = 262144;
  // Whether the publish replaces what stands at the destination.
  bool Replace = false;
  SaveFlush Flush = SaveFlush::Aside;
  std::function<bool()> Cancelled;

  // Each check answers false to end the save, with message set (or left empty for a quiet end).
  using Gate = std::function<bool(QString& message)>;
  Gate BeforeStaging;
  // Runs once the bytes are written, while they are flushed: the caller's own work beside it.
  std::function<void()> Flushing;
  // After each chunk of the read-back.
  std::function<void()> CheckedChunk;
  Gate BeforePublish;
  // The last word before the publish; false ends quietly.
  std::function<bool()> Publishing;
};

// The caller's messages for the writer's failures. A function may raise instead; the save then
// ends as for any step that raises (SaveOutcome::Raised).
struct SaveWords {
  // The lease could not be prepared; given its message. Unset, the save ends as though that
  // failure were raised (the IOException of CoreEngine::NewStagingFile, with the lease's message).
  std::function<QString(const QString& message)> NotPrepared;
  // The staging file could not be made (Failure: NoStagingFile, Create or NotVerified; made by
  // name, NoStagingFile only).
  std::function<QString(StagedWriter::Failure failure, int error)> NotStaged;
  // A write or the close of the staging file failed.
  std::function<QString(int error)> NotWritten;
  // The staging file is no longer the one made, before it is read back.
  QString ChangedBeforeCheck;
  // It has not the size it must have.
  QString Incomplete;
  // Its bytes are not those meant, or could not be read back.
  QString NotVerified;
  // It could not be opened to be read back; unset, NotVerified.
  std::function<QString(int error)> NotOpened;
  // A read of it ended short or failed; empty, NotVerified.
  QString NotRead;
  // Its size changed while it was read back; empty, NotVerified.
  QString ChangedInCheck;
  // What a cancel seen during the read-back says; empty for a quiet end.
  QString CancelledInCheck;
  // It is no longer the one made, right before the publish.
  QString ChangedBeforePublish;
  // The writer's flush failed.
  std::function<QString(int error)> NotFlushed;
};

struct SaveOutcome {
  // How a step that raised (a check, the producer, a word, the lease) ended the save.
  enum class Raise {
    None,
    // The program's own exception (RuntimeException): Error is its message, ErrorNumber its number.
    Own,
    // Any other: Error is its what() for a std::exception, else empty.
    Other,
  };

  bool Saved = false;
  // Empty when saved, or when the save ended quietly (cancelled, or a check said nothing).
  QString Error;
  qint64 Written = 0;
  Raise Raised = Raise::None;
  int ErrorNumber = 0;
};

// Never raises: whatever a step raises ends the save, in the outcome, once the staging file is
// cleaned up.
SaveOutcome RunSave(SavePlan& plan, const SaveWords& words);

// The words of a save that cannot have a staging file on the destination's volume.
QString NoStagingFileOnVolume();

// The producer for bytes in memory: chunks of chunk bytes, asking cancelled before each and
// running step after each.
std::function<bool(StagedWriter& writer)> ProduceBytes(QByteArrayView bytes, qint64 chunk,
                                                       std::function<bool()> cancelled,
                                                       std::function<void(StagedWriter& writer)> step = {});

}  // namespace Files
