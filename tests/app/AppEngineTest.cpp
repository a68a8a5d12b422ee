/*
 * Checks the application's non-window logic: choosing an editor by file name, the shared file
 * types, the recent-files list, the start-up and periodic web checks, and making a new SQLite
 * file. The routing, file type, list and database tests stand alone, the last of them working in
 * scratch folders on disk. The periodic and launch tests share a fixture, because Startup and
 * CorePreferences keep their state outside any object a test owns. That fixture puts a fake clock
 * and disk and counting callbacks in place of the real ones, so a test moves time by changing a
 * number and reads the outcome from the counters.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include "windows/CoreFileTypes.h"
#include "app/DocumentKinds.h"
#include "app/NewSQLiteDatabase.h"
#include "app/RecentFilesList.h"
#include "app/Startup.h"
#include "common/CaseName.h"
#include "core/Dictionary.h"
#include "prefs/CorePreferences.h"
#include "../common/TestEnvironment.h"

// ---- routing by extension ------------------------------------------------------------------

struct RouteCase {
  // Serves twice: as the input to KindForFileName and as the source of the case's test name. A
  // plain char pointer is enough because the rows pass string literals, which live as long as the
  // program.
  const char* name;
  DocumentKind kind;
};

class ExtensionRouting : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ExtensionRouting, PicksTheWindowOfTheKind) {
  EXPECT_EQ(DocumentKinds::KindForFileName(QString::fromUtf8(GetParam().name)), GetParam().kind) << GetParam().name;
}

// The rows fix four rules. Letter case is ignored (doc.XmL is XML); only the part after the last
// dot counts (x.json.bak is Unsupported, not JSON); a name with no extension, a leading dot only
// or a trailing dot is Text; an unknown extension is Unsupported rather than Text. GoogleTest
// needs test names to be unique within a suite, so a new row needs a file name of its own.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionRouting,
    ::testing::Values(RouteCase{"Data.JSON", DocumentKind::JSON}, RouteCase{"Notes.TXT", DocumentKind::Text},
                      RouteCase{"README", DocumentKind::Text}, RouteCase{".profile", DocumentKind::Text},
                      RouteCase{"notes.", DocumentKind::Text}, RouteCase{"x.db3", DocumentKind::SQLite},
                      RouteCase{"a.sqlite3", DocumentKind::SQLite}, RouteCase{"a.bin", DocumentKind::Binary},
                      RouteCase{"a.plist", DocumentKind::PropertyList}, RouteCase{"doc.XmL", DocumentKind::XML},
                      RouteCase{"query.sql", DocumentKind::Text}, RouteCase{"Main.java", DocumentKind::Text},
                      RouteCase{"archive.tar.gz", DocumentKind::Unsupported},
                      RouteCase{"photo.png", DocumentKind::Unsupported},
                      RouteCase{"x.json.bak", DocumentKind::Unsupported}),
    CaseName::By(&RouteCase::name));

TEST(FileTypes, SevenSharedTypesWithTheirExtensions) {
  CoreFileTypes::_Initialize();
  const FileType* first = CoreFileTypes::PlainText();
  CoreFileTypes::_Initialize();
  // Compares addresses, not contents: code that holds a FileType pointer from before the second
  // call must still point at the live object.
  EXPECT_EQ(CoreFileTypes::PlainText(), first) << "a second initialisation must not replace the shared objects";
  EXPECT_EQ(first->Name, QStringLiteral("text/plain"));
  // An exact count, so adding or removing a text extension means changing this number too. The
  // loop at the end then demands that a new one also routes to Text.
  EXPECT_EQ(first->ExtensionList().size(), 18);
  EXPECT_TRUE(first->ExtensionList().contains(QStringLiteral("sql")));
  EXPECT_TRUE(first->ExtensionList().contains(QStringLiteral("text")));
  EXPECT_EQ(CoreFileTypes::SQLiteDatabase()->ExtensionList(),
            (QStringList{"sqlite", "sqlite3", "db", "db3"}));
  EXPECT_EQ(CoreFileTypes::HexData()->ExtensionList(), QStringList{"bin"});
  EXPECT_EQ(CoreFileTypes::PlistFile()->ExtensionList(), QStringList{"plist"});
  EXPECT_EQ(CoreFileTypes::PlistFile()->UTI, QStringLiteral("com.apple.property-list"));
  EXPECT_EQ(CoreFileTypes::JSONFile()->ConformsTo, QStringLiteral(", public.data"));
  // What a file dialog is handed: the name and the extension text it makes its patterns of.
  const DialogFileType every = CoreFileTypes::EveryFile()->ToDialogType();
  EXPECT_EQ(every.Name, QStringLiteral("All Files"));
  // The dialog text puts a dot before the extension while ExtensionList leaves it out: "*" becomes
  // ".*" here, as "bin" becomes ".bin" below.
  EXPECT_EQ(every.Extensions, QStringLiteral(".*"));
  EXPECT_EQ(CoreFileTypes::EveryFile()->ExtensionList(), QStringList{"*"});
  const DialogFileType hex = CoreFileTypes::HexData()->ToDialogType();
  EXPECT_EQ(hex.Name, QStringLiteral("Binary File"));
  EXPECT_EQ(hex.Extensions, QStringLiteral(".bin"));
  // Every text extension routes to the text editor.
  for (const QString& extension : first->ExtensionList()) {
    EXPECT_EQ(DocumentKinds::KindForFileName(QStringLiteral("f.") + extension), DocumentKind::Text) << extension.toStdString();
  }
}

// ---- recent files --------------------------------------------------------------------------

TEST(RecentFiles, KeepsTwelveNewestFirstWithoutDuplicatePaths) {
  RecentFilesList list;
  // Thirteen distinct paths go into a list that holds twelve. Each goes to the front, so f13 ends
  // up first, f1 falls off the end and f2 is last.
  for (int i = 1; i <= 13; ++i) {
    list.Remember(QStringLiteral("f%1.json").arg(i), QStringLiteral("/d/f%1.json").arg(i), QString(), QString());
  }
  ASSERT_EQ(list.Entries().size(), 12);
  EXPECT_EQ(list.Entries().first().Value("path").toString(), QStringLiteral("/d/f13.json"));
  EXPECT_EQ(list.Entries().last().Value("path").toString(), QStringLiteral("/d/f2.json"));

  // The path identifies an entry, not the name: f5.bin and f5.json here both mean /d/f5.json. The
  // first call moves that entry to the front with the editor "hex"; the second replaces it without
  // one. Neither adds an entry, so the size stays at twelve.
  list.Remember(QStringLiteral("f5.bin"), QStringLiteral("/d/f5.json"), QString(), QStringLiteral("hex"));
  list.Remember(QStringLiteral("f5.json"), QStringLiteral("/d/f5.json"), QString(), QString());
  EXPECT_EQ(list.Entries().size(), 12);
  EXPECT_EQ(list.Entries().first().Value("path").toString(), QStringLiteral("/d/f5.json"));
  EXPECT_FALSE(list.Entries().first().HasKey("editor")) << "opening by extension drops the old editor";
  int count = 0;
  // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
  for (const Dictionary& entry : list.Entries()) count += entry.Value("path").toString() == QStringLiteral("/d/f5.json");
  EXPECT_EQ(count, 1);

  // Letter case makes two different files on a case-sensitive file system.
  list.Remember(QStringLiteral("F5.json"), QStringLiteral("/d/F5.json"), QString(), QString());
  // F5.json is now at index 0 and f5.json has moved down to 1. Had the two paths been taken for
  // one, f5.json would be gone and f13.json would stand here.
  EXPECT_EQ(list.Entries().at(1).Value("path").toString(), QStringLiteral("/d/f5.json"));
}

TEST(RecentFiles, StoredJsonRoundTripsKeysAndEditor) {
  RecentFilesList list;
  list.Remember(QStringLiteral("a \"q\".plist"), QStringLiteral("/x/a \"q\".plist"), QStringLiteral("<root/>"),
                QStringLiteral("plist"));
  list.Remember(QStringLiteral("b.txt"), QStringLiteral("/x/b.txt"), QString(), QString());
  const QString json = list.ToJSON();
  EXPECT_FALSE(json.contains(QLatin1Char('\n')));
  // Pins the stored form: the newest entry first, the keys in the order name, path, bookmark, and
  // no spaces between them. An empty bookmark is still written as "", but an empty editor is left
  // out, which the brace right after the bookmark shows.
  EXPECT_TRUE(json.startsWith(QStringLiteral("[{\"name\":\"b.txt\",\"path\":\"/x/b.txt\",\"bookmark\":\"\"}")))
      << json.toStdString();

  RecentFilesList loaded;
  QString message;
  ASSERT_TRUE(loaded.LoadJSON(json, message));
  ASSERT_EQ(loaded.Entries().size(), 2);
  EXPECT_EQ(loaded.Entries().at(1).Value("editor").toString(), QStringLiteral("plist"));
  EXPECT_EQ(loaded.Entries().at(1).Value("name").toString(), QStringLiteral("a \"q\".plist"));
  // Writing the loaded list again must give the same text, which covers entry order, key order and
  // the escaped quotes in one comparison.
  EXPECT_EQ(loaded.ToJSON(), json);

  RecentFilesList empty;
  EXPECT_EQ(empty.ToJSON(), QStringLiteral("[]"));
}

TEST(RecentFiles, LoadingSkipsBadMembersAndStopsAtTwelve) {
  QJsonArray stored;
  stored.append(QStringLiteral("not an object"));
  stored.append(QJsonObject{{"name", "no path"}});
  stored.append(QJsonObject{{"path", "/no/name"}});
  stored.append(QJsonObject{{"name", ""}, {"path", "/empty/name"}});
  // Twenty usable members follow four bad ones. The bad ones must not use up places, so f0 to f11
  // fill the twelve. Stored order is kept: f0 stays first, where remembering them one after
  // another would have put the latest first.
  for (int i = 0; i < 20; ++i) {
    stored.append(QJsonObject{{"name", QStringLiteral("f%1").arg(i)}, {"path", QStringLiteral("/f%1").arg(i)},
                              {"extra", i}});
  }
  RecentFilesList list;
  QString message;
  ASSERT_TRUE(list.LoadJSON(QString::fromUtf8(QJsonDocument(stored).toJson()), message));
  ASSERT_EQ(list.Entries().size(), 12);
  EXPECT_EQ(list.Entries().first().Value("path").toString(), QStringLiteral("/f0"));
  EXPECT_EQ(list.Entries().first().Value("extra").toInt(), 0) << "further keys are kept";

  struct Bad {
    const char* text;
    // Tells whether the text is JSON, not whether it gives entries. A lone object parses, so
    // LoadJSON returns true with no message, yet the list stays empty because it is not an array.
    bool parses;
  };
  for (const Bad& bad : {Bad{"{\"name\":\"a\",\"path\":\"/a\"}", true}, Bad{"not json", false}, Bad{"[1,", false}}) {
    RecentFilesList other;
    QString error;
    EXPECT_EQ(other.LoadJSON(QString::fromUtf8(bad.text), error), bad.parses) << bad.text;
    EXPECT_TRUE(other.IsEmpty()) << bad.text;
    EXPECT_EQ(error.isEmpty(), bad.parses) << bad.text;
  }
}

// ---- periodic web services -----------------------------------------------------------------

class FakeEnvironment : public StartupEnvironment {
 public:
  double now = 1000000.0;
  // Starts exactly at the minimum, which is still enough to launch; a test that wants a failure
  // lowers it.
  qint64 freeBytes = Startup::kMinimumFreeBytes;
  qint64 FreeBytes() override { return freeBytes; }
  QString VolumeName() override { return QStringLiteral("Data"); }
  bool ExecutableExists() override { return true; }
  double Now() override { return now; }
};

// Resets the shared state before each test, so preferences and due times set by one test do not
// reach the next. The environment is held both here and by Startup, so a change made through the
// fixture is what Startup reads on its next call.
class PeriodicCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    Startup::ResetForTesting();
    environment = std::make_shared<FakeEnvironment>();
    Startup::SetEnvironment(environment);
    StartupServices services;
    services.showCheckForUpdates = [this](const QString&, bool automatic) {
      ++updates;
      // A check that the timer starts must announce itself as automatic, unlike one the user asks
      // for.
      EXPECT_TRUE(automatic);
    };
    services.checkForWebNotices = [this] { ++notices; };
    services.reportActivity = [this](bool) { ++reports; };
    Startup::SetServices(services);
    Startup::Module().xStartupOptions = std::make_shared<StartupOptionsBRV>();
  }
  void TearDown() override {
    // The callbacks hold this fixture's address, so they must be taken out before the fixture is
    // destroyed.
    Startup::SetServices({});
    Startup::SetEnvironment(nullptr);
    Startup::ResetForTesting();
  }
  // Sets the due time as the last check at `setAt` did.
  void DueFrom(double setAt) { Startup::Module().mNextPeriodicWebCheckAt = setAt + Startup::kWebServiceInterval; }

  std::shared_ptr<FakeEnvironment> environment;
  int updates = 0;
  int notices = 0;
  int reports = 0;
};

TEST_F(PeriodicCheck, RunsWhenDueAndWhenTheClockWentBack) {
  Startup::Module().ApplicationStartupHandled = true;
  struct Case {
    double dueOffset;  // due time minus now
    bool runs;
  };
  // A check runs when the due time has come, or when it lies further ahead than one interval of
  // 43200. With now at 1000000, a due time of 1043200 is what a check made this moment would set,
  // so it waits. 1043200.5 could only come from a check made at 1000000.5, later than now, so the
  // clock has gone back and the check runs instead of waiting longer than an interval.
  for (const Case& c : {Case{0.0, true}, Case{1.0, false}, Case{-5.0, true}, Case{43200.0, false},
                        Case{43200.5, true}, Case{43200.0 + 4200.0, true}}) {
    updates = notices = 0;
    Startup::Module().mNextPeriodicWebCheckAt = environment->now + c.dueOffset;
    Startup::CheckPeriodicWebServices();
    EXPECT_EQ(updates, c.runs ? 1 : 0) << c.dueOffset;
    EXPECT_EQ(notices, c.runs ? 1 : 0) << c.dueOffset;
    // A run counts the next due time from now, not from the old due time, so missed intervals are
    // not made up one by one. A check that does not run leaves the due time alone.
    if (c.runs) EXPECT_DOUBLE_EQ(Startup::Module().mNextPeriodicWebCheckAt, environment->now + 43200.0);
    else EXPECT_DOUBLE_EQ(Startup::Module().mNextPeriodicWebCheckAt, environment->now + c.dueOffset);
  }
}

TEST_F(PeriodicCheck, NothingBeforeStartupAndSettingsDecideEachCheck) {
  // Makes the due time 1000000 - 50000 + 43200 = 993200, already past. The first tick therefore
  // does nothing because start-up is unfinished, not because it is too early.
  DueFrom(environment->now - 50000.0);
  Startup::TimerCheckWebGlobal_Action();
  EXPECT_EQ(updates + notices + reports, 0) << "a tick before start-up has finished does nothing";

  Startup::Module().ApplicationStartupHandled = true;
  CorePreferences::SetPrefsValue(QStringLiteral("CheckUpdatesAtStartup"), false, false);
  Startup::TimerCheckWebGlobal_Action();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(notices, 1);
  // The due time moves on even though the update check was switched off: the settings silence
  // single services, not the schedule.
  EXPECT_DOUBLE_EQ(Startup::Module().mNextPeriodicWebCheckAt, environment->now + 43200.0);

  CorePreferences::SetPrefsValue(QStringLiteral("WebNoticesCheckDisabled"), true, false);
  // Lands exactly on the due time set by the previous tick, which counts as due.
  environment->now += 43200.0;
  Startup::TimerCheckWebGlobal_Action();
  EXPECT_EQ(notices, 1) << "web notices switched off";
  EXPECT_EQ(reports, 2) << "the usage report is still asked";
}

TEST_F(PeriodicCheck, LaunchFailsBelowOneHundredMegabytesFree) {
  QStringList shown;
  // Services() gives access to the installed set itself, so this replaces one callback and keeps
  // those from SetUp.
  Startup::Services().showMessage = [&shown](const QString& text) { shown.append(text); };
  // The two values on either side of the limit: one byte short fails with a single message, the
  // exact minimum passes with none. The failing run comes first, so it must not keep a later one
  // from succeeding.
  for (qint64 free : {Startup::kMinimumFreeBytes - 1, Startup::kMinimumFreeBytes}) {
    shown.clear();
    environment->freeBytes = free;
    const bool ok = Startup::StandardInitialize();
    EXPECT_EQ(ok, free >= Startup::kMinimumFreeBytes) << free;
    EXPECT_EQ(shown.size(), ok ? 0 : 1);
    if (!ok) { EXPECT_TRUE(shown.first().contains(QStringLiteral("startup disk \"Data\" to use Norvalk."))); }
  }
}

// ---- new SQLite database -------------------------------------------------------------------

TEST(NewDatabase, EmptyDatabaseAndNothingBesideIt) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("newdb"));
  const QString destination = folder + QStringLiteral("/Untitled.sqlite");
  QString message;
  ASSERT_TRUE(NewSQLiteDatabase::Create(destination, message)) << message.toStdString();
  EXPECT_TRUE(message.isEmpty());
  QFile file(destination);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // One page of 4096 bytes. SQLite does not write a new file until something is stored, so this
  // also shows that Create made a real database and not an empty file.
  EXPECT_EQ(bytes.size(), 4096);
  // The header's 16 bytes include a closing zero. The explicit length keeps it; without one,
  // QByteArray would stop at the zero and hold 15.
  EXPECT_EQ(bytes.left(16), QByteArray("SQLite format 3\0", 16));
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Untitled.sqlite")});

  sqlite3* db = nullptr;
  // Opened read-only, so the check itself can neither create nor alter the file.
  ASSERT_EQ(sqlite3_open_v2(destination.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM sqlite_master), (SELECT user_version FROM pragma_user_version)",
                               -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
  EXPECT_EQ(sqlite3_column_int(statement, 1), 0);
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one
  // open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST(NewDatabase, AnExistingFileIsRefusedUntouched) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("existing"));
  const QString destination = folder + QStringLiteral("/Taken.sqlite");
  {
    // The inner block closes the file, so its bytes are on disk before Create looks at the path.
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
  }
  QString message;
  EXPECT_FALSE(NewSQLiteDatabase::Create(destination, message));
  EXPECT_TRUE(message.startsWith(QStringLiteral("A file already exists there"))) << message.toStdString();
  QFile file(destination);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("keep me"));
  // The refusal must also leave no working file next to the existing one.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Taken.sqlite")});
}

TEST(NewDatabase, AMissingFolderGivesAMessageAndLeavesNothing) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("missing"));
  QString message;
  EXPECT_FALSE(NewSQLiteDatabase::Create(folder + QStringLiteral("/no/such/x.sqlite"), message));
  EXPECT_FALSE(message.isEmpty());
  // The listing would show a "no" folder as well as a file, so Create must not make the missing
  // folders on its way to failing.
  EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
