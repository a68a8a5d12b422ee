/*
 * Shows two columns of counts, one for the whole text and one for the selection. The constructor
 * lays out the labels with zeros and dashes, and ConfigureControls then replaces them from the
 * editor passed to it. Both columns go through the same counting code, so their numbers are
 * comparable. Nothing here listens for edits, so the figures stay as they were when
 * ConfigureControls ran.
 */
#include "text/editor/ui/wndTextEditorStatistics.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "files/FolderItemExtension.h"
#include "text/TextCounting.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"

wndTextEditorStatistics::wndTextEditorStatistics(wndTextEditor* editor)
    : wndTextEditorSheet(editor, QStringLiteral("Statistics"), 558, 270) {
  QWidget* area = centralWidget();
  auto* document = new QGroupBox(QStringLiteral("Entire Document"), area);
  document->setGeometry(20, 20, 253, 198);
  auto* selection = new QGroupBox(QStringLiteral("Selection"), area);
  selection->setGeometry(285, 20, 253, 198);
  // Adds a caption and its value but returns only the value label, since the caption never
  // changes. With left at 32, the value spans 165 to 261, inside the group box that ends at 273.
  auto row = [area](const char* caption, int left, int top, const QString& initial) {
    auto* name = new QLabel(QString::fromUtf8(caption), area);
    name->setGeometry(left, top, 121, 17);
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* value = new QLabel(initial, area);
    value->setGeometry(left + 133, top, 96, 17);
    value->setTextFormat(Qt::PlainText);
    return value;
  };
  const QString zero = QStringLiteral("0");
  const QString dash = QStringLiteral("\u2014");
  lblDocChars = row("Characters:", 32, 45, zero);
  lblDocCharsNoWS = row("Chars (no spaces):", 32, 74, zero);
  lblDocWords = row("Words:", 32, 103, zero);
  lblDocLines = row("Lines:", 32, 132, zero);
  lblDocLineEndings = row("Line Endings:", 32, 161, dash);
  lblDocFileSize = row("File Size:", 32, 190, dash);
  lblSelChars = row("Characters:", 297, 45, zero);
  lblSelCharsNoWS = row("Chars (no spaces):", 297, 74, zero);
  lblSelWords = row("Words:", 297, 103, zero);
  lblSelLines = row("Lines:", 297, 132, zero);
  lblSelStart = row("Start:", 297, 161, zero);
  lblSelLength = row("Length:", 297, 190, zero);
  // The labels are siblings of the group boxes, not their children, so they are raised to stay
  // visible above them.
  for (QLabel* label : findChildren<QLabel*>()) label->raise();
  auto* done = new QPushButton(QStringLiteral("Done"), area);
  done->setGeometry(458, 230, 80, 20);
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, [this] { close(); });
}

void wndTextEditorStatistics::ConfigureControls(wndTextEditor* editor) {
  wParent = editor;
  // Without an editor or its text view, the labels keep the zeros and dashes from the constructor.
  if (!editor || !editor->TextView()) return;
  const auto fill = [](const QString& text, QLabel* chars, QLabel* noWhitespace, QLabel* words, QLabel* lines) {
    qint64 characters = 0;
    qint64 nonWhitespace = 0;
    TextCounting::CountCharacters(text, characters, nonWhitespace);
    const qint64 wordCount = TextCounting::WordCount(text);
    const qint64 lineCount = TextCounting::FastLineCount(text);
    chars->setText(QString::number(characters));
    noWhitespace->setText(QString::number(nonWhitespace));
    words->setText(QString::number(wordCount));
    lines->setText(QString::number(lineCount));
  };
  const QString& text = editor->GetEditorText();
  fill(text, lblDocChars, lblDocCharsNoWS, lblDocWords, lblDocLines);
  lblDocLineEndings->setText(editor->PreferredLineEndingName());
  const QFileInfo file(editor->CurrentFile());
  // The size is that of the file on disk, so edits not yet saved are not in it. A path whose file
  // no longer exists also reads as "Unsaved".
  if (!editor->CurrentFile().isEmpty() && file.exists())
    lblDocFileSize->setText(FolderItemExtension::FormatFileSize(double(quint64(file.size())), 0, true));
  else
    lblDocFileSize->setText(QStringLiteral("Unsaved"));
  const auto [start, length] = editor->KeptSelection();
  lblSelStart->setText(QString::number(start));
  lblSelLength->setText(QString::number(length));
  // With no selection, the caret position still shows as Start, and the four counts are reset to
  // zero in case an earlier call filled them.
  if (length < 1) {
    for (QLabel* label : {lblSelChars, lblSelCharsNoWS, lblSelWords, lblSelLines}) label->setText(QStringLiteral("0"));
    return;
  }
  // Start and length are in UTF-16 units, which is what mid() expects. Length can therefore differ
  // from the character count above it.
  fill(text.mid(start, length), lblSelChars, lblSelCharsNoWS, lblSelWords, lblSelLines);
}
