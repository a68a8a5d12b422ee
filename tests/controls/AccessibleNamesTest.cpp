#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTableView>

#include "controls/AccessibleNames.h"

// A control takes the name of the label beside it as a reader hears it: no access-key marks,
// no closing colon, shown ampersands kept, markup dropped.
TEST(AccessibleNames, AControlIsNamedAfterItsLabel) {
  const struct {
    const char* label;
    const char* name;
  } cases[] = {
      {"Tables", "Tables"},       {"&Structure:", "Structure"}, {"R&&D notes", "R&D notes"},
      {"<b>Record</b>", "Record"}, {"  Two\nlines : ", "Two lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QLabel label(QString::fromUtf8(c.label));
    QTableView table;
    AccessibleNames::NameAfterLabel(&table, &label);
    EXPECT_EQ(table.accessibleName(), QString::fromUtf8(c.name));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&table)->text(QAccessible::Name), QString::fromUtf8(c.name));
  }
}
