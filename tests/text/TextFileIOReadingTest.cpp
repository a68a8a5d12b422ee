/*
 * Checks how files are read: which ones open, which are refused and with what message, and what
 * signature and identity they get. Tests that go through the `Open` helper see failures as `Error`
 * in the result, while those that call `ReadBytes` or `Signature` directly see an `IOException`.
 * Each test works in its own scratch folder, apart from the kernel files and `/dev/null`, which
 * are only read. Cancelling is tested below the frame, because a cancelled token would keep `Work`
 * from running the step.
 */
#include "TextTestSupport.h"
#include "common/TestEnvironment.h"
#include "core/IOException.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace TextTestSupport;

namespace {

// `ReadBytes` takes the text of its limit failure from the caller, so this constant is both the
// message expected from an open and an argument in the direct calls.
const QString kLimitMessage = QStringLiteral("This file exceeds the Text Editor's 30 MB opening limit.");
// Signatures are compared as text, so the upper-case hexadecimal digits are part of the expected
// form.
const QString kEmptySignature = QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");

// The default argument is evaluated at each call, so every open without an explicit token gets a
// new one that is not cancelled.
TextIO::OpenResult Open(const QString& file, TextIOCancelTokenRef token = TextFileIO::NewToken()) {
  TextIO::Open open;
  open.File = file;
  return std::get<TextIO::OpenResult>(TextFileIO::Work(TextIORequest{open, 0, std::move(token)}));
}

class Reading : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this initializer runs each time and
  // files do not carry over between tests.
  QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("reading"));
  QString Path(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }
};

// The opening limit and the large-file threshold, each at its exact boundary.
TEST_F(Reading, SizeBoundaries) {
  struct Case {
    qint64 size;
    bool opens;
    bool large;
  };
  // 10485760 is 10 * 1024 * 1024 and already asks for confirmation; one byte less does not.
  // 31457280 is 30 * 1024 * 1024 and still opens; one byte more is refused. The refused file
  // reports no need for confirmation, since there is nothing left to confirm.
  const Case cases[] = {{10485759, true, false},
                        {10485760, true, true},
                        {31457280, true, true},
                        {31457281, false, false}};
  for (const Case& c : cases) {
    const QString path = Path("sized.txt");
    MakeSizedFile(path, c.size);
    const TextIO::OpenResult result = Open(path);
    if (c.opens) {
      // The streamed message is evaluated only when the check fails, which is when `Error` holds a
      // value, so an empty optional is not dereferenced.
      EXPECT_FALSE(result.Error.has_value()) << c.size << ": " << result.Error->toStdString();
      EXPECT_EQ(result.Raw.size(), c.size);
    } else {
      EXPECT_EQ(result.Error, kLimitMessage) << c.size;
      EXPECT_TRUE(result.Raw.isNull());
    }
    EXPECT_EQ(TextFileIO::NeedsLargeFileConfirmation(result), c.large) << c.size;
  }
}

TEST_F(Reading, OpenGivesBytesIdentitySignatureAndDecodedText) {
  const QString path = Path("doc.txt");
  // A hexadecimal escape takes in every hexadecimal digit that follows. The text may start right
  // after `\xBF` only because "l" is not one; a word starting with "a" to "f" would need a split
  // literal.
  const QByteArray bytes("\xEF\xBB\xBFline one\r\nline two\r\n");
  WriteFile(path, bytes);
  const TextIO::OpenResult result = Open(path);
  EXPECT_FALSE(result.Error.has_value());
  EXPECT_EQ(result.Raw, bytes);
  EXPECT_EQ(result.Identity, TextFileIO::Identity(path));
  EXPECT_FALSE(result.Identity.isEmpty());
  EXPECT_EQ(result.Signature, TextFileIO::Signature(path, TextFileIO::NewToken()));
  // `Raw` keeps the three mark bytes and the CRLF pairs, while `Text` has no mark and plain line
  // feeds. `BOM` and `LineEnding` hold what was taken out, which a later save needs to write the
  // same bytes again.
  EXPECT_EQ(result.Text, QStringLiteral("line one\nline two\n"));
  EXPECT_EQ(result.LineEnding, QStringLiteral("\r\n"));
  EXPECT_EQ(result.BOM, true);
  EXPECT_EQ(result.Cancelled, false);
}

TEST_F(Reading, EmptyFileOpensAsEmptyUtf8) {
  const QString path = Path("empty.txt");
  WriteFile(path, QByteArray());
  const TextIO::OpenResult result = Open(path);
  // Qt treats a null and an empty `QByteArray` as equal, so this checks only that there are no
  // bytes.
  EXPECT_EQ(result.Raw, QByteArray());
  EXPECT_EQ(result.Signature, kEmptySignature);
  EXPECT_EQ(result.Text, QString());
  EXPECT_EQ(result.EncodingCode, TextEncodingRegistry::kCodeUTF8);
  EXPECT_EQ(TextFileIO::Signature(path, TextFileIO::NewToken()), kEmptySignature);
}

TEST_F(Reading, ItemsThatAreNoTextFile) {
  // Asserted, because without the pipe its row below would meet a missing file and get the other
  // message.
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
  QDir(folder).mkdir(QStringLiteral("sub"));
  // The message depends on whether something is there: an empty or missing path is unavailable,
  // while a folder, a pipe or a device exists but is no text file.
  const struct {
    QString path;
    const char* error;
  } cases[] = {
      {QString(), "The file is unavailable."},
      {Path("missing.txt"), "The file is unavailable."},
      {Path("sub"), "Choose a text file."},
      {Path("pipe"), "Choose a text file."},
      {QStringLiteral("/dev/null"), "Choose a text file."},
  };
  for (const auto& c : cases) {
    const TextIO::OpenResult result = Open(c.path);
    EXPECT_EQ(result.Error, QString::fromLatin1(c.error)) << c.path.toStdString();
    EXPECT_TRUE(result.Raw.isNull());
  }
}

// A FIFO with no writer would block a plain open or read for good, past any cancel.
TEST_F(Reading, FifoIsRefusedWithoutBlocking) {
  const QString pipe = Path("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // The read runs on its own thread so that the wait below can be bounded. The exception is turned
  // into its message there, which lets one string comparison tell a refusal from a completed read.
  auto reading = std::async(std::launch::async, [&] {
    try {
      TextFileIO::ReadBytes(pipe, 0, TextFileIO::NewToken(), kLimitMessage);
      return QStringLiteral("read");
    } catch (const IOException& e) {
      return e.Message();
    }
  });
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reading.get(), QStringLiteral("This item is not a regular file and cannot be read."));
  EXPECT_THROW(TextFileIO::Signature(pipe, TextFileIO::NewToken()), IOException);
}

TEST_F(Reading, ReadBytesLimitAndCancel) {
  const QString path = Path("ten.txt");
  WriteFile(path, QByteArray("0123456789"));
  auto token = TextFileIO::NewToken();
  // A limit of 0 means no limit. With ten bytes in the file, a limit of 10 still passes and 9
  // fails, so the limit is the largest size allowed.
  EXPECT_EQ(TextFileIO::ReadBytes(path, 0, token, kLimitMessage), QByteArray("0123456789"));
  EXPECT_EQ(TextFileIO::ReadBytes(path, 10, token, kLimitMessage), QByteArray("0123456789"));
  try {
    TextFileIO::ReadBytes(path, 9, token, QStringLiteral("too big"));
    ADD_FAILURE() << "no limit failure";
  } catch (const IOException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("too big"));
  }

  // A cancelled token still has the file opened and measured, then reads nothing.
  TextFileIO::Cancel(token);
  // A cancelled read returns the same empty bytes as an empty file, so the caller has to ask the
  // token which of the two it was.
  EXPECT_EQ(TextFileIO::ReadBytes(path, 0, token, kLimitMessage), QByteArray());
  // The size check comes before the cancel takes effect: ten bytes against a limit of 9 still
  // raise.
  EXPECT_THROW(TextFileIO::ReadBytes(path, 9, token, kLimitMessage), IOException);
  EXPECT_EQ(TextFileIO::Signature(path, token), QString());
  EXPECT_THROW(TextFileIO::ReadBytes(Path("missing"), 0, token, kLimitMessage), IOException);
}

TEST_F(Reading, CancelledOpenWritesNoKeys) {
  const QString path = Path("doc.txt");
  WriteFile(path, QByteArray("text"));
  auto token = TextFileIO::NewToken();
  TextFileIO::Cancel(token);
  TextIO::Open request;
  request.File = path;
  TextIO::OpenResult result;
  // Called directly with a result the test owns: a cancelled step has to leave that object as it
  // was constructed, with neither bytes nor an error.
  TextFileIO::ReadText(request, token, result);
  EXPECT_TRUE(result.Raw.isNull());
  EXPECT_FALSE(result.Error.has_value());
  EXPECT_TRUE(result.Text.isNull());
}

TEST_F(Reading, SignatureForms) {
  const QString path = Path("abc.txt");
  WriteFile(path, QByteArray("abc"));
  auto token = TextFileIO::NewToken();
  EXPECT_EQ(TextFileIO::Signature(path, token),
            QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  // Instead of raising, a missing file and a folder give plain words. Neither can be mistaken for
  // a digest, so signatures can be compared without a separate check for existence.
  EXPECT_EQ(TextFileIO::Signature(Path("missing"), token), QStringLiteral("missing"));
  EXPECT_EQ(TextFileIO::Signature(QString(), token), QStringLiteral("missing"));
  EXPECT_EQ(TextFileIO::Signature(folder, token), QStringLiteral("folder"));

  // Across several chunks the streamed form equals the in-memory one.
  QByteArray big(262144 * 3 + 17, '\0');
  // The product is cut to one byte. As 31 is odd, each run of 256 bytes holds every byte value,
  // zero included.
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 31);
  WriteFile(path, big);
  EXPECT_EQ(TextFileIO::Signature(path, token), TextFileIO::SignatureOf(big));
}

TEST_F(Reading, IdentityFollowsTheFileNotThePath) {
  const QString path = Path("a.txt");
  const QString other = Path("b.txt");
  const QString link = Path("link.txt");
  WriteFile(path, QByteArray("same"));
  // Both files exist at the same time, so they cannot share an inode. A replacement created only
  // after the removal below might be given the freed number.
  WriteFile(other, QByteArray("same"));
  ASSERT_TRUE(QFile::link(path, link));
  const QString identity = TextFileIO::Identity(path);
  EXPECT_FALSE(identity.isEmpty());
  EXPECT_EQ(TextFileIO::Identity(link), identity);
  EXPECT_NE(TextFileIO::Identity(other), identity);
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QFile::rename(other, path));
  EXPECT_NE(TextFileIO::Identity(path), identity);  // replaced by another file, same bytes
  EXPECT_EQ(TextFileIO::Identity(Path("missing")), QString());
  EXPECT_EQ(TextFileIO::Identity(QString()), QString());
}

TEST_F(Reading, UnreadableFileRaisesThePlatformMessage) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  const QString path = Path("locked.txt");
  WriteFile(path, QByteArray("x"));
  ::chmod(QFile::encodeName(path).constData(), 0);
  const TextIO::OpenResult result = Open(path);
  ASSERT_TRUE(result.Error.has_value());
  // Only the start is compared, because the rest of the message is left to the platform.
  EXPECT_TRUE(result.Error->startsWith(QStringLiteral("The file could not be opened."))) << result.Error->toStdString();
}

// Kernel files report a size of 0 (proc) or a page (sysfs) whatever they hold: they open with
// what a read to their end gives. Read only; none of them is written.
QByteArray ReadToEnd(const char* path) {
  QByteArray bytes;
  // Uses the system calls directly, so the expected bytes do not come from the code under test.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  // `read` gives 0 at the end and -1 on failure; both end the loop with the bytes gathered so far.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  ::close(fd);
  return bytes;
}

TEST_F(Reading, KernelFilesOpenWithWhatTheyHold) {
  char host[256] = {};
  // One byte less than the buffer is offered, so the last zero stays and ends the string even if
  // the name is cut short.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  struct Case {
    const char* path;
    QByteArray exact;   // the whole content; empty: only its start is known
    QByteArray starts;  // for a file that changes between two reads
  };
  for (const Case& c : {Case{"/proc/sys/kernel/hostname", QByteArray(host) + '\n', {}},
                        Case{"/sys/devices/system/cpu/online", ReadToEnd("/sys/devices/system/cpu/online"), {}},
                        Case{"/proc/self/status", {}, "Name:"}, Case{"/proc/cpuinfo", {}, "processor"}}) {
    SCOPED_TRACE(c.path);
    const QString path = QString::fromLatin1(c.path);
    // Not every system has all of these files; a missing one is passed over, not failed.
    if (!QFile::exists(path)) continue;
    const TextIO::OpenResult result = Open(path);
    ASSERT_FALSE(result.Error.has_value()) << result.Error->toStdString();
    if (!c.exact.isEmpty()) EXPECT_EQ(result.Raw, c.exact);
    else EXPECT_TRUE(result.Raw.startsWith(c.starts) && result.Raw.size() > 64) << result.Raw.left(80).toStdString();
    // The signature has to belong to the very bytes returned. For a file that changes between
    // reads, a second read made just for hashing could give a different digest.
    EXPECT_EQ(result.Signature, TextFileIO::SignatureOf(result.Raw));
    EXPECT_FALSE(result.Text.isEmpty());
  }
  // The limit still holds for a file that reports no size.
  try {
    // The reported size of 0 is within the limit of 8, so the failure can come only from counting
    // the bytes as they are read.
    TextFileIO::ReadBytes(QStringLiteral("/proc/self/status"), 8, TextFileIO::NewToken(), QStringLiteral("too big"));
    ADD_FAILURE() << "no limit failure";
  } catch (const IOException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("too big"));
  }
}

}  // namespace
