#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class Dictionary;
class PreferenceDomains;
class ProtectedKeyStore;

// The typed key/value store over the application's user defaults, its table of registered
// defaults and its protected (encrypted) values. Main thread only.
namespace CorePreferences {

// The key of the date the rate prompt counts from; stored once, at the first launch.
inline constexpr char kFirstRunDateKey[] = "FirstRunDate";

// True once Load has registered the defaults and synchronised; never set back.
bool HasInitialized();
// The defaults table; nullopt until Load (or the debug-mode query) makes it.
std::optional<Dictionary>& dPreferenceDefaults();

// Loading and saving.
void Load();
void Save();
void Synchronize();

// Typed reads. Before Load they answer from the defaults, except a forced Boolean read.
QString GetPrefsStrValue(const QString& key);
bool GetPrefsBoolValue(const QString& key, const QString& domain = QString(), bool force = false);
double GetPrefsNumberValue(const QString& key, const QString& domain = QString());
QDateTime GetPrefsDateValue(const QString& key, const QDateTime& fallback = QDateTime(),
                            const QString& domain = QString());
QByteArray GetPrefsBinaryValue(const QString& key);
std::optional<Dictionary> GetPrefsDictionaryValue(const QString& key);

// Typed writes; each goes to the store and synchronises its domain at once.
void SetPrefsValue(const QString& key, const QString& value);  // empty text removes
inline void SetPrefsValue(const QString& key, const char* value) { SetPrefsValue(key, QString::fromUtf8(value)); }
void SetPrefsValue(const QString& key, bool value, bool remove, const QString& domain = QString());
void SetPrefsValue(const QString& key, double value, bool remove);
void SetPrefsValue(const QString& key, const QDateTime& value);  // invalid date removes
void SetPrefsBinaryValue(const QString& key, const QByteArray& value);  // empty removes
void SetPrefsDictionaryValue(const QString& key, const std::optional<Dictionary>& value);  // nullopt removes

// Defaults.
QVariant GetDefault(const QString& key, const QVariant& fallback);
// Raises NilObjectException while the defaults table does not exist.
void SetPrefsDefaultValue(const QString& key, const QVariant& value);
void SetupGlobalDefaults();

// XML property-list text of a dictionary.
QString RBDictToNativeStr(const std::optional<Dictionary>& value);

// Store operations. An empty domain and "NSGlobalDomain" (any case) address the shared domain.
QVariant AppGetKeyBRV(PreferenceDomains& prefs, const QString& domain, const QString& key);
bool AppSetKeyBRV(PreferenceDomains& prefs, const QString& domain, const QString& key, const QVariant& value);
bool AppRemoveKeyBRV(PreferenceDomains& prefs, const QString& domain, const QString& key);
bool SynchronizeBRV(PreferenceDomains& prefs, const QString& domain, bool anyUser, bool anyHost);

// Protected values: "BRV-PREF-2:" + canonical Base64 of an ECIES envelope, stored as data.
// Failures raise IOException with fixed messages.
QString GetProtectedPreference(const QString& key);
void SetProtectedPreference(const QString& key, const QString& value);
QByteArray ProtectPreference(const QString& value);
QString UnprotectPreference(const QByteArray& stored);
QByteArray NativePreferenceData(const QByteArray& data, bool encrypt);

// Values of earlier versions: Blowfish under the legacy key. Never raise for bad data.
QString CPData_Decrypt(const QByteArray& data);
QString LegacyDecodePreference(const QString& key, const QByteArray& data);
// operation 0 encrypt, 1 decrypt; mode 2 CBC, 3 CFB; an empty iv means eight zero bytes.
QByteArray LegacyBlockTransform(const QString& key, const QByteArray& data, const QByteArray& iv,
                                quint32 operation, quint32 mode);
QByteArray EncryptCBC(const QString& key, const QByteArray& data, const QByteArray& iv = QByteArray());
QByteArray DecryptCBC(const QString& key, const QByteArray& data);
// The legacy key: a build setting (NORVALK_LEGACY_PREFERENCE_KEY), not a constant in the code.
QString LegacyPreferenceKey();

QByteArray SystemSHA256(const QByteArray& text);
QByteArray SystemRandomBytes(qint64 count);

// The store and key store in use; the defaults are the system's. Tests put their own in.
std::shared_ptr<PreferenceDomains> Store();
void SetStore(std::shared_ptr<PreferenceDomains> store);
std::shared_ptr<ProtectedKeyStore> KeyStore();
void SetKeyStore(std::shared_ptr<ProtectedKeyStore> keyStore);

// Back to the state of process start (not loaded, no defaults table). For tests.
void ResetForTesting();

}  // namespace CorePreferences
