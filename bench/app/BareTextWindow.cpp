// The peer of the window-opening benchmark: a bare Qt 6 window showing a file's text as UTF-8
// in a QPlainTextEdit, nothing else.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QPlainTextEdit edit;
  edit.resize(700, 550);
  if (argc > 1) {
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (file.open(QIODevice::ReadOnly)) edit.setPlainText(QString::fromUtf8(file.readAll()));
  }
  edit.show();
  return app.exec();
}
