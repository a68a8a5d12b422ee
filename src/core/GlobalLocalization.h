#pragma once

#include <QString>
#include <QStringList>

namespace GlobalLocalization {

// Fills ^0, ^1, ... in ascending order, each step over the text built so far. Nothing is
// translated. Only ^0 to ^9 are addressable: ^10 reads as ^1 followed by 0.
QString LocalizeBRV(const QString& text, const QStringList& values = {});

// A localizable constant: the text stored under "Class.kName" for `language` (empty: the user's
// language, the installed translators), else its English text.
QString LocalizedConstant(const char* key, const QString& english, const QString& language = QString());

}  // namespace GlobalLocalization
