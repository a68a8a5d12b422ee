// Run by the bus test on a real display with the screen reader's bridge on: a tree whose first
// row, heard closed first, opens by Right and closes by Left once the listener says it hears
// ("go" on standard input); its rows arrive a moment after it opens.
#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include "controls/table/DesktopTableBRV.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  DesktopTableBRV table;
  table.SetColumnCount(2);
  table.SetColumnHeaderAt(0, QStringLiteral("Key"));
  table.SetColumnHeaderAt(1, QStringLiteral("Value"));
  table.AllowExpandableRows = true;
  // The rows come a moment after the row opens, as from a tree window's worker.
  table.Events.RowExpanded = [&table](int row) {
    QTimer::singleShot(300, &table, [&table, row] {
      if (!table.RowExpandedAt(row)) return;
      table.AddRowAt(row + 1, {QStringLiteral("first"), QStringLiteral("1")}, 1);
      table.AddRowAt(row + 2, {QStringLiteral("second"), QStringLiteral("2")}, 1);
    });
  };
  table.AddExpandableRow({QStringLiteral("root"), QStringLiteral("{2}")});
  table.AddRow({QStringLiteral("alone"), QStringLiteral("true")});
  table.setAccessibleName(QStringLiteral("Nodes"));
  table.resize(300, 200);
  table.show();
  table.activateWindow();
  QApplication::setActiveWindow(&table);
  table.setFocus();
  table.SetSelectedRowIndex(0);

  auto step = [&table](Qt::Key key, const char* said) {
    std::printf("%s\n", said);
    std::fflush(stdout);
    QTest::keyClick(&table, key);
  };
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char line[16] = {};
    if (read(STDIN_FILENO, line, sizeof line - 1) <= 0) {
      input.setEnabled(false);
      return;
    }
    input.setEnabled(false);
    // Down and Up first: the reader has heard the closed row before it opens.
    step(Qt::Key_Down, "down");
    QTimer::singleShot(300, [&] { step(Qt::Key_Up, "up"); });
    QTimer::singleShot(600, [&] { step(Qt::Key_Right, "right"); });
    QTimer::singleShot(1500, [&] { step(Qt::Key_Left, "left"); });
    QTimer::singleShot(2200, [&] {
      std::printf("done\n");
      std::fflush(stdout);
      QApplication::quit();
    });
  });
  QTimer::singleShot(30000, [] { QApplication::exit(2); });
  return app.exec();
}
