#include "core/RecordingArtifactJanitor.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace qh {

namespace {

// Its own category: a recording that could not be removed is found apart from the core's log.
Q_LOGGING_CATEGORY(lcJanitor, "quillhaven.core.recordingartifactjanitor")

enum class Kind { Missing, RegularFile, Other, Unreadable };

Kind kindOf(const QString &path)
{
    struct stat st;
    // lstat: a symbolic link is judged itself, never its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Unreadable;
    return S_ISREG(st.st_mode) ? Kind::RegularFile : Kind::Other;
}

bool isUuidName(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

int unlinkFile(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}

} // namespace

bool RecordingArtifactJanitor::isManagedArtifact(const QString &filePath, const QString &managedDirectory)
{
    if (filePath.isEmpty() || managedDirectory.isEmpty())
        return false;
    const QString file = QDir::cleanPath(filePath);
    const QString folder = QDir::cleanPath(managedDirectory);
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString parent = slash == 0 ? QStringLiteral("/") : file.left(slash);
    if (parent != folder)
        return false;
    const QString name = file.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    return name.mid(dot + 1).toLower() == QLatin1String("wav") && isUuidName(name.left(dot));
}

bool RecordingArtifactJanitor::isDeletableArtifact(const QString &filePath, const QString &managedDirectory)
{
    return isManagedArtifact(filePath, managedDirectory) && kindOf(filePath) == Kind::RegularFile;
}

RecordingArtifactJanitor::Deletion RecordingArtifactJanitor::deleteArtifact(const QString &filePath,
                                                                            const QString &managedDirectory,
                                                                            const RemoveFile &removeFile)
{
    if (!isManagedArtifact(filePath, managedDirectory))
        return Deletion::Refused;
    switch (kindOf(filePath)) {
    case Kind::Missing:
        return Deletion::Missing;
    case Kind::Other:
    case Kind::Unreadable:
        return Deletion::Refused;
    case Kind::RegularFile:
        break;
    }
    const int error = removeFile ? removeFile(filePath) : unlinkFile(filePath);
    if (error == 0)
        return Deletion::Deleted;
    if (error == ENOENT)
        return Deletion::Missing; // removed by someone else in between: not a failure
    qCCritical(lcJanitor).noquote() << QStringLiteral("Failed to delete managed recording artifact %1: %2")
                                        .arg(QDir::cleanPath(filePath).section(QLatin1Char('/'), -1),
                                             QString::fromLocal8Bit(std::strerror(error)));
    return Deletion::Failed;
}

QString deletionName(RecordingArtifactJanitor::Deletion deletion)
{
    switch (deletion) {
    case RecordingArtifactJanitor::Deletion::Deleted:
        return QStringLiteral("deleted");
    case RecordingArtifactJanitor::Deletion::Missing:
        return QStringLiteral("missing");
    case RecordingArtifactJanitor::Deletion::Refused:
        return QStringLiteral("refused");
    case RecordingArtifactJanitor::Deletion::Failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("unknown");
}

QDebug operator<<(QDebug debug, RecordingArtifactJanitor::Deletion deletion)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << deletionName(deletion);
    return debug;
}

} // namespace qh

#include "moc_RecordingArtifactJanitor.cpp"
