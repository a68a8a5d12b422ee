#pragma once

struct sqlite3;

namespace SQLDatabaseTasks {

// The record filter's test as two SQL functions of every connection:
//   norvalk_contains_case(value, text): value is not NULL or a BLOB and its text form contains
//     text, byte for byte; the same rows as instr(CAST(value AS TEXT), text) > 0.
//   norvalk_contains(value, text): the same with the letter case of both sides folded by Unicode's
//     simple case folding ("ZÜRICH" finds "Zürich", "ΣΊΣΥΦΟΣ" finds "σίσυφος"); a match starts
//     at a character of the value, and a byte that begins no well-formed UTF-8 character is
//     compared as it stands. For ASCII text the rows of instr(lower(...), lower(text)) > 0.
// Both give 0 or 1 and never copy the value, which lower() and CAST do for every row; an INTEGER
// or REAL value is not even written out as text when the filter holds a character that text
// never has (a letter other than those of "e", "Inf" and "NaN").
int RegisterFilterMatch(sqlite3* handle);

}  // namespace SQLDatabaseTasks
