#include "controls/NumberEntry.h"

#include <QLocale>

#include <cmath>

#include "core/UniversalExtension.h"

bool NumberEntry::Swallows(const QString& key, const QString& text, int selectionStart) const {
  if (!Active()) return false;
  const QString decimal = QLocale().decimalPoint();
  const int code = key.isEmpty() ? 0 : key.at(0).unicode();
  const bool digit = key.size() == 1 && key.at(0) >= u'0' && key.at(0) <= u'9';
  if (digit) return false;
  if (key == decimal && (CurrencyField || AllowDecimal)) return text.contains(decimal);
  // Currency takes precedence: no sign there.
  if (!CurrencyField && key == QLatin1String("-") && AllowNegative && selectionStart == 0) return false;
  if (key.isEmpty() || code <= 31) return false;
  if (!CurrencyField && key == QLatin1String("+") && AllowFirstPlus && selectionStart == 0) return false;
  return true;
}

std::optional<QString> NumberEntry::Normalised(const QString& text) const {
  if (!Active()) return std::nullopt;
  const QLocale locale;
  const QString decimal = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  const bool decimals = CurrencyField || AllowDecimal;
  QString s = text.trimmed();
  if (AllowEmpty && (s.isEmpty() || s == QLatin1String("-"))) return std::nullopt;
  if (s.isEmpty()) return text == QLatin1String("0") ? std::nullopt : std::optional<QString>(QStringLiteral("0"));
  if (!group.isEmpty()) s.remove(group);

  QString n;
  bool sawDigit = false;
  bool sawPoint = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c >= u'0' && c <= u'9') {
      n.append(c);
      sawDigit = true;
    } else if (s.mid(i, decimal.size()) == decimal) {
      // Without decimals the whole part is the number: 12.9 is 12, not 129.
      if (!decimals) break;
      if (!sawPoint) n.append(u'.');
      sawPoint = true;
      i += decimal.size() - 1;
    } else if (c == u'-' && i == 0 && AllowNegative) {
      n = QStringLiteral("-");
    }
  }
  QString result;
  if (!sawDigit) {
    result = AllowEmpty ? QString() : QStringLiteral("0");
  } else {
    const qsizetype point = n.indexOf(u'.');
    int d = point < 0 ? 0 : static_cast<int>(n.size() - point - 1);
    double v = n.toDouble();
    if (!AllowNegative) v = std::abs(v);
    if (CurrencyField) {
      result = QString::number(std::round(v * 100) / 100, 'f', 2);
    } else {
      if (!AllowDecimal) d = 0;
      result = UniversalExtension::Double2StrBRV(v, false, d >= 1 ? d : -1);
    }
    result.replace(u'.', decimal);
  }
  if (result == text) return std::nullopt;
  return result;
}
