#pragma once

#include <QString>

// A validated recovery record as an editor restores it. DecodedText is the stored text, decoded
// by the record reader; Revision and When are carried along but an editor does not use them.
struct TextRecoveryRecord {
  QString ID;
  QString Revision;
  double When = 0;
  QString Title;
  QString SourcePath;
  QString LoadedSignature;
  qint64 Encoding = 0;
  QString LineEnding;
  bool BOM = false;
  QString DecodedText;
};
