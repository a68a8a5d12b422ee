/*
 * Runs widget tests in a private home without a display; both settings must precede the
 * QApplication constructor.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"

int main(int argc, char** argv) {
  TestEnvironment::IsolateHome();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral(NORVALK_APP_NAME));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
