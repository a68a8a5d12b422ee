#pragma once

#include <QString>

// What an editor hands text recovery for one unsaved document. Fields carry the record's keys in
// the order the record stores them. Text recovery owns the copy it is given.
struct TextRecoverySnapshot {
  QString ID;               // the document's recovery identifier, 32 upper-case hex digits
  QString Revision;         // the editor's revision stamp at the moment of the snapshot
  double When = 0;          // seconds since 1970-01-01 00:00 UTC, with fraction
  QString Title;            // the window's title
  QString Text;             // the whole text, line endings as they stand
  QString SourcePath;       // absolute path of the document's file; empty without one
  QString LoadedSignature;  // signature of the file as last opened or saved; empty without file
  qint64 Encoding = 0;      // a TextEncodingRegistry code
  QString LineEnding;       // "LF", "CRLF" or "CR"
  bool BOM = false;
};
