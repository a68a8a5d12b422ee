// The Settings window, About, Release Notes, the account window and the rate prompt, offscreen:
// each opened by its command and closed 200 times, alternating with a bare Qt window that holds
// the same controls, built in the same run; the figure is the median time from the command to
// the window's first paint. Then the longest main-thread stall (1 ms probe timer) while Settings
// opens and while it shows 1,000 progress reports, each arriving as its own event, as a running
// update check sends them. bench/support/settings/run.sh prints the figures against their goals.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <vector>

#include "../../StallProbe.h"
#include "core/VersionInfo.h"
#include "graphics/ProjectImages.h"
#include "platform/KeyFileStore.h"
#include "platform/PreferenceFileDomains.h"
#include "prefs/CorePreferences.h"
#include "support/account/ui/WebPages.h"
#include "support/info/RateSchedule.h"
#include "support/info/ui/wndAbout.h"
#include "support/info/ui/wndRate.h"
#include "support/info/ui/wndVersionHistory.h"
#include "support/settings/NetworkSettings.h"
#include "support/settings/ui/wndPreferences.h"
#include "support/web/ui/UpdateCheck.h"

namespace {

// An even number, so with the alternating order ours and the bare window each go first 100 times.
constexpr int kRounds = 200;
constexpr int kReports = 1000;
// The bare window and the real one are both given this page, so they load the same document.
const QString kReleaseNotes = QStringLiteral(NORVALK_BUILD_DIR "/resources/versionhistory.html");

// Notes the first paint of any widget after it is armed.
class PaintWatch : public QObject {
 public:
  // True while nothing is being timed. Whoever arms the watch sets it to false before the window
  // is opened.
  bool painted = true;
  // Installed on the application, so it sees events for every object of the main thread. It
  // returns false to let the event go on to its widget; true would swallow it and nothing would be
  // drawn.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};
// Points to a local of main, set before the benchmarks run. The timing functions use it without a
// check, so they must not be called earlier.
PaintWatch* gWatch = nullptr;

void CloseAll() {
  // topLevelWidgets() returns a list of its own, so closing windows does not disturb the loop.
  // Windows that delete themselves on close do so through a posted event, which processEvents()
  // does not deliver outside a running event loop; hence the explicit sendPostedEvents below.
  // Without it closed windows would pile up over the rounds and slow the later ones.
  for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Milliseconds from `open` to the first paint it causes; negative when nothing painted.
double TimeToFirstPaint(const std::function<void()>& open) {
  // Cleared before open() runs, so a paint that happens inside the call counts as well.
  gWatch->painted = false;
  QElapsedTimer clock;
  clock.start();
  open();
  while (!gWatch->painted && clock.elapsed() < 5000) QCoreApplication::processEvents();
  // The flag is set as the paint event arrives but looked at after processEvents() returns, so the
  // figure includes the painting itself. It is read before CloseAll, which keeps the closing out
  // of it. After five seconds without a paint the result is -1.
  const double ms = gWatch->painted ? double(clock.nsecsElapsed()) / 1e6 : -1;
  CloseAll();
  return ms;
}

// Takes a copy, as sorting would reorder the caller's list. The list must not be empty. With 200
// values the result is the mean of values[99] and values[100]; with three it is values[1].
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- The bare windows: the same kinds of control at the same places, no behaviour. -------------

QMainWindow* BareWindow(int width, int height, Qt::WindowFlags flags = Qt::Window) {
  auto* window = new QMainWindow(nullptr, flags);
  // The window has no parent and no other owner, so closing it is what frees it; CloseAll relies
  // on this.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->resize(width, height);
  // A placeholder page for callers that place controls by hand. A later setCentralWidget deletes
  // it and puts another in its place. The window is returned hidden, and the caller shows it once
  // it is filled.
  window->setCentralWidget(new QWidget());
  return window;
}

enum class Font { kSystem, kSmall, kBold };

// A plain-text, top-aligned label as the windows make theirs: font, wrapping, alignment and
// selection are part of what "the same control" costs.
QLabel* BareLabel(QWidget* parent, const QString& text, QRect frame, Font font = Font::kSystem, bool wrap = false,
                  Qt::Alignment alignment = Qt::AlignLeft, bool selectable = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  // The top flag is added here, so callers pass a horizontal alignment alone.
  label->setAlignment(alignment | Qt::AlignTop);
  QFont shown = label->font();
  // Relative to the label's own font, so it follows the desktop's setting: 10 points become 8.5.
  if (font == Font::kSmall) shown.setPointSizeF(shown.pointSizeF() * 0.85);
  if (font == Font::kBold) shown.setBold(true);
  label->setFont(shown);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setGeometry(frame);
  return label;
}

QPushButton* BareButton(QWidget* parent, const QString& text, QRect frame) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(frame);
  return button;
}

QCheckBox* BareCheck(QWidget* parent, const QString& text, QRect frame) {
  auto* box = new QCheckBox(text, parent);
  box->setGeometry(frame);
  return box;
}

QLabel* BareIcon(QWidget* parent, QPoint at) {
  auto* icon = new QLabel(parent);
  // Made on the first call, which must come after the QApplication exists, as a QPixmap needs it.
  // Later labels share the same picture, so scaling the icon costs one round at most and hardly
  // moves the median.
  static const QPixmap picture = ProjectImages::ApplicationIcon().pixmap(64, 64);  // ours caches its picture too
  icon->setPixmap(picture);
  icon->setGeometry(at.x(), at.y(), 64, 64);
  return icon;
}

// Tells BareSettings whether to add the Debug button. Change it through SetDebugMode, which
// switches the real window's mode along with it; otherwise the two windows would no longer match.
bool gDebugMode = false;

void BareSettings() {
  QMainWindow* window = BareWindow(481, 448);
  window->setWindowTitle(QStringLiteral("Updates"));
  auto* toolbar = window->addToolBar(QStringLiteral("Settings"));
  toolbar->setIconSize(QSize(32, 32));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  QPixmap glyph(32, 32);
  glyph.fill(Qt::darkGray);
  toolbar->addAction(QIcon(glyph), QStringLiteral("Updates"))->setCheckable(true);
  // Just the button depends on the mode. The Debug page further down is built either way, so its
  // controls are part of the bare cost in both settings pairs.
  if (gDebugMode) toolbar->addAction(QIcon(glyph), QStringLiteral("Debug"))->setCheckable(true);
  auto* pages = new QStackedWidget();
  window->setCentralWidget(pages);
  auto* updates = new QWidget();
  // The first page added to the stack becomes the current one, so this is the page that gets
  // painted; the others are built but stay hidden.
  pages->addWidget(updates);
  // The group boxes are siblings of the controls that appear inside them, so all frames here are
  // relative to the page. They are made first because later siblings lie on top; made last, they
  // would cover the controls.
  auto* software = new QGroupBox(QStringLiteral("Software Updates"), updates);
  software->setGeometry(16, 12, 449, 140);
  auto* news = new QGroupBox(QStringLiteral("Brevant News"), updates);
  news->setGeometry(16, 164, 449, 86);
  // A doubled ampersand shows as one; a single one would be taken as the mark of a shortcut key.
  auto* privacy = new QGroupBox(QStringLiteral("Privacy && Account"), updates);
  privacy->setGeometry(16, 262, 449, 134);
  BareCheck(updates, QStringLiteral("Automatically check for updates"), {32, 118, 241, 20});
  BareButton(updates, QStringLiteral("Check for Updates"), {313, 118, 136, 20});
  BareLabel(updates, QStringLiteral("Last checked"), {32, 93, 73, 14}, Font::kSmall);
  BareLabel(updates, QStringLiteral("Check whether a newer version is available."), {32, 57, 417, 34}, Font::kSystem, true);
  auto* progress = new QProgressBar(updates);
  progress->setGeometry(32, 93, 417, 14);
  // It shares its place with the "Last checked" line at y 93 and must be hidden, or it would be
  // drawn over that text.
  progress->hide();
  BareLabel(updates, QStringLiteral("Never"), {113, 93, 336, 14}, Font::kSmall);
  BareLabel(updates, QStringLiteral("Norvalk 1.0.5"), {32, 36, 417, 17}, Font::kBold);
  BareCheck(updates, QStringLiteral("Show Brevant news"), {32, 188, 417, 20});
  BareLabel(updates, QStringLiteral("Uses the app edition, version, and OS to check for news."), {54, 212, 395, 28},
            Font::kSmall, true);
  BareCheck(updates, QStringLiteral("Share app usage statistics"), {32, 286, 417, 20});
  BareLabel(updates,
            QStringLiteral("Reports hold a random installation identifier, the app and system versions and the edition. "
                           "Documents and passwords are never sent."),
            {54, 310, 395, 42}, Font::kSmall, true);
  BareButton(updates, QStringLiteral("Privacy Policy"), {32, 362, 102, 20});
  BareButton(updates, QStringLiteral("Manage Account\u2026"), {142, 362, 134, 20});
  BareButton(updates, QStringLiteral("Delete Account\u2026"), {323, 362, 126, 20});
  BareButton(updates, QStringLiteral("Network Settings\u2026"), {325, 408, 140, 20});
  auto* debug = new QWidget();
  pages->addWidget(debug);
  auto* tabs = new QTabWidget(debug);
  tabs->setGeometry(20, 6, 441, 242);
  auto* tab = new QWidget();
  // Frames from here on are relative to the tab's page, not to the Debug page, so they start near
  // zero again.
  tabs->addTab(tab, QStringLiteral("App Store"));
  BareCheck(tab, QStringLiteral("Do not ask to rate product again"), {12, 17, 417, 20});
  BareLabel(tab, QStringLiteral("Will no longer ask the user to rate the product on the App Store after a period of time passes."),
            {34, 41, 395, 28}, Font::kSmall, true);
  BareCheck(tab, QStringLiteral("User has rated this product on App Store"), {12, 73, 417, 20});
  BareLabel(tab, QStringLiteral("If the user has clicked the button to rate this app on the App Store. Enabling this feature will "
                                "prevent the prompt from being shown again."),
            {34, 97, 395, 28}, Font::kSmall, true);
  pages->addWidget(new QWidget());
  window->show();
}

void BareAbout() {
  QMainWindow* window = BareWindow(284, 226);
  QWidget* page = window->centralWidget();
  BareIcon(page, {110, 8});
  BareLabel(page, QStringLiteral("Norvalk"), {24, 84, 236, 18}, Font::kBold, false, Qt::AlignHCenter, true);
  BareLabel(page, QStringLiteral("Version 1.0.5"), {20, 109, 240, 14}, Font::kSmall, false, Qt::AlignHCenter, true);
  BareLabel(page, QStringLiteral("Open JSON, XML, SQLite and plain text files."), {20, 131, 240, 42}, Font::kSmall, true,
            Qt::AlignHCenter, true);
  BareLabel(page, QStringLiteral("1.0.5 \u00A9 2026 Brevant Software, Inc."), {20, 180, 240, 26}, Font::kSmall, true,
            Qt::AlignHCenter, true);
  window->show();
}

void BareReleaseNotes() {
  QMainWindow* window = BareWindow(600, 400, Qt::Tool);
  auto* browser = new QTextBrowser();
  window->setCentralWidget(browser);
  // setSource reads and parses the page before it returns, so loading the document counts towards
  // the first paint.
  browser->setSource(QUrl::fromLocalFile(kReleaseNotes));
  window->show();
}

void BareAccount() {
  QMainWindow* window = BareWindow(840, 200);
  QWidget* page = window->centralWidget();
  // The two plain labels of this window do not go through BareLabel: they keep Qt's automatic text
  // format and vertical centring, which BareLabel would change.
  auto* heading = new QLabel(QStringLiteral("Brevant Account"), page);
  heading->setGeometry(20, 18, 800, 28);
  QFont font = heading->font();
  font.setBold(true);
  font.setPointSize(20);
  heading->setFont(font);
  auto* explanation = new QLabel(
      QStringLiteral("Optional support and newsletter account. No account is required to use Norvalk."), page);
  explanation->setWordWrap(true);
  explanation->setGeometry(20, 54, 800, 22);
  BareButton(page, QStringLiteral("Create Account"), {20, 90, 120, 24});
  BareButton(page, QStringLiteral("Manage Account"), {152, 90, 124, 24});
  BareButton(page, QStringLiteral("Delete Account"), {288, 90, 120, 24});
  BareButton(page, QStringLiteral("Privacy Policy"), {420, 90, 112, 24});
  BareButton(page, QStringLiteral("Open in Browser"), {544, 90, 184, 24});
  auto* status = new QLabel(
      QStringLiteral("Your account details are handled securely by site.example.test in your web browser."), page);
  status->setWordWrap(true);
  status->setGeometry(20, 130, 800, 40);
  window->show();
}

void BareRate() {
  QMainWindow* window = BareWindow(500, 205);
  QWidget* page = window->centralWidget();
  BareIcon(page, {20, 14});
  BareLabel(page,
            QStringLiteral("If you enjoy using Norvalk, would you mind taking a moment to rate it? It won't take more than a "
                           "minute. Thanks for your support!"),
            {96, 14, 384, 51}, Font::kBold, true);
  BareLabel(page, QStringLiteral("You have been using Norvalk for 30 days."), {96, 77, 372, 14}, Font::kSmall);
  BareLabel(page, QStringLiteral("Please also considering registering with us to receive important e-mail notifications.\r"),
            {96, 103, 372, 42}, Font::kSmall, true);
  BareButton(page, QStringLiteral("Don't Ask Again"), {20, 165, 134, 20});
  BareButton(page, QStringLiteral("Subscribe..."), {190, 165, 100, 20});
  BareButton(page, QStringLiteral("Not Now"), {302, 165, 86, 20});
  BareButton(page, QStringLiteral("Rate"), {400, 165, 80, 20})->setDefault(true);
  window->show();
}

// The prompt asks once a fortnight: forget the last ask before each round, outside the timing.
void ForgetLastAsk() { CorePreferences::SetPrefsValue(QString::fromLatin1(RateSchedule::kLastAskKey), QDateTime()); }

// One comparison. Both functions must put a window on screen, because the timing waits for a paint
// and ends the benchmark if none comes.
struct Pair {
  const char* name;
  std::function<void()> ours;
  std::function<void()> bare;
  bool debugMode = false;  // Debug Mode adds the Debug page and audits control heights on opening
  // Called before each opening of ours and never before a bare one. The default does nothing but
  // is not empty, since calling an empty std::function throws.
  std::function<void()> prepare = [] {};
};

// The benchmark's argument is an index into this list, so 0 is "settings" and 6 is
// "rate_window_only". The range is taken from the list's size: a new entry is run without further
// changes, but one put in the middle shifts the arguments after it.
const Pair kPairs[] = {
    {"settings", [] { wndPreferences::ShowPreferencesWindow(); }, BareSettings},
    {"settings_debug_mode", [] { wndPreferences::ShowPreferencesWindow(); }, BareSettings, true},
    {"about", [] { wndAbout::ShowAboutWindow(); }, BareAbout},
    {"release_notes", [] { wndVersionHistory::ShowReleaseNotes(); }, BareReleaseNotes},
    {"account", [] { CoreWhiteLabel::AskCreateAccount(); }, BareAccount},
    {"rate", [] { wndRate::AskToRate(); }, BareRate, false, ForgetLastAsk},
    // The prompt without the command's last-ask write (a durable write of the preference file).
    {"rate_window_only", [] { (new wndRate())->Show(QString(), false); }, BareRate},
};

void SetDebugMode(bool on) {
  gDebugMode = on;
  GlobalMethods::SetLaunchDebugMode(on);
}

// Runs the event loop for `ms`, answering events at once (QTest::qWait sleeps between them).
void Spin(int ms) {
  // Keeps a core busy for the whole time on purpose: a sleep between events would delay the
  // probe's timer and show up as a stall.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents();
}

// The longest stall while `open` runs from the event loop and its window paints.
double OpenStall(StallProbe& probe, const std::function<void()>& open) {
  // Lets work left over from the last closing finish first; the restart that follows then throws
  // away the stalls it caused.
  Spin(20);
  probe.Restart();
  Spin(5);  // the probe has ticked since the restart, so the opening's gap counts
  gWatch->painted = false;
  // Opened from a timer so that the call runs inside event handling, as a command would, with the
  // probe's ticks before and after it.
  QTimer::singleShot(0, open);
  QElapsedTimer clock;
  clock.start();
  while (!gWatch->painted && clock.elapsed() < 5000) QCoreApplication::processEvents();
  // The probe can notice a gap only at its next tick, so the loop must run on after the paint;
  // returning at once could lose the very stall being measured. Work the window puts off until
  // just after its first paint is caught too.
  Spin(20);
  return probe.Restart();
}

void BM_SettingsStalls(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer total;
    total.start();
    StallProbe probe;
    // Runs first, so the first opening in the process, with nothing warm yet, is among them.
    double open[2] = {0, 0}, bareOpen = 0, first = -1;
    // The flag doubles as the index: open[0] is the normal mode, open[1] Debug Mode. The bare
    // maximum is taken over both modes together, 40 openings in all.
    for (const bool debug : {false, true}) {
      SetDebugMode(debug);
      for (int round = 0; round < 20; ++round) {
        const double stall = OpenStall(probe, [] { wndPreferences::ShowPreferencesWindow(); });
        // A negative value means not yet measured, so this holds the very first opening. That one
        // also counts in open[0], where it may well be the maximum.
        if (first < 0) first = stall;
        open[debug] = std::max(open[debug], stall);
        CloseAll();
        bareOpen = std::max(bareOpen, OpenStall(probe, BareSettings));
        CloseAll();
      }
    }
    // Back to normal before the progress part, which is measured on the window without Debug Mode.
    SetDebugMode(false);

    wndPreferences::ShowPreferencesWindow();
    Spin(50);
    // Drops the stall of the opening just done, so that the figure covers the reports alone.
    probe.Restart();
    Spin(5);
    int sent = 0;
    QTimer reports;
    // An interval of zero fires once per pass of the event loop, which makes every report an event
    // of its own; a plain loop of calls would be one long stall.
    reports.setInterval(0);
    QObject::connect(&reports, &QTimer::timeout, [&] {
      // Reports 1 to 1000 go out on the first 1000 ticks. Tick 1001 finds sent at 1000, sends the
      // closing call and raises sent to 1001, which ends the wait below. Without that last step
      // the wait would never end, as the timer has stopped.
      if (sent == kReports) {
        CoreWhiteLabel::SoftwareUpdateProgress(0, 0, false, QString());
        reports.stop();
        ++sent;
        return;
      }
      ++sent;
      CoreWhiteLabel::SoftwareUpdateProgress(sent, kReports, true,
                                             QStringLiteral("Downloading update\u2026 %1 of %2 KB").arg(sent).arg(kReports));
    });
    QElapsedTimer clock;
    clock.start();
    reports.start();
    while (sent <= kReports) QCoreApplication::processEvents();
    // Covers the closing call as well as the 1000 reports, and the repainting done between them.
    const double reportsMs = double(clock.nsecsElapsed()) / 1e6;
    Spin(20);
    const double progress = probe.Restart();
    CloseAll();

    // In seconds, as SetIterationTime expects. It is the length of the whole run, openings and
    // waits included; the results are in the counters.
    state.SetIterationTime(double(total.elapsed()) / 1000.0);
    state.counters["open_stall_ms"] = open[0];
    state.counters["open_stall_debug_mode_ms"] = open[1];
    state.counters["first_open_stall_ms"] = first;
    state.counters["bare_open_stall_ms"] = bareOpen;
    state.counters["progress_stall_ms"] = progress;
    state.counters["progress_total_ms"] = reportsMs;
  }
}
// One iteration, because the body already repeats its openings and keeps the maxima; a second
// would overwrite the counters and could no longer see a cold first opening.
BENCHMARK(BM_SettingsStalls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstPaint(benchmark::State& state) {
  const Pair& pair = kPairs[state.range(0)];
  SetDebugMode(pair.debugMode);
  for (auto _ : state) {
    QElapsedTimer total;
    total.start();
    std::vector<double> ours, bare;
    for (int round = 0; round < kRounds; ++round) {
      // Alternating which goes first keeps either from always finding warm caches.
      const bool oursFirst = round % 2 == 0;
      for (int turn = 0; turn < 2; ++turn) {
        // Round 0: turn 0 gives true == true, ours, then false == true, bare. Round 1: turn 0
        // gives true == false, bare, then false == false, ours.
        const bool isOurs = (turn == 0) == oursFirst;
        // Outside TimeToFirstPaint, so it is not in the figures, though it does count in the total
        // time.
        if (isOurs) pair.prepare();
        const double ms = TimeToFirstPaint(isOurs ? pair.ours : pair.bare);
        if (ms < 0) {
          state.SkipWithError(isOurs ? "our window did not paint" : "the bare window did not paint");
          return;
        }
        (isOurs ? ours : bare).push_back(ms);
      }
    }
    state.SetIterationTime(double(total.elapsed()) / 1000.0);
    state.counters["ours_median_ms"] = Median(ours);
    state.counters["bare_median_ms"] = Median(bare);
    // Above 1 means ours is slower: 30 ms against 20 ms gives 1.5. Medians are compared because
    // one slow round, such as the first, would pull a mean.
    state.counters["ratio"] = Median(ours) / Median(bare);
    state.counters["ours_max_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["bare_max_ms"] = *std::max_element(bare.begin(), bare.end());
    state.SetLabel(pair.name);
  }
  SetDebugMode(false);
}
// DenseRange includes both ends, hence the size minus one; the size itself would read past the
// list.
BENCHMARK(BM_FirstPaint)->DenseRange(0, int(std::size(kPairs)) - 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform warns on every raise and activation; writing those out is no part of
  // a window's opening on a desktop.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Must come before the QApplication, which picks its platform when it is constructed. A platform
  // already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral(NORVALK_APP_NAME));
  QCoreApplication::setApplicationVersion(QStringLiteral("1.0.5"));
  // Deletes the folder when main returns, so it has to live here, for as long as the stores below
  // use it.
  QTemporaryDir scratch;
  // The stores are set before Load and before the values below are written, so the run neither
  // depends on nor changes the user's own preferences.
  CorePreferences::SetStore(std::make_shared<PreferenceFileDomains>(scratch.filePath(QStringLiteral("prefs"))));
  CorePreferences::SetKeyStore(std::make_shared<KeyFileStore>(scratch.filePath(QStringLiteral("keys"))));
  CorePreferences::Load();
  CorePreferences::SetPrefsValue(QStringLiteral("WebServiceSite"), QStringLiteral("https://site.example.test"));
  // Thirty days back matches the "30 days" written into the bare rate window, so both have a line
  // of the same length to lay out.
  CorePreferences::SetPrefsValue(QString::fromLatin1(CorePreferences::kFirstRunDateKey),
                                 QDateTime::currentDateTime().addDays(-30));
  // The network button, whatever this desktop has.
  NetworkSettings::SetFinder([] { return NetworkSettings::Program{QStringLiteral("/usr/bin/nm-connection-editor"), {}}; });
  // Reports success without opening anything, so no real browser starts while the windows are
  // being timed.
  CoreWhiteLabel::SetBrowser([](const QUrl&) { return true; });
  // Written with fprintf because Qt's own messages are dropped by the handler above, and to stderr
  // to keep them out of the results on stdout.
  CoreWhiteLabel::SetMessageSink([](const QString& message) { fprintf(stderr, "%s\n", qPrintable(message)); });
  // A notice, not a stop: the other windows can still be measured without the page.
  if (!QFile::exists(kReleaseNotes)) fprintf(stderr, "release notes missing: %s\n", qPrintable(kReleaseNotes));
  wndVersionHistory::LocatePage = [] { return kReleaseNotes; };
  PaintWatch watch;
  gWatch = &watch;
  // On the application rather than on a window, because the windows to be watched do not exist
  // yet.
  app.installEventFilter(&watch);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app.removeEventFilter(&watch);
  // Done while the scratch folder still exists; it is removed after this, as main returns.
  CorePreferences::ResetForTesting();
  return 0;
}
