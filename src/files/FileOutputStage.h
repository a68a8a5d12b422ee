#pragma once

#include <QString>

#include <functional>
#include <memory>

// One staged save, as the write step needs it: a private work folder on the destination's
// volume holding one staging file, proved by identity before it is published over the
// destination. The files area's lease stands behind it; the write step only knows this shape.
// A stage is made for one save, used on one thread and dropped afterwards.
class FileOutputStage {
 public:
  virtual ~FileOutputStage() = default;

  // Prepares the stage for destination and returns the staging file to create, or the empty
  // text when the stage does not own its work folder. Raises IOException with the stage's
  // message when preparation fails. Creates no staging file.
  virtual QString NewStagingFile(const QString& destination) = 0;

  // The first successful call records the staging file's identity; every call answers whether
  // the staging file is still that file, at the same place, in the folder the stage owns.
  virtual bool CaptureWrittenOutput() = 0;

  // Puts the staging file in the destination's place: replacing it when replace is True, else
  // by a move that never overwrites. message is cleared first and set only on False.
  virtual bool Publish(const QString& destination, bool replace, QString& message) = 0;

  // The writer flushed the staging file through the descriptor it made it with: the publish
  // need not flush it again.
  virtual void StagingFlushed() {}

  // Removes what is provably the stage's own; never reports a failure; callable in any state.
  virtual void Cleanup() = 0;
};

using FileOutputStageFactory = std::function<std::unique_ptr<FileOutputStage>()>;
