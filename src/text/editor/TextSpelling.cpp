#include "text/editor/TextSpelling.h"

#include <QFile>

#ifdef NORVALK_HAVE_HUNSPELL
#include <hunspell.h>
#endif

struct TextSpelling::Handle {
#ifdef NORVALK_HAVE_HUNSPELL
  Hunhandle* hunspell = nullptr;
#endif
};

TextSpelling::TextSpelling() : mHandle(std::make_unique<Handle>()) {
#ifdef NORVALK_HAVE_HUNSPELL
  const QString aff = QStringLiteral("/usr/share/hunspell/en_US.aff");
  const QString dic = QStringLiteral("/usr/share/hunspell/en_US.dic");
  if (QFile::exists(aff) && QFile::exists(dic))
    mHandle->hunspell = Hunspell_create(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
#endif
}

TextSpelling::~TextSpelling() {
#ifdef NORVALK_HAVE_HUNSPELL
  if (mHandle->hunspell) Hunspell_destroy(mHandle->hunspell);
#endif
}

TextSpelling& TextSpelling::Shared() {
  static TextSpelling spelling;
  return spelling;
}

bool TextSpelling::IsAvailable() const {
#ifdef NORVALK_HAVE_HUNSPELL
  return mHandle->hunspell != nullptr;
#else
  return false;
#endif
}

bool TextSpelling::IsCorrect(const QString& word) {
  if (!IsAvailable() || word.isEmpty()) return true;
  const auto known = mKnown.constFind(word);
  if (known != mKnown.constEnd()) return *known;
  bool correct = true;
#ifdef NORVALK_HAVE_HUNSPELL
  correct = Hunspell_spell(mHandle->hunspell, word.toUtf8().constData()) != 0;
#endif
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
    while (i < n && (line[i].isLetterOrNumber() || line[i].isMark() ||
                     ((line[i] == QLatin1Char('\'') || line[i] == QChar(0x2019)) && i + 1 < n && line[i + 1].isLetter()))) {
      digits = digits || line[i].isDigit();
      lower = lower || line[i].isLower();
      ++i;
    }
    const QString word = line.mid(start, i - start).toString();
    if (!digits && lower && word.size() > 1 && !IsCorrect(word)) found.append({start, i - start});
  }
  return found;
}
