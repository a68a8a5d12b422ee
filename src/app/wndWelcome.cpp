/*
 * Builds the welcome window from fixed positions: one canvas paints the whole background, and
 * labels, buttons and the check box lie on top of it. The buttons pass their clicks to App, and
 * the check box writes its preference as soon as it changes. Dropped files are filtered by
 * extension while they are dragged and again when dropped, then opened through App after the drop
 * has ended. Text and cards follow the system appearance, which is applied again at each
 * activation.
 */
#include "app/wndWelcome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "app/WelcomeArtwork.h"
#include "graphics/Appearance.h"
#include "graphics/CanvasBRV.h"
#include "graphics/Picture.h"
#include "graphics/ProjectImages.h"
#include "prefs/CorePreferences.h"

namespace {

// A canvas that paints with a plain painter.
class PaintedCanvas : public CanvasBRV {
 public:
  using Painter = std::function<void(QPainter&, QWidget&)>;
  // Takes neither mouse nor focus, so a canvas that covers other content does not swallow its
  // clicks and is skipped by the Tab key.
  PaintedCanvas(QWidget* parent, Painter painter) : CanvasBRV(parent), mPainter(std::move(painter)) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter g(this);
    mPainter(g, *this);
  }

 private:
  Painter mPainter;
};

// The size given as points is set in pixels, so the text keeps fitting its fixed frame whatever
// the screen's resolution setting. Plain text format keeps markup characters literal.
QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& frame, const QString& text, int points, bool bold,
                  bool multiLine) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setGeometry(frame);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(multiLine);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont font = label->font();
  font.setPixelSize(points);
  font.setBold(bold);
  label->setFont(font);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

// Changes only this label's own palette. A colour set this way no longer follows the system, which
// is why ApplySystemAppearance sets it again for the labels outside the band.
void SetTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& frame, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(frame);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace

wndWelcome::wndWelcome(QWidget* parent) : WindowBRV(parent) {
  _Layout();
  CreateControls();
}

void wndWelcome::_Layout() {
  setObjectName(QStringLiteral("wndWelcome"));
  setWindowTitle(QStringLiteral("Welcome to Norvalk"));
  setFixedSize(560, 481);
  HasMinimizeBoxBRV(false);
  HasMaximizeBoxBRV(false);
  ResizeableBRV(false);
  setAcceptDrops(true);
}

void wndWelcome::CreateControls() {
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("WelcomeContent"));
  content->setFixedSize(560, 481);
  setCentralWidget(content);

  // Created first, so that the widgets made after it are stacked above it; it covers the entire
  // window. The appearance is read at each paint, so an update() is enough to switch the cards.
  cvsWelcomeArt = new PaintedCanvas(content, [](QPainter& g, QWidget&) {
    WelcomeArtwork::PaintWelcome(g, Appearance::IsDarkMode());
  });
  cvsWelcomeArt->setObjectName(QStringLiteral("cvsWelcomeArt"));
  cvsWelcomeArt->setGeometry(0, 0, 560, 481);

  cvsAppIcon = new PaintedCanvas(content, [](QPainter& g, QWidget& canvas) {
    // Shared by all instances of the window. If the picture was not available at the first paint,
    // the next line tries again on each later one, and until then nothing is drawn.
    static PicturePtr icon = ProjectImages::picAppIcon2x();
    if (!icon) icon = ProjectImages::picAppIcon2x();
    if (!icon) return;
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    g.drawImage(QRect(0, 0, canvas.width(), canvas.height()), icon->ToImage());
  });
  cvsAppIcon->setObjectName(QStringLiteral("cvsAppIcon"));
  cvsAppIcon->setGeometry(42, 44, 64, 64);

  lblBigInfo = MakeLabel(content, "lblBigInfo", QRect(124, 45, 284, 36), QStringLiteral("Norvalk"), 29, true, false);
  // Fixed light colours, because the band behind these two labels stays dark in both appearances.
  SetTextColor(lblBigInfo, QColor(0xF4, 0xFB, 0xFB));
  lblHelp = MakeLabel(content, "lblHelp", QRect(126, 86, 320, 22),
                      QStringLiteral("Open and edit structured and binary files."), 14, false, true);
  SetTextColor(lblHelp, QColor(0xDF, 0xEE, 0xF0));
  lblDropHint = MakeLabel(content, "lblDropHint", QRect(24, 154, 276, 24), QStringLiteral("Drop files here to open them"),
                          14, false, true);
  btnOpen = MakeButton(content, "btnOpen", QRect(410, 150, 126, 32), QStringLiteral("Open File\u2026"));
  btnOpen->setDefault(true);
  btnOpen->setAutoDefault(true);
  lblNewDocuments = MakeLabel(content, "lblNewDocuments", QRect(24, 199, 220, 20), QStringLiteral("New Document"), 15,
                              true, true);
  // Each button lies 57 to the right of and 13 below the corner of its card in WelcomeArtwork: the
  // JSON card at (24, 222) gives (81, 235). That leaves the tile with the glyph visible on the
  // left.
  btnNewJSON = MakeButton(content, "btnNewJSON", QRect(81, 235, 179, 30), QStringLiteral("JSON"));
  btnNewXML = MakeButton(content, "btnNewXML", QRect(345, 235, 179, 30), QStringLiteral("XML"));
  btnNewSQLite = MakeButton(content, "btnNewSQLite", QRect(81, 300, 179, 30), QStringLiteral("SQLite Database\u2026"));
  btnNewText = MakeButton(content, "btnNewText", QRect(345, 300, 179, 30), QStringLiteral("Text File"));
  btnNewHex = MakeButton(content, "btnNewHex", QRect(81, 365, 179, 30), QStringLiteral("Binary File"));
  btnNewPlist = MakeButton(content, "btnNewPlist", QRect(345, 365, 179, 30), QStringLiteral("Property List"));
  sepWelcome = new QFrame(content);
  sepWelcome->setObjectName(QStringLiteral("sepWelcome"));
  sepWelcome->setFrameShape(QFrame::HLine);
  sepWelcome->setFrameShadow(QFrame::Sunken);
  sepWelcome->setGeometry(24, 421, 512, 2);
  chkShowWelcomeMessage = new QCheckBox(QStringLiteral("Show this window at launch"), content);
  chkShowWelcomeMessage->setObjectName(QStringLiteral("chkShowWelcomeMessage"));
  chkShowWelcomeMessage->setGeometry(24, 436, 290, 20);
  // Set before the signal is connected, so nothing is saved; the stored preference replaces it at
  // the end of this method.
  chkShowWelcomeMessage->setChecked(true);

  connect(btnOpen, &QPushButton::clicked, this, [] { App::Instance()->ChooseFile(QStringLiteral("Open"), nullptr); });
  connect(btnNewJSON, &QPushButton::clicked, this, [] { App::Instance()->CreateJSONDocument(); });
  connect(btnNewXML, &QPushButton::clicked, this, [] { App::Instance()->CreateXMLDocument(); });
  connect(btnNewSQLite, &QPushButton::clicked, this, [] { App::Instance()->CreateSQLiteDatabase(); });
  connect(btnNewText, &QPushButton::clicked, this, [] { App::Instance()->CreateTextDocument(QStringLiteral("txt")); });
  connect(btnNewHex, &QPushButton::clicked, this, [] { App::Instance()->CreateDataDocument(false); });
  connect(btnNewPlist, &QPushButton::clicked, this, [] { App::Instance()->CreateDataDocument(true); });
  connect(chkShowWelcomeMessage, &QCheckBox::toggled, this, [this] { chkShowWelcomeMessage_ValueChanged(); });

  // Follows the rows of cards from left to right and ends at the check box.
  setTabOrder(btnOpen, btnNewJSON);
  setTabOrder(btnNewJSON, btnNewXML);
  setTabOrder(btnNewXML, btnNewSQLite);
  setTabOrder(btnNewSQLite, btnNewText);
  setTabOrder(btnNewText, btnNewHex);
  setTabOrder(btnNewHex, btnNewPlist);
  setTabOrder(btnNewPlist, chkShowWelcomeMessage);
  // The signal is connected by now, so this relies on mSettingCheck to keep the loaded value from
  // being written back.
  chkShowWelcomeMessage_Opening();
}

void wndWelcome::chkShowWelcomeMessage_Opening() {
  mSettingCheck = true;
  chkShowWelcomeMessage->setChecked(CorePreferences::GetPrefsBoolValue(QStringLiteral("ShowWelcomeMessage"), QString(), false));
  mSettingCheck = false;
}

// Saves at once, so the choice does not depend on how the application ends. Changes made by
// chkShowWelcomeMessage_Opening are ignored, since they only show what is already stored.
void wndWelcome::chkShowWelcomeMessage_ValueChanged() {
  if (mSettingCheck) return;
  CorePreferences::SetPrefsValue(QStringLiteral("ShowWelcomeMessage"), chkShowWelcomeMessage->isChecked(), false,
                                 QString());
  CorePreferences::Save();
}

// Reads the window's current text colour for the two labels that lie on the plain background, and
// repaints the canvas because its cards have a light and a dark set of colours.
void wndWelcome::ApplySystemAppearance() {
  const QColor text = palette().color(QPalette::WindowText);
  SetTextColor(lblDropHint, text);
  SetTextColor(lblNewDocuments, text);
  cvsWelcomeArt->update();
}

void wndWelcome::Opening() { ApplySystemAppearance(); }
// An appearance change made while another window was active is picked up here on return.
void wndWelcome::Activated() { ApplySystemAppearance(); }

// Decides by the last extension alone, without opening the file: "data.backup.JSON" is looked up
// as "json". Folders are refused even when their name ends in a known extension, and a file type
// that is null is skipped.
bool wndWelcome::AcceptsDroppedFile(const QString& file) {
  const QFileInfo info(file);
  if (file.isEmpty() || info.isDir()) return false;
  const QString extension = info.suffix().toLower();
  for (const FileType* type : {CoreFileTypes::JSONFile(), CoreFileTypes::XMLFile(), CoreFileTypes::SQLiteDatabase(),
                               CoreFileTypes::PlainText(), CoreFileTypes::HexData(), CoreFileTypes::PlistFile()}) {
    if (type && type->ExtensionList().contains(extension)) return true;
  }
  return false;
}

namespace {

// Keeps the acceptable files in their order and leaves out the rest, so a drop of one known file
// together with a folder and a web link still opens the file. Missing data or data without URLs
// gives an empty list.
QStringList AcceptedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && wndWelcome::AcceptsDroppedFile(url.toLocalFile())) files.append(url.toLocalFile());
  }
  return files;
}

}  // namespace

// One acceptable file is enough to accept the drag.
void wndWelcome::dragEnterEvent(QDragEnterEvent* event) {
  if (!AcceptedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else event->ignore();
}

void wndWelcome::dragMoveEvent(QDragMoveEvent* event) {
  if (!AcceptedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else event->ignore();
}

void wndWelcome::dropEvent(QDropEvent* event) {
  // Filtered again from the drop's own data; nothing is kept from the drag events before it.
  const QStringList files = AcceptedFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Opening closes this window, which must not happen while the platform is still inside its
  // drop: the files open once the drop has returned.
  QMetaObject::invokeMethod(
      qApp, [files] {
        // Runs with the application object as its context and its own copy of the list, so it does
        // not need this window to be alive. App is looked up only now, and if it is gone the files
        // are not opened.
        if (App* app = App::Instance()) {
          for (const QString& file : files) app->OpenFile(file, nullptr);
        }
      },
      Qt::QueuedConnection);
}
