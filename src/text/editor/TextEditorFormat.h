#pragma once

#include "text/TextEncodingRegistry.h"

#include <QString>
#include <QStringView>

#include <optional>

// The texts and small rules of the text editor window that need no widget: names of the save
// format, the status strip's counts, the gutter's width, Go to Line's answer, the recovery
// stamp, and the view's stand-ins for characters the text view cannot hold.
namespace TextEditorFormat {

// "Windows (CRLF)", "Classic Mac (CR)", else "Unix (LF)".
QString LineEndingName(const QString& lineEnding);
// "LF", "CRLF" or "CR" as a recovery record names them; anything else "LF".
QString LineEndingKey(const QString& lineEnding);
QString LineEndingForKey(const QString& key);
// None counts as UTF-8.
QString EncodingName(const std::optional<TextEncoding>& encoding);

// "<length> chars, <lines> lines  •  <line ending>  •  <encoding>[ BOM]"; for a file whose
// line breaks are mixed, "Mixed, saved as <line ending>" in the line ending's place.
QString DocumentCounts(qint64 length, qint64 lines, const QString& lineEnding,
                       const std::optional<TextEncoding>& encoding, bool bom, bool mixed = false);
// "<chars> chars, <lines> lines".
QString SelectionCounts(qint64 chars, qint64 lines);
// "Caret: Ln <line>, Col <column>".
QString CaretText(qint64 line, qint64 column);

// Points: max(56, 8 per decimal digit of the largest line number + 14).
int GutterWidth(qint64 lineCount);

// The line an answer to Go to Line names, 1 to lineCount; none for an answer that is not all
// digits (after trimming) or out of range, however many digits it has. Empty answers: none too;
// the caller tells them apart with IsBlankAnswer.
std::optional<qint64> GoToLineTarget(const QString& answer, qint64 lineCount);
bool IsBlankAnswer(const QString& answer);
QString GoToLineMessage(qint64 lineCount);

// serial ":" line ending as upper-case hex ":" encoding code ":" 0|1.
QString RevisionString(qint64 serial, const QString& lineEnding, const std::optional<TextEncoding>& encoding,
                       bool bom);

// The suggested name and type of a save dialog for the document's name (a file's name, or the
// window title): the JSON or XML type by extension, plain text else; a name without extension
// suggests "Untitled.txt".
enum class SaveType { PlainText, JSON, XML };
struct SaveSuggestion {
  QString name;
  SaveType type = SaveType::PlainText;
};
SaveSuggestion SuggestSave(const QString& name);

// The view holds a character for each unit of the kept text, but its document turns CR, U+2029,
// U+FDD0 and U+FDD1 into block breaks: those show as one-unit stand-ins.
QChar StandInFor(QChar unit);  // the unit itself when it needs none
// The characters shown for a carriage return and a paragraph separator: by default "\u240D" and
// "\u00B6"; the window picks ones its font can draw. Neither may itself need a stand-in.
void SetStandIns(QChar carriageReturn, QChar paragraphSeparator);
bool NeedsStandIn(QChar unit);
QString ForView(QStringView text);
// The same, sharing text's units when none needs a stand-in.
QString ForView(const QString& text);

// Text a user pastes or drops: CR LF and CR become LF.
QString NormalizeLineBreaks(QStringView text);

}  // namespace TextEditorFormat
