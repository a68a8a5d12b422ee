#include "text/editor/TextEditorFormat.h"

#include "files/FolderItemExtension.h"

#include <algorithm>
#include <atomic>

namespace TextEditorFormat {

QString LineEndingName(const QString& lineEnding) {
  if (lineEnding == QStringLiteral("\r\n")) return QStringLiteral("Windows (CRLF)");
  if (lineEnding == QStringLiteral("\r")) return QStringLiteral("Classic Mac (CR)");
  return QStringLiteral("Unix (LF)");
}

QString LineEndingKey(const QString& lineEnding) {
  if (lineEnding == QStringLiteral("\r\n")) return QStringLiteral("CRLF");
  if (lineEnding == QStringLiteral("\r")) return QStringLiteral("CR");
  return QStringLiteral("LF");
}

// Inverse of LineEndingKey for its three keys; an unknown or empty key falls back to a line feed.
QString LineEndingForKey(const QString& key) {
  if (key == QStringLiteral("CRLF")) return QStringLiteral("\r\n");
  if (key == QStringLiteral("CR")) return QStringLiteral("\r");
  return QStringLiteral("\n");
}

QString EncodingName(const std::optional<TextEncoding>& encoding) {
  return TextEncodingRegistry::DisplayName(encoding.value_or(TextEncoding::UTF8));
}

QString DocumentCounts(qint64 length, qint64 lines, const QString& lineEnding,
                       const std::optional<TextEncoding>& encoding, bool bom, bool mixed) {
  const QString ending = mixed ? QStringLiteral("Mixed, saved as ") + LineEndingName(lineEnding)
                               : LineEndingName(lineEnding);
  // An empty text counts as one line: lines of 0 shows as 1, while length shows as given.
  QString text = QString::number(length) + QStringLiteral(" chars, ") + QString::number(std::max<qint64>(1, lines)) +
                 QStringLiteral(" lines  \u2022  ") + ending + QStringLiteral("  \u2022  ") + EncodingName(encoding);
  if (bom) text += QStringLiteral(" BOM");
  return text;
}

QString SelectionCounts(qint64 chars, qint64 lines) {
  return QString::number(chars) + QStringLiteral(" chars, ") + QString::number(lines) + QStringLiteral(" lines");
}

QString CaretText(qint64 line, qint64 column) {
  return QStringLiteral("Caret: Ln ") + QString::number(line) + QStringLiteral(", Col ") + QString::number(column);
}

int GutterWidth(qint64 lineCount) {
  const int digits = int(QString::number(std::max<qint64>(1, lineCount)).size());
  // The floor of 56 holds up to five digits: 99999 gives 5 * 8 + 14 = 54, so 56; 100000 gives 62.
  return std::max(56, digits * 8 + 14);
}

bool IsBlankAnswer(const QString& answer) { return answer.trimmed().isEmpty(); }

std::optional<qint64> GoToLineTarget(const QString& answer, qint64 lineCount) {
  const QString digits = answer.trimmed();
  if (digits.isEmpty()) return std::nullopt;
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  // Compared as digits, never read into a fixed-width number that could wrap.
  qsizetype first = 0;
  while (first < digits.size() - 1 && digits[first] == QLatin1Char('0')) ++first;
  const QString significant = digits.mid(first);
  const QString limit = QString::number(lineCount);
  // More digits than the limit means a larger number, refused before toLongLong could overflow.
  // With 250 lines, 0042 becomes 42 and passes, 1000 stops here, and 251 is stopped by the range
  // test below. An answer of 000 keeps its last zero and fails as 0.
  if (significant.size() > limit.size()) return std::nullopt;
  const qint64 value = significant.toLongLong();
  if (value < 1 || value > lineCount) return std::nullopt;
  return value;
}

QString GoToLineMessage(qint64 lineCount) {
  return QStringLiteral("Enter a line number from 1 to ") + QString::number(lineCount) + QStringLiteral(".");
}

QString RevisionString(qint64 serial, const QString& lineEnding, const std::optional<TextEncoding>& encoding,
                       bool bom) {
  QString hex;
  // Two hex digits for the low byte of each unit: CR LF gives 0D0A, so serial 7 with a BOM reads
  // 7:0D0A:, the encoding's code, then :1.
  for (QChar c : lineEnding) hex += QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
  return QString::number(serial) + QLatin1Char(':') + hex + QLatin1Char(':') +
         QString::number(TextEncodingRegistry::CodeOf(encoding.value_or(TextEncoding::UTF8))) + QLatin1Char(':') +
         (bom ? QLatin1Char('1') : QLatin1Char('0'));
}

SaveSuggestion SuggestSave(const QString& name) {
  const QString ext = FolderItemExtension::FileExtension(name).toLower();
  SaveSuggestion suggestion{name, SaveType::PlainText};
  if (ext == QStringLiteral("json")) suggestion.type = SaveType::JSON;
  else if (ext == QStringLiteral("xml")) suggestion.type = SaveType::XML;
  if (ext.isEmpty()) suggestion.name = QStringLiteral("Untitled.txt");
  return suggestion;
}

bool NeedsStandIn(QChar unit) {
  const char16_t u = unit.unicode();
  return u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

namespace {
std::atomic<char16_t> gCarriageReturnStandIn{0x240D};  // ␍
std::atomic<char16_t> gParagraphStandIn{0x00B6};       // ¶
}  // namespace

void SetStandIns(QChar carriageReturn, QChar paragraphSeparator) {
  if (!NeedsStandIn(carriageReturn)) gCarriageReturnStandIn.store(carriageReturn.unicode());
  if (!NeedsStandIn(paragraphSeparator)) gParagraphStandIn.store(paragraphSeparator.unicode());
}

QChar StandInFor(QChar unit) {
  switch (unit.unicode()) {
    case u'\r':
      return QChar(gCarriageReturnStandIn.load());
    case 0x2029:
      return QChar(gParagraphStandIn.load());
    case 0xFDD0:
    case 0xFDD1:
      return QChar(0xFFFD);
    default:
      return unit;
  }
}

namespace {

// The first unit of text that needs a stand-in, or -1. Most texts have none: a search for each
// of the four units (Qt's, vectorised) beats one pass asking of every unit whether it is one.
qsizetype FirstStandIn(QStringView text) {
  qsizetype first = text.size();
  for (char16_t unit : {char16_t(u'\r'), char16_t(0x2029), char16_t(0xFDD0), char16_t(0xFDD1)}) {
    // Searches just the part before the earliest hit so far, so first ends as the smallest
    // position: with CR at 10 and U+2029 at 4, the second search covers units 0 to 9 and moves
    // first to 4.
    const qsizetype at = text.first(first).indexOf(QChar(unit));
    if (at >= 0) first = at;
  }
  return first < text.size() ? first : -1;
}

void PutStandIns(QString& out, qsizetype from) {
  QChar* data = out.data();  // detaches once
  for (qsizetype i = from; i < out.size(); ++i)
    if (NeedsStandIn(data[i])) data[i] = StandInFor(data[i]);
}

}  // namespace

QString ForView(QStringView text) {
  QString out = text.toString();
  const qsizetype first = FirstStandIn(out);
  if (first >= 0) PutStandIns(out, first);
  return out;
}

QString ForView(const QString& text) {
  const qsizetype first = FirstStandIn(text);
  if (first < 0) return text;
  // Copies the units into a buffer of its own, so the caller's text keeps its characters and
  // PutStandIns has nothing shared to detach from.
  QString out(text.constData(), text.size());
  PutStandIns(out, first);
  return out;
}

QString NormalizeLineBreaks(QStringView text) {
  // The runs between carriage returns go across whole: a text of many megabytes has few or none.
  qsizetype cr = text.indexOf(QLatin1Char('\r'));
  if (cr < 0) return text.toString();
  QString out;
  out.reserve(text.size());
  qsizetype from = 0;
  for (; cr >= 0; cr = text.indexOf(QLatin1Char('\r'), from)) {
    out.append(text.mid(from, cr - from));
    out += QLatin1Char('\n');
    from = cr + 1;
    // Skips the LF of a CR LF pair, so the pair gives one break: a CR LF b CR c becomes a LF b LF
    // c, while CR CR LF gives two breaks.
    if (from < text.size() && text[from] == QLatin1Char('\n')) ++from;
  }
  out.append(text.mid(from));
  return out;
}

}  // namespace TextEditorFormat
