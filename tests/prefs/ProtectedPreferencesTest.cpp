/*
 * Checks how CorePreferences encrypts single preferences into "BRV-PREF-2:" envelopes, stores them
 * and reads them back, including values in the older format without that prefix. The fixture puts
 * a file-backed key store in a scratch folder, so a test can count the keys made or swap in
 * another store. Protecting creates the key when there is none, while unprotecting only looks for
 * it. Stored values are seen by the getter once CorePreferences::Load has run, so the round trips
 * load first.
 */
#include <QDir>
#include <gtest/gtest.h>

#include "core/IOException.h"
#include "platform/KeyFileStore.h"
#include "PreferenceTestSupport.h"

namespace {

// Returns a marker instead of an empty text when nothing is thrown, so a missing exception shows
// up clearly in the comparison. Exceptions other than IOException pass through and fail the test.
QString MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IOException& e) {
    return e.Message();
  }
  return QStringLiteral("<no exception>");
}

class ProtectedPreferencesTest : public PreferenceStoreTest {
 protected:
  void SetUp() override {
    // The base class resets CorePreferences, so the key store is set after it and not before.
    PreferenceStoreTest::SetUp();
    mKeyFolder = TestEnvironment::NewScratchFolder(QStringLiteral("keys"));
    CorePreferences::SetKeyStore(std::make_shared<KeyFileStore>(mKeyFolder));
  }
  void TearDown() override {
    CorePreferences::SetKeyStore(nullptr);
    PreferenceStoreTest::TearDown();
  }
  // Relies on KeyFileStore keeping one file per key in its folder.
  int KeyCount() const { return int(QDir(mKeyFolder).entryList(QDir::Files).size()); }

  QString mKeyFolder;
};

struct ValueCase {
  // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  QString value;
};
// Prints the short name, which keeps the 20000-character value out of failure messages.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ProtectedRoundTrip : public ProtectedPreferencesTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ProtectedRoundTrip, EnvelopeIsCanonicalAndReadsBack) {
  const QString& value = GetParam().value;
  const QByteArray envelope = CorePreferences::ProtectPreference(value);
  ASSERT_TRUE(envelope.startsWith("BRV-PREF-2:"));
  EXPECT_FALSE(envelope.contains('\n'));
  // The prefix "BRV-PREF-2:" is 11 bytes long; the rest is base64.
  const QByteArray b64 = envelope.mid(11);
  // fromBase64 skips characters it does not know, so decoding alone would prove little. Encoding
  // the result again and comparing shows that there are no stray characters and that the padding
  // is complete.
  EXPECT_EQ(QByteArray::fromBase64(b64).toBase64(), b64);
  EXPECT_FALSE(envelope.contains(value.toUtf8()));
  EXPECT_EQ(CorePreferences::UnprotectPreference(envelope), value);

  // Through the store, across a relaunch.
  CorePreferences::Load();
  CorePreferences::SetProtectedPreference("Token", value);
  Relaunch();
  // The relaunch dropped the loaded state; without this call the getter would return the
  // registered default instead of the stored value.
  CorePreferences::Load();
  EXPECT_EQ(CorePreferences::GetProtectedPreference("Token"), value);
}

INSTANTIATE_TEST_SUITE_P(Values, ProtectedRoundTrip,
                         ::testing::Values(ValueCase{"Ascii", QStringLiteral("secret-token-123")},
                                           ValueCase{"Accents", QStringLiteral("crème brûlée")},
                                           ValueCase{"Emoji", QStringLiteral("🔑🎉")},
                                           ValueCase{"Long", QString(20000, QLatin1Char('q'))}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtectedPreferencesTest, EmptyValuesAreNeitherEncryptedNorStored) {
  EXPECT_TRUE(CorePreferences::ProtectPreference(QString()).isEmpty());
  EXPECT_EQ(CorePreferences::UnprotectPreference(QByteArray()), QString());
  EXPECT_EQ(KeyCount(), 0);
  CorePreferences::Load();
  EXPECT_EQ(CorePreferences::GetProtectedPreference("Token"), QString());
  CorePreferences::SetProtectedPreference("Token", QStringLiteral("x"));
  // Setting an empty value removes the stored entry, which is why the raw lookup below finds
  // nothing.
  CorePreferences::SetProtectedPreference("Token", QString());
  EXPECT_FALSE(CorePreferences::AppGetKeyBRV(*mStore, QStringLiteral(NORVALK_BUNDLE_IDENTIFIER), "Token").isValid());
}

TEST_F(ProtectedPreferencesTest, StoredValueIsNotThePlainText) {
  CorePreferences::Load();
  CorePreferences::SetProtectedPreference("Token", QStringLiteral("visible?"));
  QFile file(mStore->FilePath(QStringLiteral(NORVALK_BUNDLE_IDENTIFIER)));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray onDisk = file.readAll();
  EXPECT_FALSE(onDisk.contains("visible?"));
  // Twelve base64 characters encode exactly the first nine bytes, "BRV-PREF-". The remaining
  // characters would depend on the bytes that follow the prefix, so they are cut off before
  // searching.
  EXPECT_TRUE(onDisk.contains(QByteArray("BRV-PREF-2:").toBase64().left(12)));  // kept as data
}

TEST_F(ProtectedPreferencesTest, OnlyCanonicalEnvelopesAreAccepted) {
  const QByteArray good = CorePreferences::ProtectPreference(QStringLiteral("value"));
  const QByteArray b64 = good.mid(11);
  // 86 bytes are 28 groups of three with two left over, which gives one '=' at the end.
  ASSERT_TRUE(b64.endsWith('='));  // 65 + 5 + 16 bytes leave padding to strip
  // Each entry departs from the one accepted spelling: no data, a line break, missing padding, a
  // space after or before the data, a foreign character, or padding alone. A lenient decoder would
  // accept several of them.
  const QByteArray bad[] = {
      "BRV-PREF-2:",
      "BRV-PREF-2:" + b64.left(20) + "\n" + b64.mid(20),
      "BRV-PREF-2:" + QByteArray(b64).replace('=', ""),
      "BRV-PREF-2:" + b64 + " ",
      "BRV-PREF-2: " + b64,
      "BRV-PREF-2:" + b64.left(30) + "*" + b64.mid(30),
      "BRV-PREF-2:====",
  };
  for (const QByteArray& stored : bad)
    EXPECT_EQ(MessageOf([&] { CorePreferences::UnprotectPreference(stored); }),
              QStringLiteral("Invalid protected preference."))
        << stored.constData();
  // The prefix itself is compared without regard to case.
  EXPECT_EQ(CorePreferences::UnprotectPreference("brv-pref-2:" + b64), QStringLiteral("value"));
}

TEST_F(ProtectedPreferencesTest, OneKeyPerUserMadeOnlyWhenProtecting) {
  // Ninety bytes encode without padding, so the envelope is well formed and the call gets as far
  // as looking for the key. Its absence is then reported and, as the count shows, no key is made.
  EXPECT_EQ(MessageOf([] { CorePreferences::UnprotectPreference("BRV-PREF-2:" + QByteArray(90, 'A').toBase64()); }),
            QStringLiteral("The preference key is unavailable in Keychain."));
  EXPECT_EQ(KeyCount(), 0);
  const QByteArray first = CorePreferences::ProtectPreference(QStringLiteral("a"));
  EXPECT_EQ(KeyCount(), 1);
  CorePreferences::ProtectPreference(QStringLiteral("b"));
  EXPECT_EQ(KeyCount(), 1);
  // Reading the first envelope after the second was made shows that the key was reused and not
  // replaced.
  EXPECT_EQ(CorePreferences::UnprotectPreference(first), QStringLiteral("a"));
}

TEST_F(ProtectedPreferencesTest, EnvelopesOfAnotherKeyOrAlteredBytesCannotBeRead) {
  const QByteArray envelope = CorePreferences::ProtectPreference(QStringLiteral("value"));
  QByteArray cipher = QByteArray::fromBase64(envelope.mid(11));
  // One flipped bit leaves length and base64 form intact, so the format check passes and the
  // failure has to come from decrypting.
  cipher[cipher.size() - 3] = char(cipher.at(cipher.size() - 3) ^ 0x40);
  EXPECT_EQ(MessageOf([&] { CorePreferences::UnprotectPreference("BRV-PREF-2:" + cipher.toBase64()); }),
            QStringLiteral("macOS could not access this protected preference."));

  CorePreferences::SetKeyStore(std::make_shared<KeyFileStore>(TestEnvironment::NewScratchFolder()));
  // The new folder holds no key yet. Without this call the next step would report an unavailable
  // key instead of a failed decryption with the wrong one.
  CorePreferences::ProtectPreference(QStringLiteral("makes the other key"));
  EXPECT_EQ(MessageOf([&] { CorePreferences::UnprotectPreference(envelope); }),
            QStringLiteral("macOS could not access this protected preference."));
}

TEST_F(ProtectedPreferencesTest, BeforeLoadingTheRegisteredDefaultIsReturned) {
  CorePreferences::dPreferenceDefaults() = Dictionary{{"Token", QStringLiteral("default text")}};
  // Writing before Load does not change what the getter returns: it still answers with the
  // registered default, or an empty text where none is registered.
  CorePreferences::SetProtectedPreference("Token", QStringLiteral("stored"));
  EXPECT_EQ(CorePreferences::GetProtectedPreference("Token"), QStringLiteral("default text"));
  EXPECT_EQ(CorePreferences::GetProtectedPreference("Other"), QString());
}

TEST_F(ProtectedPreferencesTest, LegacyValuesAreStillRead) {
  const QString key = CorePreferences::LegacyPreferenceKey();
  ASSERT_EQ(key.toUtf8().size(), 24);
  const QString text = QStringLiteral("old token ü");
  const QByteArray legacy = CorePreferences::LegacyBlockTransform(key, text.toUtf8(), QByteArray(), 0, 3);
  ASSERT_EQ(legacy.size(), text.toUtf8().size());  // CFB keeps the length
  // The prefix is what tells the two formats apart, so legacy bytes that began with it would be
  // read as an envelope.
  ASSERT_FALSE(legacy.startsWith("BRV-PREF-2:"));
  CorePreferences::Load();
  CorePreferences::SetPrefsBinaryValue("Token", legacy);
  EXPECT_EQ(CorePreferences::GetProtectedPreference("Token"), text);
  EXPECT_EQ(CorePreferences::CPData_Decrypt(legacy), text);
  // Nothing is created or raised for legacy data.
  EXPECT_EQ(KeyCount(), 0);
  // This key also has 24 characters, so it gets past the length check. Legacy data carries nothing
  // to prove the key right: a wrong one gives some other text, not an error.
  EXPECT_NO_THROW(CorePreferences::LegacyDecodePreference(QStringLiteral("a different legacy key!!"), legacy));
}

TEST_F(ProtectedPreferencesTest, LegacyBlockTransformModes) {
  const QString key = CorePreferences::LegacyPreferenceKey();
  const QByteArray iv("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  // Three whole blocks of eight bytes; the result has the same size because no padding is added.
  const QByteArray blocks(24, 'b');
  const QByteArray cbc = CorePreferences::EncryptCBC(key, blocks, iv);
  EXPECT_EQ(cbc.size(), 24);
  // CBC mixes the IV into the first block, so a zero IV spoils just the first eight bytes there.
  EXPECT_NE(CorePreferences::DecryptCBC(key, cbc), blocks);  // decryption always starts from a zero IV
  EXPECT_EQ(CorePreferences::DecryptCBC(key, CorePreferences::EncryptCBC(key, blocks)), blocks);
  // Nine bytes are not a whole number of blocks. This and the unusable input below yield an empty
  // result, not an exception.
  EXPECT_TRUE(CorePreferences::DecryptCBC(key, QByteArray(9, 'x')).isEmpty());
  EXPECT_TRUE(CorePreferences::LegacyBlockTransform(key, QByteArray(), QByteArray(), 1, 3).isEmpty());
  EXPECT_TRUE(CorePreferences::LegacyBlockTransform(key, blocks, QByteArray(), 1, 7).isEmpty());
  EXPECT_TRUE(CorePreferences::LegacyBlockTransform(QStringLiteral("short"), blocks, QByteArray(), 1, 3).isEmpty());
}

TEST_F(ProtectedPreferencesTest, DigestAndRandomBytes) {
  EXPECT_EQ(CorePreferences::SystemSHA256("abc").toHex(),
            QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  const QByteArray a = CorePreferences::SystemRandomBytes(32);
  EXPECT_EQ(a.size(), 32);
  // Two equal draws of 32 random bytes are too unlikely to matter.
  EXPECT_NE(a, CorePreferences::SystemRandomBytes(32));
}

// A key store whose service refuses everything.
class BrokenKeyStore : public ProtectedKeyStore {
 public:
  // The store's own "refused" is not what callers get to see; the test below expects the general
  // Keychain message.
  Result Find(const QByteArray&, QByteArray&, QString& message) override {
    message = QStringLiteral("refused");
    return Result::Failed;
  }
  Result Add(const QByteArray&, QByteArray&, QString& message) override {
    message = QStringLiteral("refused");
    return Result::Failed;
  }
};

TEST_F(ProtectedPreferencesTest, AnUnavailableKeyStoreStoresNothing) {
  CorePreferences::SetKeyStore(std::make_shared<BrokenKeyStore>());
  CorePreferences::Load();
  // An older value under the same name shows that the failed write below neither replaces nor
  // removes it, since the key is needed before anything is stored.
  CorePreferences::SetPrefsValue("Token", QStringLiteral("kept"));
  EXPECT_EQ(MessageOf([] { CorePreferences::SetProtectedPreference("Token", QStringLiteral("new")); }),
            QStringLiteral("The preference key is unavailable in Keychain."));
  EXPECT_EQ(CorePreferences::GetPrefsStrValue("Token"), QStringLiteral("kept"));
}

}  // namespace
