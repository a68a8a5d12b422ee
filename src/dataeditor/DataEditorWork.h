#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "dataeditor/DataEditorPropertyList.h"
#include "files/FileBytesIOSizes.h"
#include "files/FileSnapshot.h"
#include "core/CancelTokenRef.h"

class QObject;
class SmartFolderItemBRV;

// One open or save job of a data-editor window, filled on the main thread before the worker
// starts; the worker only reads it. Document bytes are an implicit share of the grid's buffer.
struct DataEditorRequest {
  bool Opening = false;
  // An opening for the hex dialog's Import: the file's bytes only, refused in the reader's own
  // words (and a file over the limit in the dialog's).
  bool Import = false;
  QString File;
  std::shared_ptr<SmartFolderItemBRV> Grant;
  bool Plist = false;
  bool CloseAfter = false;
  bool QuitAfter = false;
  // The baseline of a save to the window's own file, with the signature of its bytes; none: no
  // outside-change test.
  std::optional<Files::FileSnapshot> ExpectedStamp;
  QByteArray Data;
  PropertyListRoot Root;
  bool Binary = false;
  CancelTokenRef Token;
  // The property-list codec the job parses or encodes with (property-list mode only).
  std::shared_ptr<const PropertyListCodec> Codec;
};

// What the worker found; made and filled on the worker, handed whole to the main thread.
struct DataEditorResult {
  std::optional<QString> Error;
  std::optional<QByteArray> Data;
  PropertyListRoot Root;
  std::optional<bool> Binary;
  // The file as opened or saved, with the signature of its bytes: the next save's baseline.
  std::optional<Files::FileSnapshot> Stamp;
  std::optional<bool> Saved;
};

namespace DataEditorWork {

// One look at the file, links resolved, as the job's checks compare it (SameContentState:
// identity, length and modification time to the nanosecond, so a same-length rewrite within one
// second still shows); missing for a file that does not exist. Raises IOException for an empty
// file item.
Files::FileSnapshot Stamp(const QString& file);

// The worker body: runs the job and catches every error into "Error".
DataEditorResult ProcessDataWork(const std::shared_ptr<const DataEditorRequest>& request);
// Fills the result; raises IOException with the user's message on every failure.
void RunDataRequest(const DataEditorRequest& request, DataEditorResult& result);

// How often the window's timer looks for the job's result.
inline constexpr int kPollMilliseconds = 10;

// Runs ProcessDataWork on a worker of its own; a polling timer owned by context hands the result
// to done on context's thread once the body has returned, and never when context is gone by then.
void Start(std::shared_ptr<const DataEditorRequest> request, QObject* context,
           std::function<void(DataEditorResult)> done);

}  // namespace DataEditorWork
