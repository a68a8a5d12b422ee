/*
 * Searches and measures text for the controls, touching a control solely through the callbacks
 * passed in, so no widget class is needed here.
 */
#include "controls/TextEditing.h"

namespace TextEditing {

qsizetype TrailingLineEndLength(const QString& text) {
  if (text.endsWith(QLatin1String("\r\n"))) return 2;
  if (text.endsWith(u'\r') || text.endsWith(u'\n')) return 1;
  return 0;
}

void Replace(const std::function<QString()>& text, const std::function<void(int start, int length)>& select,
             const std::function<void(const QString& replacement)>& insert, const QString& find,
             const QString& replacement, bool all) {
  if (find.isEmpty()) return;
  qsizetype position = 0;
  do {
    // Read afresh on each pass, since insert changed it: with "a" to "aa", "aba" becomes "aaba",
    // then "aabaa", and position goes 0, 2, 5.
    const qsizetype at = text().indexOf(find, position, Qt::CaseInsensitive);
    if (at < 0) return;
    select(static_cast<int>(at), static_cast<int>(find.size()));
    insert(replacement);
    position = at + replacement.size();
  } while (all);
}

}  // namespace TextEditing
