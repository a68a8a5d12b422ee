/*
 * Lets table tests run against fixed answers instead of the live window and clock. The constructor
 * points the base's clock and keyboard hooks at plain fields, and the overrides read fields too,
 * so a test changes an answer by assigning to one. The free functions at the end reach a table's
 * saved layout under the prefix the table itself uses.
 */
#pragma once

#include <QStringList>

#include "controls/table/DesktopTableBRV.h"
#include "core/Dictionary.h"
#include "prefs/CorePreferences.h"

// A table with the platform's answers pinned down: no scroll-bar width, focus as the test says,
// and a clock the test moves by hand.
class TestTable : public DesktopTableBRV {
 public:
  TestTable() {
    resize(400, 300);
    MicrosecondClock = [this] { return now; };
    KeyboardState = [this] { return modifiers; };
  }
  int LegacyScrollerWidth() const override { return scroller; }
  bool IsActiveTable() const override { return active; }
  bool IsFocusedTable() const override { return focused; }

  void AddRows(const QStringList& firstColumn) {
    for (const QString& text : firstColumn) AddRow({text});
  }

  double now = 50'000'000;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  int scroller = 0;
  bool active = true;
  bool focused = true;

  using DesktopTableBRV::CellContentWidthForSizing;
  using DesktopTableBRV::PaintRowAdornments;
  using DesktopTableBRV::SizingExtraWidth;
  using DesktopTableBRV::keyPressEvent;
};

// A key that was never stored gives an empty dictionary rather than an error.
inline Dictionary StoredLayout(const QString& layoutKey) {
  return CorePreferences::GetPrefsDictionaryValue(DesktopTableBRV::kLayoutPrefix + layoutKey).value_or(Dictionary());
}

inline void StoreLayout(const QString& layoutKey, const Dictionary& layout) {
  CorePreferences::SetPrefsDictionaryValue(DesktopTableBRV::kLayoutPrefix + layoutKey, layout);
}
