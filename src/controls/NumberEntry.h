#pragma once

#include <QString>

#include <optional>

// Key filtering and normalisation of the number and currency modes of the text controls.
// Separators are the user's locale's: grouping marks are dropped, the decimal separator is the
// only decimal point, and a field without decimals keeps the whole part of a number.
struct NumberEntry {
  bool NumberField = false;
  bool CurrencyField = false;
  bool AllowNegative = false;
  bool AllowDecimal = false;
  bool AllowEmpty = false;
  bool AllowFirstPlus = false;

  bool Active() const { return NumberField || CurrencyField; }
  // True when the typed key must be swallowed.
  bool Swallows(const QString& key, const QString& text, int selectionStart) const;
  // The text the field should show after focus loss; none when it stays as it is.
  std::optional<QString> Normalised(const QString& text) const;
};
