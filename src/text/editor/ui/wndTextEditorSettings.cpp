/*
 * Builds a sheet of check boxes and popups that mirrors one editor's state and writes each change
 * straight back to it. ConfigureControls loads the controls from the editor, with mConfiguring set
 * so that the signals this causes are ignored. After that, a signal from a control runs
 * ApplySettings, which reads all the controls together, updates the editor's save format and view,
 * stores the preferences and notifies the recovery service. The editor is held weakly, so its
 * absence is checked before it is used.
 */
#include "text/editor/ui/wndTextEditorSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "controls/AccessibleNames.h"
#include "prefs/CorePreferences.h"
#include "text/TextEncodingRegistry.h"
#include "text/editor/TextRecoveryService.h"
#include "text/editor/ui/wndTextEditor.h"

namespace {

// A byte order mark belongs to the Unicode encodings. For Windows-1252 and MacRoman the box is
// disabled and no mark is written.
bool AllowsBOM(TextEncoding encoding) {
  return encoding == TextEncoding::UTF8 || encoding == TextEncoding::UTF16LE || encoding == TextEncoding::UTF16BE;
}

}  // namespace

wndTextEditorSettings::wndTextEditorSettings(wndTextEditor* editor)
    : wndTextEditorSheet(editor, QStringLiteral("Text Editor Settings"), 348, 364) {
  QWidget* area = centralWidget();
  auto check = [area](const char* caption, int top, int width) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), area);
    box->setGeometry(20, top, width, 20);
    return box;
  };
  auto label = [area](const char* caption, int top) {
    auto* text = new QLabel(QString::fromUtf8(caption), area);
    text->setGeometry(20, top, 143, 17);
    return text;
  };
  chkShowLineNumbers = check("Show line numbers", 20, 180);
  chkShowInvisibles = check("Show invisibles", 48, 180);
  chkWrapLines = check("Wrap lines", 76, 180);
  chkSmartQuotes = check("Smart quotes", 104, 180);
  auto* line = new QFrame(area);
  line->setFrameShape(QFrame::HLine);
  line->setGeometry(20, 136, 308, 2);
  const QLabel* lineEndings = label("Line endings:", 151);
  popLineEndings = new QComboBox(area);
  popLineEndings->setGeometry(175, 150, 153, 20);
  const QLabel* encoding = label("Encoding:", 185);
  popEncoding = new QComboBox(area);
  popEncoding->setGeometry(175, 184, 153, 20);
  // A reader hears each popup by the label beside it, not by the choice it shows.
  AccessibleNames::NameAfterLabel(popLineEndings, lineEndings);
  AccessibleNames::NameAfterLabel(popEncoding, encoding);
  chkWriteBOM = check("Include byte order mark (BOM)", 218, 308);
  chkRecovery = check("Keep unsaved text for recovery", 266, 308);
  btnApply = new QPushButton(QStringLiteral("Done"), area);
  btnApply->setGeometry(248, 324, 80, 20);
  btnApply->setDefault(true);
  // Done is the sheet's only answer: Escape presses it too.
  WindowBRV::SetCancelButtonBRV(btnApply);
  // toggled and currentIndexChanged also fire when code changes a control, not just the user.
  // ConfigureControls relies on mConfiguring to keep those signals from applying anything.
  for (QCheckBox* box : {chkShowLineNumbers, chkShowInvisibles, chkWrapLines, chkSmartQuotes, chkWriteBOM, chkRecovery})
    connect(box, &QCheckBox::toggled, this, [this] { WindowBRV::RunGuarded([&] { ApplySettings(); }); });
  for (QComboBox* pop : {popLineEndings, popEncoding})
    connect(pop, &QComboBox::currentIndexChanged, this, [this] { WindowBRV::RunGuarded([&] { ApplySettings(); }); });
  connect(btnApply, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([&] { btnApply_Pressed(); }); });
}

void wndTextEditorSettings::ConfigureControls(wndTextEditor* editor) {
  if (!editor) return;
  wParent = editor;
  // Without this flag, the first item added to a popup would select itself and send a half-filled
  // sheet back to the editor.
  mConfiguring = true;
  try {
    // This preference is application-wide, so it is loaded even when the editor has no text view.
    chkRecovery->setChecked(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorRecoveryEnabled")));
    if (editor->TextView()) {
      chkShowLineNumbers->setChecked(editor->LineNumbersShown());
      chkWrapLines->setChecked(editor->WrapWanted());
      chkSmartQuotes->setChecked(editor->SmartQuotes());
      chkShowInvisibles->setChecked(editor->InvisiblesShown());
      // The popups are emptied first so that configuring the sheet again does not list each choice
      // twice.
      popLineEndings->clear();
      popLineEndings->addItem(QStringLiteral("Windows (CRLF)"), QStringLiteral("\r\n"));
      popLineEndings->addItem(QStringLiteral("Unix (LF)"), QStringLiteral("\n"));
      popLineEndings->addItem(QStringLiteral("Classic Mac (CR)"), QStringLiteral("\r"));
      int ending = popLineEndings->findData(editor->mPreferredLineEnding);
      // An ending that is not in the list shows as index 1, Unix (LF). A stored "\r" is found at
      // index 2.
      popLineEndings->setCurrentIndex(ending >= 0 ? ending : 1);
      popEncoding->clear();
      for (TextEncoding encoding : {TextEncoding::UTF8, TextEncoding::UTF16LE, TextEncoding::UTF16BE,
                                    TextEncoding::Windows1252, TextEncoding::MacRoman})
        popEncoding->addItem(TextEncodingRegistry::DisplayName(encoding), TextEncodingRegistry::CodeOf(encoding));
      // An unset encoding becomes UTF-8 in the editor itself, so the dereferences below have a
      // value.
      if (!editor->mTextEncoding) editor->mTextEncoding = TextEncoding::UTF8;
      const int encoding = popEncoding->findData(TextEncodingRegistry::CodeOf(*editor->mTextEncoding));
      popEncoding->setCurrentIndex(encoding >= 0 ? encoding : 0);
      chkWriteBOM->setChecked(editor->mWriteBOM);
      chkWriteBOM->setEnabled(AllowsBOM(*editor->mTextEncoding));
    }
  } catch (...) {
    // If the flag stayed set after an exception, ApplySettings would return at once for as long as
    // the sheet is open.
    mConfiguring = false;
    throw;
  }
  mConfiguring = false;
}

void wndTextEditorSettings::ApplySettings() {
  if (mConfiguring) return;
  wndTextEditor* editor = wParent.data();
  // An index of -1 means that a popup has no choice. In that case nothing is applied and no
  // preference is stored.
  if (!editor || !editor->TextView() || popLineEndings->currentIndex() < 0 || popEncoding->currentIndex() < 0) return;
  const std::optional<TextEncoding> encoding =
      TextEncodingRegistry::EncodingForCode(popEncoding->currentData().toLongLong());
  if (!encoding) return;
  const QString ending = popLineEndings->currentData().toString();
  const bool allowed = AllowsBOM(*encoding);
  chkWriteBOM->setEnabled(allowed);
  // The box keeps its tick while disabled. Going from UTF-8 with a mark to MacRoman gives false,
  // and going back to UTF-8 gives true again.
  const bool bom = allowed && chkWriteBOM->isChecked();
  // Only a change of save format marks the document as changed. Turning on line numbers, for
  // example, leaves it as it was.
  if (ending != editor->mPreferredLineEnding || editor->mTextEncoding != encoding || bom != editor->mWriteBOM) {
    editor->mPreferredLineEnding = ending;
    editor->mTextEncoding = encoding;
    editor->mWriteBOM = bom;
    editor->SetChanged(true);
    // Called after the three fields are set, so the revision computed from them is the new one. It
    // also cancels a close that is waiting on the old revision.
    editor->RecoveryChanged();
  }
  editor->SetWrapWanted(chkWrapLines->isChecked());
  editor->SetShowLineNumbers(chkShowLineNumbers->isChecked());
  editor->SetSmartQuotes(chkSmartQuotes->isChecked());
  editor->SetShowInvisibles(chkShowInvisibles->isChecked());
  editor->SetLineWrap(editor->WrapWanted());
  editor->UpdateEditorLayout();
  editor->QueueUpdate();
  // All five preferences are written on every pass, whichever control was changed.
  CorePreferences::SetPrefsValue(QStringLiteral("TextEditorSmartQuotes"), chkSmartQuotes->isChecked(), false);
  CorePreferences::SetPrefsValue(QStringLiteral("TextEditorShowLineNumbers"), chkShowLineNumbers->isChecked(), false);
  CorePreferences::SetPrefsValue(QStringLiteral("TextEditorShowInvisibles"), chkShowInvisibles->isChecked(), false);
  CorePreferences::SetPrefsValue(QStringLiteral("TextEditorWrapLines"), chkWrapLines->isChecked(), false);
  CorePreferences::SetPrefsValue(QStringLiteral("TextEditorRecoveryEnabled"), chkRecovery->isChecked(), false);
  // Comes after the recovery preference is stored, so the service can read the new value.
  TextRecoveryService::Current().SettingChanged();
}

void wndTextEditorSettings::btnApply_Pressed() {
  // The controls have already applied their own changes, so this pass normally finds no difference
  // in save format and does not mark the document again.
  ApplySettings();
  close();
}
