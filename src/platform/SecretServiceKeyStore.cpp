#include "platform/SecretServiceKeyStore.h"

#include <cstdlib>

#ifdef NORVALK_HAVE_LIBSECRET
#include <libsecret/secret.h>

#include "core/Base64.h"
#endif

namespace {

#ifdef NORVALK_HAVE_LIBSECRET
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = NORVALK_BUNDLE_IDENTIFIER ".ProtectedPreferenceKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"tag", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

QString TakeError(GError* error) {
  const QString text = error && error->message ? QString::fromUtf8(error->message) : QString();
  if (error) g_error_free(error);
  return text;
}
#endif

}  // namespace

bool SecretServiceKeyStore::IsAvailable() {
#ifdef NORVALK_HAVE_LIBSECRET
  // Without a session bus libsecret would try to start one; there is no service to ask then.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && *bus;
#else
  return false;
#endif
}

ProtectedKeyStore::Result SecretServiceKeyStore::Find(const QByteArray& tag, QByteArray& key, QString& message) {
  key.clear();
#ifdef NORVALK_HAVE_LIBSECRET
  if (!IsAvailable()) {
    message = QStringLiteral("The Secret Service is not available.");
    return Result::Failed;
  }
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "tag", tag.constData(), nullptr);
  if (error) {
    message = QStringLiteral("The Secret Service did not answer: ") + TakeError(error);
    if (secret) secret_password_free(secret);
    return Result::Failed;
  }
  if (!secret) return Result::NotFound;
  const std::optional<QByteArray> decoded = Base64::DecodeStrict(QByteArray(secret));
  secret_password_free(secret);
  if (!decoded || decoded->isEmpty()) {
    message = QStringLiteral("The Secret Service holds an unreadable key.");
    return Result::Failed;
  }
  key = *decoded;
  return Result::Found;
#else
  Q_UNUSED(tag);
  message = QStringLiteral("This build has no Secret Service support.");
  return Result::Failed;
#endif
}

ProtectedKeyStore::Result SecretServiceKeyStore::Add(const QByteArray& tag, QByteArray& key, QString& message) {
#ifdef NORVALK_HAVE_LIBSECRET
  if (!IsAvailable()) {
    message = QStringLiteral("The Secret Service is not available.");
    return Result::Failed;
  }
  QByteArray existing;
  const Result found = Find(tag, existing, message);
  if (found == Result::Found) {
    key = existing;
    return Result::Found;
  }
  if (found == Result::Failed) return Result::Failed;
  QByteArray text = key.toBase64();
  GError* error = nullptr;
  const QByteArray label = QByteArrayLiteral(NORVALK_APP_NAME " protected preferences key");
  const gboolean stored = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                     text.constData(), nullptr, &error, "tag", tag.constData(),
                                                     nullptr);
  text.fill('\0');
  if (!stored || error) {
    message = QStringLiteral("The Secret Service could not store the key: ") + TakeError(error);
    return Result::Failed;
  }
  return Result::Found;
#else
  Q_UNUSED(tag);
  Q_UNUSED(key);
  message = QStringLiteral("This build has no Secret Service support.");
  return Result::Failed;
#endif
}
