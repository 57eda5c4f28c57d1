#include "platform/secret/LibsecretTokenStore.h"

#include "core/Logging.h"
#include "core/SerialExecutor.h"

#include <libsecret/secret.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSecret, "quillhaven.platform.secret", QtInfoMsg)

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
    QByteArray label;
    SerialExecutor executor{QStringLiteral(".secret")};
};

LibsecretTokenStore::LibsecretTokenStore(const QString &account, const QString &label)
    : d(std::make_shared<Private>())
{
    d->account = account.toUtf8();
    d->label = label.toUtf8();
}

LibsecretTokenStore::~LibsecretTokenStore() = default;

// Each call keeps the state alive in its frame and hands the executor a raw pointer: g++ 12
// destroys the by-value temporaries of a co_await expression twice, so the job is made and its
// task started in statements of their own, and the job captures nothing that counts references.
QCoro::Task<std::optional<QString>> LibsecretTokenStore::read()
{
    const auto d = this->d;
    Private *p = d.get();
    auto lookup = p->executor.run([p]() -> std::optional<QString> {
        GError *error = nullptr;
        gchar *secret = secret_password_lookup_sync(tokenSchema(), nullptr, &error, "account",
                                                    p->account.constData(), nullptr);
        if (failed(error, "lookup") || !secret)
            return std::nullopt;
        QString token = QString::fromUtf8(secret);
        secret_password_free(secret); // wipes the copy
        if (token.isEmpty())
            return std::nullopt;
        return token;
    });
    co_return co_await std::move(lookup);
}

QCoro::Task<bool> LibsecretTokenStore::write(QString token)
{
    const auto d = this->d;
    Private *p = d.get();
    const QString *value = &token; // the frame's parameter outlives the job
    auto storing = p->executor.run([p, value]() -> bool {
        GError *error = nullptr;
        QByteArray bytes = value->toUtf8();
        const gboolean stored = secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT,
                                                           p->label.constData(), bytes.constData(), nullptr,
                                                           &error, "account", p->account.constData(), nullptr);
        bytes.fill('\0');
        return !failed(error, "store") && stored;
    });
    co_return co_await std::move(storing);
}

QCoro::Task<bool> LibsecretTokenStore::clear()
{
    const auto d = this->d;
    Private *p = d.get();
    auto clearing = p->executor.run([p]() -> bool {
        GError *error = nullptr;
        secret_password_clear_sync(tokenSchema(), nullptr, &error, "account", p->account.constData(), nullptr);
        return !failed(error, "clear");
    });
    co_return co_await std::move(clearing);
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
