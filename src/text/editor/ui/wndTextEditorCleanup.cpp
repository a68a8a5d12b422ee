/*
 * Lays a fixed sheet of checkboxes and radio groups over a text editor and runs the chosen fixes
 * on the whole text when the Cleanup button is pressed. The constructor only places controls and
 * connects the two buttons; no text is read before btnApply_Pressed. That method fetches the text
 * once, passes it from fix to fix, and hands it back only if it differs from what was fetched. The
 * chosen line ending does not go into the text: it is stored in the editor's mPreferredLineEnding,
 * which a later save reads.
 */
#include "text/editor/ui/wndTextEditorCleanup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <cmath>

#include "text/TextCleanup.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/ui/wndTextEditor.h"

wndTextEditorCleanup::wndTextEditorCleanup(wndTextEditor* editor)
    : wndTextEditorSheet(editor, QStringLiteral("Cleanup"), 385, 461) {
  QWidget* area = centralWidget();
  auto check = [area](const char* caption, int top, int left = 20, int width = 345) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), area);
    box->setGeometry(left, top, width, 20);
    return box;
  };
  auto separator = [area](int left, int top, int width) {
    auto* line = new QFrame(area);
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(left, top, width, 2);
  };
  auto heading = [area](const char* caption, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), area);
    label->setGeometry(20, top, 345, 17);
  };
  // The group comes in as a reference to the member pointer, so the member is set here. Button ids
  // are caption positions, and btnApply_Pressed compares against them: reordering captions changes
  // what each choice does.
  auto radios = [area](QButtonGroup*& group, const QString& heading, const QStringList& captions, int top) {
    group = new QButtonGroup(area);
    for (int i = 0; i < captions.size(); ++i) {
      auto* radio = new QRadioButton(captions[i], area);
      radio->setGeometry(40, top + i * 22, 175, 22);
      // Both groups start with "Leave unchanged": a reader hears which of the two it is.
      radio->setAccessibleDescription(heading);
      if (i == 0) radio->setAccessibleName(QStringLiteral("Leave %1 unchanged").arg(heading.toLower()));
      group->addButton(radio, i);
    }
    // An exclusive group with one button checked keeps one checked, so checkedId() gives a real id
    // later and not -1. This needs at least one caption.
    group->button(0)->setChecked(true);
  };
  chkTrimTrailingWhitespace = check("Trim trailing whitespace", 20);
  chkNormalizeBlankLines = check("Merge consecutive blank lines into one", 48);
  chkRemoveNulls = check("Remove nulls and other invalid plain text chars", 76);
  separator(20, 108, 345);
  heading("Whitespace", 122);
  radios(radIndentation, QStringLiteral("Whitespace"),
         {QStringLiteral("Leave unchanged"), QStringLiteral("Convert tabs to spaces"), QStringLiteral("Convert spaces to tabs")},
         147);
  txtTabWidth = new QLineEdit(QStringLiteral("4"), area);
  txtTabWidth->setGeometry(227, 176, 41, 22);
  txtTabWidth->setMaxLength(3);
  txtTabWidth->setAccessibleName(QStringLiteral("Spaces per tab"));
  // The pattern accepts an empty field and 0 as well, so btnApply_Pressed has to settle those
  // itself.
  txtTabWidth->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), txtTabWidth));
  auto* spaces = new QLabel(QStringLiteral("spaces"), area);
  spaces->setGeometry(280, 178, 56, 17);
  separator(20, 225, 345);
  heading("Line Breaks", 239);
  radios(radLineBreaks, QStringLiteral("Line Breaks"),
         {QStringLiteral("Leave unchanged"), QStringLiteral("Unix (LF)"), QStringLiteral("Windows (CRLF)"),
          QStringLiteral("Classic Mac (CR)")},
         264);
  separator(40, 364, 325);
  chkEnsureFinalNewline = check("Ensure empty new line at end of file", 378, 40, 325);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), area);
  btnCancel->setGeometry(193, 421, 80, 20);
  WindowBRV::SetCancelButtonBRV(btnCancel);
  btnApply = new QPushButton(QStringLiteral("Cleanup"), area);
  btnApply->setGeometry(285, 421, 80, 20);
  btnApply->setDefault(true);
  connect(btnCancel, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([&] { btnCancel_Pressed(); }); });
  connect(btnApply, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([&] { btnApply_Pressed(); }); });
}

void wndTextEditorCleanup::btnCancel_Pressed() { close(); }

void wndTextEditorCleanup::btnApply_Pressed() {
  wndTextEditor* editor = wParent.data();
  if (!editor) {
    close();
    return;
  }
  const int indentation = radIndentation->checkedId();
  qint64 tabWidth = 4;
  // The field matters only to a conversion; with id 0 its content is not even parsed.
  if (indentation != 0) {
    bool ok = false;
    const double value = txtTabWidth->text().trimmed().toDouble(&ok);
    // An unreadable or zero width falls back to 4 and a large one is capped: "" gives 0 and then
    // 4, "0" gives 4, "8" stays 8, "100" becomes 32.
    tabWidth = ok ? qint64(std::trunc(value)) : 0;
    if (tabWidth <= 0) tabWidth = 4;
    tabWidth = std::clamp<qint64>(tabWidth, 1, 32);
  }
  const int lineBreaks = radLineBreaks->checkedId();
  // Kept before the choice below overwrites it, so a change of ending can be noticed.
  const QString oldEnding = editor->mPreferredLineEnding;
  const QString fetched = editor->GetEditorText();
  QString text = TextEditorFormat::NormalizeLineBreaks(fetched);
  if (chkTrimTrailingWhitespace->isChecked()) text = TextCleanup::TrimTrailingWhitespaceLF(text);
  if (chkNormalizeBlankLines->isChecked()) text = TextCleanup::NormalizeBlankLinesLF(text);
  if (indentation == 1) text = TextCleanup::ConvertTabs(text, tabWidth, true);
  if (indentation == 2) text = TextCleanup::ConvertTabs(text, tabWidth, false);
  if (lineBreaks == 1) editor->mPreferredLineEnding = QStringLiteral("\n");
  if (lineBreaks == 2) editor->mPreferredLineEnding = QStringLiteral("\r\n");
  if (lineBreaks == 3) editor->mPreferredLineEnding = QStringLiteral("\r");
  // Empty text stays empty; "a" becomes "a\n", and "a\n" is left alone.
  if (chkEnsureFinalNewline->isChecked() && !text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  if (chkRemoveNulls->isChecked() && !text.isEmpty()) text = TextCleanup::ZapGremlins(text);
  // A new ending leaves the text itself as it was, so the comparison below cannot see it; the
  // document is marked changed here.
  if (editor->mPreferredLineEnding != oldEnding) {
    editor->SetChanged(true);
    editor->RecoveryChanged();
  }
  // Compared with the text as fetched, not as normalized, so a difference made by normalizing the
  // line breaks alone also counts.
  if (text != fetched) editor->ReplaceEditorText(text, QStringLiteral("Cleanup"));
  else editor->QueueUpdate();
  close();
}
