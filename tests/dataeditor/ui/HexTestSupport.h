#pragma once

#include <QByteArray>
#include <QStringList>

#include "controls/table/DesktopTableBRV.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"

// A shown grid that counts its beeps and BytesChanged events, with the keyboard state under the
// test's control.
struct HexFixture {
  HexFixture() {
    grid.Beeper = [this] { ++beeps; };
    grid.ShowMessage = [this](const QString& message) { messages << message; };
    grid.BytesChanged = [this](ctnHexEditorBRV*) { ++changes; };
    grid.lstHex()->KeyboardState = [this] { return modifiers; };
    grid.show();
  }
  // Keys as the list's key handler sees them; "S-" holds Shift, "C-" holds Ctrl (Command).
  bool Press(QString key) {
    modifiers = Qt::NoModifier;
    while (key.size() > 2 && key.at(1) == '-') {
      if (key.at(0) == 'S') modifiers |= Qt::ShiftModifier;
      if (key.at(0) == 'C') modifiers |= Qt::ControlModifier;
      key = key.mid(2);
    }
    const bool used = grid.lstHex_KeyDown(key);
    modifiers = Qt::NoModifier;
    return used;
  }
  QString Hex() const { return QString::fromLatin1(grid.Data().toHex().toUpper()); }
  QString Status() const;
  int Rows() const { return grid.lstHex()->RowCount(); }
  QStringList Row(int row) const {
    QStringList texts;
    for (int c = 0; c < 18; ++c) texts << grid.lstHex()->CellTextAt(row, c);
    return texts;
  }

  ctnHexEditorBRV grid;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  int beeps = 0;
  int changes = 0;
  QStringList messages;
};

#include <QLabel>
inline QString HexFixture::Status() const { return grid.lblStatus()->text(); }

inline QByteArray Bytes(qint64 count, char fill = 'a') { return QByteArray(count, fill); }
