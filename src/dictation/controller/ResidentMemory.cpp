#include "dictation/controller/ResidentMemory.h"

#include <QFile>

namespace qh::dictation {

std::optional<qint64> residentMemoryKiB(const QString &statusPath)
{
    QFile file(statusPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // /proc files report a size of 0 (atEnd() is true at once): read until a read yields nothing.
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        if (!line.startsWith("VmRSS:"))
            continue;
        const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
        bool ok = false;
        const qint64 value = parts.value(0).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        const QByteArray unit = parts.value(1).toLower();
        if (unit == "mb")
            return value * 1024;
        return value; // the kernel writes "kB"
    }
    return std::nullopt;
}

QString memoryLogLine(const QString &stage, qint64 residentKiB)
{
    // QString::number is locale-free: a point, no thousands separator.
    return QStringLiteral("MEMORY [%1]: %2 MB").arg(stage, QString::number(double(residentKiB) / 1024.0, 'f', 1));
}

} // namespace qh::dictation
