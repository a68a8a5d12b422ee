// Run by the bus test on a real display with the screen reader's bridge on: a tree whose first
// row opens by Right and closes by Left once the listener says it hears ("go" on standard input).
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
  table.Events.RowExpanded = [&table](int) {
    table.AddRow({QStringLiteral("first"), QStringLiteral("1")});
    table.AddRow({QStringLiteral("second"), QStringLiteral("2")});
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
    step(Qt::Key_Right, "right");
    QTimer::singleShot(700, [&] { step(Qt::Key_Left, "left"); });
    QTimer::singleShot(1400, [&] {
      std::printf("done\n");
      std::fflush(stdout);
      QApplication::quit();
    });
  });
  QTimer::singleShot(30000, [] { QApplication::exit(2); });
  return app.exec();
}
