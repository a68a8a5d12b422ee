#pragma once

#include <QString>
#include <QStringList>

namespace GlobalLocalization {

// Fills ^0, ^1, ... in ascending order, each step over the text built so far. Nothing is
// translated. Only ^0 to ^9 are addressable: ^10 reads as ^1 followed by 0.
QString LocalizeBRV(const QString& text, const QStringList& values = {});

}  // namespace GlobalLocalization
