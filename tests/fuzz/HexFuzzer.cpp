// The hex editor's bytes: random edit sequences (typing over and at the end, appends, rows of
// zeros, deletes anywhere, undo and redo past the 32-step bound) on a buffer of up to three
// pages, each step checked against a plain reference that keeps a whole copy per step: the same
// bytes, the same history counts, refusals where it refuses, and undo giving back the revision
// of the state it restores. The bytes are read a row at a time and now and then taken whole.
#include "FuzzSupport.h"
#include "HexEditModel.h"

namespace {

constexpr const char* kName = "hex";

}  // namespace


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes size the buffer: up to three pages, so edits cross page edges.
  const qint64 initial = ((qint64(data[0]) << 8) | data[1]) % (3 * HexDocument::kPageSize + 1);
  data += 2;
  size -= 2;
  QByteArray start(initial, '\0');
  for (qint64 i = 0; i < initial; ++i) start[i] = char(i * 31 + 7);
  HexDocument document;
  HexEditModel model;
  model.Load(document, start);
  int step = 0;
  while (size >= 3) {
    const uint8_t code = data[0];
    const qint64 raw = (qint64(data[1]) << 8) | data[2];
    data += 3;
    size -= 3;
    const qint64 count = document.Count();
    // Mostly at or near the end, where the edits differ most; -1 and one past the end too.
    const qint64 offset = (code & 0x80) ? count - 1 - (raw % 20) : raw % (count + 3) - 1;
    const HexEditModel::Op op = static_cast<HexEditModel::Op>((code & 0x7F) % 6);
    const QString fault = model.Check(document, op, offset, char(raw & 0xFF));
    FUZZ_CHECK(fault.isEmpty(), kName, QStringLiteral("edit %1 (op %2 at %3): %4").arg(step).arg(int(op)).arg(offset).arg(fault));
    // Now and then the bytes are taken whole, as a save takes them: the pieces join into one
    // block and the edits go on from it.
    if (((code & 0x7F) / 6) % 4 == 0)
      FUZZ_CHECK(document.Data() == model.bytes, kName, QStringLiteral("edit %1: the bytes taken whole differ").arg(step));
    ++step;
  }
  return 0;
}
