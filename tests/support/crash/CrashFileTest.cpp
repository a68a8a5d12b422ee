/*
 * Pins down the text of a handled crash from both ends. A CrashDetails is either filled by hand or
 * drawn from an exception by DescribeException, then BuildCrashText puts it after a header, and
 * the result is compared in full or line by line. The limits on field length, frame length and
 * total stack size are tested with input that goes past them. The last test takes a stack recorded
 * at run time and checks it against the address of a function in this program.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <dlfcn.h>

#include "core/RuntimeException.h"
#include "support/crash/BugReporter.h"

namespace {

// Five lines and a closing line break. With the blank line that BuildCrashText adds, "Context:"
// lands at index 6 when the text is split, which the indices in TextLimits rely on.
const QString kHeader = QStringLiteral("Brevant handled crash\nApplication: Norvalk\nVersion: 1\nSession: s\nSession started: t\n");

TEST(CrashFile, ExceptionWithEmptyMessageAndNoStack) {
  BugReporter::CrashDetails d;
  d.context = QStringLiteral("RuntimeException");
  d.hasException = true;
  d.exceptionName = QStringLiteral("RuntimeException");
  // An empty message still gets its line, and the stack title is written even without frames, with
  // no line break after it.
  EXPECT_EQ(BugReporter::BuildCrashText(kHeader, d),
            kHeader + "\nContext: RuntimeException\nException: RuntimeException\nMessage: \nError number: 0\n"
                      "------> Velm Stack <------");
}

TEST(CrashFile, NoExceptionWithAndWithoutExtra) {
  BugReporter::CrashDetails d;
  d.context = QStringLiteral("c");
  EXPECT_EQ(BugReporter::BuildCrashText(kHeader, d), kHeader + "\nContext: c");
  d.extra = QStringLiteral("more");
  EXPECT_EQ(BugReporter::BuildCrashText(kHeader, d), kHeader + "\nContext: c\nExtra details: more");
}

TEST(CrashFile, TextLimits) {
  BugReporter::CrashDetails d;
  d.context = QString(10000, 'c');
  d.hasException = true;
  d.message = QString(40000, 'm');
  d.extra = QString(200000, 'e');
  d.frames = {QString(9000, QChar(0x00e9))};  // two bytes each in UTF-8
  const QStringList lines = BugReporter::BuildCrashText(kHeader, d).split('\n');
  EXPECT_EQ(lines[6], "Context: " + QString(8192, 'c'));
  EXPECT_EQ(lines[8], "Message: " + QString(32768, 'm'));
  // The limit counts characters, not bytes: 9,000 are cut to 8,192, which still take 16,384 bytes
  // in UTF-8.
  EXPECT_EQ(lines[11], QString(8192, QChar(0x00e9)));
  EXPECT_EQ(lines[12], "Extra details: " + QString(131072, 'e'));
}

TEST(CrashFile, FrameBudget) {
  BugReporter::CrashDetails d;
  d.hasException = true;
  for (int i = 0; i < 200; ++i) d.frames << QString(4000, QChar('a' + i % 26));
  const QString text = BugReporter::BuildCrashText(kHeader, d);
  // 27 is the length of the title together with its line break.
  const QString stack = text.mid(text.indexOf("------> Velm Stack <------\n") + 27);
  const QStringList frames = stack.split('\n');
  // Frame 132 starts at 524,000 bytes and is written; 133 starts at 528,000 and is not.
  ASSERT_EQ(frames.size(), 132);
  // The frame that crosses the budget is written whole: all 4,000 characters, here 'b', as 131 %
  // 26 is 1.
  EXPECT_EQ(frames.last(), d.frames[131]);
}

TEST(CrashFile, DescribesARuntimeException) {
  const RuntimeException error(QStringLiteral("bad\nthing"), 7);
  const BugReporter::CrashDetails d = BugReporter::DescribeException(QStringLiteral("ctx"), &error, QString());
  EXPECT_TRUE(d.hasException);
  EXPECT_EQ(d.exceptionName, QStringLiteral("RuntimeException"));
  EXPECT_EQ(d.message, QStringLiteral("bad\nthing"));
  EXPECT_EQ(d.errorNumber, 7);
  const std::out_of_range other("range");
  EXPECT_EQ(BugReporter::DescribeException(QString(), &other, QString()).exceptionName, "std::out_of_range");
  EXPECT_FALSE(BugReporter::DescribeException(QString(), nullptr, QString()).hasException);
}

// Kept out of line so that the stack has a frame for this function, which the offset check below
// looks for.
__attribute__((noinline)) RuntimeException MakeHere() { return RuntimeException(QStringLiteral("made here")); }

TEST(CrashFile, TheStackIsModuleNamesAndOffsets) {
  const RuntimeException made = MakeHere();
  const RuntimeException copy = made;  // a caught copy keeps where it was made
  ASSERT_GT(made.FrameCount(), 2);
  ASSERT_LE(made.FrameCount(), RuntimeException::kMaxFrames);
  const BugReporter::CrashDetails d = BugReporter::DescribeException(QStringLiteral("ctx"), &copy, QString());
  ASSERT_EQ(d.frames.size(), made.FrameCount());
  const QRegularExpression form(QStringLiteral("^\\d+  [^/ ]+ \\+ 0x[0-9a-f]+$"));
  for (const QString& frame : d.frames) EXPECT_TRUE(form.match(frame).hasMatch()) << frame.toStdString();

  // One of the innermost frames (the constructor may stand first when not inlined) lies in
  // MakeHere, at its offset in this test program.
  Dl_info here {};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&MakeHere), &here), 0);
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  // Frames hold offsets from the load address of their module, so the same base is taken off the
  // function's address.
  const qulonglong start = reinterpret_cast<quintptr>(&MakeHere) - reinterpret_cast<quintptr>(here.dli_fbase);
  bool found = false;
  for (const QString& frame : d.frames.mid(0, 3)) {
    // A frame such as "0  program + 0x1a2b" gives four parts, because the empty one between the
    // two spaces is dropped.
    const QStringList parts = frame.split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 4);
    const qulonglong offset = parts[3].mid(2).toULongLong(nullptr, 16);
    // A return address lies past the function's first byte, hence the strict lower bound; 1024
    // bytes stands for the most the function may take up.
    if (parts[1] == program && offset > start && offset < start + 1024) found = true;
  }
  EXPECT_TRUE(found) << d.frames.mid(0, 3).join(" | ").toStdString();

  const QString text = BugReporter::BuildCrashText(QStringLiteral("Header\n"), d);
  EXPECT_TRUE(text.contains(QStringLiteral("------> Velm Stack <------\n0  ")));
  EXPECT_FALSE(text.contains(QCoreApplication::applicationDirPath()));
}

}  // namespace
