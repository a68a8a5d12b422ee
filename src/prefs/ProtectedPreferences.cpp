#include <QMutex>

#include "core/Base64.h"
#include "core/IOException.h"
#include "platform/PlatformCrypto.h"
#include "platform/ProtectedKeyStore.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"
#include "prefs/PreferenceValues.h"

namespace {

const QByteArray kEnvelopePrefix = QByteArrayLiteral("BRV-PREF-2:");
constexpr quint64 kSinglePassLimit = 4294967295ULL;

std::shared_ptr<ProtectedKeyStore>& KeyStoreSlot() {
  static std::shared_ptr<ProtectedKeyStore> store;
  return store;
}

QByteArray KeyTag() {
  return (ApplicationIdentity::BundleIdentifier() + QStringLiteral(".protected-preferences.v2")).toUtf8();
}

[[noreturn]] void Fail(const QString& message) { throw IOException(message); }

}  // namespace

namespace CorePreferences {

std::shared_ptr<ProtectedKeyStore> KeyStore() {
  if (!KeyStoreSlot()) KeyStoreSlot() = ProtectedKeyStore::SystemDefault();
  return KeyStoreSlot();
}

void SetKeyStore(std::shared_ptr<ProtectedKeyStore> keyStore) { KeyStoreSlot() = std::move(keyStore); }

QString LegacyPreferenceKey() { return QStringLiteral(NORVALK_LEGACY_PREFERENCE_KEY); }

QString GetProtectedPreference(const QString& key) {
  if (!HasInitialized()) return PreferenceValues::ToText(GetDefault(key, QString()));
  return UnprotectPreference(GetPrefsBinaryValue(key));
}

void SetProtectedPreference(const QString& key, const QString& value) {
  SetPrefsBinaryValue(key, ProtectPreference(value));
}

QByteArray ProtectPreference(const QString& value) {
  if (value.isEmpty()) return QByteArray();
  const QByteArray cipher = NativePreferenceData(value.toUtf8(), true);
  if (cipher.isEmpty()) Fail(QStringLiteral("Could not protect the preference."));
  return kEnvelopePrefix + cipher.toBase64();
}

QString UnprotectPreference(const QByteArray& stored) {
  if (stored.isEmpty()) return QString();
  if (stored.left(kEnvelopePrefix.size()).compare(kEnvelopePrefix, Qt::CaseInsensitive) != 0)
    return CPData_Decrypt(stored);
  const QByteArray b64 = stored.mid(kEnvelopePrefix.size());
  // Only the canonical text is accepted: no whitespace, no missing padding, no stray bytes.
  QByteArray data;
  if (!Base64::DecodeCanonical(b64, data) || data.isEmpty()) Fail(QStringLiteral("Invalid protected preference."));
  return QString::fromUtf8(NativePreferenceData(data, false));
}

QByteArray NativePreferenceData(const QByteArray& data, bool encrypt) {
  std::shared_ptr<ProtectedKeyStore> store = KeyStore();
  const QByteArray tag = KeyTag();
  QByteArray privateKey;
  QString message;
  ProtectedKeyStore::Result status = store->Find(tag, privateKey, message);
  // A key is made only to protect; reading never creates one.
  if (status == ProtectedKeyStore::Result::NotFound && encrypt) {
    QByteArray fresh;
    if (!PlatformCrypto::NewProtectionKey(fresh, message)) Fail(QString());
    store->Add(tag, fresh, message);
    status = store->Find(tag, privateKey, message);
  }
  if (status != ProtectedKeyStore::Result::Found || privateKey.isEmpty())
    Fail(QStringLiteral("The preference key is unavailable in Keychain."));
  QByteArray output;
  const bool ok = encrypt ? PlatformCrypto::Seal(privateKey, data, output)
                          : PlatformCrypto::Open(privateKey, data, output);
  privateKey.fill('\0');
  if (!ok) Fail(QStringLiteral("macOS could not access this protected preference."));
  return output;
}

QString CPData_Decrypt(const QByteArray& data) { return LegacyDecodePreference(LegacyPreferenceKey(), data); }

QString LegacyDecodePreference(const QString& key, const QByteArray& data) {
  return QString::fromUtf8(LegacyBlockTransform(key, data, QByteArray(), 1, 3));
}

QByteArray LegacyBlockTransform(const QString& key, const QByteArray& data, const QByteArray& iv,
                                quint32 operation, quint32 mode) {
  if (data.isEmpty()) return QByteArray();
  const QByteArray vector = iv.isEmpty() ? QByteArray(8, '\0') : iv;
  const QByteArray keyBytes = key.toUtf8();
  // Blowfish keys of the system cipher run from 8 to 56 bytes.
  if (keyBytes.size() < 8 || keyBytes.size() > 56 || vector.size() != 8 || operation > 1) return QByteArray();
  PlatformCrypto::BlowfishMode cipherMode;
  if (mode == 2) {
    cipherMode = PlatformCrypto::BlowfishMode::CBC;
  } else if (mode == 3) {
    cipherMode = PlatformCrypto::BlowfishMode::CFB;
  } else {
    return QByteArray();
  }
  QByteArray out;
  if (!PlatformCrypto::Blowfish(keyBytes, data, vector, operation == 0, cipherMode, out)) return QByteArray();
  return out;
}

QByteArray EncryptCBC(const QString& key, const QByteArray& data, const QByteArray& iv) {
  return LegacyBlockTransform(key, data, iv, 0, 2);
}

QByteArray DecryptCBC(const QString& key, const QByteArray& data) {
  return LegacyBlockTransform(key, data, QByteArray(), 1, 2);
}

QByteArray SystemSHA256(const QByteArray& text) {
  if (quint64(text.size()) > kSinglePassLimit)
    Fail(QStringLiteral("Input exceeds the single-pass SHA-256 length limit."));
  QByteArray digest;
  if (!PlatformCrypto::Sha256(text, digest)) Fail(QStringLiteral("Could not compute SHA-256."));
  return digest;
}

QByteArray SystemRandomBytes(qint64 count) {
  if (count <= 0) return QByteArray();
  QByteArray bytes;
  if (!PlatformCrypto::RandomBytes(qsizetype(count), bytes))
    Fail(QStringLiteral("The system random generator is unavailable."));
  return bytes;
}

}  // namespace CorePreferences
