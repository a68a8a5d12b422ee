#pragma once

#include <QByteArray>
#include <QString>

#include "files/stage/PosixFile.h"

namespace Files {

// New bytes copied into an existing file itself, for a file that a rename cannot replace as it
// is: one with other names, one whose owner or group the process cannot give a new file, one in
// a folder that refuses a new file. The verified, flushed staging copy and a small record of the
// write (the file's path and identity, the size and SHA-256 of the new bytes, the old bytes' size
// and hashes, and a checksum of its own) stay in the work folder until the copy is flushed and
// read back, so a copy cut short at any byte can be finished later from what was kept, by the
// saver or root. All three are private to the saver; a lead named after the file's identity in
// the saver's set-aside folder, which holds no content, tells other users who open the file. The
// record is locked while its writer lives.
class InPlaceWrite {
 public:
  // The record's name in a work folder; it never starts with "output.", the staging file's stem.
  static constexpr const char* kRecordName = "in-place-write";

  // What a write knows of its file and its staging copy; the descriptors stay the caller's.
  struct Target {
    int Folder = -1;               // the destination's verified folder
    QByteArray Name;               // the destination's name in it
    QString Path;                  // the destination's resolved path, for the record
    PosixFile::Status Expected;    // the destination as it was checked
    int Source = -1;               // the staging copy, open for reading
    qint64 Size = 0;               // its size
    int WorkFolder = -1;           // the work folder that holds the copy and takes the record
    QByteArray StagingName;        // the copy's name in it
  };

  // Reserves the room, records the write, copies the bytes, flushes and reads them back, and then
  // drops the record. False with message set when it fails; kept is then true once the first
  // byte may have changed: the record and the copy must stay for the file to be finished.
  static bool Write(const Target& target, QString& message, bool& kept);

  // What settling one work folder came to.
  enum class Settled {
    NotARecord,   // no record, or one that was never completed: nothing of the file changed
    Busy,         // its writer still runs
    Done,         // the file holds the new bytes (already, or now); the folder is removed
    Failed,       // the write could not be finished; the folder stays
    Ignored,      // another user's record this process leaves alone: not that user's own, or
                  // one for a file that user may not write
  };
  struct Outcome {
    Settled State = Settled::NotARecord;
    bool Finished = false;   // bytes were written now
    QString Destination;     // the recorded file
    QString Problem;         // why it could not be finished
    QString Owner;           // the user whose save it was, when another one's
  };
  // Finishes the write recorded in workFolder, a work folder of a process that is gone. With
  // found set (a file found by its identity) the file is that one; with besideFolder set (the
  // folder the work folder lies in) the one of the recorded name there; otherwise the recorded
  // path. With onlyIn set, a record of a file outside that folder is left alone (NotARecord).
  // Only the work folder's owner and root look into it, and only what its owner made, with one
  // name, writable by no one else, counts; another user's record is finished only where that
  // user may write the file, as the kernel judges it.
  static Outcome Settle(const QString& workFolder, const QString& besideFolder, const QString& onlyIn = {},
                        const QString& found = {});
};

}  // namespace Files
