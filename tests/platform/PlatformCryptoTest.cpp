/*
 * Checks the cryptographic helpers against published answers, against their own inverse and
 * against Qt's hash. Blowfish is run in both directions over fixed vectors, sealing is opened
 * again with right and wrong keys and with altered bytes, and SHA-256 is taken both in one call
 * and in streamed pieces. The streamed digest has an order to keep: Add any number of times, then
 * one finish, after which the object refuses further use.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "platform/PlatformCrypto.h"
#include "files/stage/PlatformSHA256.h"

namespace {

// The classic Blowfish vectors: 16-byte key, IV FEDCBA9876543210, the text
// "7654321 Now is the time for " and its terminating zero (CBC pads to 32 bytes with zeros).
const QByteArray kKey = QByteArray::fromHex("0123456789ABCDEFF0E1D2C3B4A59687");
// Eight bytes, one Blowfish block; the refusal test below shows that an IV of four is turned down.
const QByteArray kIv = QByteArray::fromHex("FEDCBA9876543210");
// The length is given because the text ends in a zero byte that belongs to it: 28 characters and
// the zero make 29. Without the length the constructor would stop before the zero.
const QByteArray kText("7654321 Now is the time for \0", 29);

TEST(PlatformCrypto, BlowfishMatchesTheKnownAnswers) {
  struct Case {
    PlatformCrypto::BlowfishMode mode;
    QByteArray plain;
    QByteArray cipher;
  };
  // CBC works on whole blocks of 8 bytes, so the 29 bytes get 3 zeros to make 32. CFB takes any
  // length and gives 29 bytes for 29. The caller does the padding: decrypting gives the zeros back
  // with the text.
  const Case cases[] = {
      {PlatformCrypto::BlowfishMode::CBC, kText + QByteArray(3, '\0'),
       QByteArray::fromHex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC")},
      {PlatformCrypto::BlowfishMode::CFB, kText,
       QByteArray::fromHex("E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3")},
  };
  for (const Case& c : cases) {
    QByteArray out;
    ASSERT_TRUE(PlatformCrypto::Blowfish(kKey, c.plain, kIv, true, c.mode, out));
    EXPECT_EQ(out.toHex(), c.cipher.toHex());
    QByteArray back;
    ASSERT_TRUE(PlatformCrypto::Blowfish(kKey, c.cipher, kIv, false, c.mode, back));
    EXPECT_EQ(back, c.plain);
  }
}

TEST(PlatformCrypto, BlowfishRefusesPartialCbcBlocksAndBadIvs) {
  QByteArray out;
  // Nine bytes are one block and one byte over, which no CBC encryption can have produced.
  EXPECT_FALSE(PlatformCrypto::Blowfish(kKey, QByteArray(9, 'a'), kIv, false, PlatformCrypto::BlowfishMode::CBC, out));
  EXPECT_TRUE(out.isEmpty());
  // CFB accepts any input length, so only the four-byte IV can be the reason for this refusal.
  EXPECT_FALSE(PlatformCrypto::Blowfish(kKey, QByteArray(8, 'a'), QByteArray(4, '\0'), true,
                                        PlatformCrypto::BlowfishMode::CFB, out));
}

TEST(PlatformCrypto, SealOpensOnlyWithTheSameKeyAndUnalteredBytes) {
  QByteArray key;
  QByteArray other;
  QString message;
  ASSERT_TRUE(PlatformCrypto::NewProtectionKey(key, message));
  ASSERT_TRUE(PlatformCrypto::NewProtectionKey(other, message));
  for (const QByteArray& plain : {QByteArray("x"), QByteArray(5000, 'z'), QStringLiteral("Zoë 🎉").toUtf8()}) {
    QByteArray sealed;
    ASSERT_TRUE(PlatformCrypto::Seal(key, plain, sealed));
    // The overhead is the same for every text, 65 + 16 = 81 bytes: "x" seals to 82 bytes and the
    // 5000 letters to 5081.
    EXPECT_EQ(sealed.size(), 65 + plain.size() + 16);
    EXPECT_EQ(sealed.at(0), '\x04');
    QByteArray again;
    ASSERT_TRUE(PlatformCrypto::Seal(key, plain, again));
    EXPECT_NE(sealed, again);  // a fresh ephemeral key every time

    QByteArray opened;
    ASSERT_TRUE(PlatformCrypto::Open(key, sealed, opened));
    EXPECT_EQ(opened, plain);
    EXPECT_FALSE(PlatformCrypto::Open(other, sealed, opened));
    // opened still held the plain text from the call before, so a failed Open has to clear it; a
    // caller that misses the result then finds nothing instead of old text.
    EXPECT_TRUE(opened.isEmpty());
    // One position within the first 65 bytes, one shortly after them and the very last byte. The
    // shortest sealed text has 82 bytes, so 70 is in range for all three. One flipped bit at any
    // of them has to be noticed.
    for (qsizetype at : {qsizetype(10), qsizetype(70), sealed.size() - 1}) {
      QByteArray altered = sealed;
      altered[at] = char(altered.at(at) ^ 0x01);
      EXPECT_FALSE(PlatformCrypto::Open(key, altered, opened)) << at;
    }
    // 60 bytes are fewer than the fixed 81, so there is not even room for an empty text.
    EXPECT_FALSE(PlatformCrypto::Open(key, sealed.left(60), opened));
  }
  QByteArray sealed;
  EXPECT_FALSE(PlatformCrypto::Seal(QByteArray("not a key"), "x", sealed));
}

TEST(PlatformCrypto, Sha256AndRandomBytes) {
  QByteArray digest;
  ASSERT_TRUE(PlatformCrypto::Sha256("abc", digest));
  EXPECT_EQ(digest.toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  QByteArray a;
  QByteArray b;
  ASSERT_TRUE(PlatformCrypto::RandomBytes(32, a));
  ASSERT_TRUE(PlatformCrypto::RandomBytes(32, b));
  EXPECT_EQ(a.size(), 32);
  // Two honest draws of 32 bytes agree with a chance of 1 in 2^256, so equal ones mean a source
  // that repeats itself.
  EXPECT_NE(a, b);
}

TEST(PlatformSHA256, InMemoryAndStreamedFormsAgreeAndADigestEndsOnce) {
  EXPECT_EQ(PlatformSHA256::HexOf(QByteArray()),
            QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
  EXPECT_EQ(PlatformSHA256::HexOf("abc"),
            QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  QByteArray data(1000003, 'x');
  // Every seventh byte takes the low byte of its index, so the pieces differ and swapping or
  // repeating one changes the digest.
  for (int i = 0; i < data.size(); i += 7) data[i] = char(i);
  PlatformSHA256 streamed;
  // 1000003 bytes make three pieces of 262144 and a last one of 213571, so a short final piece is
  // covered too.
  for (qsizetype at = 0; at < data.size(); at += 262144)
    ASSERT_TRUE(streamed.Add(QByteArrayView(data).sliced(at, std::min<qsizetype>(262144, data.size() - at))));
  EXPECT_EQ(streamed.FinishHex(), PlatformSHA256::HexOf(data));
  // A finished digest gives nothing more rather than the digest of a reset state.
  EXPECT_FALSE(streamed.Add("x"));
  QByteArray raw;
  EXPECT_FALSE(streamed.Finish(raw));
  EXPECT_TRUE(raw.isEmpty());
}

// Digests of small inputs and of large ones are taken by different code, the large ones from
// the bytes first kept for the small: every size around the change, fed whole or in pieces that
// cross it, gives the known digest.
TEST(PlatformSHA256, EverySizeAndEveryFeedingAroundTheSmallLimitGivesTheSameDigest) {
  QByteArray data(3 * 65536 + 5, Qt::Uninitialized);
  // i * 131 alone would repeat every 256 bytes; adding i / 977 shifts the pattern along, so a
  // block taken twice or from the wrong offset shows in the digest.
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = char((i * 131 + i / 977) & 0xFF);
  struct Case {
    qsizetype size;
    qsizetype piece;
  };
  // Size 0 never enters the feeding loop, so Finish is called without any Add. 65536 in single
  // bytes reaches the limit step by step, 65537 in pieces of 40000 crosses it inside the second
  // piece (40000, then 25537), and 131072 in sevens ends with a piece of 4.
  const Case cases[] = {{0, 1},         {1, 1},         {65535, 4096},  {65536, 65536}, {65536, 1},
                        {65537, 65536}, {65537, 65537}, {65537, 40000}, {131072, 7},    {data.size(), 65535}};
  for (const Case& c : cases) {
    const QByteArrayView input = QByteArrayView(data).first(c.size);
    // Qt's own implementation is the reference, put in upper case because HexOf writes upper case.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex().toUpper());
    EXPECT_EQ(PlatformSHA256::HexOf(input), expected) << c.size;
    PlatformSHA256 streamed;
    for (qsizetype at = 0; at < c.size; at += c.piece)
      ASSERT_TRUE(streamed.Add(input.sliced(at, std::min(c.piece, c.size - at)))) << c.size << " " << at;
    QByteArray raw;
    ASSERT_TRUE(streamed.Finish(raw)) << c.size;
    EXPECT_EQ(QString::fromLatin1(raw.toHex().toUpper()), expected) << c.size << " in pieces of " << c.piece;
    EXPECT_FALSE(streamed.Add("x"));
  }
  // A known answer past the limit: a million times 'a'.
  EXPECT_EQ(PlatformSHA256::HexOf(QByteArray(1000000, 'a')),
            QStringLiteral("CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"));
}

}  // namespace
