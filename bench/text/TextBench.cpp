// Decoding and saving of a 30 MiB document, each beside a peer doing the same bytes in the same
// run: iconv converting to UTF-16, and a plain write + fsync + rename. bench/text/run.sh prints
// our time as a ratio of the peer's.
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace {

// Measures decoding and saving of equally sized inputs against iconv and plain POSIX calls.
// SampleText builds one text, Bytes encodes it once per Kind and caches the result, and both
// decoders read those same cached bytes. The two save benchmarks write the UTF-8 bytes into one
// folder, so they meet the same file system. Inputs are prepared before each timed loop, which
// keeps their cost out of the figures.
constexpr qsizetype kSize = 30 * 1024 * 1024;

// Prose-like lines with a few accented letters, LF line ends.
const QString& SampleText() {
  static const QString text = [] {
    const QString line = QString::fromUtf8(
        "The quick brown fox jumps over the lazy dog; caf\xC3\xA9, na\xC3\xAFve, r\xC3\xB4le, \xC3\xA0 la carte.\n");
    QString out;
    out.reserve(kSize + line.size());
    while (out.size() < kSize) out += line;
    // Whole lines overshoot the target, so the tail is cut. The size here counts UTF-16 units, not
    // bytes.
    out.truncate(kSize);
    return out;
  }();
  return text;
}

// The values index the cache in Bytes and travel through Arg() into state.range(0). A new kind
// needs a larger cache and a case in both switches.
enum Kind { kUTF8, kUTF16LE, kWindows1252 };

const QByteArray& Bytes(Kind kind) {
  static QByteArray cache[3];
  QByteArray& bytes = cache[kind];
  if (bytes.isEmpty()) {
    const QString& text = SampleText();
    switch (kind) {
      case kUTF8: bytes = text.toUtf8(); break;
      case kUTF16LE:
        // The byte order mark is what tells iconv's "UTF-16" the order. The units are copied as
        // they lie in memory, which relies on a little-endian host.
        bytes = QByteArray("\xFF\xFE", 2) +
                QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        break;
      case kWindows1252: bytes = text.toLatin1(); break;  // the sample stays inside Latin-1
    }
    // Brings each encoding to the same byte count. A sample line is 76 characters but 80 bytes in
    // UTF-8, and 31457280 / 80 is exactly 393216 lines, so the cut splits no character. Changing
    // the sentence can break that, and iconv then fails on the incomplete tail. UTF-16LE keeps the
    // mark and 15728639 whole units.
    bytes.truncate(kSize);
  }
  return bytes;
}

const char* IconvName(Kind kind) {
  switch (kind) {
    case kUTF8: return "UTF-8";
    case kUTF16LE: return "UTF-16";
    case kWindows1252: return "WINDOWS-1252";
  }
  return "UTF-8";
}

void BM_Decode(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const QByteArray& raw = Bytes(kind);
  // Only Windows-1252 is named to the decoder; for the other two it has just the bytes to go by.
  const std::optional<qint64> code =
      kind == kWindows1252 ? std::optional<qint64>(TextEncodingRegistry::kCodeWindows1252) : std::nullopt;
  for (auto _ : state) {
    TextIO::ReadResult result;
    TextFileIO::DecodeRaw(raw, code, result);
    if (result.Error || result.NeedEncoding) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(result.Text.constData());
  }
  state.SetBytesProcessed(state.iterations() * raw.size());
}

void BM_Iconv(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const QByteArray& raw = Bytes(kind);
  iconv_t cd = iconv_open("UTF-16LE", IconvName(kind));
  // In these encodings an input byte yields at most one two-byte unit, so twice the input is
  // enough: an 80-byte UTF-8 line becomes 152 bytes.
  QByteArray out(raw.size() * 2 + 16, Qt::Uninitialized);
  for (auto _ : state) {
    // Puts the descriptor back in its initial state, so that each round reads the byte order mark
    // as a mark again.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv moves both pointers and counts down both sizes, so they are set up afresh each round.
    char* in = const_cast<char*>(raw.constData());
    size_t inLeft = size_t(raw.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) state.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(state.iterations() * raw.size());
}

QString BenchFolder() {
  static const QString folder = [] {
    const char* env = std::getenv("NORVALK_BENCH_DIR");
    QString path = env ? QString::fromLocal8Bit(env) : QDir::currentPath() + QStringLiteral("/text-bench-files");
    QDir().mkpath(path);
    return path;
  }();
  return folder;
}

// The WRITE step of an unchanged document over its own file, through the staged safe save.
void BM_Save(benchmark::State& state) {
  const QString target = BenchFolder() + QStringLiteral("/save.txt");
  const QByteArray& output = Bytes(kUTF8);
  {
    // The inner scope closes the file, and so flushes it, before the first round takes its
    // snapshot.
    QFile file(target);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(output);
  }
  const QString outputSignature = TextFileIO::SignatureOf(output);
  for (auto _ : state) {
    // Built anew each round because the save before it changed the file on disk, and the snapshot
    // must describe the current one. Taking it is part of the measured time.
    TextIO::Write write;
    write.File = target;
    write.Output = output;
    write.OutputSignature = outputSignature;
    // The file holds these bytes from the last round; hashed again at the write, as before.
    write.Before.File = Files::FileSnapshot::Of(target, true).WithHex(outputSignature);
    const TextIO::Reply reply = TextFileIO::Work(TextIORequest{write, 0, TextFileIO::NewToken()});
    const auto& result = std::get<TextIO::WriteResult>(reply);
    if (!result.Saved) state.SkipWithError(qPrintable(result.Error.value_or(QStringLiteral("not saved"))));
  }
  state.SetBytesProcessed(state.iterations() * output.size());
}

void BM_PlainWriteFsyncRename(benchmark::State& state) {
  const QByteArray target = QFile::encodeName(BenchFolder() + QStringLiteral("/plain.txt"));
  const QByteArray temporary = target + ".tmp";
  const QByteArray& output = Bytes(kUTF8);
  for (auto _ : state) {
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    qsizetype done = 0;
    // write() may take only part of the buffer, so the loop goes on from the bytes done and
    // retries when a signal interrupts it.
    while (done < output.size()) {
      const ssize_t n = ::write(fd, output.constData() + done, size_t(output.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.constData(), target.constData());
  }
  state.SetBytesProcessed(state.iterations() * output.size());
}

}  // namespace

// Equal arguments make the pairs to compare: BM_Decode/0 and BM_Iconv/0 both read UTF-8.
BENCHMARK(BM_Decode)->Arg(kUTF8)->Arg(kUTF16LE)->Arg(kWindows1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv)->Arg(kUTF8)->Arg(kUTF16LE)->Arg(kWindows1252)->Unit(benchmark::kMillisecond);
// fsync mostly waits for the disk, which only wall time shows.
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFsyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
