#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <memory>

// A small spelling layer over Hunspell's en_US dictionary, asked only for the lines on screen.
// Without the library or the dictionary every word counts as correct. Main thread only.
class TextSpelling {
 public:
  ~TextSpelling();
  static TextSpelling& Shared();

  bool IsAvailable() const;
  bool IsCorrect(const QString& word);
  // (start, length) of each misspelled word of a line: runs of letters with inner apostrophes;
  // words holding digits or written in capitals only are left alone.
  QList<QPair<qsizetype, qsizetype>> Misspellings(QStringView line);

 private:
  TextSpelling();
  struct Handle;
  std::unique_ptr<Handle> mHandle;
  QHash<QString, bool> mKnown;
};
