#pragma once

#include <QString>

#include <vector>

// The column-width syntax of tables: a number of points ("128"), a share of the table's width
// ("42%"), or a share of what is left after those ("*", "2*"; an empty expression counts as "*").
namespace TableColumnWidths {

enum class Kind { Points, Percent, Star };

struct Expression {
  Kind kind = Kind::Star;
  double value = 1;
};

// False for text that is none of the forms above.
bool Parse(const QString& text, Expression& out);

// A minimum or maximum expression in points for that available width; 0 for empty or unparsable
// text, and for "*" forms, which mean nothing as a limit.
int ResolveLimit(const QString& text, int available);

struct Column {
  QString width;
  int minimum = 0;  // points; 0 means none
  int maximum = 0;  // points; 0 or less means none
  bool visible = true;
};

// Widths in points for every column (hidden ones get 0). Points and percentages come first, the
// star columns share what is left by weight; every visible column ends inside its limits, at
// least 1 point wide.
std::vector<int> Resolve(const std::vector<Column>& columns, int available);

}  // namespace TableColumnWidths
