/*
 * Checks the preference store that keeps each domain in a property list file, and the format code
 * beneath it. A typical test sets values, calls Synchronize to merge them into the file, and reads
 * them through a second store object, which stands in for another process because it shares only
 * the folder. Around that the tests break the surroundings, with links, modes, size and descriptor
 * limits, a FIFO and damaged files, and check that the old file survives, that the change stays
 * pending, and that losses reach the notice sink. Process-wide limits are put back before results
 * are judged.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <cmath>
#include <limits>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TestEnvironment.h"
#include "platform/PreferenceFileDomains.h"
#include "platform/PreferenceFileFormat.h"

namespace {

const QString kDomain = QStringLiteral("com.example.roundtrip");

// The name doubles as the name of the generated test, so it must be unique and made of letters,
// digits and underscores, as GoogleTest demands.
struct RoundTripCase {
  const char* name;
  QVariant value;
};

// The keys are deliberately out of alphabetical order, zeta before alpha and z before a, so that a
// store which sorts them is caught. The list mixes types, and an empty dictionary is included
// because it is easily dropped.
Dictionary Nested() {
  Dictionary inner{{"z", 1}, {"a", QStringLiteral("second")}};
  QVariantList list{true, qint64(-7), 2.5, QStringLiteral("x"), inner.ToVariant()};
  return Dictionary{{"zeta", inner.ToVariant()}, {"alpha", list}, {"empty", Dictionary().ToVariant()}};
}

// The rows are values that text or XML easily loses. 0.1 + 0.2 needs 17 significant digits to come
// back exactly, and 5e-324 is the smallest positive double. An XML parser turns a bare carriage
// return into a line feed, and XML 1.0 has no way to write U+0000 or half a surrogate pair, so
// such strings and keys need a form of their own. Empty strings and data must stay distinct from
// missing values.
std::vector<RoundTripCase> RoundTripCases() {
  return {
      {"BooleanTrue", true},
      {"BooleanFalse", false},
      {"IntegerMax", QVariant(std::numeric_limits<qint64>::max())},
      {"IntegerMin", QVariant(std::numeric_limits<qint64>::min())},
      {"DoubleExact", 0.1 + 0.2},
      {"DoubleTiny", 5e-324},
      {"DoubleNegativeHuge", -1.7976931348623157e308},
      {"DoubleInfinity", std::numeric_limits<double>::infinity()},
      {"StringMarkup", QStringLiteral("<a href=\"x\">&amp; ]]> 'q'</a>")},
      {"StringUnicode", QStringLiteral("Zoë 🎉 日本")},
      {"StringSpaces", QStringLiteral("  leading and trailing  \n second line\t")},
      {"StringEmpty", QString()},
      {"StringLineEnds", QStringLiteral("a\r\nb\rc\n")},
      {"StringControlCharacters", QString::fromUtf16(u"nul\u0000 bell\u0007 esc\u001b \uffff end")},
      {"StringLoneSurrogate", QString(QChar(0xD800)) + QStringLiteral("x")},
      {"DictionaryKeyWithControlCharacters",
       Dictionary{{QString::fromUtf16(u"k\u0001\r\n"), 1}, {QStringLiteral("plain"), 2}}.ToVariant()},
      {"DateWithMilliseconds",
       QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), QTimeZone(3600))},
      {"DateFarPast", QDateTime(QDate(1850, 1, 1), QTime(0, 0), QTimeZone::utc())},
      {"DateYear12000", QDateTime(QDate(12000, 6, 1), QTime(12, 0), QTimeZone::utc())},
      {"DateBeforeYearOne", QDateTime(QDate(-44, 3, 15), QTime(9, 30), QTimeZone::utc())},
      {"DataBinary", QByteArray("\x00\x01\xff<>&", 6)},
      {"DataEmpty", QByteArray()},
      {"Dictionary", Nested().ToVariant()},
      {"Array", QVariantList{QStringLiteral("one"), qint64(2), QVariantList{false}}},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class PreferenceRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PreferenceRoundTrip, SurvivesANewProcess) {
  const QString folder = TestEnvironment::NewScratchFolder();
  const RoundTripCase& c = GetParam();
  {
    // The inner scope ends this store before the second one is made, so nothing in its memory can
    // answer the read.
    PreferenceFileDomains store(folder);
    store.SetValue(QStringLiteral("value"), c.value, kDomain);
    ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  }
  PreferenceFileDomains reread(folder);
  const QVariant back = reread.CopyValue(QStringLiteral("value"), kDomain);
  // The store keeps values in a normal form, for instance an int comes back as a qint64, so the
  // value read is compared with the normalized one and not with the one passed in. Comparing the
  // types first keeps a loose QVariant comparison from hiding a changed type.
  const QVariant expected = PreferenceFileFormat::Normalize(c.value);
  ASSERT_EQ(back.metaType(), expected.metaType()) << back.metaType().name();
  // Only the instant has to survive, not the time zone: 14:07:09.250 at one hour east may come
  // back as 13:07:09.250 UTC.
  if (expected.metaType().id() == QMetaType::QDateTime) {
    EXPECT_EQ(back.toDateTime().toMSecsSinceEpoch(), expected.toDateTime().toMSecsSinceEpoch());
  } else {
    EXPECT_EQ(back, expected);
  }
}

// The last argument names each test after its row, so a failure says BooleanTrue rather than an
// index.
INSTANTIATE_TEST_SUITE_P(AllKinds, PreferenceRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreferenceFiles, KeepsKeyOrderOfDictionaries) {
  const QString folder = TestEnvironment::NewScratchFolder();
  {
    PreferenceFileDomains store(folder);
    store.SetValue(QStringLiteral("d"), Nested().ToVariant(), kDomain);
    ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  }
  const Dictionary back = PreferenceFileDomains(folder).CopyValue(QStringLiteral("d"), kDomain).value<Dictionary>();
  EXPECT_EQ(back.Keys(), (QStringList{"zeta", "alpha", "empty"}));
  // The order has to hold inside nested dictionaries too, not just at the top.
  EXPECT_EQ(back.Value("zeta").value<Dictionary>().Keys(), (QStringList{"z", "a"}));
}

TEST(PreferenceFiles, WritesAPrivateFileAndLeavesNoTemporaryFiles) {
  const QString folder = TestEnvironment::NewScratchFolder();
  PreferenceFileDomains store(folder);
  // Several writes in a row, since a temporary file could be left by replacing an existing file
  // and not by the first write.
  for (int i = 0; i < 3; ++i) {
    store.SetValue(QStringLiteral("n"), i, kDomain);
    ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  }
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(store.FilePath(kDomain)).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  // The lock file is expected to stay after a write; anything else in the folder would be a
  // leftover.
  EXPECT_EQ(entries, (QStringList{kDomain + ".plist", kDomain + ".plist.lock"}));
}

// Setting values to what the file already holds writes nothing (a launch does it every time);
// a real change, or a file others may read, is written.
TEST(PreferenceFiles, ChangesThatLeaveThePrivateFileAsItIsDoNotRewriteIt) {
  const QString folder = TestEnvironment::NewScratchFolder();
  PreferenceFileDomains store(folder);
  store.SetValue(QStringLiteral("kept"), QStringLiteral("same"), kDomain);
  store.SetValue(QStringLiteral("flag"), true, kDomain);
  ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  const QByteArray path = QFile::encodeName(store.FilePath(kDomain));
  // Tells a rewrite by its inode number. This works because a write puts a new file in place of
  // the old one, and while both exist they cannot share a number; a store that wrote in place
  // would escape it. 0 stands for a failed stat.
  const auto inode = [&path] {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  // The cases run in order on one store and build on each other: "a changed value" leaves flag
  // false in the file, "a removed key" then takes it out, and the last relies on kept still being
  // there. A new case has to fit the state left by the one before it.
  const struct {
    const char* what;
    std::function<void()> change;
    bool rewritten;
  } cases[] = {
      {"same values", [&] {
         store.SetValue(QStringLiteral("kept"), QStringLiteral("same"), kDomain);
         store.SetValue(QStringLiteral("flag"), true, kDomain);
       }, false},
      {"set and set back", [&] {
         // Two changes that cancel out must count as none, so what matters is the final value
         // against the file and not how often a setter was called.
         store.SetValue(QStringLiteral("flag"), false, kDomain);
         store.SetValue(QStringLiteral("flag"), true, kDomain);
       }, false},
      {"removing a missing key", [&] { store.SetMultiple(Dictionary(), {QStringLiteral("absent")}, kDomain); }, false},
      {"a changed value", [&] { store.SetValue(QStringLiteral("flag"), false, kDomain); }, true},
      {"a removed key", [&] { store.SetMultiple(Dictionary(), {QStringLiteral("flag")}, kDomain); }, true},
      {"same values in a file others may read", [&] {
         // The values are unchanged, but the mode alone makes a write due, as the new file is
         // private again.
         ASSERT_EQ(::chmod(path.constData(), 0644), 0);
         store.SetValue(QStringLiteral("kept"), QStringLiteral("same"), kDomain);
       }, true},
  };
  for (const auto& item : cases) {
    const ino_t before = inode();
    item.change();
    ASSERT_TRUE(store.Synchronize(kDomain, false, true)) << item.what;
    EXPECT_EQ(inode() != before, item.rewritten) << item.what;
    struct stat info {};
    ASSERT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << item.what;
  }
  // A fresh store shows that the skipped writes lost nothing and that the removal really reached
  // the file.
  PreferenceFileDomains fresh(folder);
  EXPECT_EQ(fresh.CopyValue(QStringLiteral("kept"), kDomain).toString(), QStringLiteral("same"));
  EXPECT_FALSE(fresh.CopyValue(QStringLiteral("flag"), kDomain).isValid());
}

// A preference file or folder linked in from elsewhere (dotfiles) is written where it lives, and
// what is written is private again, whatever mode the file had.
TEST(PreferenceFiles, WritesALinkedFileOrFolderWhereItLivesAndKeepsItPrivate) {
  struct Case {
    const char* name;
    bool linkFolder;
    bool linkFile;
    mode_t before;  // of an existing file; 0 for none
  };
  // The three cases are a folder reached through a link, a file that is itself a link to a public
  // file, and a plain file whose mode was opened up after an earlier write.
  for (const Case& c : {Case{"linked folder", true, false, 0}, Case{"linked file", false, true, 0644},
                        Case{"file made public", false, false, 0644}}) {
    SCOPED_TRACE(c.name);
    const QString scratch = TestEnvironment::NewScratchFolder();
    const QString real = scratch + QStringLiteral("/real");
    ASSERT_TRUE(QDir().mkpath(real));
    QString folder = real;
    if (c.linkFolder) {
      folder = scratch + QStringLiteral("/config");
      ASSERT_TRUE(QFile::link(real, folder));
    }
    // path is the name the store uses, lives is where the bytes are kept. They differ only when
    // the file itself is a link.
    const QString path = PreferenceFileDomains(folder).FilePath(kDomain);
    QString lives = path;
    if (c.linkFile) {
      lives = scratch + QStringLiteral("/dotfiles.plist");
      // The link leads to a file of zero bytes. The listings at the end have no ".unreadable"
      // entry, so an empty file counts as holding no preferences rather than as damaged.
      QFile empty(lives);
      ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
      empty.close();
      ASSERT_EQ(::chmod(QFile::encodeName(lives).constData(), c.before), 0);
      ASSERT_TRUE(QFile::link(lives, path));
    } else if (c.before != 0) {
      PreferenceFileDomains first(folder);
      first.SetValue(QStringLiteral("old"), 1, kDomain);
      ASSERT_TRUE(first.Synchronize(kDomain, false, true));
      ASSERT_EQ(::chmod(QFile::encodeName(lives).constData(), c.before), 0);
    }

    PreferenceFileDomains store(folder);
    store.SetValue(QStringLiteral("k"), QStringLiteral("v"), kDomain);
    ASSERT_TRUE(store.Synchronize(kDomain, false, true));
    // Renaming a new file over path would replace the link by a plain file and cut it off from its
    // target, so the link has to be there still.
    EXPECT_EQ(QFileInfo(path).isSymLink(), c.linkFile);
    struct stat info {};
    // lstat does not follow a link at the last step, so this proves that a regular file stands at
    // lives and that its own mode is the private one.
    ASSERT_EQ(::lstat(QFile::encodeName(lives).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    PreferenceFileDomains again(folder);
    EXPECT_EQ(again.CopyValue(QStringLiteral("k"), kDomain).toString(), QStringLiteral("v"));
    // Only the plain file held a value before; the new one has to be merged with it, not written
    // in its place.
    if (c.before != 0 && !c.linkFile) {
      EXPECT_EQ(again.CopyValue(QStringLiteral("old"), kDomain), QVariant(qint64(1)));
    }
    // Nothing staged is left where the file lives, nor beside its name: the domain and its lock.
    const auto entries = [](const QString& in) {
      return QDir(in).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    // In all three cases the lock stands beside the name the store uses. For a linked file that
    // means real and not the folder of the target, which the next check shows to hold nothing new.
    EXPECT_EQ(entries(real), (QStringList{kDomain + ".plist", kDomain + ".plist.lock"}));
    if (c.linkFile) {
      EXPECT_EQ(entries(scratch), (QStringList{"dotfiles.plist", "real"}));
    }
  }
}

TEST(PreferenceFiles, FailedWriteLeavesTheFileAsItWasAndKeepsTheChangePending) {
  const QString folder = TestEnvironment::NewScratchFolder();
  PreferenceFileDomains store(folder);
  store.SetValue(QStringLiteral("k"), QStringLiteral("old"), kDomain);
  ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  QFile file(store.FilePath(kDomain));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();

  // A file-size limit makes the write fail part-way, for root as well.
  const QString large(100000, QLatin1Char('x'));
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with EFBIG, which the store can report.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // Only the soft limit is lowered. Raising it again up to the untouched hard limit needs no
  // privilege, so the test can undo this as any user. 4096 bytes are far too few for the 100000
  // characters.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  store.SetValue(QStringLiteral("k"), large, kDomain);
  // The result is kept and judged after the limit is lifted; a check that failed and printed here
  // would itself write under the limit.
  const bool synced = store.Synchronize(kDomain, false, true);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(synced);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  file.close();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary file left

  // No value is set again, so this succeeds in writing the large text only if the failed attempt
  // kept the change pending.
  EXPECT_TRUE(store.Synchronize(kDomain, false, true));
  EXPECT_EQ(PreferenceFileDomains(folder).CopyValue(QStringLiteral("k"), kDomain).toString(), large);
}

TEST(PreferenceFiles, MergesChangesOfTwoProcesses) {
  const QString folder = TestEnvironment::NewScratchFolder();
  PreferenceFileDomains first(folder);
  PreferenceFileDomains second(folder);
  first.SetValue(QStringLiteral("shared"), QStringLiteral("first"), kDomain);
  first.SetValue(QStringLiteral("a"), 1, kDomain);
  ASSERT_TRUE(first.Synchronize(kDomain, false, true));
  second.SetValue(QStringLiteral("b"), 2, kDomain);
  // The second store removes a key it never set. What it writes has to be its own changes applied
  // to the current file; writing its whole view instead would drop the "a" that the first store
  // has just added.
  second.SetMultiple(Dictionary(), QStringList{QStringLiteral("shared")}, kDomain);
  ASSERT_TRUE(second.Synchronize(kDomain, false, true));
  ASSERT_TRUE(first.Synchronize(kDomain, false, true));  // picks up the other's changes
  // Set as an int and read back as a qint64, the one integer type the store hands out here.
  EXPECT_EQ(first.CopyValue(QStringLiteral("a"), kDomain), QVariant(qint64(1)));
  EXPECT_EQ(first.CopyValue(QStringLiteral("b"), kDomain), QVariant(qint64(2)));
  EXPECT_FALSE(first.CopyValue(QStringLiteral("shared"), kDomain).isValid());
}

TEST(PreferenceFiles, KeepsAnUnreadableFileAsideInsteadOfOverwritingIt) {
  const QString folder = TestEnvironment::NewScratchFolder();
  // Used only to learn the path, so that the store under test is made after the broken file is in
  // place.
  PreferenceFileDomains probe(folder);
  const QString path = probe.FilePath(kDomain);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<plist><dict><key>x</key>");
  file.close();

  PreferenceFileDomains store(folder);
  // A single read of an unreadable domain looks like a missing key. Reading several tells them
  // apart: no value at all means that the domain could not be read, where an empty dictionary
  // would mean that the keys are not there.
  EXPECT_FALSE(store.CopyValue(QStringLiteral("x"), kDomain).isValid());
  EXPECT_FALSE(store.CopyMultiple({QStringLiteral("x")}, kDomain).has_value());
  store.SetValue(QStringLiteral("y"), true, kDomain);
  ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  EXPECT_TRUE(QFileInfo::exists(path + ".unreadable"));
  EXPECT_EQ(PreferenceFileDomains(folder).CopyValue(QStringLiteral("y"), kDomain), QVariant(true));
}

// A process out of descriptors cannot open its preference file, which says nothing about the
// file: it stays where it is with its values, and the change is written once descriptors are back.
TEST(PreferenceFiles, AFileOutOfReachForWantOfDescriptorsStaysAndTakesTheChangeLater) {
  const QString folder = TestEnvironment::NewScratchFolder();
  const QString path = PreferenceFileDomains(folder).FilePath(kDomain);
  {
    PreferenceFileDomains earlier(folder);
    earlier.SetValue(QStringLiteral("kept"), QStringLiteral("yes"), kDomain);
    ASSERT_TRUE(earlier.Synchronize(kDomain, false, true));
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();

  PreferenceFileDomains store(folder);
  // Reads the domain while descriptors are still to be had, so the later failure happens in a
  // store that already knows the file.
  ASSERT_EQ(store.CopyValue(QStringLiteral("kept"), kDomain).toString(), QStringLiteral("yes"));
  store.SetValue(QStringLiteral("added"), 7, kDomain);

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> filler;
  struct rlimit low = saved;
  // A low limit keeps the loop below short; the soft limit may otherwise be many thousands.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Each dup takes one free descriptor until none is left. Should standard input be closed, dup
  // fails at once with EBADF, and the check for EMFILE below shows that the shortage was never
  // brought about.
  for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) filler.push_back(fd);
  // Saved at once, since the calls that follow may overwrite errno.
  const int exhausted = errno;
  const bool synchronised = store.Synchronize(kDomain, false, true);
  // Descriptors and limit are given back before the first check, because a failed ASSERT returns
  // from the test and would leave the whole process short of them.
  for (int fd : filler) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_EQ(exhausted, EMFILE);

  EXPECT_FALSE(synchronised);
  // Being unable to open a file is no proof of damage; setting it aside here would take good
  // values out of use.
  EXPECT_FALSE(QFileInfo::exists(path + ".unreadable"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  file.close();

  // The change to "added" is still pending from before the shortage and is merged with the value
  // already in the file.
  ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  PreferenceFileDomains next(folder);
  EXPECT_EQ(next.CopyValue(QStringLiteral("kept"), kDomain).toString(), QStringLiteral("yes"));
  EXPECT_EQ(next.CopyValue(QStringLiteral("added"), kDomain), QVariant(qint64(7)));
}

TEST(PreferenceFiles, DomainsThatCouldLeaveTheFolderNameNoFile) {
  const QString folder = TestEnvironment::NewScratchFolder();
  PreferenceFileDomains store(folder);
  // A domain becomes part of a file name, so separators, a leading dot, two dots in a row and the
  // empty name are refused. The empty path says so, and Synchronize then fails because the change
  // has nowhere to go.
  for (const QString& domain : {QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral(".hidden"),
                                QStringLiteral("a..b"), QString()}) {
    EXPECT_TRUE(store.FilePath(domain).isEmpty()) << domain.toStdString();
    store.SetValue(QStringLiteral("k"), 1, domain);
    EXPECT_FALSE(store.Synchronize(domain, false, true));
  }
  // Both spellings lead to one global file, so values set under one are found under the other. Its
  // name begins with a dot although a caller's ".hidden" is refused, so it comes from a mapping of
  // its own.
  EXPECT_EQ(store.FilePath(QStringLiteral("nsglobaldomain")), store.FilePath(PreferenceDomains::kAnyApplication));
  EXPECT_TRUE(store.FilePath(PreferenceDomains::kAnyApplication).endsWith("/.GlobalPreferences.plist"));
}

TEST(PreferenceFiles, AFifoInPlaceOfTheFileDoesNotHang) {
  const QString folder = TestEnvironment::NewScratchFolder();
  PreferenceFileDomains store(folder);
  // Opening a FIFO for reading normally waits until somebody opens it for writing, and here nobody
  // does. A plain open would block this test for good.
  ASSERT_EQ(::mkfifo(QFile::encodeName(store.FilePath(kDomain)).constData(), 0600), 0);
  EXPECT_FALSE(store.CopyValue(QStringLiteral("k"), kDomain).isValid());
  EXPECT_FALSE(store.Synchronize(kDomain, false, true));
}

TEST(PreferenceFiles, SynchronizingForAnyUserFails) {
  PreferenceFileDomains store(TestEnvironment::NewScratchFolder());
  // Nothing was changed, so the failure comes from the second argument alone and not from a write
  // that went wrong.
  EXPECT_FALSE(store.Synchronize(kDomain, true, true));
}

TEST(PreferenceFileFormat, RefusesEntitiesAndExcessiveNesting) {
  Dictionary root;
  QString message;
  // The entity stands for only four letters, so the refusal cannot depend on how large an
  // expansion grows.
  const QByteArray entities =
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\">]>"
      "<plist><dict><key>k</key><string>&a;</string></dict></plist>";
  EXPECT_FALSE(PreferenceFileFormat::Read(entities, root, message));

  // Every array is closed again, so the text is well formed and its 300 levels are the only reason
  // to refuse it.
  QByteArray deep = "<plist><dict><key>k</key>";
  for (int i = 0; i < 300; ++i) deep += "<array>";
  for (int i = 0; i < 300; ++i) deep += "</array>";
  deep += "</dict></plist>";
  EXPECT_FALSE(PreferenceFileFormat::Read(deep, root, message));

  // The same bound on the way in: an empty list wrapped 300 times gives an invalid value. Were it
  // accepted, a file could be written that Read would then refuse.
  QVariant value = QVariantList{};
  for (int i = 0; i < 300; ++i) value = QVariantList{value};
  EXPECT_FALSE(PreferenceFileFormat::Normalize(value).isValid());
}

TEST(PreferenceFileFormat, RejectsMalformedValues) {
  // Each text breaks one rule: a value that does not parse as its type, an unknown element, a
  // value without a key, a key without a value, a root that is no dictionary, and two roots.
  const char* bad[] = {
      "<plist><dict><key>k</key><integer>12x</integer></dict></plist>",
      "<plist><dict><key>k</key><real>fast</real></dict></plist>",
      "<plist><dict><key>k</key><date>yesterday</date></dict></plist>",
      "<plist><dict><key>k</key><data>@@@</data></dict></plist>",
      "<plist><dict><key>k</key><unknown/></dict></plist>",
      "<plist><dict><string>no key</string></dict></plist>",
      "<plist><dict><key>k</key></dict></plist>",
      "<plist><array/></plist>",
      "<plist><dict/><dict/></plist>",
  };
  for (const char* text : bad) {
    // Made anew for each text, so a message left by an earlier one cannot satisfy the check below.
    Dictionary root;
    QString message;
    EXPECT_FALSE(PreferenceFileFormat::Read(text, root, message)) << text;
    EXPECT_FALSE(message.isEmpty());
  }
}

}  // namespace

// What the store loses is told on its notice channel once for each synchronisation that loses it:
// changes a file cannot keep (a write refused by the file's size limit, and for a user the modes
// of the file and its folder), and an unreadable file set aside. A write that would only have
// made the file private again loses no value and tells nothing.
TEST(PreferenceFiles, LostChangesAndASetAsideFileAreTold) {
  std::vector<PreferenceDomains::Notice> told;
  PreferenceDomains::SetNoticeSink([&told](const PreferenceDomains::Notice& notice) { told.push_back(notice); });
  const QString folder = TestEnvironment::NewScratchFolder();
  PreferenceFileDomains store(folder);
  const QString path = store.FilePath(kDomain);
  store.SetValue(QStringLiteral("k"), QStringLiteral("old"), kDomain);
  ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  ASSERT_TRUE(told.empty());

  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit none = saved;
  // One byte, because the file here is tiny and would fit under a limit of a few thousand. The
  // soft limit alone is lowered, so it can be raised again.
  none.rlim_cur = 1;
  // The limit is on only around a Synchronize call, so the test's own output and its other file
  // work are not hit by it.
  const auto unwritable = [&](bool on) { ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, on ? &none : &saved), 0); };
  // The same value again, from a file others may read: a write is due, but nothing is lost by its failure.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
  store.SetValue(QStringLiteral("k"), QStringLiteral("old"), kDomain);
  unwritable(true);
  EXPECT_FALSE(store.Synchronize(kDomain, false, true));
  unwritable(false);
  EXPECT_TRUE(told.empty());
  store.SetValue(QStringLiteral("k"), QStringLiteral("new"), kDomain);
  unwritable(true);
  EXPECT_FALSE(store.Synchronize(kDomain, false, true));
  unwritable(false);
  // Exactly one notice: the earlier failure, which put no value at risk, added none.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, PreferenceDomains::Notice::Kind::NotWritten);
  EXPECT_EQ(told[0].file, path);
  EXPECT_FALSE(told[0].reason.isEmpty());
  // The text of the last failure names the file and stays until a write succeeds, as the check
  // after the next Synchronize shows.
  EXPECT_TRUE(store.LastWriteFailure().contains(path)) << store.LastWriteFailure().toStdString();
  EXPECT_EQ(store.CopyValue(QStringLiteral("k"), kDomain).toString(), QStringLiteral("new")) << "in effect until quit";
  // Writes the pending "new" without setting it again.
  ASSERT_TRUE(store.Synchronize(kDomain, false, true));
  EXPECT_TRUE(store.LastWriteFailure().isEmpty());

  if (::geteuid() != 0) {
    // Root writes whatever the modes say; another user meets them as the user did.
    told.clear();
    const QByteArray file = QFile::encodeName(path);
    const QByteArray dir = QFile::encodeName(folder);
    // Both modes are closed because replacing a file by renaming needs write permission on the
    // folder, not on the file; a read-only file alone would not stop it.
    ASSERT_EQ(::chmod(file.constData(), 0444), 0);
    ASSERT_EQ(::chmod(dir.constData(), 0555), 0);
    store.SetValue(QStringLiteral("k"), QStringLiteral("newer"), kDomain);
    EXPECT_FALSE(store.Synchronize(kDomain, false, true));
    ::chmod(dir.constData(), 0755);
    ::chmod(file.constData(), 0600);
    // Checked only after the modes are open again, so a failed ASSERT does not leave behind a
    // folder that cannot be emptied.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].file, path);
    EXPECT_EQ(told[0].reason, QString::fromLocal8Bit(std::strerror(EACCES)));
  }

  // A truncated file is set aside when the next change is written, and told with where it went.
  told.clear();
  QFile truncated(path);
  ASSERT_TRUE(truncated.open(QIODevice::WriteOnly | QIODevice::Truncate));
  truncated.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><str");
  truncated.close();
  // The older store already holds its values in memory, so a new one is needed to meet the damaged
  // file as a starting program would.
  PreferenceFileDomains launch(folder);
  EXPECT_FALSE(launch.CopyValue(QStringLiteral("k"), kDomain).isValid());
  launch.SetValue(QStringLiteral("first"), true, kDomain);
  ASSERT_TRUE(launch.Synchronize(kDomain, false, true));
  // The failed read and the write that set the file aside together give one notice, not one each.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, PreferenceDomains::Notice::Kind::Unreadable);
  EXPECT_EQ(told[0].file, path);
  EXPECT_EQ(told[0].aside, path + QStringLiteral(".unreadable"));
  EXPECT_FALSE(told[0].reason.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(told[0].aside));
  // The sink refers to the local vector, so it has to be taken off before told is destroyed; a
  // later notice would otherwise write into dead memory.
  PreferenceDomains::SetNoticeSink({});
}
