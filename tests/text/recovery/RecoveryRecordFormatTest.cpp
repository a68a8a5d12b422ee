// What the reader accepts as a record.

#include "RecoveryTestSupport.h"

using namespace RecoveryTest;

namespace {

// One row of the field table. The change is applied to a freshly built valid record, and valid is
// the verdict then expected from ValidRecord.
struct Edit {
  const char* what;
  std::function<void(Dictionary&)> change;
  bool valid;
};

// Replaces the value of a key the record has, and adds a key it lacks, which is how the "fifteenth
// key" row is made.
void Set(Dictionary& r, const char* key, const QVariant& value) { r.SetValue(QString::fromLatin1(key), value); }

// Gives a value of signature length. The case of c is kept, so 'A' and 'a' test upper and lower
// case hex.
QString Hex64(char c) { return QString(64, QLatin1Char(c)); }

}  // namespace

TEST(RecoveryRecordFormat, FieldRules) {
  // Seven bytes are two groups of three and one left over, so the Base64 is 12 characters ending
  // in two '=' signs. The row that chops the padding depends on this.
  const QByteArray text = QByteArray("caf\xC3\xA9\n!");  // 7 bytes: the Base64 is padded
  // Limits are tested at the last accepted value and just past it. Title is measured in UTF-8
  // bytes, not characters: 2048 letters of two bytes make 4096 and pass, and one more "x" makes
  // 4097. The path rows work the same way, a slash and 32767 letters making 32768. SourcePath and
  // LoadedSignature must be both filled or both empty. The signature may be lower case, while ID
  // and TextSHA256 may not.
  const Edit edits[] = {
      {"as written", [](Dictionary&) {}, true},
      {"fifteenth key", [](Dictionary& r) { Set(r, "Fingerprint", Hex64('A')); }, false},
      {"no BOM", [](Dictionary& r) { r.Remove("BOM"); }, false},
      {"Version 1.0", [](Dictionary& r) { Set(r, "Version", 1.0); }, true},
      {"Version 2", [](Dictionary& r) { Set(r, "Version", 2.0); }, false},
      {"Version \"1\"", [](Dictionary& r) { Set(r, "Version", QStringLiteral("1")); }, false},
      {"Version null", [](Dictionary& r) { Set(r, "Version", QVariant()); }, false},
      {"Format in other case", [](Dictionary& r) { Set(r, "Format", QStringLiteral("com.brevantco.norvalk.TEXT-recovery")); }, false},
      {"ID lower case", [](Dictionary& r) { Set(r, "ID", kID.toLower()); }, false},
      {"ID of another file", [](Dictionary& r) { Set(r, "ID", kOtherID); }, false},
      {"empty Revision", [](Dictionary& r) { Set(r, "Revision", QString()); }, false},
      {"Revision 200", [](Dictionary& r) { Set(r, "Revision", QString(200, 'x')); }, true},
      {"Revision 201", [](Dictionary& r) { Set(r, "Revision", QString(201, 'x')); }, false},
      {"Title 4096 bytes", [](Dictionary& r) { Set(r, "Title", QString(2048, QChar(0xE9))); }, true},
      {"Title 4097 bytes", [](Dictionary& r) { Set(r, "Title", QString(2048, QChar(0xE9)) + "x"); }, false},
      {"When 0", [](Dictionary& r) { Set(r, "When", 0.0); }, true},
      {"When 3000-01-01", [](Dictionary& r) { Set(r, "When", 32503680000.0); }, true},
      {"When -0.5", [](Dictionary& r) { Set(r, "When", -0.5); }, false},
      {"When past 3000", [](Dictionary& r) { Set(r, "When", 32503680000.5); }, false},
      {"When NaN", [](Dictionary& r) { Set(r, "When", std::nan("")); }, false},
      {"When with fraction", [](Dictionary& r) { Set(r, "When", 1234.5678); }, true},
      {"Encoding 1280", [](Dictionary& r) { Set(r, "Encoding", 1280); }, true},
      {"Encoding 1280.0", [](Dictionary& r) { Set(r, "Encoding", 1280.0); }, true},
      {"Encoding 1280.5", [](Dictionary& r) { Set(r, "Encoding", 1280.5); }, false},
      {"Encoding ISO Latin-1", [](Dictionary& r) { Set(r, "Encoding", 513.0); }, false},
      // Whole numbers no integer holds: refused before any conversion.
      {"Encoding 1e300", [](Dictionary& r) { Set(r, "Encoding", 1e300); }, false},
      {"Encoding -2^63", [](Dictionary& r) { Set(r, "Encoding", -9223372036854775808.0); }, false},
      {"BOM with Windows Latin-1", [](Dictionary& r) { Set(r, "Encoding", 1280.0); Set(r, "BOM", true); }, false},
      {"BOM with Mac Roman", [](Dictionary& r) { Set(r, "Encoding", 0.0); Set(r, "BOM", true); }, false},
      {"BOM with UTF-16LE", [](Dictionary& r) { Set(r, "Encoding", 335544576.0); Set(r, "BOM", true); }, true},
      {"BOM false with Mac Roman", [](Dictionary& r) { Set(r, "Encoding", 0.0); }, true},
      {"no path with a signature", [](Dictionary& r) { Set(r, "LoadedSignature", Hex64('A')); }, false},
      {"path without a signature", [](Dictionary& r) { Set(r, "SourcePath", QStringLiteral("/a.txt")); }, false},
      {"path with lower-case signature", [](Dictionary& r) { Set(r, "SourcePath", QStringLiteral("/a.txt")); Set(r, "LoadedSignature", Hex64('a')); }, true},
      {"relative path", [](Dictionary& r) { Set(r, "SourcePath", QStringLiteral("a.txt")); Set(r, "LoadedSignature", Hex64('A')); }, false},
      {"path with NUL", [](Dictionary& r) { Set(r, "SourcePath", QStringLiteral("/a") + QChar(0)); Set(r, "LoadedSignature", Hex64('A')); }, false},
      {"path 32768 bytes", [](Dictionary& r) { Set(r, "SourcePath", "/" + QString(32767, 'p')); Set(r, "LoadedSignature", Hex64('A')); }, true},
      {"path 32769 bytes", [](Dictionary& r) { Set(r, "SourcePath", "/" + QString(32768, 'p')); Set(r, "LoadedSignature", Hex64('A')); }, false},
      {"LineEnding lf", [](Dictionary& r) { Set(r, "LineEnding", QStringLiteral("lf")); }, false},
      {"LineEnding CRLF", [](Dictionary& r) { Set(r, "LineEnding", QStringLiteral("CRLF")); }, true},
      {"TextBytes 10.5", [](Dictionary& r) { Set(r, "TextBytes", 10.5); }, false},
      {"TextBytes one more", [](Dictionary& r) { Set(r, "TextBytes", r.Value("TextBytes").toDouble() + 1); }, false},
      {"Base64 over lines",
       [](Dictionary& r) { QString t = r.Value("Text").toString(); t.insert(4, "\n"); Set(r, "Text", t); }, false},
      {"Base64 without padding",
       [](Dictionary& r) { QString t = r.Value("Text").toString(); while (t.endsWith('=')) t.chop(1); Set(r, "Text", t); }, false},
      {"TextSHA256 lower case", [](Dictionary& r) { Set(r, "TextSHA256", r.Value("TextSHA256").toString().toLower()); }, false},
  };
  for (const Edit& e : edits) {
    Dictionary record = ValidRecordFor(text);
    e.change(record);
    // Taken after the edit, so the comparison below shows changes made by ValidRecord and not
    // those made by the row.
    const Dictionary before = record;
    EXPECT_EQ(TextRecoveryIO::ValidRecord(&record, kID), e.valid) << e.what;
    if (e.valid) {
      // An accepted record holds its text decoded under DecodedText, so a caller needs no Base64
      // step of its own.
      EXPECT_EQ(record.Value("DecodedText").toString(), QString::fromUtf8(text)) << e.what;
    } else {
      EXPECT_EQ(record, before) << e.what << ": a refused record was changed";
    }
  }
  // A null record is refused like a bad one; the call has to return false without touching it.
  EXPECT_FALSE(TextRecoveryIO::ValidRecord(nullptr, kID));
}

TEST(RecoveryRecordFormat, DecodedTextRules) {
  Dictionary empty = ValidRecordFor(QByteArray());
  EXPECT_TRUE(TextRecoveryIO::ValidRecord(&empty, kID));
  // This is the SHA-256 of zero bytes. An empty document is a valid record, and its hash is still
  // checked.
  EXPECT_EQ(empty.Value("TextSHA256").toString(), QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));

  // The byte FF occurs nowhere in UTF-8. Base64, length and hash can all agree here, so the
  // refusal has to come from decoding the text.
  Dictionary notUtf8 = ValidRecordFor(QByteArray("\xFF"));
  EXPECT_FALSE(TextRecoveryIO::ValidRecord(&notUtf8, kID));

  const QByteArray largest(int(TextRecoveryIO::kTextLimit), 'a');
  Dictionary atLimit = ValidRecordFor(largest);
  EXPECT_TRUE(TextRecoveryIO::ValidRecord(&atLimit, kID));
  // Only the claimed size goes past the limit; Text still holds kTextLimit bytes.
  Set(atLimit, "TextBytes", double(TextRecoveryIO::kTextLimit + 1));
  // The accepted call above left DecodedText in the record. It is taken out so that the refusal
  // comes from TextBytes and not from an extra key.
  atLimit.Remove("DecodedText");
  EXPECT_FALSE(TextRecoveryIO::ValidRecord(&atLimit, kID));
}

// IsHex wants the exact length and upper-case digits: 33 characters fail, and so does 'G', the
// first letter past the hex digits.
TEST(RecoveryRecordFormat, IsHex) {
  EXPECT_TRUE(TextRecoveryIO::IsHex(kID, 32));
  EXPECT_FALSE(TextRecoveryIO::IsHex(kID.toLower(), 32));
  EXPECT_FALSE(TextRecoveryIO::IsHex(kID + "0", 32));
  EXPECT_FALSE(TextRecoveryIO::IsHex(QString(32, 'G'), 32));
}

// The record file's bytes as earlier versions wrote them: key order, number forms, escapes and
// the text's three fields. A record already on disk must read back, and a new one must be the
// same bytes for the same snapshot.
TEST(RecoveryRecordFormat, BytesOfARecordAsWritten) {
  // The text is 11 bytes, three groups of three and two left over, so its Base64 ends in a single
  // '='. The default When has a fraction, which must appear as .25.
  Write plain = Snapshot(QStringLiteral("hello\nworld"));
  // The text is 18 bytes in UTF-8, so its Base64 is 24 characters without padding. It contains a
  // '+', which pins the standard alphabet rather than the URL one.
  Write escaped = Snapshot(QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80 \r\n line"), kID, QStringLiteral("7:0B:1:2"));
  // A whole number of seconds must be written without a decimal point or exponent.
  escaped.When = 1766793600.0;
  escaped.Title = QString::fromUtf8("Caf\xC3\xA9 \"q\" \\ \x01 tab\t.txt");
  escaped.SourcePath = QStringLiteral("/home/u/a b.txt");
  escaped.LoadedSignature = Hex64('A');
  // Encoding describes the user's file, not the record: Text below is still the Base64 of UTF-8.
  // This encoding also permits the BOM set further down, which Mac Roman would not.
  escaped.Encoding = 335544576;  // UTF-16LE
  escaped.LineEnding = QStringLiteral("CRLF");
  escaped.BOM = true;
  const struct {
    const char* what;
    Write snapshot;
    QByteArray bytes;
  } cases[] = {
      {"plain", plain,
       "{\"ID\":\"0123456789ABCDEF0123456789ABCDEF\",\"Revision\":\"3:0A:134217984:0\",\"When\":1766793600.25,"
       "\"Title\":\"Notes.txt\",\"SourcePath\":\"\",\"LoadedSignature\":\"\",\"Encoding\":134217984,\"LineEnding\":\"LF\","
       "\"BOM\":false,\"Format\":\"com.brevantco.norvalk.text-recovery\",\"Version\":1,\"Text\":\"aGVsbG8Kd29ybGQ=\","
       "\"TextBytes\":11,\"TextSHA256\":\"26C60A61D01DB5836CA70FEFD44A6A016620413C8EF5F259A6C5612D4F79D3B8\"}"},
      {"escapes, a file and a BOM", escaped,
       "{\"ID\":\"0123456789ABCDEF0123456789ABCDEF\",\"Revision\":\"7:0B:1:2\",\"When\":1766793600,"
       "\"Title\":\"Caf\xC3\xA9 \\\"q\\\" \\\\ \\u0001 tab\\u0009.txt\",\"SourcePath\":\"/home/u/a b.txt\","
       "\"LoadedSignature\":\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\",\"Encoding\":335544576,"
       "\"LineEnding\":\"CRLF\",\"BOM\":true,\"Format\":\"com.brevantco.norvalk.text-recovery\",\"Version\":1,"
       "\"Text\":\"Y2Fmw6kg8J+YgCANCiBsaW5l\",\"TextBytes\":18,"
       "\"TextSHA256\":\"C7829FCED3248A7568BE9E2AA4747DB2D8E127FE6C4419C24E6B1150A9319DCE\"}"},
  };
  for (const auto& c : cases) {
    QString refusal;
    // On success the refusal text stays empty; the returned bytes are compared whole, so a change
    // of key order fails too.
    EXPECT_EQ(TextRecoveryIO::BuildRecordJSON(c.snapshot, refusal), c.bytes) << c.what;
    EXPECT_TRUE(refusal.isEmpty()) << c.what;
  }
  // The bytes the worker publishes are those.
  Store store;
  WriteThrough(store, plain);
  // Ties BuildRecordJSON to what reaches the disk, so the worker cannot add or reformat anything
  // on the way.
  EXPECT_EQ(ReadBytes(store.RecordPath()), cases[0].bytes);
}
