// Round trips against the peers: Python's plistlib makes the fixtures and checks what we
// write; plistutil (libplist) converts between the forms for a subset it handles.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>

#include "common/TestEnvironment.h"
#include "dataeditor/plist/PlistTestSupport.h"
#include "dataeditor/plist/PropertyListDocumentBRV.h"

using PropertyListDocumentBRV::Encode;
using PropertyListDocumentBRV::Parse;
using PlistTestSupport::Python;
using PlistTestSupport::ReadAll;

namespace {

// The value every fixture holds; XML leaves out object references and date fractions.
const char kPeerValue[] = R"PY(
import datetime, plistlib, sys
D = datetime.datetime
def value(xml):
    v = {
        'int max': 2**63 - 1, 'int min': -2**63, 'uint 2^63': 2**63, 'uint top': 2**64 - 1,
        'zero': 0, 'minus one': -1, 'u8': 255, 'u16': 65535, 'u32': 2**32 - 1, 'u33': 2**32,
        'tiny': 5e-324, 'huge': 1.7976931348623157e308, 'neg zero': -0.0, 'nan': float('nan'),
        'inf': float('inf'), 'ninf': float('-inf'), 'pi': 3.14159, 'third': 1 / 3,
        'dates': [D(1, 1, 1), D(1600, 2, 29, 12), D(1900, 1, 1), D(1932, 12, 31, 23, 59, 59),
                  D(2070, 1, 1), D(9999, 12, 31, 23, 59, 59)],
        'ascii': 'plain', 'latin': 'caf\u00e9', 'astral': 'smile \U0001F600 x',
        'cr': 'one\r\ntwo\rthree', 'markup': '<a & b>', 'empty string': '',
        'bytes': bytes(range(256)), 'no bytes': b'', 'empty dict': {}, 'empty array': [],
        'shared': ['same'] * 20 + [1.5] * 3, 'true': True, 'false': False,
        'nested': {'a': [{'b': [[], {}]}]},
    }
    if not xml:
        v['uids'] = [plistlib.UID(0), plistlib.UID(255), plistlib.UID(2**40)]
        v['fraction'] = D(2020, 5, 17, 8, 30, 15, 250000)
    return v
def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b
import math
)PY";

// The fixture code goes in front of the script, so a script can call value() and same() and use
// plistlib and sys without imports. The args reach it from sys.argv[1] on.
bool RunPython(const QString& script, const QStringList& args, QString& output) {
  return PlistTestSupport::RunPython(QString::fromUtf8(kPeerValue) + script, args, output);
}

void WriteAll(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(PlistTestSupport::WriteAll(path, bytes)); }

// An absent key makes IndexOfKey negative and gives back the static null, which outlives the call
// as a returned reference must. Root itself is dereferenced unchecked and has to be a parsed
// dictionary.
const PlistRef& Entry(const PlistRef& root, const char* key) {
  static const PlistRef none;
  const qsizetype index = root->IndexOfKey(QString::fromUtf8(key));
  return index < 0 ? none : root->ValueAt(index);
}

}  // namespace

// The parameter is the form under test: true for binary, false for XML.
class PlistPeers : public ::testing::TestWithParam<bool> {};

// Python writes the fixture, Parse reads it, and single values are checked where a plain
// comparison would miss a loss. Then a copy is encoded in the same form and Python compares it
// with the value it started from.
TEST_P(PlistPeers, PlistlibFixturesReadAndWriteBack) {
  if (Python().isEmpty()) GTEST_SKIP() << "python3 with plistlib is not installed";
  const bool binary = GetParam();
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("peer"));
  const QString made = folder + QStringLiteral("/made.plist");
  const QString ours = folder + QStringLiteral("/ours.plist");
  QString output;
  // sort_keys=False keeps the order in which value() inserts its keys. same() compares the key
  // lists in order, so a reader or writer that sorted them would fail the last step.
  ASSERT_TRUE(RunPython(QStringLiteral(
                            "xml = sys.argv[2] == 'xml'\n"
                            "open(sys.argv[1], 'wb').write(plistlib.dumps(value(xml), "
                            "fmt=plistlib.FMT_XML if xml else plistlib.FMT_BINARY, sort_keys=False))\n"),
                        {made, binary ? QStringLiteral("binary") : QStringLiteral("xml")}, output))
      << output.toStdString();

  const PlistRef root = Parse(ReadAll(made));
  // The checks below dereference root, so a failed parse has to end the test here.
  ASSERT_TRUE(root);
  EXPECT_EQ(Entry(root, "int max")->IntegerValue(), std::numeric_limits<qint64>::max());
  EXPECT_EQ(Entry(root, "int min")->IntegerValue(), std::numeric_limits<qint64>::min());
  // 2^63 is one more than the largest qint64, so it has to come back marked unsigned instead of
  // wrapping to the negative minimum.
  EXPECT_TRUE(Entry(root, "uint 2^63")->IsUnsigned());
  EXPECT_EQ(Entry(root, "uint top")->UnsignedValue(), ~quint64(0));
  EXPECT_FALSE(Entry(root, "zero")->IsReal());
  // 5e-324 is the smallest positive double; it must neither vanish to zero nor turn into an
  // integer.
  EXPECT_TRUE(Entry(root, "tiny")->IsReal());
  // -0.0 compares equal to 0.0, so the sign bit is the one thing that tells them apart. NaN on the
  // next line equals nothing, itself included, and needs isnan for the same reason.
  EXPECT_TRUE(std::signbit(Entry(root, "neg zero")->RealValue()));
  EXPECT_TRUE(std::isnan(Entry(root, "nan")->RealValue()));
  EXPECT_EQ(Entry(root, "astral")->Text(), QStringLiteral("smile 😀 x"));
  // plistlib writes carriage returns raw into XML, where every reader sees line feeds.
  EXPECT_EQ(Entry(root, "cr")->Text(),
            binary ? QStringLiteral("one\r\ntwo\rthree") : QStringLiteral("one\ntwo\nthree"));
  // The data holds every byte value from 0 to 255, so a zero byte treated as an end would show as
  // a short size.
  EXPECT_EQ(Entry(root, "bytes")->Bytes().size(), 256);
  // Absolute time counts seconds from 1 January 2001. The year 1 lies 2000 Gregorian years
  // earlier: five cycles of 146097 days make 730485 days, times 86400 gives 63113904000, negative
  // because it comes before the origin.
  EXPECT_EQ(Entry(root, "dates")->At(0)->AbsoluteTime(), -63113904000.0);
  // The last second of 9999 is 2921574 days after the origin, less one second: 252423993600 - 1.
  EXPECT_EQ(Entry(root, "dates")->At(5)->AbsoluteTime(), 252423993599.0);
  if (binary) {
    // 2^40 does not fit in 32 bits, so a UID cut to four bytes would read as 0.
    EXPECT_EQ(Entry(root, "uids")->At(2)->UidValue(), quint64(1) << 40);
    // The fixture's 250000 microseconds are 0.25 s, which a double holds exactly beside the whole
    // seconds. The date is after 2001, so the remainder is positive.
    EXPECT_EQ(std::fmod(Entry(root, "fraction")->AbsoluteTime(), 1.0), 0.25);
    // plistlib writes a repeated scalar once; it reads back as one shared object.
    EXPECT_EQ(Entry(root, "shared")->At(0), Entry(root, "shared")->At(19));
  }

  // Ours keeps them, as a character reference.
  const PlistRef written = PlistObject::MutableCopy(root);
  // Reading the XML fixture turned the carriage returns into line feeds, so the original text is
  // put back before Python compares. Set has to leave the existing key in its place, since same()
  // checks key order.
  written->Set(QStringLiteral("cr"), PlistObject::NewString(QStringLiteral("one\r\ntwo\rthree")));
  QByteArray bytes;
  ASSERT_TRUE(Encode(written, binary, bytes));
  WriteAll(ours, bytes);
  // same() is stricter than ==: in Python True == 1 and 1 == 1.0, so it compares types too, along
  // with the sign of zero, and it lets NaN match NaN. On a mismatch the script prints what it
  // loaded and exits with 1.
  EXPECT_TRUE(RunPython(QStringLiteral(
                            "xml = sys.argv[2] == 'xml'\n"
                            "got = plistlib.loads(open(sys.argv[1], 'rb').read())\n"
                            "if not same(got, value(xml)): print(got); sys.exit(1)\n"),
                        {ours, binary ? QStringLiteral("binary") : QStringLiteral("xml")}, output))
      << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothForms, PlistPeers, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Binary" : "XML"; });

TEST(PlistPeers, PlistutilConvertsWhatWeWrite) {
  const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
  if (plistutil.isEmpty()) GTEST_SKIP() << "plistutil is not installed";
  // What libplist 2.2 holds exactly: dates 1933–2069, non-negative integers.
  PlistRef root = PlistObject::NewDictionary();
  root->Set("name", PlistObject::NewString(QStringLiteral("caf\u00e9 😀")));
  // 2^32 is the first integer that needs more than four bytes.
  root->Set("count", PlistObject::NewInteger(4294967296));
  // 0.375 is 3/8, exact in binary and in short decimal text, so the trip through XML cannot round
  // it.
  root->Set("ratio", PlistObject::NewReal(0.375));
  // 600000000 s after the start of 2001 is 6 January 2020, 10:40:00: inside the range above, and a
  // whole second because XML dates carry no fraction.
  root->Set("when", PlistObject::NewDate(600000000.0));
  root->Set("bytes", PlistObject::NewData(QByteArray("\x01\x02\x03", 3)));
  root->Set("flag", PlistObject::NewBoolean(true));
  PlistRef list = PlistObject::NewArray();
  list->Append(PlistObject::NewDictionary());
  list->Append(PlistObject::NewString(QStringLiteral("x")));
  root->Set("list", list);
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("plistutil"));
  for (const bool binary : {true, false}) {
    const QString in = folder + (binary ? QStringLiteral("/in.bplist") : QStringLiteral("/in.xml"));
    const QString out = folder + QStringLiteral("/out.plist");
    // Both passes write to the same output name. Without the removal, a second run that wrote
    // nothing would leave the first pass's result to be read.
    QFile::remove(out);
    QByteArray bytes;
    ASSERT_TRUE(Encode(root, binary, bytes));
    WriteAll(in, bytes);
    QProcess process;
    process.start(plistutil, {QStringLiteral("-i"), in, QStringLiteral("-o"), out});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QByteArray converted = ReadAll(out);
    // Given no format option, plistutil switches to the other form: binary input comes out as XML,
    // and XML input comes out with the binary header.
    EXPECT_EQ(converted.startsWith("bplist00"), !binary);
    const PlistRef back = Parse(converted);
    ASSERT_TRUE(back) << binary;
    // The result has been through our writer, libplist and our reader, so it is compared with the
    // tree as built and not with any text.
    EXPECT_TRUE(PlistObject::Equal(root, back)) << binary;
  }
}
