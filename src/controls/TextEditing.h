#pragma once

#include <QString>

#include <functional>

// Editing steps the single- and multi-line text controls share.
namespace TextEditing {

// How long the line end at the end of the text is: 2 for CR LF, 1 for CR or LF, else 0.
qsizetype TrailingLineEndLength(const QString& text);

// Replaces the first (or every) occurrence of find, ignoring case, by selecting it and inserting
// the replacement through the control; the search goes on after the inserted text, so a
// replacement that contains find is not searched again. An empty find does nothing.
void Replace(const std::function<QString()>& text, const std::function<void(int start, int length)>& select,
             const std::function<void(const QString& replacement)>& insert, const QString& find,
             const QString& replacement, bool all);

}  // namespace TextEditing
