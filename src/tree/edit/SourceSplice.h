#pragma once

#include "tree/ContentWorkerRequest.h"

#include <QByteArray>

// The one splice of every tree edit, and the blanks an edit steps over, on the UTF-8 source text.
namespace SourceSplice {

// text with [start, end) replaced by the UTF-8 replacement; raises a readable failure for a
// range outside the text.
QByteArray Replace(const QByteArray& text, qint64 start, qint64 end, const QByteArray& replacement);
// The offset past the blanks (space, tab, line ends) from offset on.
qint64 SkipSpace(const QByteArray& text, qint64 offset);
// The range where after differs from before, found from both ends: the longest run of bytes
// they begin with, and the longest of the rest they end with.
ContentWork::ChangedSpan Difference(const QByteArray& before, const QByteArray& after);

}  // namespace SourceSplice
