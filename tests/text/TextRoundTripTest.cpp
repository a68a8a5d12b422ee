#include "TextTestSupport.h"
#include "common/TestEnvironment.h"
#include "text/TextFileIO.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace TextTestSupport;

// Golden cases in fixtures/text/roundtrip/<case>/: "origin" is the file as found, "expect" the
// encoding, mark and line ending it must open with (and "choose", the encoding a user picks when
// asked), "expected" the bytes a save of the unchanged text writes when they are not "origin".
namespace {

QString CaseFolder(const QString& name) {
  return QStringLiteral(NORVALK_FIXTURES "/text/roundtrip/") + name;
}

QStringList Cases() {
  return QDir(QStringLiteral(NORVALK_FIXTURES "/text/roundtrip"))
      .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QHash<QString, QString> ReadExpect(const QString& folder) {
  QHash<QString, QString> values;
  const QByteArray text = ReadFile(folder + QStringLiteral("/expect"));
  for (const QByteArray& line : text.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
  }
  return values;
}

QString Ending(const QString& name) {
  if (name == QLatin1String("CRLF")) return QStringLiteral("\r\n");
  if (name == QLatin1String("CR")) return QStringLiteral("\r");
  return QStringLiteral("\n");
}

// Saves go through the files area's staged safe save, as in the program.
class RoundTrip : public ::testing::TestWithParam<QString> {};

TEST_P(RoundTrip, OpensAndSavesBackByteForByte) {
  const QString folder = CaseFolder(GetParam());
  const QByteArray origin = ReadFile(folder + QStringLiteral("/origin"));
  const QHash<QString, QString> expect = ReadExpect(folder);
  const QString expectedPath = folder + QStringLiteral("/expected");
  const QByteArray expected = QFile::exists(expectedPath) ? ReadFile(expectedPath) : origin;

  const QString file = TestEnvironment::NewScratchFolder(GetParam()) + QStringLiteral("/document.txt");
  WriteFile(file, origin);

  // Open, and decode again with the user's choice when the bytes do not tell.
  TextIO::Open open;
  open.File = file;
  TextIO::ReadResult opened = RunStep(open);
  if (expect.contains(QStringLiteral("choose"))) {
    ASSERT_EQ(opened.NeedEncoding, true);
    opened = RunStep(TextIO::MakeDecode(open, opened, expect.value(QStringLiteral("choose")).toLongLong()));
  }
  ASSERT_FALSE(opened.Error.has_value()) << opened.Error->toStdString();
  ASSERT_FALSE(opened.NeedEncoding);
  EXPECT_FALSE(opened.Text.contains(QLatin1Char('\r')));
  EXPECT_EQ(opened.EncodingCode, expect.value(QStringLiteral("encoding")).toLongLong());
  EXPECT_EQ(opened.BOM, expect.value(QStringLiteral("bom")) == QLatin1String("1"));
  EXPECT_EQ(opened.LineEnding, Ending(expect.value(QStringLiteral("ending"))));
  EXPECT_EQ(opened.Signature, TextFileIO::SignatureOf(origin));

  // Save the unchanged text over its own file with what the open reported.
  TextIO::PrepareSave prepare;
  prepare.File = file;
  prepare.CurrentFile = file;
  prepare.Text = opened.Text;
  prepare.LineEnding = opened.LineEnding;
  prepare.EncodingCode = opened.EncodingCode;
  prepare.BOM = opened.BOM;
  prepare.LoadedSignature = opened.Signature;
  const TextIO::PrepareSaveResult prepared = RunStep(prepare);
  ASSERT_FALSE(prepared.Error.has_value()) << prepared.Error->toStdString();
  EXPECT_EQ(prepared.Conflict, false);
  EXPECT_EQ(prepared.ReplaceTarget, false);
  EXPECT_EQ(prepared.Output, expected);

  const TextIO::WriteResult written = RunStep(TextIO::MakeWrite(prepare, prepared));
  EXPECT_EQ(written.Saved, true) << written.Error.value_or(QString()).toStdString();
  EXPECT_EQ(ReadFile(file), expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, RoundTrip, ::testing::ValuesIn(Cases()), [](const auto& info) {
  QString name = info.param;
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  return name.toStdString();
});

// A character the document's encoding cannot hold stops the save before anything is written.
TEST(SaveRefused, DestinationUnchangedWhenWindows1252CannotHoldAChar) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("refused"));
  const QString file = folder + QStringLiteral("/latin.txt");
  const QByteArray original("caf\xE9\r\n");
  WriteFile(file, original);
  TextIO::PrepareSave prepare;
  prepare.File = file;
  prepare.CurrentFile = file;
  prepare.Text = QString::fromUtf8("caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80\n");
  prepare.LineEnding = QStringLiteral("\r\n");
  prepare.EncodingCode = 1280;
  prepare.BOM = false;
  prepare.LoadedSignature = TextFileIO::SignatureOf(original);
  const TextIO::PrepareSaveResult prepared = RunStep(prepare);
  EXPECT_EQ(prepared.Error, QStringLiteral("Some characters cannot be saved in this encoding. Choose UTF-8 in "
                                           "Settings and save again."));
  EXPECT_TRUE(prepared.Output.isNull());
  EXPECT_EQ(ReadFile(file), original);
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("latin.txt")});
}

}  // namespace
