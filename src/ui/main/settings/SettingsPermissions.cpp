/*
 * Holds the latest permission snapshot and announces a read that differs from it.
 */
#include "ui/main/settings/SettingsPermissions.h"

namespace qh {

SettingsPermissions::SettingsPermissions(Reader read, std::optional<InputPermissions::Snapshot> start, QObject *parent)
    : QObject(parent)
    , m_read(std::move(read))
    , m_snapshot(std::move(start))
{
}

const InputPermissions::Snapshot &SettingsPermissions::snapshot()
{
    if (!m_snapshot)
        refresh();
    return *m_snapshot;
}

void SettingsPermissions::refresh()
{
    InputPermissions::Snapshot read = m_read ? m_read() : InputPermissions::Snapshot{};
    // An empty optional equals no snapshot, so the first read is stored and emits changed(), even
    // when snapshot() caused it. Without a reader, a default snapshot is compared.
    if (m_snapshot == read)
        return;
    m_snapshot = std::move(read);
    Q_EMIT changed();
}

} // namespace qh

#include "moc_SettingsPermissions.cpp"
