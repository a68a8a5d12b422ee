// The window's layout and the strip below the text: counts, caret, gutter width, busy state.
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "text/editor/TextEditorFormat.h"
#include "text/editor/ui/TextEditorFindBar.h"
#include "text/editor/ui/TextEditorGutter.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "windows/wndPrompt.h"

namespace {

// Room in pixels for the two rows of labels, placed at 4 and 21. The text area gets what this and
// the find bar leave over.
constexpr int kStripHeight = 40;

}  // namespace

// Stacks the find bar, the text with its gutter, and the strip from top to bottom. In an area 400
// high with the find bar hidden, the text gets 360 and the strip starts at 360.
void wndTextEditor::LayoutControls() {
  QWidget* area = centralWidget();
  if (!area) return;
  const int width = area->width();
  const int findHeight = mFindBar->isVisible() ? mFindBar->sizeHint().height() : 0;
  const int textHeight = std::max(1, area->height() - kStripHeight - findHeight);
  mFindBar->setGeometry(0, 0, width, findHeight);
  // A hidden gutter takes no room, so the text starts at the left edge even though the gutter
  // widget keeps a width.
  const int gutter = cnvLineNumbers->isVisible() ? cnvLineNumbers->width() : 0;
  cnvLineNumbers->setGeometry(0, findHeight, std::max(56, cnvLineNumbers->width()), textHeight);
  txtEditor->setGeometry(gutter, findHeight, std::max(1, width - gutter), textHeight);
  cvsStats->setGeometry(0, findHeight + textHeight, width, kStripHeight);
  // The designed sizes are the smallest; each label widens and heightens to its font's need.
  const int lineHeight = std::max(14, int(std::ceil(QFontMetricsF(lblCaret->font()).height())));
  const int captionWidth = std::max({95, TextWidth(lblStatsEntireDocumentLabel), TextWidth(lblStatsSelectionLabel)});
  const int caretWidth = std::max(128, TextWidth(lblCaret));
  // The caret label is set from the right edge, with 40 pixels left free. At a width of 600 and a
  // label of 128 it starts at 432.
  const int caretLeft = std::max(0, width - 40 - caretWidth);
  const int countsLeft = 4 + captionWidth + 6;
  // The counts get the space between the captions and the caret. With a caption width of 95 they
  // start at 105, and 432 - 12 - 105 leaves 315. In a very narrow window they keep 10 pixels and
  // may overlap the caret label.
  const int countsWidth = std::max(10, caretLeft - 12 - countsLeft);
  lblStatsEntireDocumentLabel->setGeometry(4, 4, captionWidth, lineHeight);
  lblStatsSelectionLabel->setGeometry(4, 21, captionWidth, lineHeight);
  lblDocCounts->setGeometry(countsLeft, 4, countsWidth, lineHeight);
  lblSelCounts->setGeometry(countsLeft, 21, countsWidth, lineHeight);
  lblCaret->setGeometry(caretLeft, 13, caretWidth, lineHeight);
}

int wndTextEditor::TextWidth(const QLabel* label) {
  // Rounded up with two pixels to spare, so the last letter is not cut off: 50.3 becomes 53.
  return int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text()))) + 2;
}

void wndTextEditor::Resized() {
  LayoutControls();
  QueueUpdate();
  if (cnvLineNumbers->isVisible()) cnvLineNumbers->update();
}

bool wndTextEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cvsStats && event->type() == QEvent::Paint) {
    QPainter painter(cvsStats);
    painter.fillRect(cvsStats->rect(), cvsStats->palette().color(QPalette::Window));
    painter.setPen(cvsStats->palette().color(QPalette::Mid));
    painter.drawLine(0, 0, cvsStats->width(), 0);
    // Returning true ends the paint event here, so the widget's own painting does not run over the
    // background and the top line.
    return true;
  }
  return WindowBRV::eventFilter(watched, event);
}

void wndTextEditor::OnAppearanceChanged() { UpdateLabelColors(); }

void wndTextEditor::UpdateLabelColors() {
  for (QLabel* label : {lblCaret, lblDocCounts, lblSelCounts, lblStatsEntireDocumentLabel, lblStatsSelectionLabel}) {
    QPalette palette = label->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    // The alpha is set to a fixed value, not multiplied, so repeated calls do not fade the labels
    // further.
    secondary.setAlphaF(0.7f);
    palette.setColor(QPalette::WindowText, secondary);
    label->setPalette(palette);
  }
}

void wndTextEditor::UpdateEditorLayout() {
  LayoutControls();
  QueueUpdate();
}

void wndTextEditor::QueueUpdate() {
  // Restarting pushes the timeout back, so calls that follow each other faster than the timer's
  // interval end in a single timeout.
  tmrUpdate.stop();
  tmrUpdate.start();
}

void wndTextEditor::UpdateCaretInfo() {
  if (!txtEditor) return;
  const qint64 start = KeptSelection().first;
  const TextLineIndex& lines = mDocument.LineIndex();
  const qint64 line = lines.LineIndexForCharIndex(start);
  mCaretLine = line + 1;
  // The index counts from zero, but the label counts from one. A caret at 12 in a line that starts
  // at 10 is in column 3.
  mCaretColumn = start - lines.LineStart(line) + 1;
  lblCaret->setText(TextEditorFormat::CaretText(mCaretLine, mCaretColumn));
  // A longer position takes room from the counts beside it.
  if (TextWidth(lblCaret) > lblCaret->width()) LayoutControls();
}

void wndTextEditor::UpdateGutter() {
  const int width = GutterWidth();
  if (width != cnvLineNumbers->width()) {
    // The new width has to be set first, because LayoutControls reads it from the widget to place
    // the text. An unchanged width only repaints the gutter.
    cnvLineNumbers->resize(width, cnvLineNumbers->height());
    UpdateEditorLayout();
  }
  cnvLineNumbers->update();
}

int wndTextEditor::GutterWidth() const {
  const qint64 lines = mDocument.LineIndex().LineCount();
  // Takes the larger of the general width for this number of lines and what the gutter itself asks
  // for, so neither need is cut short.
  return std::max(TextEditorFormat::GutterWidth(lines), cnvLineNumbers->WidthForLines(lines));
}

QWidget* wndTextEditor::Gutter() const { return cnvLineNumbers; }

QString wndTextEditor::DocCountsText() const { return lblDocCounts->text(); }
QString wndTextEditor::SelCountsText() const { return lblSelCounts->text(); }
QString wndTextEditor::CaretLabelText() const { return lblCaret->text(); }

void wndTextEditor::UpdateUI() {
  if (!txtEditor) return;
  UpdateCaretInfo();
  const qint64 length = mDocument.Text().size();
  const TextLineIndex& lineIndex = mDocument.LineIndex();
  // During file work or while the document is being built, the document counts keep their last
  // text. The caret and selection are still updated.
  if (!mFileSession.Busy() && !mDocumentBuilding) {
    lblDocCounts->setText(TextEditorFormat::DocumentCounts(mDocument.Characters(), lineIndex.LineCount(),
                                                           mPreferredLineEnding, mTextEncoding, mWriteBOM,
                                                           mMixedLineEndings));
    // The strip may be too narrow for the whole notice.
    lblDocCounts->setToolTip(mMixedLineEndings ? QStringLiteral("The file mixes line endings. A save writes ") +
                                                     TextEditorFormat::LineEndingName(mPreferredLineEnding) +
                                                     QStringLiteral(" throughout.")
                                               : QString());
  }
  const auto [start, selected] = KeptSelection();
  qint64 lines = 0;
  if (selected > 0) {
    // Uses the last selected character, not the position after it. Selecting the first three units
    // of "ab\ncd" ends on the line break at 2, so it counts as one line, not two.
    qint64 last = start + selected - 1;
    if (last < 0) last = 0;
    // Keeps the lookup inside the text if the selection reaches past its end.
    if (length > 0 && last >= length) last = length - 1;
    lines = std::max<qint64>(1, lineIndex.LineIndexForCharIndex(last) - lineIndex.LineIndexForCharIndex(start) + 1);
  }
  // Characters as the Statistics sheet counts them; positions and columns stay in UTF-16 units.
  const qint64 selectedCharacters = mDocument.CharactersIn(start, selected);
  lblSelCounts->setText(TextEditorFormat::SelectionCounts(selectedCharacters, lines));
  if (cnvLineNumbers->isVisible()) UpdateGutter();
  UpdateFindCount();
  ToolbarButtonEnabler();
}

void wndTextEditor::UpdateTextIOControls() {
  if (mTextIOClosed) return;
  const bool busy = mFileSession.Busy();
  const bool opening = mFileSession.Opening();
  // A requested stop takes precedence over the kind of work. The saving text is also the fallback
  // when nothing is running, in which case busy is passed as false.
  const QString message = mTextIOStop ? QStringLiteral("Stopping\u2026")
                          : opening   ? QStringLiteral("Opening text\u2026")
                                      : QStringLiteral("Saving text\u2026");
  wndPrompt::TrackWork(this, busy, message, [this] { RequestStop(); });
  // Only opening and building lock the text. It stays editable during a save.
  txtEditor->setReadOnly(opening || mDocumentBuilding);
  if (!txtEditor->isReadOnly() && !mHeldKeys.empty())
    QMetaObject::invokeMethod(this, [this] { WindowBRV::RunGuarded([&] { TypeHeldKeys(); }); }, Qt::QueuedConnection);
  // UpdateUI holds back the document counts while the session is busy, so a refresh is requested
  // once the work is over.
  if (!busy) QueueUpdate();
  ToolbarButtonEnabler();
}
