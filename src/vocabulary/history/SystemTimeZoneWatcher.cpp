#include "vocabulary/history/SystemTimeZoneWatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimeZone>

namespace qh {

SystemTimeZoneWatcher::SystemTimeZoneWatcher(QObject *parent, const QString &folder, ZoneReader zone)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_file(QDir(folder).filePath(QStringLiteral("localtime")))
    , m_zone(zone ? std::move(zone) : ZoneReader(&QTimeZone::systemTimeZoneId))
    , m_zoneId(m_zone())
{
    // Every change in the folder is checked: /etc changes seldom, and a read of the zone is a
    // few file-status calls.
    if (QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    watchFile();
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SystemTimeZoneWatcher::recheck);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &SystemTimeZoneWatcher::recheck);
}

void SystemTimeZoneWatcher::watchFile()
{
    // The watch holds the file the path named when it was set (a symlink's target): after a
    // replacement it is set again on what the path names now.
    if (m_watcher->files().contains(m_file))
        m_watcher->removePath(m_file);
    if (QFileInfo::exists(m_file))
        m_watcher->addPath(m_file);
}

void SystemTimeZoneWatcher::recheck()
{
    watchFile();
    const QByteArray zone = m_zone();
    if (zone == m_zoneId)
        return;
    m_zoneId = zone;
    Q_EMIT changed();
}

} // namespace qh

#include "moc_SystemTimeZoneWatcher.cpp"
