#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <QPointer>

#include <functional>
#include <memory>

// A small spelling layer over Hunspell's en_US dictionary, asked only for the lines on screen.
// Without the library or the dictionary every word counts as correct. The dictionary loads on a
// worker from the first use on; otherwise main thread only.
class TextSpelling {
 public:
  ~TextSpelling();
  static TextSpelling& Shared();

  // Whether the dictionary is there, once it has loaded (waiting for that).
  bool IsAvailable() const;
  // Whether it has loaded and is there, without waiting: a paint asks this.
  bool IsReady() const;
  // Runs then on the main thread once the dictionary has loaded, unless context is gone; at
  // once when it already has.
  void WhenLoaded(QObject* context, std::function<void()> then);
  bool IsCorrect(const QString& word);
  // (start, length) of each misspelled word of a line: runs of letters with inner apostrophes;
  // words holding digits or written in capitals only are left alone.
  QList<QPair<qsizetype, qsizetype>> Misspellings(QStringView line);

 private:
  TextSpelling();
  void Loaded();
  struct Handle;
  std::shared_ptr<Handle> mHandle;
  QList<QPair<QPointer<QObject>, std::function<void()>>> mWaiting;
  QHash<QString, bool> mKnown;
};
