/*
 * Checks the text that BuildSystemProfile makes from a SystemReportSources value: the order of its
 * lines, its figures, what it withholds and how it ends. Fixture fills the sources with a file
 * tree under a scratch root and with callbacks that stand for the network interfaces and the
 * external tools, so the expected values can be worked out by hand. Tests change the fixture first
 * and build the report afterwards, since the sources are read during the build. The last test
 * instead starts from SystemProfileSources and runs a real script, to show that a stop request
 * ends it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <sys/stat.h>

#include "common/TestEnvironment.h"
#include "support/crash/SystemReport.h"

namespace {

const QString kMachineID = QStringLiteral("3f9a1c0d5e7b4a2c9d8e7f6a5b4c3d2e");
const QString kProductUUID = QStringLiteral("4c4c4544-0042-3510-8052-b7c04f4e3332");
const QString kSerial = QStringLiteral("SERIAL-XYZ-4471");

// Creates the parent folders, then writes the file, which is closed on return. ASSERT_TRUE needs a
// function returning void, so this helper also lets the Fixture constructor make checked writes; a
// failure leaves Put but not its caller.
void Put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A machine whose every fact is known: files below a fixture root, a fake tool runner.
struct Fixture {
  // The order of these members matters: home is built from root, and journal from home, and
  // members are initialised in the order of their declaration.
  QString root = TestEnvironment::NewScratchFolder(QStringLiteral("system"));
  QString home = root + QStringLiteral("/home/fixtureuser");
  QString journal = QStringLiteral("2026-12-27T06:00:00+0000 fixturehost norvalk[77]: opened ") + home +
                    QStringLiteral("/notes.json for Fixture Person on FixtureHost.local\n"
                                   "2026-12-27T06:00:01+0000 fixturehost norvalk[77]: link 02:42:ac:11:00:99 at "
                                   "192.168.77.5 machine 3f9a1c0d5e7b4a2c9d8e7f6a5b4c3d2e\n");
  int journalCode = 0;
  QString profile = QStringLiteral("Architecture: x86_64\nModel name: Fixture CPU 3000 on fixturehost\n");
  QStringList journalArgs;
  SystemReportSources sources;

  Fixture() {
    Put(root + "/etc/os-release", "NAME=\"Fixture Linux\"\nVERSION_ID=\"12.4\"\n");
    Put(root + "/etc/machine-id", kMachineID.toUtf8() + "\n");
    // The report shows decimal units, while these figures count 1024 bytes each. MemTotal 16000000
    // kB is 16,384,000,000 bytes, shown as 16.4 GB, and MemAvailable 8000000 kB becomes 8.2 GB.
    Put(root + "/proc/meminfo",
        "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n"
        "Active:          4000000 kB\nInactive:        2000000 kB\nUnevictable:       50000 kB\n");
    Put(root + "/proc/self/status", "Name:\tnorvalk\nVmSize:\t  900000 kB\nVmRSS:\t  150000 kB\n");
    // Three open descriptors, which the report is expected to give as "Runtime.ObjectCount: 3".
    for (const char* fd : {"0", "1", "2"}) Put(root + "/proc/self/fd/" + fd, "");
    Put(root + "/proc/cpuinfo",
        "processor\t: 0\nmodel name\t: Fixture CPU 3000\n\nprocessor\t: 1\nmodel name\t: Fixture CPU 3000\n");
    const QString dmi = root + "/sys/class/dmi/id/";
    Put(dmi + "sys_vendor", "FixtureVendor\n");
    Put(dmi + "product_name", "Model 7\n");
    // The product UUID and the serial numbers are planted here but are not in sources.identifying
    // below. Replacing the listed words would therefore not remove them; they must stay out of the
    // report by other means.
    Put(dmi + "product_uuid", kProductUUID.toUtf8());
    Put(dmi + "product_serial", kSerial.toUtf8());
    Put(dmi + "board_serial", kSerial.toUtf8());
    // The size is chosen to need a thousands separator: 1234 bytes must appear as "1,234 bytes".
    Put(home + "/bin/norvalk", QByteArray(1234, 'x'));
    Put(root + "/usr/bin/journalctl", "");
    Put(root + "/usr/bin/lscpu", "");

    sources.root = root;
    sources.home = home;
    sources.executable = home + "/bin/norvalk";
    sources.userLibrary = home + "/.local/share";
    sources.volume = root;
    sources.now = QDateTime(QDate(2026, 12, 27), QTime(6, 30, 0), Qt::UTC);
    sources.buildDate = QDateTime(QDate(2026, 12, 1), QTime(12, 0, 0), Qt::UTC);
    sources.versionText = QStringLiteral("1.4.2");
    sources.description = QStringLiteral("Norvalk");
    sources.copyright = QStringLiteral("Copyright Brevant");
    sources.kernel = {QStringLiteral("Linux"), QStringLiteral("6.1.0"), QStringLiteral("x86_64")};
    sources.heapBytesInUse = 2500000;
    sources.maxResidentBytes = 200000000;
    sources.pageIns = 12;
    sources.userID = 1234;
    sources.processName = QStringLiteral("norvalk");
    // The words the report has to withhold wherever they turn up, including inside tool output
    // such as the journal lines above.
    sources.identifying = {QStringLiteral("fixturehost"), QStringLiteral("fixtureuser"), QStringLiteral("Fixture Person"),
                           QStringLiteral("192.168.77.5"), QStringLiteral("fe80::1234:5678"),
                           QStringLiteral("02:42:ac:11:00:99"), kMachineID};
    sources.journalTool = root + "/usr/bin/journalctl";
    sources.profilerTool = root + "/usr/bin/lscpu";
    sources.interfaces = [] {
      return QList<SystemReportSources::Interface>{
          {QStringLiteral("lo"), {QStringLiteral("127.0.0.1")}, QStringLiteral("00:00:00:00:00:00"), QStringLiteral("255.0.0.0")},
          {QStringLiteral("eth0"), {QStringLiteral("192.168.77.5"), QStringLiteral("fe80::1234:5678")},
           QStringLiteral("02:42:ac:11:00:99"), QStringLiteral("255.255.255.0")}};
    };
    // Captures this, so a copy of sources still uses the journal, profile and exit code of the
    // fixture it came from, and that fixture must outlive it. The values are read at the call,
    // which lets a test change them after construction. Any tool other than journalctl gets the
    // profile text and exit code 0.
    sources.runTool = [this](const QString& path, const QStringList& args, QString& output) {
      if (path.endsWith(QLatin1String("/journalctl"))) {
        journalArgs = args;
        output = journal;
        return journalCode;
      }
      output = profile;
      return 0;
    };
  }

  QStringList Lines(bool detailed = true) const { return BuildSystemProfile(sources, detailed, true).split(u'\n'); }
};

// The label of a line: headers whole, labelled lines up to and including ": ".
QString Label(const QString& line) {
  // Only a colon followed by a space ends a label. In "2026-12-27T06:00:00+0000 (withheld)
  // norvalk[77]: opened" the colons of the time are passed over, and the label runs to the end of
  // "norvalk[77]: ". A line without such a colon is returned whole.
  if (line.startsWith(QLatin1String("==")) || line.isEmpty()) return line;
  const qsizetype at = line.indexOf(QLatin1String(": "));
  return at < 0 ? line : line.left(at + 2);
}

TEST(SystemReport, LabelsAndValuesInOrder) {
  Fixture fixture;
  const QStringList lines = fixture.Lines();
  QStringList labels;
  for (const QString& line : lines) labels << Label(line);
  // The complete sequence, blank lines included, so an added, lost or moved line fails here.
  // Values such as the free disk space or the file dates depend on the machine running the test,
  // and are covered by their label alone. The journal and the profile both end in a newline, which
  // gives the empty entry after each.
  const QStringList expected = {
      "==> Basic Information <==", "Current date: ", "Version: ", "Sandboxed: ", "Cocoa Build: ", "Available HDD: ",
      "Available RAM: ", "Runtime.MemoryUsed: ", "Runtime.ObjectCount: ", "User Library: ", "",
      "==> Version Information <==", "Description: ", "Version: ", "Copyright: ", "Build Date: ", "",
      "==> Host Information <==", "Computer name: ", "Short Username: ", "User Name: ", "Command Line: ", "OS Name: ",
      "OS Version: ", "Mac Model: ", "Mac UUID: ", "", "==> Executable Information <==", "Executable Name: ",
      "Executable Path: ", "Executable Size: ", "Executable Modification Date: ", "Executable Creation Date: ", "",
      "==> Hardware Information <==", "CPU Brand: ", "MAC Address: ", "Machine ID: ", "Processor Count: ", "",
      "==> Memory Information <==", "RAM: ", "Application Resident Size: ", "Application Virtual Size: ",
      "Application Integral Max Resident Size: ", "Application Page Ins: ", "Computer Free Memory: ",
      "Computer Inactive Memory: ", "Computer Active Memory: ", "Computer Wired Memory: ",
      "Computer Total Free Memory: ", "Computer Total Used Memory: ", "", "==> Network Information <==",
      "Network Interface count: ", "0> IPAddress: ", "0> MACAddress: ", "0> SubnetMask: ", "1> IPAddress: ",
      "1> MACAddress: ", "1> SubnetMask: ", "", "==> Detailed Information <==",
      "===> system.log <===", "...2026-12-27T06:00:00+0000 (withheld) norvalk[77]: ",
      "2026-12-27T06:00:01+0000 (withheld) norvalk[77]: ", "", "===> Apple System Profiler <===", "Architecture: ",
      "Model name: ", ""};
  EXPECT_EQ(labels, expected);

  // Derived figures, traced from the fixture: total free memory is MemFree plus Inactive, 3000000
  // kB or 3.072 GB, shown as 3.1 GB; total used is Active plus Unevictable, 4050000 kB or 4.147
  // GB, shown as 4.1 GB. Wired memory is Unevictable alone, 50000 kB or 51.2 MB. The maximum
  // resident size is already in bytes, so 200000000 gives 200 MB. Versions are padded with zeros:
  // "1.4.2" to four parts, the system's "12.4" to three.
  for (const char* line : {"Current date: 2026-12-27T06:30:00Z", "Version: 1.4.2.0", "Sandboxed: No", "Cocoa Build: Yes",
                           "Available RAM: 8.2 GB", "Runtime.MemoryUsed: 2.5 MB", "Runtime.ObjectCount: 3",
                           "User Library: ~/.local/share", "OS Name: Fixture Linux (Linux 6.1.0 x86_64)",
                           "OS Version: Fixture Linux 12.4.0", "Mac Model: FixtureVendor Model 7",
                           "Executable Name: norvalk", "Executable Path: ~/bin/norvalk",
                           "Executable Size: 1,234 bytes", "CPU Brand: Fixture CPU 3000", "Processor Count: 2",
                           "RAM: 16.4 GB", "Application Resident Size: 153.6 MB", "Application Virtual Size: 921.6 MB",
                           "Application Integral Max Resident Size: 200 MB", "Application Page Ins: 12",
                           "Computer Free Memory: 1 GB", "Computer Wired Memory: 51.2 MB",
                           "Computer Total Free Memory: 3.1 GB", "Computer Total Used Memory: 4.1 GB",
                           "Network Interface count: 2", "1> SubnetMask: 255.255.255.0"}) {
    EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
  }
  // The journal is asked by field, as arguments: this user, this program.
  EXPECT_TRUE(fixture.journalArgs.contains("_UID=1234"));
  EXPECT_TRUE(fixture.journalArgs.contains("_COMM=norvalk"));
}

TEST(SystemReport, NoIdentifierAppears) {
  Fixture fixture;
  const QString report = BuildSystemProfile(fixture.sources, true, true);
  // The search ignores case, because the journal writes the host both as "fixturehost" and as
  // "FixtureHost". The first half of the hardware address is looked for on its own, so that a
  // partly masked address fails too, and fixture.root catches any absolute path into the tree.
  for (const QString& planted :
       {QStringLiteral("fixturehost"), QStringLiteral("fixtureuser"), QStringLiteral("Fixture Person"),
        QStringLiteral("192.168.77.5"), QStringLiteral("fe80::1234:5678"), QStringLiteral("02:42:ac:11:00:99"),
        QStringLiteral("02:42:AC"), kMachineID, kProductUUID, kSerial, fixture.root}) {
    EXPECT_FALSE(report.contains(planted, Qt::CaseInsensitive)) << planted.toStdString();
  }
  // The home folder contains the user name, so it has to become "~" as a whole; replacing the name
  // first would leave "/home/(withheld)/notes.json". The rest of the sentence must survive around
  // the withheld words.
  EXPECT_TRUE(report.contains("opened ~/notes.json for (withheld) on (withheld).local"));
  for (const char* line : {"Computer name: (withheld)", "Short Username: (withheld)", "User Name: (withheld)",
                           "Command Line: (withheld)", "Mac UUID: (withheld)", "MAC Address: (withheld)",
                           "Machine ID: (withheld)", "1> IPAddress: (withheld)", "1> MACAddress: (withheld)"}) {
    EXPECT_TRUE(report.split(u'\n').contains(QString::fromUtf8(line))) << line;
  }
}

TEST(SystemReport, HowTheReportEnds) {
  // 25,003 characters. Only the last 10,000 are kept, which here are 9,997 times "j" and then
  // "END", so the marker proves that the cut is made at the front.
  const QString longJournal = QString(25000, u'j') + QStringLiteral("END");
  // One way for the report to end: the inputs, then tail, the exact last lines expected. A
  // sandboxed report ends like one that is not detailed, even when details are asked for. A
  // journal that fails with a non-zero code, or holds only the "No entries" notice, leaves out its
  // heading as well, and so does an empty profile.
  struct Case {
    const char* name;
    bool detailed;
    bool sandboxed;
    bool interfaces;
    QString journal;
    int journalCode;
    QString profile;
    QStringList tail;
  } cases[] = {
      {"not detailed", false, false, true, "log", 0, "cpu", {"1> MACAddress: (withheld)", "1> SubnetMask: 255.255.255.0"}},
      {"sandboxed", true, true, true, "log", 0, "cpu", {"1> MACAddress: (withheld)", "1> SubnetMask: 255.255.255.0"}},
      {"no interfaces", false, false, false, "log", 0, "cpu", {"==> Network Information <==", "Network Interface count: 0"}},
      {"journal unreadable, no profile", true, false, true, "denied", 1, "", {"", "==> Detailed Information <=="}},
      {"no journal lines", true, false, true, "-- No entries --\n", 0, "", {"", "==> Detailed Information <=="}},
      {"short journal", true, false, true, "a\nb", 0, "", {"===> system.log <===", "...a", "b"}},
      {"long journal", true, false, true, longJournal, 0, "", {"===> system.log <===", "..." + longJournal.right(10000)}},
      {"tool failure text", true, false, true, "", 0, "Failed to execute the command was the tool was not found: /x",
       {"===> Apple System Profiler <===", "Failed to execute the command was the tool was not found: /x"}},
  };
  for (const Case& c : cases) {
    Fixture fixture;
    fixture.sources.sandboxed = c.sandboxed;
    // An empty callback instead of one returning an empty list: the section must still appear,
    // with a count of 0.
    if (!c.interfaces) fixture.sources.interfaces = {};
    fixture.journal = c.journal;
    fixture.journalCode = c.journalCode;
    fixture.profile = c.profile;
    const QStringList lines = fixture.Lines(c.detailed);
    // Compares as many lines from the end as the case lists, so an extra trailing blank line would
    // fail as well.
    EXPECT_EQ(lines.mid(lines.size() - c.tail.size()), c.tail) << c.name;
  }
}

TEST(SystemReport, MissingExecutableKeepsTheSection) {
  Fixture fixture;
  fixture.sources.executable.clear();
  const QStringList lines = fixture.Lines(false);
  const qsizetype at = lines.indexOf("==> Executable Information <==");
  ASSERT_GE(at, 0);
  // The heading stays and is followed directly by the blank separator, without labels that have no
  // value.
  EXPECT_EQ(lines[at + 1], "");
  EXPECT_EQ(lines[at + 2], "==> Hardware Information <==");
}

TEST(SystemReport, AFifoOrAMissingSourceLeavesItsValueEmpty) {
  Fixture fixture;
  const QString name = fixture.root + "/sys/class/dmi/id/product_name";
  QFile::remove(name);
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The report must pass over it as it does over a missing file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
  QFile::remove(fixture.root + "/proc/meminfo");
  const QStringList lines = fixture.Lines(false);
  // Compared as a whole line, so the vendor must stand alone, without a trailing space where the
  // model name would follow.
  EXPECT_TRUE(lines.contains("Mac Model: FixtureVendor"));
  EXPECT_TRUE(lines.contains("RAM: 0 bytes"));
}

TEST(SystemReport, StoppingTheReportEndsItsTool) {
  Fixture fixture;
  const QString tool = fixture.root + "/usr/bin/lscpu";
  // exec replaces the shell with sleep, so the process that was started is itself the one that
  // waits. Ending it leaves no child behind.
  Put(tool, "#!/bin/sh\nexec sleep 60\n");
  QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QElapsedTimer clock;
  clock.start();
  // The callback starts to ask for a stop after 200 ms, while the script would run for 60 seconds.
  // It refers to clock, which therefore has to be declared before sources and outlive it.
  SystemReportSources sources = SystemProfileSources([&clock] { return clock.elapsed() > 200; });
  // This path does not exist in the fixture, so no real journal is read and the waiting is left to
  // the script.
  sources.journalTool = fixture.root + "/usr/bin/no-journal";
  sources.profilerTool = tool;
  // A stopped report yields an empty string and not the sections finished so far.
  EXPECT_EQ(BuildSystemProfile(sources, true, true), QString());
  EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
