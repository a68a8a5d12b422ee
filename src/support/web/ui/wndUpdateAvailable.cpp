/*
 * Presents the result of an update check in one window with two modes. With mCheckOnly set by
 * ConfigureCheckResult, it shows a message and a Check Again button; otherwise it offers
 * foundVersion with its release notes and a download. The download is handed to the web browser by
 * BeginDownload, after which the window can reveal the running application and quit it. Controls
 * are placed at fixed design positions, and LayoutUpdatePresentation derives the whole layout from
 * these and the mode flags, so code that changes a flag must call it afterwards. Once Closing has
 * set mClosing, the methods that would change the window or start a download return at once.
 */
#include "support/web/ui/wndUpdateAvailable.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>

#include "windows/AppShell.h"
#include "controls/HTMLViewerBRV.h"
#include "core/RuntimeException.h"
#include "core/VersionInfo.h"
#include "core/ui/GuiMetrics.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "graphics/ApplicationIconCanvas.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"
#include "support/web/WebServices.h"
#include "support/web/ui/UpdateCheck.h"
#include "windows/AppWindows.h"
#include "windows/DesktopHelpers.h"
#include "windows/MessageBoxes.h"

namespace {

// The window size for which the rectangles given to Place are drawn. ApplyAnchors works from the
// difference between the page and this size, so changing either number means moving the controls
// as well.
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 520;

}  // namespace

// The window's outside effects go through these replaceable functions. ShowReleaseNotes is tested
// for being empty before it is called; the others are not, so a replacement for them must be
// callable.
std::function<bool(const QString&)> wndUpdateAvailable::OpenInBrowser = [](const QString& address) {
  return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
};
std::function<void(const QString&)> wndUpdateAvailable::Reveal = [](const QString& file) {
  FolderItemExtension::RevealBRV(file);
};
std::function<int(const QString&, const QString&)> wndUpdateAvailable::AskDownloadAnyway =
    [](const QString& message, const QString& explanation) {
      return CoreBasicUI::MsgDialogBRV(2, message, explanation, true, QStringLiteral("Download Anyway"), true,
                                       QStringLiteral("Cancel"), false, QString());
    };
// A failed save becomes false rather than an exception, and QuitAfterBrowserDownload relies on
// that to keep the app open.
std::function<bool()> wndUpdateAvailable::SavePreferences = [] {
  try {
    CorePreferences::Save();
    return true;
  } catch (...) {
    return false;
  }
};
std::function<void(const QString&)> wndUpdateAvailable::ShowMessage = [](const QString& message) {
  CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr);
};
std::function<void()> wndUpdateAvailable::RequestQuit = [] {
  if (AppShell* shell = AppShell::Current()) shell->RequestQuit();
};
std::function<void()> wndUpdateAvailable::ShowReleaseNotes = [] {
  if (AppShell* shell = AppShell::Current()) shell->HandleMenuCommand(QStringLiteral("HelpReleaseNotes"));
};
std::function<bool(const QString&)> wndUpdateAvailable::SystemMeets = [](const QString& version) {
  return GlobalMethods::IsAtLeastOSVersion(version);
};

// Sets the control's geometry and records it with its anchors in mDesign. A control that bypasses
// Place is not moved or stretched by ApplyAnchors.
template <typename T>
T* wndUpdateAvailable::Place(T* control, int left, int top, int width, int height, int anchors) {
  control->setGeometry(left, top, width, height);
  mDesign.insert(control, Design{QRect(left, top, width, height), anchors});
  return control;
}

wndUpdateAvailable::wndUpdateAvailable(QWidget* parent)
    : WindowBRV(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Software Update"));
  // No button takes Escape; it closes the window as the close box does.
  EscapeClosesBRV = true;
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(600, 520);
  setMaximumSize(32000, 32000);

  panUpdate = new QStackedWidget(this);
  auto* page = new QWidget(panUpdate);
  panUpdate->addWidget(page);
  panUpdate->addWidget(new QWidget(panUpdate));
  setCentralWidget(panUpdate);
  panUpdate->installEventFilter(this);

  auto label = [page](const QString& text, bool wrap) {
    auto* l = new QLabel(text, page);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
  };
  auto button = [page](const QString& caption) {
    auto* b = new QPushButton(caption, page);
    b->setAutoDefault(false);
    return b;
  };

  cvsAppIcon = Place(new ApplicationIconCanvas(page), 20, 16, 64, 64, Left | Top);
  cvsAppIcon->setFocusPolicy(Qt::NoFocus);
  lblMessage = Place(label(QStringLiteral("Software Update"), true), 94, 25, 488, 25, Left | Top | Right);
  QFont big = lblMessage->font();
  big.setPointSize(18);
  big.setBold(true);
  lblMessage->setFont(big);
  FitLabelHeightBRV(lblMessage);
  // The fitted height has to go into the design record too, or the next ApplyAnchors would set the
  // label back to 25.
  mDesign[lblMessage].rect.setHeight(lblMessage->height());
  lblDetails = Place(label(QStringLiteral("Installed version"), true), 94, 52, 488, 20, Left | Top | Right);
  lblWhatsNew = Place(label(QStringLiteral("What's new in version ^0:"), true), 24, 100, 592, 22, Left | Top | Right);
  QFont bold = lblWhatsNew->font();
  bold.setBold(true);
  lblWhatsNew->setFont(bold);
  btnDownload = Place(button(QStringLiteral("Get Update")), 496, 476, 120, 20, Right | Bottom);
  htmlReleaseNotes = Place(new HTMLViewerBRV(page), 24, 154, 592, 310, Left | Top | Right | Bottom);
  progWheel = Place(new QProgressBar(page), 600, 38, 16, 16, Top | Right);
  // An empty range makes the bar a busy indicator with no percentage.
  progWheel->setRange(0, 0);
  progWheel->setTextVisible(false);
  progWheel->hide();
  lblRequirements = Place(label(QStringLiteral("--"), false), 24, 126, 592, 17, Left | Top | Right);
  lblRequirements->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  btnIgnoreVersion = Place(button(QStringLiteral("Ignore This Version")), 24, 476, 136, 20, Left | Bottom);
  lblBrowserHandoff = Place(label(QString(), true), 24, 418, 592, 68, Left | Right | Bottom);
  lblBrowserHandoff->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lblBrowserHandoff->hide();
  btnRevealCurrentApp = Place(button(QStringLiteral("Show Current Application")), 24, 496, 166, 20, Left | Bottom);
  btnRevealCurrentApp->hide();
  btnQuitBrowserUpdate = Place(button(QStringLiteral("Quit for Update")), 498, 496, 118, 20, Right | Bottom);
  btnQuitBrowserUpdate->hide();
  // Check Again and Release Notes lie over the places of Get Update and Ignore This Version. This
  // works because LayoutUpdatePresentation shows one pair or the other, depending on mCheckOnly.
  btnCheckAgain = Place(button(QStringLiteral("Check Again")), 516, 476, 100, 20, Right | Bottom);
  btnCheckAgain->hide();
  btnCheckReleaseNotes = Place(button(QStringLiteral("Release Notes")), 24, 476, 106, 20, Left | Bottom);
  btnCheckReleaseNotes->hide();
  btnDownload->setDefault(true);

  setTabOrder(htmlReleaseNotes, btnDownload);
  setTabOrder(btnDownload, btnIgnoreVersion);
  setTabOrder(btnIgnoreVersion, btnRevealCurrentApp);
  setTabOrder(btnRevealCurrentApp, btnQuitBrowserUpdate);
  setTabOrder(btnQuitBrowserUpdate, btnCheckAgain);
  setTabOrder(btnCheckAgain, btnCheckReleaseNotes);

  // Outside HTML: a link opens in the browser only when it leads to the maker's site.
  connect(htmlReleaseNotes, &HTMLViewerBRV::LinkActivated, this, [](const QUrl& url) {
    if (WebText::IsSiteLink(url)) QDesktopServices::openUrl(url);
  });
  connect(btnDownload, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([this] { btnDownload_Pressed(); }); });
  connect(btnIgnoreVersion, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([this] { btnIgnoreVersion_Pressed(); }); });
  connect(btnRevealCurrentApp, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([this] { ShowCurrentApplication(); }); });
  connect(btnQuitBrowserUpdate, &QPushButton::clicked, this,
          [this] { WindowBRV::RunGuarded([this] { QuitAfterBrowserDownload(); }); });
  connect(btnCheckAgain, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([this] { btnCheckAgain_Pressed(); }); });
  connect(btnCheckReleaseNotes, &QPushButton::clicked, this,
          [this] { WindowBRV::RunGuarded([this] { btnCheckReleaseNotes_Pressed(); }); });
  // The requirement label takes the secondary colour when it opens.
  QPalette palette = lblRequirements->palette();
  palette.setColor(QPalette::WindowText, CoreBasicUI::SecondaryLabelColor());
  lblRequirements->setPalette(palette);
}

// Computes each rectangle afresh from the design record, so repeated resizing adds up no error. A
// control anchored on both sides stretches; one anchored only right or bottom moves. On a 740 by
// 560 page, dw is 100 and dh is 40: btnDownload goes from 496, 476 to 596, 516, and
// htmlReleaseNotes grows from 592 by 310 to 692 by 350.
void wndUpdateAvailable::ApplyAnchors() {
  // The page fills the window below a menu bar the desktop may add; before the window is shown
  // the page has no size of its own yet.
  const QSize area = panUpdate->isVisible() ? panUpdate->size() : size();
  const int dw = area.width() - kDesignWidth;
  const int dh = area.height() - kDesignHeight;
  for (auto it = mDesign.cbegin(); it != mDesign.cend(); ++it) {
    QRect r = it.value().rect;
    const int a = it.value().anchors;
    if ((a & Left) && (a & Right)) r.setWidth(r.width() + dw);
    else if (a & Right) r.moveLeft(r.left() + dw);
    if ((a & Top) && (a & Bottom)) r.setHeight(r.height() + dh);
    else if (a & Bottom) r.moveTop(r.top() + dh);
    it.key()->setGeometry(r);
  }
}

// The minimum is remembered as well as applied, so that ShowBrowserHandoff can raise the height
// and keep the current minimum width.
void wndUpdateAvailable::SetWindowMinimum(int width, int height) {
  mMinimumWidth = width;
  mMinimumHeight = height;
  setMinimumSize(width, height);
}

void wndUpdateAvailable::Opening() {
  lblMessage->setText(QStringLiteral("Norvalk"));
  lblDetails->setText(QStringLiteral("Installed version ") + ApplicationIdentity::Version());
  ApplyUpdateAppearance();
  LayoutUpdatePresentation();
}

// The secondary colour is written into each label's palette, so it does not follow a change of
// appearance by itself. OnAppearanceChanged calls this again for that reason.
void wndUpdateAvailable::ApplyUpdateAppearance() {
  const QColor colour = CoreBasicUI::SecondaryLabelColor();
  for (QLabel* label : {lblDetails, lblRequirements, lblBrowserHandoff}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
}

void wndUpdateAvailable::OnAppearanceChanged() { ApplyUpdateAppearance(); }

void wndUpdateAvailable::Resizing() { LayoutUpdatePresentation(); }
void wndUpdateAvailable::Resized() { LayoutUpdatePresentation(); }

// Puts the window into check mode, or updates the message if it is there already. Only the first
// call sets the width to 500 and shrinks the height to fit; later calls keep the user's size
// unless the message needs more height.
void wndUpdateAvailable::ConfigureCheckResult(const QString& message, bool checking) {
  if (mClosing) return;
  const bool first = !mCheckOnly;
  mCheckOnly = true;
  mChecking = checking;
  mBrowserDownloadOpened = false;
  lblBrowserHandoff->hide();
  lblWhatsNew->setText(message);
  lblWhatsNew->setToolTip(message);
  // The outcome is a label, which takes no keys: the buttons the keys are on carry it, and a
  // reader is told when it changes there.
  for (QPushButton* button : {btnCheckAgain, btnCheckReleaseNotes}) button->setAccessibleDescription(message);
  mMinimumWidth = 460;
  // The constructor's minimum width of 600 must be lowered first, or the resize to 500 below would
  // be held at 600.
  setMinimumWidth(460);
  if (first) resize(500, height());
  // Measured after the resize, because the wrap width depends on it: at a width of 500 the text
  // wraps at 452.
  const int wrap = std::max(100, width() - 48);
  const int textHeight = GlobalMethods::GetGraphicsTextHeight(message, wrap, lblWhatsNew->font().family(),
                                                              static_cast<int>(lblWhatsNew->font().pointSizeF()), false);
  // The message height plus 144 for what surrounds it, but at least 164. A text 60 high gives 204;
  // one 17 high would give 161 and so gets 164.
  const int minimumHeight = std::max(164, textHeight + 144);
  SetWindowMinimum(460, minimumHeight);
  if (first || height() < minimumHeight) resize(width(), minimumHeight);
  panUpdate->setCurrentIndex(0);
  LayoutUpdatePresentation();
}

// Safe to call repeatedly: ApplyAnchors first puts the controls back to their anchored places, and
// the moves below start from there instead of adding to the last pass. Page 0 holds all the
// controls, so nothing is laid out while the other page is showing.
void wndUpdateAvailable::LayoutUpdatePresentation() {
  if (mClosing || panUpdate->currentIndex() != 0) return;
  ApplyAnchors();
  const bool c = mCheckOnly, k = mChecking, o = mBrowserDownloadOpened;
  btnIgnoreVersion->setVisible(!c);
  btnDownload->setVisible(!c);
  htmlReleaseNotes->setVisible(!c);
  lblRequirements->setVisible(!c);
  btnCheckAgain->setVisible(c);
  btnCheckReleaseNotes->setVisible(c);
  btnCheckAgain->setEnabled(!k);
  // The default button follows the mode, so Return never starts a hidden button's action. While a
  // check runs neither button is the default.
  btnCheckAgain->setDefault(c && !k);
  btnDownload->setDefault(!c);
  btnRevealCurrentApp->setVisible(!c && o);
  btnQuitBrowserUpdate->setVisible(!c && o);
  if (c) {
    QFont font = lblWhatsNew->font();
    font.setBold(false);
    lblWhatsNew->setFont(font);
    // The message takes the space from 92 down to 12 above the button, and never less than 17.
    // With the button at 160 it gets 160 - 92 - 12 = 56.
    lblWhatsNew->setGeometry(lblWhatsNew->x(), 92, lblWhatsNew->width(), std::max(17, btnCheckAgain->y() - 92 - 12));
    btnCheckAgain->setText(k ? QStringLiteral("Checking\u2026") : QStringLiteral("Check Again"));
    progWheel->setVisible(k);
    return;
  }
  lblWhatsNew->setText(QStringLiteral("Norvalk ") + WebText::ServerTextForDisplay(foundVersion, 64) +
                       QStringLiteral(" is available."));
  QFont font = lblWhatsNew->font();
  font.setBold(true);
  lblWhatsNew->setFont(font);
  lblWhatsNew->setGeometry(lblWhatsNew->x(), 94, lblWhatsNew->width(), 22);
  // From here the layout is stacked upwards: bottom is the lowest edge still free, and the release
  // notes get what remains at the end. With no hand-off text on a page 520 high, btnDownload is at
  // 476, bottom is 464, and the notes keep their 310 from 154.
  int bottom = btnDownload->y() - 12;
  btnDownload->setText(QStringLiteral("Get Update"));
  // A button that cannot be pressed says why, in the hand-off text where the next step is told.
  const QString unusable = DownloadURLProblem(DownloadURL);
  btnDownload->setEnabled(unusable.isEmpty());
  btnDownload->setToolTip(unusable);
  // It stands until a hand-off says something of its own, and goes when the address is mended.
  if (!lblBrowserHandoff->isVisibleTo(this) || lblBrowserHandoff->text() == mUnusableAddressText) {
    if (!unusable.isEmpty()) {
      lblBrowserHandoff->setText(unusable);
      lblBrowserHandoff->setVisible(true);
    } else if (!mUnusableAddressText.isEmpty()) {
      lblBrowserHandoff->hide();
    }
    mUnusableAddressText = unusable;
  }
  progWheel->hide();
  if (lblBrowserHandoff->isVisibleTo(this)) {
    // After a successful hand-off the reveal and quit buttons take a row above Get Update, with
    // the text above them. On a page 620 high, btnDownload is at 576, the row at 544, the 68-high
    // text at 468, and the notes end at 456.
    if (o) {
      const int top = btnDownload->y() - 12 - btnRevealCurrentApp->height();
      btnRevealCurrentApp->move(btnRevealCurrentApp->x(), top);
      btnQuitBrowserUpdate->move(btnQuitBrowserUpdate->x(), top);
      bottom = top - 8;
    }
    lblBrowserHandoff->move(lblBrowserHandoff->x(), bottom - lblBrowserHandoff->height());
    bottom = lblBrowserHandoff->y() - 12;
  }
  htmlReleaseNotes->resize(htmlReleaseNotes->width(), std::max(1, bottom - htmlReleaseNotes->y()));
}

void wndUpdateAvailable::btnDownload_Pressed() {
  if (mClosing || mCheckOnly) return;
  BeginDownload(DownloadURL);
}

void wndUpdateAvailable::btnIgnoreVersion_Pressed() {
  // Without a version there is nothing to store, so the press does nothing and the window stays
  // open.
  if (mClosing || mCheckOnly || foundVersion.isEmpty()) return;
  CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateIgnoreVersion"), foundVersion);
  close();
}

void wndUpdateAvailable::btnCheckAgain_Pressed() {
  if (mClosing || mChecking) return;
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
}

void wndUpdateAvailable::btnCheckReleaseNotes_Pressed() {
  if (ShowReleaseNotes) ShowReleaseNotes();
}

// mClosing is set before the checker is told, so anything the cancellation sends back to this
// window is ignored. Only a window in check mode cancels; one offering a version leaves the
// checker alone.
void wndUpdateAvailable::Closing() {
  mClosing = true;
  if (mCheckOnly) {
    if (LegacyUpdateEngine* checker = CoreBasicUI::xUpdateChecker()) checker->CancelManualCheck(this);
  }
}

bool wndUpdateAvailable::eventFilter(QObject* watched, QEvent* event) {
  // A menu bar added after showing shrinks the page without resizing the window.
  if (watched == panUpdate && event->type() == QEvent::Resize) LayoutUpdatePresentation();
  return WindowBRV::eventFilter(watched, event);
}

bool wndUpdateAvailable::ValidBrowserDownloadURL(const QString& address) { return DownloadURLProblem(address).isEmpty(); }

// Returns an empty string for a usable address, otherwise the sentence shown to the user. The
// tests run in order and the first failure is the one told: an http address with a password is
// refused for not being https. An empty address is not a valid QUrl and stops at the first test.
QString wndUpdateAvailable::DownloadURLProblem(const QString& address) {
  const auto refused = [](const char* why) {
    return QStringLiteral("The update cannot be fetched from its download link: the link ") + QString::fromLatin1(why) +
           QStringLiteral(". Try checking again or visit the product page.");
  };
  try {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return refused("is not a valid web address");
    if (url.scheme().toLower() != QLatin1String("https")) return refused("is not a secure (https) address");
    if (url.host().isEmpty()) return refused("names no server");
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return refused("carries a user name or password");
    return QString();
  } catch (...) {
    return refused("is not a valid web address");
  }
}

QString wndUpdateAvailable::BrowserInstallationInstructions(const QString& address) {
  // The query and fragment are cut off first, so that the extension is the file's own:
  // "Setup.PKG?build=7#top" becomes "Setup.PKG" and gives ".pkg".
  QString path = address.section(u'?', 0, 0).section(u'#', 0, 0);
  const QString extension = FolderItemExtension::FileExtension(path, true).toLower();
  if (extension == QLatin1String(".dmg"))
    return QStringLiteral("When it finishes, open the disk image, quit Norvalk, and drag the new app into its current "
                          "folder. Choose Replace, then reopen the app.");
  if (extension == QLatin1String(".pkg"))
    return QStringLiteral("When it finishes, open the installer and follow its instructions. Quit Norvalk if asked, "
                          "then reopen the updated app.");
  if (extension == QLatin1String(".zip"))
    return QStringLiteral("When it finishes, expand the archive, quit Norvalk, and replace the current app with the "
                          "downloaded copy. Then reopen it.");
  return QStringLiteral("When it finishes, open the file and follow its installation instructions. Quit Norvalk "
                        "before replacing the current app.");
}

// Checks the address and the required system, then hands the address to the browser; the app
// downloads and installs nothing here. Each outcome after that is told through ShowBrowserHandoff,
// and only a successful opening passes true, which brings up the reveal and quit buttons.
void wndUpdateAvailable::BeginDownload(const QString& address) {
  if (mClosing || mCheckOnly) return;
  // Copies are taken because address can be the DownloadURL member itself, which may change while
  // the question below is open.
  const QString trimmed = address.trimmed();
  const QString version = foundVersion;
  if (!ValidBrowserDownloadURL(trimmed)) {
    ShowBrowserHandoff(QStringLiteral("A secure download address is unavailable. Try checking again or visit the "
                                      "product page."),
                       false);
    return;
  }
  if (!RequiredSystemVersionMac.isEmpty() && !SystemMeets(RequiredSystemVersionMac)) {
    const QString explanation = QStringLiteral("This update requires ") + CoreWhiteLabel::SystemName() + u' ' +
                                WebText::ServerTextForDisplay(RequiredSystemVersionMac, 64) +
                                QStringLiteral(". You can download it for a compatible computer.");
    // The user can close the window while the question is open, and WA_DeleteOnClose then destroys
    // it. The QPointer must therefore be tested before any member is used again.
    const QPointer<wndUpdateAvailable> self(this);
    const int answer = AskDownloadAnyway(QStringLiteral("Download This Update?"), explanation);
    if (!self || answer != 1) return;
  }
  // If the offered version or its address changed during the question, the answer was given for
  // another update, so it is dropped without a message.
  if (mClosing || foundVersion != version || DownloadURL.trimmed() != trimmed) return;
  bool opened = false;
  try {
    opened = OpenInBrowser(trimmed);
  } catch (const RuntimeException& error) {
    CoreWhiteLabel::ReportWebServiceFailure(QStringLiteral("Update download"), error.Message(), error.ErrorNumber());
    opened = false;
  }
  if (opened) {
    ShowBrowserHandoff(QStringLiteral("Complete the download in your browser. ") + BrowserInstallationInstructions(trimmed),
                       true);
  } else {
    ShowBrowserHandoff(QStringLiteral("The download could not be opened. Check that a web browser is available, then "
                                      "try again. The update has not been installed."),
                       false);
  }
}

// Shows the text in the offer layout and makes room for it. The flag is set before the layout runs
// because it decides whether the extra row of buttons appears; a later failed attempt hides that
// row again.
void wndUpdateAvailable::ShowBrowserHandoff(const QString& message, bool opened) {
  if (mClosing) return;
  mBrowserDownloadOpened = opened;
  lblBrowserHandoff->setText(message);
  lblBrowserHandoff->show();
  // The extra 100 over the design height goes to the text and the button row, so the release notes
  // stay readable. A window already taller than 620 keeps its height.
  SetWindowMinimum(mMinimumWidth, 620);
  if (height() < 620) resize(width(), 620);
  LayoutUpdatePresentation();
}

void wndUpdateAvailable::ShowCurrentApplication() {
  const QString application = QCoreApplication::applicationFilePath();
  if (!application.isEmpty()) Reveal(application);
}

// Works only after the browser has opened the download. Preferences are saved before quitting, and
// if that fails the app stays open so that the user can make room and try again.
void wndUpdateAvailable::QuitAfterBrowserDownload() {
  if (!mBrowserDownloadOpened || mClosing) return;
  if (!SavePreferences()) {
    ShowMessage(QStringLiteral("Your preferences could not be saved. The app will stay open. Check available disk "
                               "space, then try again."));
    return;
  }
  RequestQuit();
}

// Centres the window the first time only, so that showing it again leaves it where the user moved
// it.
void wndUpdateAvailable::ShowCentred() {
  if (!mPlaced) {
    mPlaced = true;
    QScreen* screen = nullptr;
    // The screen of the first other visible window is preferred, so that the update window appears
    // where the user is working; the primary screen serves when there is none.
    for (QWidget* window : AppWindows::Ordered()) {
      if (window != this && window->isVisible()) {
        screen = window->screen();
        break;
      }
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  Show(QString(), false);
}
