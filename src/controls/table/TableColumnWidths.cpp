/*
 * Turns the width text of table columns into whole points. Parse reads one expression into a kind
 * and a value, and Resolve applies it to the visible columns in two passes: points and percentages
 * are sized and summed first, then star columns divide the remainder by weight. ResolveLimit uses
 * the same parser for limit text. Nothing is kept between calls, so a new table width means
 * resolving again.
 */
#include "controls/table/TableColumnWidths.h"

#include <algorithm>
#include <cmath>

namespace TableColumnWidths {

namespace {

bool ParseNumber(const QString& text, double& value) {
  if (text.isEmpty()) return false;
  for (QChar ch : text)
    if (!(ch.isDigit() || ch == QLatin1Char('.'))) return false;
  bool ok = false;
  value = text.toDouble(&ok);
  return ok && std::isfinite(value);
}

}  // namespace

bool Parse(const QString& raw, Expression& out) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) {
    out = {Kind::Star, 1};
    return true;
  }
  double value = 0;
  if (text.endsWith(QLatin1Char('*'))) {
    const QString weight = text.left(text.size() - 1).trimmed();
    if (weight.isEmpty()) {
      out = {Kind::Star, 1};
      return true;
    }
    if (!ParseNumber(weight, value)) return false;
    out = {Kind::Star, value};
    return true;
  }
  if (text.endsWith(QLatin1Char('%'))) {
    if (!ParseNumber(text.left(text.size() - 1).trimmed(), value)) return false;
    out = {Kind::Percent, value};
    return true;
  }
  if (!ParseNumber(text, value)) return false;
  out = {Kind::Points, value};
  return true;
}

int ResolveLimit(const QString& text, int available) {
  if (text.trimmed().isEmpty()) return 0;
  Expression e;
  if (!Parse(text, e)) return 0;
  switch (e.kind) {
    case Kind::Points:
      return static_cast<int>(std::floor(e.value));
    case Kind::Percent:
      return static_cast<int>(std::floor(std::max(0, available) * e.value / 100.0));
    case Kind::Star:
      return 0;
  }
  return 0;
}

std::vector<int> Resolve(const std::vector<Column>& columns, int available) {
  available = std::max(0, available);
  std::vector<int> widths(columns.size(), 0);
  std::vector<Expression> parsed(columns.size());
  double used = 0;
  double weights = 0;
  auto clampTo = [](const Column& c, double w) {
    int v = static_cast<int>(std::floor(w));
    // The minimum is applied after the maximum and so wins a conflict: a maximum of 50 with a
    // minimum of 80 gives 80.
    if (c.maximum > 0) v = std::min(v, c.maximum);
    v = std::max(v, c.minimum);
    return std::max(1, v);
  };
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (!c.visible) continue;
    if (!Parse(c.width, parsed[i])) parsed[i] = {Kind::Star, 1};
    switch (parsed[i].kind) {
      case Kind::Points:
        widths[i] = clampTo(c, parsed[i].value);
        used += widths[i];
        break;
      case Kind::Percent:
        widths[i] = clampTo(c, available * parsed[i].value / 100.0);
        used += widths[i];
        break;
      case Kind::Star:
        weights += parsed[i].value;
        break;
    }
  }
  const double left = std::max(0.0, available - used);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i].visible || parsed[i].kind != Kind::Star) continue;
    // With 400 available and widths "100", "25%", "*" and "3*", the first two use 200 and the
    // stars get 50 and 150. Limits are applied to each share afterwards, and what a limit adds or
    // takes away is not spread over the other stars.
    const double share = weights > 0 ? left * parsed[i].value / weights : 0;
    widths[i] = clampTo(columns[i], share);
  }
  return widths;
}

}  // namespace TableColumnWidths
