#include <gtest/gtest.h>

#include "core/CoreLog.h"
#include "platform/SystemRelease.h"
#include "platform/WebServiceSite.h"
#include "support/web/UpdateFeed.h"
#include "support/web/WebServices.h"

TEST(WebServiceSite, OnlyAnHttpsHostWithAnOptionalPortOverridesTheDefault) {
  const QString fallback = WebServiceSite::BuildDefault();
  const struct {
    const char* stored;
    QString site;
    bool rejected;
  } cases[] = {
      {"", fallback, false},
      {"https://Example.COM", "https://example.com", false},
      {"https://example.com/", "https://example.com", false},
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443", false},
      {"http://example.com", fallback, true},
      {"https://example.com/path", fallback, true},
      {"https://example.com?q=1", fallback, true},
      {"https://user@example.com", fallback, true},
      {"https://", fallback, true},
      {"example.com", fallback, true},
  };
  for (const auto& item : cases) {
    bool rejected = false;
    EXPECT_EQ(WebServiceSite::Resolve(item.stored, &rejected), item.site) << item.stored;
    EXPECT_EQ(rejected, item.rejected) << item.stored;
  }
}

TEST(WebServiceSite, ARefusedValueIsLoggedOncePerValue) {
  QStringList lines;
  CoreLog::SetSink([&](const QString& line) { lines << line; });
  for (const char* stored : {"http://one.example", "http://one.example", "https://two.example/p", "https://ok.example"})
    WebServiceSite::Resolve(stored);
  CoreLog::SetSink({});
  EXPECT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("The preference WebServiceSite is not an https://host[:port]")));
}

TEST(WebText, LinksOpenOnlyOnTheMakersSite) {
  const QString site = QStringLiteral("https://brevantco.com");
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://brevantco.com/news", true},
      {"https://www.BREVANTCO.com/a?b=c", true},
      {"http://brevantco.com/news", false},
      {"https://evilbrevantco.com/", false},
      {"https://brevantco.com.evil.example/", false},
      {"https://user@brevantco.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"relative/page.html", false},
  };
  for (const auto& item : cases) EXPECT_EQ(WebText::IsSiteLink(QUrl(item.url), site), item.allowed) << item.url;
}

TEST(WebText, ServerTextBecomesOneCutLineOfPlainText) {
  const struct {
    QString in;
    qsizetype maximum;
    QString out;
  } cases[] = {
      {"plain", 10, "plain"},
      {"two\nlines\tand\r\n", 40, "two lines and  "},
      {QStringLiteral("bell\u0007 and \u202Eright-to-left"), 40, QStringLiteral("bell and right-to-left")},
      {"abcdefghij", 5, QStringLiteral("abcd\u2026")},
      {QStringLiteral("abc\U0001F600def"), 5, QStringLiteral("abc\u2026")},
      {"exact", 5, "exact"},
  };
  for (const auto& item : cases) EXPECT_EQ(WebText::ServerTextForDisplay(item.in, item.maximum), item.out);
}

// A server's page shows as the text a browser would show of it, a few lines at most; a reply
// without markup keeps its own lines.
TEST(WebText, ServerRepliesBecomeAFewLinesOfPlainText) {
  const QString cut = QStringLiteral("\u2026");
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {"<html>\r\n<head><title>500 Internal Server Error</title></head>\r\n<body>\r\n<center><h1>500 Internal "
       "Server Error</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
       "500 Internal Server Error\nnginx"},
      {"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\"><html><head><style>p{color:red}</style></head><body>"
       "<script>var x = '<p>no</p>';</script><!-- <p>hidden</p> --><p>The server&#8217;s\n   <b>error</b> &amp; "
       "more&nbsp;here.</p><p>Contact <a href=\"mailto:x@y\">the admin</a>.</p></body></html>",
       QStringLiteral("The server\u2019s error & more here.\nContact the admin.")},
      {"<b>bad</b>\nrequest", "bad request"},
      // Old pages spell references in capitals; a browser reads them.
      {"<p>Tom &AMP; Jerry&NBSP;&#X41;</p>", QStringLiteral("Tom & Jerry A")},
      {"line one\n\n   line   two  \r\n", "line one\nline two"},
      {"a < b and c > d", "a < b and c > d"},
      {"1\n2\n3\n4\n5\n6\n7", "1\n2\n3\n4\n5" + cut},
      {"<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p>", "1\n2\n3\n4\n5"},
      {QString(200, u'x'), QString(159, u'x') + cut},
      {"<html><body>\n</body></html>", ""},
      {"<p>shown</p><script>never closed <p>hidden</p>", "shown"},
      {"<p>a<!-- one -->b<!-- two --></p><TITLE>t</TITLE><p>c</p>", "ab\nc"},
  };
  for (const auto& item : cases)
    EXPECT_EQ(WebText::ServerReplyForDisplay(item.in, 5, 160), item.out) << item.in.toStdString();
  // Only the start of a very long reply is read, and the cut says so.
  const QString huge = QStringLiteral("first line\n") + QString(200000, u' ');
  EXPECT_EQ(WebText::ServerReplyForDisplay(huge, 5, 160), "first line" + cut);
  // Many unclosed parts take one pass, not one per part.
  QString unclosed = QStringLiteral("<p>x</p>");
  for (int i = 0; i < 5000; ++i) unclosed += QStringLiteral("<title>");
  EXPECT_EQ(WebText::ServerReplyForDisplay(unclosed, 5, 160), "x");
}

TEST(SystemRelease, NameAndVersionComeFromOsRelease) {
  const auto info = SystemRelease::Parse("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                         "VERSION_ID=\"12\"\n# NAME=ignored\n");
  EXPECT_EQ(info.name, QStringLiteral("Debian GNU/Linux"));
  EXPECT_EQ(info.version, QStringLiteral("12"));
  EXPECT_EQ(SystemRelease::Parse("").name, QStringLiteral("Linux"));
}

TEST(UpdateFeedRead, TheFeedDecidesAboutTheInstalledVersion) {
  auto feed = [](const QString& version) {
    return QStringLiteral("<versions><other><version>9.9.9</version></other><norvalk><version>%1</version>"
                          "<linuxpath>https://example.com/n.deb</linuxpath></norvalk></versions>")
        .arg(version);
  };
  using O = UpdateFeed::Outcome;
  const struct {
    QString text;
    const char* installed;
    O outcome;
    const char* message;
  } cases[] = {
      {feed("1.0.10"), "1.0.9", O::UpdateAvailable, "An update to version 1.0.10 is available."},
      {feed("1.1"), "1.0.5", O::UpdateAvailable, "An update to version 1.1 is available."},
      {feed("1.0.5.1"), "1.0.5", O::UpToDate, "Norvalk is up to date."},
      {feed("1.0.4"), "1.0.5", O::NewerInstalled, "You are using a newer version than the current public release."},
      {feed(" 2.0 "), "1.0.5", O::UpdateAvailable, "An update to version  2.0  is available."},
      {feed("   "), "1.0.5", O::NoVersion, "The update response did not contain a version. Please try again later."},
      {"<versions><other><version>2</version></other></versions>", "1.0.5", O::NotListed,
       "An update is not currently listed for this app. Please try again later."},
      {"<!doctype versions><versions/>", "1.0.5", O::Refused,
       "The update response could not be read. Please try again later."},
      {"<versions><norvalk><releasenotes><![CDATA[<!DocType x>]]></releasenotes></norvalk></versions>", "1.0.5",
       O::Refused, "The update response could not be read. Please try again later."},
      {"<versions><norvalk>", "1.0.5", O::Refused, "The update response could not be read. Please try again later."},
      // A server's error page is a reply that could not be read, not a feed that lists nothing.
      {"<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>", "1.0.5",
       O::Refused, "The update response could not be read. Please try again later."},
      {"<HTML xmlns=\"http://www.w3.org/1999/xhtml\"><body>Service unavailable</body></HTML>", "1.0.5", O::Refused,
       "The update response could not be read. Please try again later."},
  };
  for (const auto& item : cases) {
    const UpdateFeed read = UpdateFeed::Read(item.text, item.installed);
    EXPECT_EQ(read.outcome, item.outcome) << item.text.toStdString();
    EXPECT_EQ(read.Message(), QString::fromUtf8(item.message)) << item.text.toStdString();
  }
  EXPECT_EQ(UpdateFeed::Read(feed(" 2.0 "), "1.0.5").version, QStringLiteral(" 2.0 "));
  EXPECT_EQ(UpdateFeed::Read(feed("2.0"), "1.0.5").downloadURL, QStringLiteral("https://example.com/n.deb"));
}

// An element's whole text counts, also where markup lies inside it; the release notes keep
// their markup for the page.
TEST(UpdateFeedRead, ElementsKeepTheirWholeText) {
  const UpdateFeed read = UpdateFeed::Read(
      "<versions><norvalk><version>2.<!-- minor -->0</version><linuxpath>https://example.com/<i>n</i>.deb</linuxpath>"
      "<releasenotes>New <b>fast</b> mode &amp; <![CDATA[<i>more</i>]]></releasenotes>"
      "<requirements_linux>Debian 12 <b>or</b> later</requirements_linux>"
      "<requirements_linux_sysvers><v>12</v></requirements_linux_sysvers></norvalk></versions>",
      "1.0.5");
  EXPECT_EQ(read.outcome, UpdateFeed::Outcome::UpdateAvailable);
  EXPECT_EQ(read.version, QStringLiteral("2.0"));
  EXPECT_EQ(read.downloadURL, QStringLiteral("https://example.com/n.deb"));
  EXPECT_EQ(read.releaseNotes, QStringLiteral("New <b>fast</b> mode & <i>more</i>"));
  EXPECT_EQ(read.requirements, QStringLiteral("Debian 12 or later"));
  EXPECT_EQ(read.requiredSystemVersion, QStringLiteral("12"));
  // Empty and missing elements read as the empty text.
  const UpdateFeed bare = UpdateFeed::Read("<versions><norvalk><version>2</version><releasenotes/></norvalk></versions>", "1");
  EXPECT_EQ(bare.releaseNotes, QString());
  EXPECT_EQ(bare.requirements, QString());
}

TEST(UpdateFeedRead, TheReleaseNotesPageWrapsTheFragmentUnchanged) {
  const QString page = UpdateFeed::ReleaseNotesPage(QStringLiteral("<b>New</b> & <i>more</i>"));
  EXPECT_TRUE(page.startsWith(QStringLiteral("<html><head><title>Update Available</title><meta name='color-scheme' "
                                             "content='light dark'><style>.releasenotes{")));
  EXPECT_TRUE(page.contains(QStringLiteral("\n\n\nbody {font:13px")));
  EXPECT_TRUE(page.endsWith(QStringLiteral("</head><body><b>New</b> & <i>more</i></body></html>")));
  EXPECT_TRUE(UpdateFeed::ReleaseNotesPage(QString()).endsWith(QStringLiteral("<body></body></html>")));
}
