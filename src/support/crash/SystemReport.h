#pragma once

#include <QString>

#include "platform/SystemReportSources.h"

// The report text: build, host, executable, hardware, memory and network sections and, when
// detailed (and not sandboxed), the tail of this program's journal and the CPU summary. Values
// that identify the computer or the user are withheld, and the home folder is written as "~".
// `silent` has no effect here: a journal that cannot be read is only logged.
QString BuildSystemProfile(const SystemReportSources& sources, bool detailed, bool silent);

// The running machine's sources with the tool runner (stopped by `cancelled`).
SystemReportSources SystemProfileSources(std::function<bool()> cancelled = {});

// The value written in place of an identifying one.
inline constexpr char kWithheldValue[] = "(withheld)";
// How much of the journal's end the report keeps.
inline constexpr qsizetype kJournalTail = 10000;

// The build's date for the report; the application shell sets it at start-up.
void SetSystemReportBuildDate(const QDateTime& date);
