#include "prefs/MasterDict.h"

#include "core/Dictionary.h"
#include "core/IOException.h"
#include "platform/PreferenceDomains.h"
#include "platform/PreferenceFileFormat.h"
#include "prefs/CorePreferences.h"

namespace MasterDict {

QVariant RawPreference(const QString& key) {
  if (!CorePreferences::HasInitialized()) throw IOException(QStringLiteral("Preferences have not been initialized."));
  const QStringList keys{key};
  if (keys.size() != 1) throw IOException(QStringLiteral("The preference read could not be prepared."));
  const std::optional<Dictionary> values =
      CorePreferences::Store()->CopyMultiple(keys, PreferenceDomains::kCurrentApplication);
  if (!values) throw IOException(QStringLiteral("The preference store could not be read."));
  if (!values->HasKey(key)) return {};
  const QVariant value = values->Value(key);
  if (!value.isValid()) throw IOException(QStringLiteral("The stored preference could not be read."));
  const QVariant converted = PreferenceFileFormat::Normalize(value);
  if (!converted.isValid()) throw IOException(QStringLiteral("The stored preference has an unsupported value."));
  return converted;
}

}  // namespace MasterDict
