/*
 * Reads and writes typed preferences in a domain store, with a table of registered defaults behind
 * it. Load must run first: it fills the table, synchronises and sets the flag that lets the typed
 * reads go to the store. After that a read tries the stored value and then the registered default,
 * while a write goes through WriteOwn or RemoveOwn to the App...BRV operations, which synchronise
 * at once. The flag, the table and the store slot are shared without a lock.
 */
#include "prefs/CorePreferences.h"

#include <QRegularExpression>

#include "core/Dictionary.h"
#include "core/NilObjectException.h"
#include "platform/PreferenceDomains.h"
#include "platform/PreferenceFileFormat.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/LocalPreferences.h"
#include "prefs/PreferenceDates.h"
#include "prefs/PreferenceValues.h"

namespace {

bool gHasInitialized = false;

std::optional<Dictionary>& Defaults() {
  static std::optional<Dictionary> defaults;
  return defaults;
}

std::shared_ptr<PreferenceDomains>& StoreSlot() {
  static std::shared_ptr<PreferenceDomains> store;
  return store;
}

// Runs after OwnDomain on the typed calls. An empty domain normally becomes the bundle identifier
// there, so it reaches the shared domain here only when that identifier is empty too, or when a
// caller uses the App...BRV functions directly.
QString MapDomain(const QString& domain) {
  if (domain.isEmpty() || domain.compare(QLatin1String("NSGlobalDomain"), Qt::CaseInsensitive) == 0)
    return PreferenceDomains::kAnyApplication;
  return domain;
}

QString OwnDomain(const QString& domain) {
  return domain.isEmpty() ? ApplicationIdentity::BundleIdentifier() : domain;
}

QVariant ReadOwn(const QString& key, const QString& domain = QString()) {
  return CorePreferences::AppGetKeyBRV(*CorePreferences::Store(), OwnDomain(domain), key);
}

// The success flag is dropped here; a failed synchronise has already been logged by
// SynchronizeBRV.
void WriteOwn(const QString& key, const QVariant& value, const QString& domain = QString()) {
  CorePreferences::AppSetKeyBRV(*CorePreferences::Store(), OwnDomain(domain), key, value);
}

void RemoveOwn(const QString& key, const QString& domain = QString()) {
  CorePreferences::AppRemoveKeyBRV(*CorePreferences::Store(), OwnDomain(domain), key);
}

}  // namespace

namespace CorePreferences {

bool HasInitialized() { return gHasInitialized; }

std::optional<Dictionary>& dPreferenceDefaults() { return Defaults(); }

std::shared_ptr<PreferenceDomains> Store() {
  if (!StoreSlot()) {
    // The sink is set before Shared() is called, so lines logged while the store is being obtained
    // reach the debug log too.
    PreferenceDomains::SetLogSink([](const QString& line) { CoreBasicUI::DebugLogBRV(line); });
    StoreSlot() = PreferenceDomains::Shared();
  }
  return StoreSlot();
}

// Passing null empties the slot, and the next Store() call fetches the shared store again.
void SetStore(std::shared_ptr<PreferenceDomains> store) { StoreSlot() = std::move(store); }

// The store slot is left alone, so a store put in by a test survives the reset.
void ResetForTesting() {
  gHasInitialized = false;
  Defaults().reset();
}

void Load() {
  if (gHasInitialized) return;
  // The table must exist before the two set-up calls, because SetPrefsDefaultValue throws without
  // it.
  Defaults() = Dictionary();
  SetupGlobalDefaults();
  LocalPreferences::SetupLocalDefaults();
  Synchronize();
  // Set before the local load below: until then typed reads answer without the store, and the
  // loader would not see the saved values.
  gHasInitialized = true;
  // The rate prompt counts from the first launch, so the date is kept, not re-registered only.
  if (!ReadOwn(QString::fromLatin1(kFirstRunDateKey)).isValid())
    SetPrefsValue(QString::fromLatin1(kFirstRunDateKey), QDateTime::currentDateTime());
  LocalPreferences::LoadLocalPreferences();
  SetPrefsValue(QStringLiteral("NSApplicationShowExceptions"), true, false, ApplicationIdentity::BundleIdentifier());
}

void Save() {
  SetPrefsValue(QStringLiteral("LastVersion"), ApplicationIdentity::Version());
  LocalPreferences::SaveLocalPreferences();
  Synchronize();
}

void Synchronize() {
  auto store = Store();
  // Tries the application's own domain first and all domains only if that fails. When both fail,
  // two lines are logged, one by SynchronizeBRV and one here.
  if (SynchronizeBRV(*store, ApplicationIdentity::BundleIdentifier(), false, true)) return;
  if (!store->SynchronizeAll())
    CoreBasicUI::DebugLogBRV(
        QStringLiteral("NSUserDefaultsMBS: Failed to synchronize preferences between RAM and disk."));
}

// ---- typed reads

QString GetPrefsStrValue(const QString& key) {
  if (!gHasInitialized) return PreferenceValues::ToText(GetDefault(key, QString()));
  const QVariant value = ReadOwn(key);
  if (value.isValid()) return PreferenceValues::ToText(value);
  return PreferenceValues::ToText(GetDefault(key, QString()));
}

bool GetPrefsBoolValue(const QString& key, const QString& domain, bool force) {
  // Without force the store is not touched before Load; with force it is read first and the
  // default is used only when the key has no value.
  if (!gHasInitialized && !force) return PreferenceValues::ToBool(GetDefault(key, false));
  const QVariant value = ReadOwn(key, domain);
  if (value.isValid()) return PreferenceValues::ToBool(value);
  return PreferenceValues::ToBool(GetDefault(key, false));
}

double GetPrefsNumberValue(const QString& key, const QString& domain) {
  if (!gHasInitialized) return PreferenceValues::ToDouble(GetDefault(key, 0.0));
  const QVariant value = ReadOwn(key, domain);
  // A stored value that is not numeric counts as absent, so the registered default is used and the
  // text is not converted.
  if (value.isValid() && PreferenceValues::IsNumeric(value)) return PreferenceValues::ToDouble(value);
  return PreferenceValues::ToDouble(GetDefault(key, 0.0));
}

QDateTime GetPrefsDateValue(const QString& key, const QDateTime& fallback, const QString& domain) {
  // Unlike the other typed reads, this one ignores the registered defaults before Load and returns
  // the caller's fallback.
  if (!gHasInitialized) return fallback;
  const QVariant value = ReadOwn(key, domain);
  if (!value.isValid()) {
    // A registered default takes precedence over the caller's fallback. One that is not a
    // QDateTime gives an invalid date, not the fallback.
    const QVariant registered = GetDefault(key, fallback);
    return registered.metaType().id() == QMetaType::QDateTime ? registered.toDateTime() : QDateTime();
  }
  // Stored dates come in three forms: a number of seconds in the legacy form, a real date value,
  // and the time stamp text that SetPrefsValue writes. The number is tested first so that it never
  // reaches the text parser.
  if (PreferenceValues::IsNumeric(value))
    return PreferenceDates::FromLegacySeconds(PreferenceValues::ToDouble(value));
  if (value.metaType().id() == QMetaType::QDateTime) return value.toDateTime();
  return PreferenceDates::ParseTimeStamp(PreferenceValues::ToText(value));
}

QByteArray GetPrefsBinaryValue(const QString& key) {
  auto asBytes = [](const QVariant& v) {
    if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray();
    // Data stored as text is still readable: it comes back as its UTF-8 bytes.
    return PreferenceValues::ToText(v).toUtf8();
  };
  if (!gHasInitialized) return asBytes(GetDefault(key, QByteArray()));
  const QVariant value = ReadOwn(key);
  if (value.isValid()) return asBytes(value);
  return asBytes(GetDefault(key, QByteArray()));
}

std::optional<Dictionary> GetPrefsDictionaryValue(const QString& key) {
  auto asDictionary = [](const QVariant& v) -> std::optional<Dictionary> {
    if (Dictionary::IsDictionary(v)) return v.value<Dictionary>();
    return std::nullopt;
  };
  if (!gHasInitialized) return asDictionary(GetDefault(key, QVariant()));
  const QVariant value = ReadOwn(key);
  // A stored value of another type is passed over in favour of the default, as if the key were
  // missing.
  if (Dictionary::IsDictionary(value)) return value.value<Dictionary>();
  return asDictionary(GetDefault(key, QVariant()));
}

// ---- typed writes

void SetPrefsValue(const QString& key, const QString& value) {
  if (value.isEmpty()) {
    RemoveOwn(key);
  } else {
    WriteOwn(key, value);
  }
}

// False is a value worth storing, so removal needs its own flag; the same goes for 0 in the number
// overload.
void SetPrefsValue(const QString& key, bool value, bool remove, const QString& domain) {
  if (remove) {
    RemoveOwn(key, domain);
  } else {
    WriteOwn(key, value, domain);
  }
}

void SetPrefsValue(const QString& key, double value, bool remove) {
  if (remove) {
    RemoveOwn(key);
  } else {
    WriteOwn(key, value);
  }
}

void SetPrefsValue(const QString& key, const QDateTime& value) {
  if (!value.isValid()) {
    RemoveOwn(key);
  } else {
    WriteOwn(key, PreferenceDates::TimeStamp(value));
  }
}

void SetPrefsBinaryValue(const QString& key, const QByteArray& value) {
  if (value.isEmpty()) {
    RemoveOwn(key);
  } else {
    WriteOwn(key, value);
  }
}

// An empty dictionary is stored as such; only nullopt removes the key.
void SetPrefsDictionaryValue(const QString& key, const std::optional<Dictionary>& value) {
  if (!value) {
    RemoveOwn(key);
  } else {
    WriteOwn(key, value->ToVariant());
  }
}

// ---- defaults

QVariant GetDefault(const QString& key, const QVariant& fallback) {
  // With no table yet, the fallback is returned, so a read before Load gives the plain zero value
  // of its type. During Load the table already answers although the flag is still false.
  if (Defaults() && Defaults()->HasKey(key)) return Defaults()->Value(key);
  return fallback;
}

void SetPrefsDefaultValue(const QString& key, const QVariant& value) {
  if (!Defaults()) throw NilObjectException(QStringLiteral("The preference defaults do not exist yet."));
  Defaults()->SetValue(key, value);
}

void SetupGlobalDefaults() {
  SetPrefsDefaultValue(QStringLiteral("CheckUpdatesAtStartup"), true);
  SetPrefsDefaultValue(QStringLiteral("ShowDebugMenu"), false);
  SetPrefsDefaultValue(QString::fromLatin1(kFirstRunDateKey), QDateTime::currentDateTime());
  SetPrefsDefaultValue(QStringLiteral("SoftwareUpdateLastMsg"), QStringLiteral("Not checked."));
}

QString RBDictToNativeStr(const std::optional<Dictionary>& value) {
  if (!value) throw NilObjectException(QStringLiteral("A dictionary is required."));
  const QVariant normalized = PreferenceFileFormat::Normalize(value->ToVariant());
  QByteArray text;
  QString message;
  // Both a value that cannot be normalised and a failed write give empty text; the writer's
  // message is not passed on.
  if (!normalized.isValid() || !PreferenceFileFormat::Write(normalized.value<Dictionary>(), text, message))
    return QString();
  return QString::fromUtf8(text);
}

// ---- store operations

QVariant AppGetKeyBRV(PreferenceDomains& prefs, const QString& domain, const QString& key) {
  return prefs.CopyValue(key, MapDomain(domain));
}

bool AppSetKeyBRV(PreferenceDomains& prefs, const QString& domain, const QString& key, const QVariant& value) {
  const QString mapped = MapDomain(domain);
  prefs.SetValue(key, value, mapped);
  // The result tells whether the synchronise worked; SetValue itself reports nothing here.
  return SynchronizeBRV(prefs, domain, false, true);
}

bool AppRemoveKeyBRV(PreferenceDomains& prefs, const QString& domain, const QString& key) {
  const QString mapped = MapDomain(domain);
  // Nothing to set and one key to remove: the empty dictionary makes this call a pure removal.
  prefs.SetMultiple(Dictionary(), QStringList{key}, mapped);
  return SynchronizeBRV(prefs, domain, false, true);
}

bool SynchronizeBRV(PreferenceDomains& prefs, const QString& domain, bool anyUser, bool anyHost) {
  // Only an empty domain means the shared one here; "NSGlobalDomain" is a domain name of its own.
  const QString mapped = domain.isEmpty() ? PreferenceDomains::kAnyApplication : domain;
  if (!prefs.Synchronize(mapped, anyUser, anyHost)) {
    CoreBasicUI::DebugLogBRV(
        QStringLiteral("CFPreferencesMBS: Failed to synchronize preferences between RAM and disk."));
    return false;
  }
  return true;
}

}  // namespace CorePreferences
