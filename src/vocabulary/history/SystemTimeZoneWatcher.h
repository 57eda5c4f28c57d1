#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QFileSystemWatcher;

namespace qh {

// Tells when the system time zone changes while the application runs, for which Linux sends no
// event. The zone is TZ, fixed for the process, or else /etc/localtime: the date settings
// (systemd-timedated) replace that symlink by a rename, which a watch on its folder sees, and
// some systems write the file in place, which a watch on the file sees. Main-thread object.
class SystemTimeZoneWatcher : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemTimeZoneWatcher)
public:
    using ZoneReader = std::function<QByteArray()>;

    explicit SystemTimeZoneWatcher(QObject *parent = nullptr, const QString &folder = QStringLiteral("/etc"),
                                   ZoneReader zone = {});

    QByteArray zoneId() const { return m_zoneId; }
    // Reads the zone again: changed() when it is not the one last read.
    void recheck();

Q_SIGNALS:
    void changed();

private:
    void watchFile();

    QFileSystemWatcher *m_watcher;
    QString m_file;
    ZoneReader m_zone;
    QByteArray m_zoneId;
};

} // namespace qh
