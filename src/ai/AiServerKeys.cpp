/*
 * Reads, writes and clears server keys through one store per origin, made on first use. A read
 * that finds no key under its origin falls back to the old shared account if the settings still
 * name that origin as unmoved, and moves that key over. Each coroutine checks a QPointer after
 * waiting, since this object may be gone by then, and touches members only if it is not.
 */
#include "ai/AiServerKeys.h"

#include "ai/AiLogging.h"
#include "ai/AiServerSettings.h"
#include "core/Logging.h"

#include <QPointer>

namespace qh {

namespace {

const QString kAccount = QStringLiteral("ai-server");

} // namespace

AiServerKeys::AiServerKeys(AiServerSettings &settings, StoreFactory stores, QObject *parent)
    : QObject(parent)
    , m_settings(&settings)
    , m_makeStore(std::move(stores))
{}

AiServerKeys::~AiServerKeys() = default;

QString AiServerKeys::accountFor(const QString &origin)
{
    return origin.isEmpty() ? kAccount : kAccount + u' ' + origin;
}

// The map owns the stores and never drops one, so the reference stays valid as long as this
// object.
TokenStore &AiServerKeys::store(const QString &origin)
{
    auto it = m_stores.find(origin);
    if (it == m_stores.end()) {
        const QString label = origin.isEmpty()
            ? QStringLiteral("Quillhaven AI server key")
            : QStringLiteral("Quillhaven AI server key for %1").arg(AiServerSettings::displayOrigin(origin));
        it = m_stores.emplace(origin, m_makeStore(accountFor(origin), label)).first;
    }
    return *it->second;
}

bool AiServerKeys::isStoreAvailable()
{
    return store(QString()).isAvailable();
}

QCoro::Task<std::optional<QString>> AiServerKeys::key(QString origin)
{
    if (origin.isEmpty())
        co_return std::nullopt;
    QPointer<AiServerKeys> self(this);
    auto reading = store(origin).read();
    std::optional<QString> key = co_await std::move(reading);
    // Only the origin still marked as unmoved goes on to the old account; any other ends here
    // without a key.
    if (!self || (key && !key->isEmpty()) || origin != m_settings->unmovedKeyOrigin())
        co_return key && !key->isEmpty() ? key : std::nullopt;
    // The key given before keys were kept by origin, for the address set then: moved under it.
    auto readingOld = store(QString()).read();
    const std::optional<QString> old = co_await std::move(readingOld);
    if (!self || !old || old->isEmpty())
        co_return std::nullopt;
    // Written under the origin before the old account is cleared: if the write fails, the old key
    // and its marker stay, and the next read tries again.
    auto writing = store(origin).write(*old);
    if (co_await std::move(writing) && self) {
        auto clearing = store(QString()).clear();
        (void)co_await std::move(clearing);
        if (self) {
            m_settings->keyMoved();
            qCInfo(lcAi).noquote()
                << LogEvent(QStringLiteral("server_key_moved_to_origin")).add(QStringLiteral("origin"), origin);
        }
    }
    co_return old;
}

// Goes through key(), so merely asking can move the old key.
QCoro::Task<bool> AiServerKeys::hasKey(QString origin)
{
    auto reading = key(std::move(origin));
    co_return (co_await std::move(reading)).has_value();
}

QCoro::Task<bool> AiServerKeys::setKey(QString origin, QString key)
{
    if (origin.isEmpty())
        co_return false;
    QPointer<AiServerKeys> self(this);
    auto writing = store(origin).write(std::move(key));
    const bool written = co_await std::move(writing);
    if (!self)
        co_return written;
    // The marker goes before the wait, so a read that starts during the clearing no longer falls
    // back to the old key.
    if (written && origin == m_settings->unmovedKeyOrigin()) {
        // A key given now replaces the one kept from before for this origin.
        m_settings->keyMoved();
        auto clearingOld = store(QString()).clear();
        (void)co_await std::move(clearingOld);
        if (!self)
            co_return written;
    }
    if (written)
        m_settings->setKeyGiven(origin, true);
    // Emitted after a failed write too.
    Q_EMIT keyChanged(origin);
    co_return written;
}

QCoro::Task<bool> AiServerKeys::removeKey(QString origin)
{
    if (origin.isEmpty())
        co_return false;
    QPointer<AiServerKeys> self(this);
    const bool old = origin == m_settings->unmovedKeyOrigin();
    auto clearing = store(origin).clear();
    bool cleared = co_await std::move(clearing);
    // Both accounts must be emptied, or the next key() would bring the old key back. If the second
    // clearing fails, the origin stays recorded as having a key.
    if (self && cleared && old) {
        auto clearingOld = store(QString()).clear();
        cleared = co_await std::move(clearingOld);
    }
    if (!self)
        co_return cleared;
    if (cleared)
        m_settings->setKeyGiven(origin, false);
    Q_EMIT keyChanged(origin);
    co_return cleared;
}

} // namespace qh

#include "moc_AiServerKeys.cpp"
