#pragma once

#include <QByteArray>
#include <QStringList>

#include "controls/table/DesktopTableBRV.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"

// The grid's key for a key written as one character: the arrows as the table's codes 28-31,
// Return 13, Tab 9, Escape 27, Backspace 8, Delete 0xF728, Home 0xF729, End 0xF72B, Page Up and
// Down 0xF72C and 0xF72D, F1... from 0xF704; any other text is typed (its letter or digit key).
inline HexKey KeyFor(const QString& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  int code = Qt::Key_unknown;
  QString text = key;
  if (key.size() != 1) return HexKey(code, modifiers, text);
  const ushort c = key.at(0).unicode();
  const struct {
    ushort code;
    Qt::Key key;
  } named[] = {{DesktopTableBRV::kKeyLeft, Qt::Key_Left}, {DesktopTableBRV::kKeyRight, Qt::Key_Right},
               {DesktopTableBRV::kKeyUp, Qt::Key_Up},     {DesktopTableBRV::kKeyDown, Qt::Key_Down},
               {13, Qt::Key_Return},                      {9, Qt::Key_Tab},
               {27, Qt::Key_Escape},                      {8, Qt::Key_Backspace},
               {0xF728, Qt::Key_Delete},                  {0xF729, Qt::Key_Home},
               {0xF72B, Qt::Key_End},                     {0xF72C, Qt::Key_PageUp},
               {0xF72D, Qt::Key_PageDown}};
  for (const auto& entry : named) {
    if (entry.code != c) continue;
    // Named keys bring no text but their control character.
    if (c >= 0xF700) text.clear();
    return HexKey(entry.key, modifiers, text);
  }
  if (c >= 0xF704 && c <= 0xF704 + 34) {
    code = Qt::Key_F1 + (c - 0xF704);
    text.clear();
  } else if (key.at(0).isLetterOrNumber() && c < 128) {
    code = key.at(0).toUpper().unicode();
  }
  return HexKey(code, modifiers, text);
}

// A shown grid that counts its beeps and BytesChanged events.
struct HexFixture {
  HexFixture() {
    grid.Beeper = [this] { ++beeps; };
    grid.ShowMessage = [this](const QString& message) { messages << message; };
    grid.BytesChanged = [this](ctnHexEditorBRV*) { ++changes; };
    grid.show();
  }
  // Keys written as KeyFor takes them; "S-" holds Shift, "C-" holds Ctrl (Command).
  bool Press(QString key) {
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    while (key.size() > 2 && key.at(1) == '-') {
      if (key.at(0) == 'S') modifiers |= Qt::ShiftModifier;
      if (key.at(0) == 'C') modifiers |= Qt::ControlModifier;
      key = key.mid(2);
    }
    return grid.lstHex_KeyDown(KeyFor(key, modifiers));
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
  int beeps = 0;
  int changes = 0;
  QStringList messages;
};

#include <QLabel>
inline QString HexFixture::Status() const { return grid.lblStatus()->text(); }

inline QByteArray Bytes(qint64 count, char fill = 'a') { return QByteArray(count, fill); }
