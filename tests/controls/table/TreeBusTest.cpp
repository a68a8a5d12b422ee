// A tree row opened or closed by keys as a screen reader hears it on the real accessibility bus:
// the platform's bridge drops the expanded state change, so what reaches the reader is the row
// told again as the focus, its new state and its rows in its description, once its rows are in
// (they come a moment after it opens, as from a worker). (The bridge hands a
// tree item over as a table cell.) The bus, a display
// and a listener are started where the machine has them; elsewhere the test says what is missing.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace {

// What is missing to hear the bus here, or empty.
QString MissingForTheBus() {
  for (const char* tool : {"dbus-run-session", "Xvfb"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
  if (!QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
    return QStringLiteral("at-spi-bus-launcher (at-spi2-core) is not installed");
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
  if (!python.waitForFinished(20000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
    return QStringLiteral("python3-pyatspi is not installed");
  return {};
}

// The listener's lines after the probe's line `after` and before the next line of the probe.
QStringList After(const QStringList& lines, const QString& after) {
  QStringList found;
  bool in = false;
  for (const QString& line : lines) {
    if (line == QLatin1String("down") || line == QLatin1String("up") || line == QLatin1String("right") ||
        line == QLatin1String("left") || line == QLatin1String("done")) {
      in = line == after;
      continue;
    }
    if (in) found << line;
  }
  return found;
}

}  // namespace

TEST(TreeOnTheBus, ARowOpenedOrClosedByKeysIsToldWithItsNewState) {
  if (const QString missing = MissingForTheBus(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  QProcess listener;
  listener.setProcessChannelMode(QProcess::SeparateChannels);
  listener.start(QStringLiteral("dbus-run-session"),
                 {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), QStringLiteral(NORVALK_TREE_BUS_LISTENER),
                  QStringLiteral(NORVALK_TREE_BUS_PROBE)});
  ASSERT_TRUE(listener.waitForFinished(90000)) << "the listener did not end";
  const QStringList lines = QString::fromUtf8(listener.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QString told = lines.join(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("SKIP "))) GTEST_SKIP() << lines.first().toStdString();
  ASSERT_TRUE(lines.contains(QStringLiteral("done"))) << told.toStdString() << "\n"
                                                      << listener.readAllStandardError().toStdString();
  const struct {
    const char* key;
    const char* heard;
  } steps[] = {{"up", "focus: table cell \"root, {2}\" | level 1, collapsed"},
               {"right", "focus: table cell \"root, {2}\" | level 1, expanded, 2 items"},
               {"left", "focus: table cell \"root, {2}\" | level 1, collapsed"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    const QStringList heard = After(lines, QString::fromLatin1(step.key));
    EXPECT_TRUE(heard.contains(QString::fromUtf8(step.heard))) << told.toStdString();
    EXPECT_EQ(heard.filter(QRegularExpression(QStringLiteral("^focus:"))).size(), 1) << "one focus a key: " << told.toStdString();
  }
}
