/*
 * Loads a Hunspell dictionary on a worker thread and then answers word checks from it through a
 * cache. The worker fills the handle, sets the loaded flag, wakes blocked callers and queues
 * Loaded, which runs the waiting callbacks. IsReady only looks at the flag, while IsAvailable, and
 * so IsCorrect and Misspellings, block until it is set.
 */
#include "text/editor/TextSpelling.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef NORVALK_HAVE_HUNSPELL
#include <hunspell.h>
#endif

struct TextSpelling::Handle {
#ifdef NORVALK_HAVE_HUNSPELL
  Hunhandle* hunspell = nullptr;
#endif
  std::atomic_bool loaded{false};
  std::mutex mutex;
  std::condition_variable done;
  std::thread loader;
};

TextSpelling::TextSpelling() : mHandle(std::make_shared<Handle>()) {
  // Reading the dictionary takes longer than a window takes to show: a worker does it, and
  // paints before it is done go without marks.
  mHandle->loader = std::thread([handle = mHandle.get(), this] {
#ifdef NORVALK_HAVE_HUNSPELL
    const QString aff = QStringLiteral("/usr/share/hunspell/en_US.aff");
    const QString dic = QStringLiteral("/usr/share/hunspell/en_US.dic");
    if (QFile::exists(aff) && QFile::exists(dic))
      handle->hunspell = Hunspell_create(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
#endif
    {
      // Setting the flag under the mutex keeps IsAvailable from missing the wake-up between its
      // check and its sleep.
      std::lock_guard<std::mutex> lock(handle->mutex);
      handle->loaded.store(true);
    }
    handle->done.notify_all();
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [this] { Loaded(); }, Qt::QueuedConnection);
  });
}

TextSpelling::~TextSpelling() {
  // The worker uses the handle and this, so it must end before either goes and before hunspell is
  // read below.
  if (mHandle->loader.joinable()) mHandle->loader.join();
#ifdef NORVALK_HAVE_HUNSPELL
  if (mHandle->hunspell) Hunspell_destroy(mHandle->hunspell);
#endif
}

TextSpelling& TextSpelling::Shared() {
  static TextSpelling spelling;
  return spelling;
}

void TextSpelling::Loaded() {
  const auto waiting = std::exchange(mWaiting, {});
  for (const auto& [context, then] : waiting)
    if (context) then();
}

void TextSpelling::WhenLoaded(QObject* context, std::function<void()> then) {
  if (mHandle->loaded.load()) {
    then();
    return;
  }
  // Loaded() is queued after the flag is set, so this is run by it.
  mWaiting.append({QPointer<QObject>(context), std::move(then)});
}

bool TextSpelling::IsAvailable() const {
  std::unique_lock<std::mutex> lock(mHandle->mutex);
  mHandle->done.wait(lock, [this] { return mHandle->loaded.load(); });
  return IsReady();
}

bool TextSpelling::IsReady() const {
  // The worker writes hunspell before it sets the flag, so the pointer may be read only after this
  // check.
  if (!mHandle->loaded.load()) return false;
#ifdef NORVALK_HAVE_HUNSPELL
  return mHandle->hunspell != nullptr;
#else
  return false;
#endif
}

bool TextSpelling::IsCorrect(const QString& word) {
  if (word.isEmpty() || !IsAvailable()) return true;
  const auto known = mKnown.constFind(word);
  if (known != mKnown.constEnd()) return *known;
  bool correct = true;
#ifdef NORVALK_HAVE_HUNSPELL
  correct = Hunspell_spell(mHandle->hunspell, word.toUtf8().constData()) != 0;
#endif
  // Emptying the cache loses no answers, only the time to ask Hunspell again.
  if (mKnown.size() > 100000) mKnown.clear();  // bounded: a long session sees many words
  mKnown.insert(word, correct);
  return correct;
}

QList<QPair<qsizetype, qsizetype>> TextSpelling::Misspellings(QStringView line) {
  QList<QPair<qsizetype, qsizetype>> found;
  if (!IsAvailable()) return found;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n) {
    if (!line[i].isLetterOrNumber()) {
      ++i;
      continue;
    }
    const qsizetype start = i;
    bool digits = false;
    bool lower = false;
    // An apostrophe counts only before a letter: "don't" is one word, while "dogs'" ends at the s.
    while (i < n && (line[i].isLetterOrNumber() || line[i].isMark() ||
                     ((line[i] == QLatin1Char('\'') || line[i] == QChar(0x2019)) && i + 1 < n && line[i + 1].isLetter()))) {
      digits = digits || line[i].isDigit();
      lower = lower || line[i].isLower();
      ++i;
    }
    const QString word = line.mid(start, i - start).toString();
    // In "teh NATO x2", NATO has no lower-case letter and x2 holds a digit, so only teh is looked
    // up; if unknown, it gives (0, 3).
    if (!digits && lower && word.size() > 1 && !IsCorrect(word)) found.append({start, i - start});
  }
  return found;
}
