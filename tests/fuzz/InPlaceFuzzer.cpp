// The write into a file itself, cut short and then settled: a write stopped before its first
// byte, the new bytes written up to a cut the input picks, then changes by other programs (bytes
// written, the file cut or grown, a byte of the record or of the kept copy changed), then the
// settling. It finishes the file from the copy only when the file is what a cut copy leaves
// (checked here byte by byte against the old bytes themselves): the new bytes up to the MiB being
// written, the old ones after it, only new bytes past the old end, and a size between the old one
// and the larger of old and new. Otherwise it writes nothing, keeps the record and the copy as
// they are, and says why; a record or copy changed since is never trusted. Then, as another user
// could, something may be planted: the work folder opened to others, a second name or a symbolic
// link for the record or the copy, a mode or an ACL entry that lets others write them, or another
// owner. A planted work folder is never acted on: nothing is written. The input's first six bytes
// pick the old and new sizes and the cut, each next four bytes one change, and the byte after
// the changes the planting.
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "files/stage/InPlaceWrite.h"
#include "files/stage/PosixFile.h"
#include "common/SaveSeamForTests.h"

namespace {

constexpr const char* kName = "in_place";
constexpr qint64 kMiB = 1 << 20;

struct Stop : std::runtime_error {
  Stop() : std::runtime_error("stopped") {}
};

unsigned Word(const uint8_t*& data, size_t& size) {
  unsigned value = 0;
  for (int i = 0; i < 2; ++i) value = value << 8 | FuzzSupport::Choice(data, size, 256);
  return value;
}

// Small sizes mostly, and some of up to three MiB, so the cut falls in any MiB.
qint64 SizeOf(unsigned word) { return word < 0x8000 ? word % 5000 : qint64(word - 0x8000) * 97; }

QByteArray Pattern(qint64 size, char seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char(seed + (i >> 20) * 7 + (i % 251));
  return bytes;
}

// What a copy cut short leaves, told byte by byte against the old bytes themselves.
bool CutCopyLeft(const QByteArray& oldBytes, const QByteArray& newBytes, const QByteArray& file) {
  const qint64 size = file.size();
  if (size < oldBytes.size() || size > std::max(oldBytes.size(), newBytes.size())) return false;
  qint64 span = 0;
  while (span < size && file.mid(span, kMiB) == newBytes.mid(span, kMiB)) span += kMiB;
  if (span >= size) return true;
  for (qint64 at = span; at < size; ++at) {
    const bool inSpan = at < span + kMiB;
    if (at >= oldBytes.size()) {
      if (!inSpan || file[at] != newBytes[at]) return false;
    } else if (!inSpan && file[at] != oldBytes[at]) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray oldBytes = Pattern(SizeOf(Word(data, size)), 'a');
  const QByteArray newBytes = Pattern(SizeOf(Word(data, size)), 'A');
  const qint64 cut = newBytes.size() * qint64(Word(data, size)) / 65535;

  QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/in-place-XXXXXX"));
  FUZZ_CHECK(scratch.isValid(), kName, QStringLiteral("no scratch folder"));
  // The set-aside folder that takes the write's lead, one for each run.
  QTemporaryDir asideRoot(QDir::tempPath() + QStringLiteral("/in-place-aside-XXXXXX"));
  FUZZ_CHECK(asideRoot.isValid(), kName, QStringLiteral("no set-aside folder"));
  qputenv("NORVALK_SET_ASIDE_ROOT", QFile::encodeName(asideRoot.path()));
  const QString folder = scratch.path();
  const QString destination = folder + QStringLiteral("/doc.json");
  const QString work = folder + QStringLiteral("/.norvalk-save-1-fuzz");
  const QString copyPath = work + QStringLiteral("/output.json");
  const QString recordPath = work + QLatin1Char('/') + QLatin1String(Files::InPlaceWrite::kRecordName);
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  };
  auto read = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  };
  FUZZ_CHECK(write(destination, oldBytes) && QDir().mkdir(work) && write(copyPath, newBytes), kName,
             QStringLiteral("no files"));

  {
    PosixFile::Descriptor parent(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    PosixFile::Descriptor workFolder(::open(QFile::encodeName(work).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    PosixFile::Descriptor source(::open(QFile::encodeName(copyPath).constData(), O_RDONLY | O_CLOEXEC));
    Files::InPlaceWrite::Target target;
    target.Folder = parent.Get();
    target.Name = "doc.json";
    target.Path = destination;
    target.Expected = PosixFile::StatusOf(destination, false);
    target.Source = source.Get();
    target.Size = newBytes.size();
    target.WorkFolder = workFolder.Get();
    target.StagingName = "output.json";
    // Stopped at its first copy step, as a killed program would be: nothing is cleaned up.
    SaveTestSeam::Set([](const QString& step) {
      if (step == QLatin1String("in-place.chunk") || step == QLatin1String("in-place.copied")) throw Stop();
    });
    bool stopped = false;
    try {
      QString message;
      bool kept = false;
      Files::InPlaceWrite::Write(target, message, kept);
    } catch (const Stop&) {
      stopped = true;
    }
    SaveTestSeam::Set({});
    FUZZ_CHECK(stopped, kName, QStringLiteral("the write did not reach its copy"));
  }
  FUZZ_CHECK(read(destination) == oldBytes, kName, QStringLiteral("a byte changed before the copy"));

  const QByteArray recordMade = read(recordPath);
  {
    QFile file(destination);
    FUZZ_CHECK(file.open(QIODevice::ReadWrite), kName, QStringLiteral("the file cannot be opened"));
    file.write(newBytes.left(cut));
    file.flush();
    for (int change = 0; change < 6 && size >= 4; ++change) {
      const unsigned kind = FuzzSupport::Choice(data, size, 7);
      const unsigned word = Word(data, size);
      const uint8_t value = uint8_t(FuzzSupport::Choice(data, size, 256));
      const qint64 length = file.size();
      switch (kind) {
        case 0:  // bytes written by another program
          file.seek((length + 16) * word / 65536);
          file.write(QByteArray(1 + value % 9, char(value)));
          break;
        case 1:  // cut or grown
          file.resize(std::max<qint64>(length, 1) * 2 * word / 65536);
          break;
        case 2:
          file.seek(length);
          file.write(QByteArray(1 + value % 9, char(value)));
          break;
        case 3: {  // more of the new bytes, wherever
          const qint64 at = std::max<qint64>(newBytes.size(), 1) * word / 65536;
          file.seek(at);
          file.write(newBytes.mid(at, 1 + value * 37));
          break;
        }
        case 4: {  // the old bytes back
          const qint64 at = std::max<qint64>(oldBytes.size(), 1) * word / 65536;
          file.seek(at);
          file.write(oldBytes.mid(at, 1 + value * 37));
          break;
        }
        case 5:
        case 6: {  // a byte of the record or of the copy
          const QString path = kind == 5 ? recordPath : copyPath;
          QByteArray bytes = read(path);
          if (bytes.isEmpty()) break;
          const qsizetype at = qsizetype(qint64(bytes.size()) * word / 65536);
          bytes[at] = char(bytes[at] ^ (value | 1));
          FUZZ_CHECK(write(path, bytes), kName, QStringLiteral("the change was not written"));
          break;
        }
      }
      file.flush();
    }
  }

  // What another user could plant; some only root can set up.
  enum Plant { None, OpenFolder, GroupFolder, RecordLinked, CopyLinked, RecordMode, CopySymlink, RecordSymlink, RecordAcl,
               HandedOver, RecordOwner, kPlants };
  const bool root = ::geteuid() == 0;
  Plant plant = size > 0 ? Plant(FuzzSupport::Choice(data, size, kPlants)) : None;
  if (!root && (plant == HandedOver || plant == RecordOwner)) plant = None;
  auto native = [](const QString& path) { return QFile::encodeName(path); };
  // A symbolic link in place of item, to a file outside with the same bytes.
  auto symlinkFor = [&](const QString& item) {
    const QString outside = folder + QStringLiteral("/outside-") + QFileInfo(item).fileName();
    FUZZ_CHECK(write(outside, read(item)) && QFile::remove(item) && QFile::link(outside, item), kName,
               QStringLiteral("no link planted"));
  };
  switch (plant) {
    case None:
    case kPlants:
      break;
    case OpenFolder:
      ::chmod(native(work).constData(), 0777);
      break;
    case GroupFolder:
      ::chmod(native(work).constData(), 0770);
      break;
    case RecordLinked:
      ::link(native(recordPath).constData(), native(folder + QStringLiteral("/record-too")).constData());
      break;
    case CopyLinked:
      ::link(native(copyPath).constData(), native(folder + QStringLiteral("/copy-too")).constData());
      break;
    case RecordMode:
      ::chmod(native(recordPath).constData(), 0646);
      break;
    case CopySymlink:
      symlinkFor(copyPath);
      break;
    case RecordSymlink:
      symlinkFor(recordPath);
      break;
    case RecordAcl: {
      acl_t acl = ::acl_from_text("u::rw-,u:65534:rw-,g::---,m::rw-,o::---");
      FUZZ_CHECK(acl && ::acl_set_file(native(recordPath).constData(), ACL_TYPE_ACCESS, acl) == 0, kName,
                 QStringLiteral("no ACL planted"));
      ::acl_free(acl);
      break;
    }
    case HandedOver:
      // The whole work folder another user's, who may not write the file.
      for (const QString& item : {work, recordPath, copyPath}) ::chown(native(item).constData(), 65533, 65533);
      break;
    case RecordOwner:
      ::chown(native(recordPath).constData(), 65533, 65533);
      break;
  }

  const QByteArray before = read(destination);
  const QByteArray record = read(recordPath);
  const QByteArray copy = read(copyPath);
  // Two changes of one byte may undo each other.
  const bool recordChanged = record != recordMade;
  const bool copyChanged = copy != newBytes;
  const Files::InPlaceWrite::Outcome outcome = Files::InPlaceWrite::Settle(work, folder);
  using Settled = Files::InPlaceWrite::Settled;
  const QByteArray after = read(destination);
  const bool alreadyNew = before == newBytes;
  const bool planted = plant != None;
  // A file that holds the new bytes already needs no copy: one planted is not read.
  const bool copyPlanted = plant == CopyLinked || plant == CopySymlink;
  const bool finishable = (!planted || (copyPlanted && alreadyNew)) && !recordChanged &&
                          (alreadyNew || (!copyChanged && CutCopyLeft(oldBytes, newBytes, before)));
  if (plant == HandedOver) {
    FUZZ_CHECK(outcome.State == Settled::Ignored, kName, QStringLiteral("another user's record settled as %1").arg(int(outcome.State)));
    FUZZ_CHECK(after == before, kName, QStringLiteral("another user's record was written"));
    return 0;
  }
  FUZZ_CHECK(outcome.State == Settled::Done || outcome.State == Settled::Failed, kName,
             QStringLiteral("settled as %1").arg(int(outcome.State)));
  if (finishable) {
    FUZZ_CHECK(outcome.State == Settled::Done, kName, QStringLiteral("not finished: ") + outcome.Problem);
    FUZZ_CHECK(after == newBytes, kName, QStringLiteral("finished without the new bytes"));
    FUZZ_CHECK(!QFile::exists(recordPath), kName, QStringLiteral("the record stayed"));
  } else {
    FUZZ_CHECK(outcome.State == Settled::Failed, kName,
               planted ? QStringLiteral("acted on a planted work folder (%1)").arg(int(plant))
                       : QStringLiteral("finished what a cut copy does not leave"));
    FUZZ_CHECK(!outcome.Problem.isEmpty(), kName, QStringLiteral("no reason given"));
    FUZZ_CHECK(after == before, kName, QStringLiteral("the file was written"));
    FUZZ_CHECK(read(recordPath) == record && read(copyPath) == copy, kName, QStringLiteral("the record or copy changed"));
  }
  return 0;
}
