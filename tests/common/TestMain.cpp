/*
 * Runs a test program without widgets in a private home, prepared before QCoreApplication exists.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"

int main(int argc, char** argv) {
  TestEnvironment::IsolateHome();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral(NORVALK_APP_NAME));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
