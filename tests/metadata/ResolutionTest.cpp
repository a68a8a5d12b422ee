/*
 * Checks how a request's path and a stored reference lead to one file on disk, or to an error
 * text. A bookmark is tried first, the request's path comes before the stored path, and the URL
 * path before the shell path. The calls run on a second thread through OnWorker, which joins it,
 * so results can be read right afterwards. FakeBookmarks counts ended accesses, which lets the
 * tests check that each scope is closed as often as it was opened. ResolveAction and ReadSource
 * must agree on the same input.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>

#include "common/TestEnvironment.h"
#include "files/stage/PosixFile.h"
#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "support/MetadataTestSupport.h"

using namespace AsyncFileMetadata;
using namespace MetadataTestSupport;

namespace {

// Fields left empty are written as empty elements, so a case names only the forms it wants tried.
struct Reference {
  QString Path, URL, Shell;
  QByteArray Bookmark;
};

QString XML(const Reference& r) {
  SmartFolderItemBRV reference;
  reference.LocatePath = r.Path;
  reference.LocateURLPath = r.URL;
  reference.LocateShellPath = r.Shell;
  reference.LocateMacBookmarkData = r.Bookmark;
  return XMLForSmart(&reference);
}

class Resolution : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = TestEnvironment::NewScratchFolder(QStringLiteral("resolve"));
    A = mFolder + QStringLiteral("/a.txt");
    B = mFolder + QStringLiteral("/b.txt");
    WriteFile(A, "a");
    WriteFile(B, "b");
    Gone = mFolder + QStringLiteral("/gone.txt");
    mBookmarks = std::make_shared<FakeBookmarks>();
    // The first two lead to an existing file, one of them flagged as stale. The third resolves as
    // well, but to a path that is never written, so its access is started and has to be given
    // back.
    mBookmarks->Entries.insert("valid", {A, false});
    mBookmarks->Entries.insert("stale", {A, true});
    mBookmarks->Entries.insert("gone", {Gone, false});
    // The service member's constructor clears the provider, and members are built before SetUp, so
    // the fake has to be installed here.
    FileBookmarkProvider::SetCurrent(mBookmarks);
  }
  void TearDown() override { FileBookmarkProvider::SetCurrent(nullptr); }

  QString mFolder, A, B, Gone;
  std::shared_ptr<FakeBookmarks> mBookmarks;
  ServiceFixture mService;
};

}  // namespace

TEST_F(Resolution, OrderOfTheFormsTable) {
  const QString nul = QString(QChar(u'\0'));
  const QString unavailable = QStringLiteral("The file is unavailable. Reconnect its drive or choose it again.");
  struct Case {
    const char* Name;
    QString Path;
    Reference Ref;
    QString Found;  // empty: nothing found
    // Whether the bookmark's access is still held when the call returns, which is the caller's to
    // release. Stops counts accesses ended within the call: a usable bookmark gives true and 0,
    // one whose file is gone gives false and 1, and an unknown one never starts, giving false and
    // 0.
    bool ScopeOpen;
    int Stops;
  };
  // Competing forms point at different files, so the file found tells which form was used: with
  // the request's path gone, a URL to A and a shell path to B, finding A shows that the URL came
  // first. A path with a NUL must be refused whole, because a system call would stop at the NUL
  // and find the existing file before it.
  const Case cases[] = {
      {"nothing to try", QString(), {}, QString(), false, 0},
      {"valid bookmark beats an existing path", B, {QString(), QString(), QString(), "valid"}, A, true, 0},
      {"stale bookmark still found", QString(), {QString(), QString(), QString(), "stale"}, A, true, 0},
      {"gone bookmark: scope closed, then the path", B, {QString(), QString(), QString(), "gone"}, B, false, 1},
      {"unknown bookmark: the path", B, {QString(), QString(), QString(), "unknown"}, B, false, 0},
      {"request path before the stored path", A, {B, QString(), QString(), {}}, A, false, 0},
      {"stored path when the request has none", QString(), {B, QString(), QString(), {}}, B, false, 0},
      {"URL path before shell path", Gone,
       {QString(), SmartFolderItemBRV::URLPathOf(A), SmartFolderItemBRV::ShellPathOf(B), {}}, A, false, 0},
      {"shell path when the URL's file is gone", Gone,
       {QString(), SmartFolderItemBRV::URLPathOf(Gone), SmartFolderItemBRV::ShellPathOf(B), {}}, B, false, 0},
      {"request path with NUL never used", A + nul, {}, QString(), false, 0},
      {"URL and shell paths with NUL never used", QString(),
       {QString(), SmartFolderItemBRV::URLPathOf(A) + nul, SmartFolderItemBRV::ShellPathOf(B) + nul, {}}, QString(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The fake is shared by all cases, so the count starts afresh for each.
    mBookmarks->Stops = 0;
    FileScope scope;
    SnapshotPtr result;
    // An empty answer means that nothing was thrown: a missing file is reported in the result, not
    // by an exception.
    EXPECT_EQ(OnWorker([&] { result = ResolveAction(c.Path, XML(c.Ref), scope); }), QString());
    ASSERT_TRUE(result);
    if (c.Found.isEmpty()) {
      EXPECT_FALSE(result->ExistsValue());
      EXPECT_EQ(result->ErrorValue(), unavailable);
      EXPECT_FALSE(result->File);
    } else {
      EXPECT_TRUE(result->ExistsValue());
      EXPECT_EQ(result->File.value_or(QString()), c.Found);
      EXPECT_EQ(result->Path.value_or(QString()), c.Found);
      EXPECT_FALSE(result->Error);
      EXPECT_TRUE(result->Identity);
    }
    EXPECT_EQ(scope.Started, c.ScopeOpen);
    EXPECT_EQ(scope.URL.isEmpty(), !c.ScopeOpen);
    EXPECT_EQ(mBookmarks->Stops, c.Stops);
  }
}

// A relative path, a URL that is no file URL and a shell path ending in a lone backslash are
// malformed rather than missing, so they get another message than an absent file. The last two are
// reached only because the request's own path does not exist.
TEST_F(Resolution, MalformedFormsAndRelativePathsReportResolutionErrors) {
  struct Case {
    QString Path;
    Reference Ref;
  };
  const Case cases[] = {
      {QStringLiteral("relative.txt"), {}},
      {Gone, {QString(), QStringLiteral("http://example.org/x"), QString(), {}}},
      {Gone, {QString(), QString(), QStringLiteral("/tmp/dangling\\"), {}}},
  };
  for (const Case& c : cases) {
    FileScope scope;
    SnapshotPtr result;
    OnWorker([&] { result = ResolveAction(c.Path, XML(c.Ref), scope); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ExistsValue());
    EXPECT_TRUE(result->ErrorValue().startsWith(QStringLiteral("The file could not be resolved. "))) << result->ErrorValue().toStdString();
  }
}

TEST_F(Resolution, ScopeIsStoppedOnceAndARenewedBookmarkOnlyForAStaleOne) {
  FileScope scope;
  QByteArray renewed;
  OnWorker([&] { ResolveFileBookmark(QString(), "stale", scope, renewed); });
  // The fake numbers the bookmarks it creates from 1, so this text shows that exactly one renewal
  // was made, for the file found.
  EXPECT_EQ(renewed, "bookmark1:" + A.toUtf8());
  EXPECT_TRUE(scope.Started);
  ReleaseFileScope(scope);
  // The first release clears the scope, so this one must do nothing; a second stop would end an
  // access that was never started.
  ReleaseFileScope(scope);
  EXPECT_EQ(mBookmarks->Stops, 1);
  EXPECT_FALSE(scope.Started);
  EXPECT_TRUE(scope.URL.isEmpty());

  // The variable still holds the bytes of the stale case, so finding it empty shows that the call
  // clears it when no renewal is needed.
  OnWorker([&] { ResolveFileBookmark(QString(), "valid", scope, renewed); });
  EXPECT_TRUE(renewed.isEmpty());
  ReleaseFileScope(scope);

  // A renewal that fails counts as no file: the scope ends and the path is tried.
  mBookmarks->CreateWorks = false;
  mBookmarks->Stops = 0;
  QString file;
  // The bookmark leads to A, which exists, yet B is expected: without a renewal the stale bookmark
  // is given up and its access stopped.
  OnWorker([&] { file = ResolveFileBookmark(B, "stale", scope, renewed); });
  EXPECT_EQ(file, B);
  EXPECT_TRUE(renewed.isEmpty());
  EXPECT_FALSE(scope.Started);
  EXPECT_EQ(mBookmarks->Stops, 1);
}

// Paths are walked by the system: ".." after a link to a folder leaves the link's target, and a
// name that asks for a folder is no regular file. Both the read and the action answer alike, for
// every form of the path.
TEST_F(Resolution, DotStepsAndTrailingSlashesAreTheSystemsToResolve) {
  // D/sub is a link to E/deep. Shortening D/sub/../a.json as text would give D/a.json, while the
  // system follows the link first and arrives at E/a.json. Both files exist, so a wrong answer is
  // a wrong file, not a missing one.
  const QString d = mFolder + QStringLiteral("/D");
  const QString e = mFolder + QStringLiteral("/E");
  WriteFile(d + QStringLiteral("/a.json"), "D");
  WriteFile(e + QStringLiteral("/a.json"), "E");
  // Written for its folder: this creates E/deep, the target of the link below.
  WriteFile(e + QStringLiteral("/deep/x"), "x");
  const QString inE = e + QStringLiteral("/a.json");
  ASSERT_TRUE(QFile::link(e + QStringLiteral("/deep"), d + QStringLiteral("/sub")));
  // The target is relative and counts from the link's own folder, so D/relative goes through D/sub
  // to E/a.json.
  ASSERT_TRUE(QFile::link(QStringLiteral("sub/../a.json"), d + QStringLiteral("/relative")));
  ASSERT_TRUE(QFile::link(d + QStringLiteral("/a.json"), d + QStringLiteral("/file-link")));
  struct Case {
    QString Path;
    QString Found;  // empty: missing
  };
  // Found paths are free of links and dot steps. A trailing slash asks for a folder, so D/sub/
  // finds E/deep while D/a.json/ finds nothing. The last two fail because the system has to enter
  // each step before it can leave it, and neither a regular file nor a missing name can be
  // entered.
  const Case cases[] = {
      {d + QStringLiteral("/sub/../a.json"), inE},
      {d + QStringLiteral("/sub/./../a.json"), inE},
      {d + QStringLiteral("//sub/../a.json"), inE},
      {d + QStringLiteral("/relative"), inE},
      {d + QStringLiteral("/./a.json"), d + QStringLiteral("/a.json")},
      {d + QStringLiteral("/sub/"), e + QStringLiteral("/deep")},
      {d + QStringLiteral("/a.json/"), QString()},
      {d + QStringLiteral("/a.json/."), QString()},
      {d + QStringLiteral("/file-link/"), QString()},
      {d + QStringLiteral("/a.json/../a.json"), QString()},
      {d + QStringLiteral("/gone/../a.json"), QString()},
  };
  // Each case in each form a reference stores: the plain path, its URL and its shell path.
  enum class Form { Path, URL, Shell };
  for (const Case& c : cases) {
    for (const Form form : {Form::Path, Form::URL, Form::Shell}) {
      Reference ref;
      QString path;
      if (form == Form::URL)
        ref.URL = QStringLiteral("file://") + QString::fromUtf8(QUrl::toPercentEncoding(c.Path, "/"));
      else if (form == Form::Shell)
        ref.Shell = SmartFolderItemBRV::ShellPathOf(c.Path);
      else
        path = c.Path;
      SCOPED_TRACE((form == Form::URL ? "url_path " : form == Form::Shell ? "shell_path " : "path ") + c.Path.toStdString());
      const QString text = form == Form::Path ? QString() : XML(ref);
      FileScope scope;
      SnapshotPtr action;
      SnapshotPtr read;
      EXPECT_EQ(OnWorker([&] {
                  action = ResolveAction(path, text, scope);
                  read = ReadSource(path, text, 0);
                }),
                QString());
      ASSERT_TRUE(action && read);
      EXPECT_EQ(action->ExistsValue(), !c.Found.isEmpty());
      EXPECT_EQ(read->ExistsValue(), !c.Found.isEmpty());
      if (c.Found.isEmpty()) continue;
      EXPECT_EQ(action->File.value_or(QString()), c.Found);
      EXPECT_EQ(read->Path.value_or(QString()), c.Found);
      const PosixFile::Status status = PosixFile::StatusOf(c.Found, true);
      // Device and inode joined by a colon: device 5 and inode 77 give "5:77". A link has an inode
      // of its own, so its identity would not match.
      const QString identity = QString::number(static_cast<qulonglong>(status.Device)) + QLatin1Char(':') +
                               QString::number(static_cast<qulonglong>(status.Inode));
      EXPECT_EQ(action->Identity.value_or(QString()), identity) << "the identity is the found file's";
    }
  }
}
