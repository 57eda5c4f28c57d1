#include "platform/secret/LibsecretTokenStore.h"

#include "core/Logging.h"
#include "core/SerialExecutor.h"

#include <libsecret/secret.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSecret, "quillhaven.secret", QtInfoMsg)

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace qh {

namespace {

const SecretSchema *tokenSchema()
{
    static const SecretSchema schema = {
        "org.quillhaven.Quillhaven.AccessToken",
        SECRET_SCHEMA_NONE,
        {
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Logs a libsecret failure by its domain and code; the message may name the item, never the token.
bool failed(GError *error, const char *operation)
{
    if (!error)
        return false;
    qCWarning(lcSecret).noquote() << LogEvent(QStringLiteral("secret_store_failed"))
                                         .add(QStringLiteral("operation"), QString::fromLatin1(operation))
                                         .add(QStringLiteral("code"), error->code)
                                         .addPrivate(QStringLiteral("message"), QString::fromUtf8(error->message));
    g_error_free(error);
    return true;
}

} // namespace

struct LibsecretTokenStore::Private {
    QByteArray account;
    SerialExecutor executor{QStringLiteral(".secret")};
};

LibsecretTokenStore::LibsecretTokenStore(const QString &account)
    : d(std::make_shared<Private>())
{
    d->account = account.toUtf8();
}

LibsecretTokenStore::~LibsecretTokenStore() = default;

QCoro::Task<std::optional<QString>> LibsecretTokenStore::read()
{
    auto d = this->d;
    co_return co_await d->executor.run([d]() -> std::optional<QString> {
        GError *error = nullptr;
        gchar *secret = secret_password_lookup_sync(tokenSchema(), nullptr, &error, "account",
                                                    d->account.constData(), nullptr);
        if (failed(error, "lookup") || !secret)
            return std::nullopt;
        QString token = QString::fromUtf8(secret);
        secret_password_free(secret); // wipes the copy
        if (token.isEmpty())
            return std::nullopt;
        return token;
    });
}

QCoro::Task<bool> LibsecretTokenStore::write(QString token)
{
    auto d = this->d;
    co_return co_await d->executor.run([d, token]() -> bool {
        GError *error = nullptr;
        QByteArray bytes = token.toUtf8();
        const gboolean stored = secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT,
                                                           "Quillhaven access token", bytes.constData(), nullptr,
                                                           &error, "account", d->account.constData(), nullptr);
        bytes.fill('\0');
        return !failed(error, "store") && stored;
    });
}

QCoro::Task<bool> LibsecretTokenStore::clear()
{
    auto d = this->d;
    co_return co_await d->executor.run([d]() -> bool {
        GError *error = nullptr;
        secret_password_clear_sync(tokenSchema(), nullptr, &error, "account", d->account.constData(), nullptr);
        return !failed(error, "clear");
    });
}

bool LibsecretTokenStore::isAvailable() const
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

} // namespace qh
