/*
 * Turns starting at login on and off by writing or deleting one desktop entry, and reads the state
 * back from that file instead of keeping a flag. The two changing methods, setEnabled and
 * followExecutable, take a process-wide lock, read the entry, and only then write or remove it
 * through the injected writer or remover. isEnabled takes no lock, which is why both can call it
 * while holding theirs. The static helpers work out a path that stays good across updates and
 * AppImage mounts.
 */
#include "shell/LaunchAtLogin.h"

#include "shell/AppLogging.h"
#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <mutex>

namespace qh {

namespace {
// Also the key by which an entry is found again: under another name, entries already written would
// read as off and still start the application.
const char *const entryName = "org.quillhaven.Quillhaven.desktop";

// One change of the entry at a time in the process: a change that read the state while another
// was still writing would decide on a state about to go, and answer with it.
std::mutex &changes()
{
    // One mutex for every LaunchAtLogin object, since several may point at the same entry. It is
    // not recursive: a method holding the turn must not call another that takes it.
    static std::mutex mutex;
    return mutex;
}

std::unique_lock<std::mutex> takeTurn()
{
    // Tried first only so that a wait shows in the log; the lock then moves to the caller and
    // lasts until its scope ends.
    std::unique_lock<std::mutex> lock(changes(), std::try_to_lock);
    if (!lock.owns_lock()) {
        qCDebug(lcLaunchAtLogin) << "Launch at login: waiting for the change in progress";
        lock.lock();
    }
    return lock;
}

// Desktop-entry Exec values quote arguments with reserved characters.
QString execQuoted(const QString &path)
{
    // Backslashes go first: the later steps add their own, which would otherwise be doubled. The
    // path /opt/a$b 5% becomes "/opt/a\$b 5%%", with the percent doubled because a single one
    // starts a field code.
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    escaped.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

Status removeFile(const QString &path)
{
    QFile file(path);
    if (file.remove())
        return {};
    return Error{QStringLiteral("file_remove"), QStringLiteral("The file could not be removed."), file.errorString(), 0};
}
} // namespace

// Empty functions are replaced here, so the methods call m_writer and m_remover without a check.
LaunchAtLogin::LaunchAtLogin(QString executablePath, QString autostartDir, Writer writer, Remover remover)
    : m_executable(std::move(executablePath))
    , m_dir(autostartDir.isEmpty() ? defaultAutostartDir() : std::move(autostartDir))
    , m_writer(writer ? std::move(writer) : Writer(writeFileAtomically))
    , m_remover(remover ? std::move(remover) : Remover(removeFile))
{
}

QString LaunchAtLogin::defaultAutostartDir()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored like an unset one; it would make the entry's place depend on the
    // working directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString LaunchAtLogin::runningExecutable()
{
    return executableToStart(QCoreApplication::applicationFilePath(), qEnvironmentVariable("APPIMAGE"));
}

QString LaunchAtLogin::executableToStart(const QString &binary, const QString &appImage)
{
    // A relative value, or one whose file is gone, falls through to the checks below.
    if (!appImage.isEmpty() && QDir::isAbsolutePath(appImage) && QFileInfo(appImage).isFile())
        return appImage;
    // <root>/versions/<version>/bin/<binary>
    QDir bin = QFileInfo(binary).absoluteDir();
    // Each cdUp moves `bin` itself, so the order of the tests matters:
    // /opt/qh/versions/1.2/bin/app climbs to 1.2, then versions, then /opt/qh, where the launcher
    // is looked for.
    if (bin.dirName() == QLatin1String("bin") && bin.cdUp() && bin.cdUp() && bin.dirName() == QLatin1String("versions")
        && bin.cdUp()) {
        const QFileInfo launcher(bin.filePath(QStringLiteral("quillhaven")));
        if (launcher.isFile() && launcher.isExecutable())
            return launcher.absoluteFilePath();
    }
    return binary;
}

QString LaunchAtLogin::entryPath() const
{
    return m_dir + QLatin1Char('/') + QLatin1String(entryName);
}

bool LaunchAtLogin::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    bool hidden = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // Keys of other groups, such as desktop actions, say nothing about autostart.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        // Desktop entries allow spaces around the '=': "Hidden = true" turns the entry off too.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // One such line is enough, and a later opposite one does not undo it. With neither key the
        // entry counts as on.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            hidden = true;
    }
    return !hidden;
}

bool LaunchAtLogin::followExecutable()
{
    const std::unique_lock<std::mutex> turn = takeTurn();
    // An entry that is off stays untouched, so following the binary never turns the setting on.
    if (m_executable.isEmpty() || !isEnabled())
        return false;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Must be built exactly as in write(); if the quoting differed, no line would match and each
    // call would rewrite the entry.
    const QByteArray exec = QByteArrayLiteral("Exec=") + execQuoted(m_executable).toUtf8();
    bool inEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line == exec)
            return false;
    }
    file.close();
    if (!write())
        return false;
    qCInfo(lcLaunchAtLogin).noquote() << "Launch at login now starts" << m_executable;
    return true;
}

bool LaunchAtLogin::write()
{
    // The whole file is replaced, which drops a Hidden=true line and any edits made by hand.
    const QByteArray text = QByteArrayLiteral("[Desktop Entry]\n"
                                              "Type=Application\n"
                                              "Name=Quillhaven\n"
                                              "Comment=Speech to text on your own machine\n")
        + QByteArrayLiteral("Exec=") + execQuoted(m_executable).toUtf8()
        + QByteArrayLiteral("\nIcon=org.quillhaven.Quillhaven\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    const Status written = m_writer(text, entryPath());
    if (!written) {
        qCCritical(lcLaunchAtLogin).noquote() << QStringLiteral("Failed to enable launch at login: %1").arg(written.error().detail);
        return false;
    }
    return true;
}

bool LaunchAtLogin::setEnabled(bool enabled)
{
    const std::unique_lock<std::mutex> turn = takeTurn();
    // Nothing is written when the state already fits, even if Exec names another binary; that case
    // is followExecutable's.
    if (isEnabled() == enabled)
        return enabled;
    if (enabled) {
        write();
    } else if (QFile::exists(entryPath())) {
        // The system's reason, as for a write that failed: "Permission denied" tells what to fix.
        if (const Status removed = m_remover(entryPath()); !removed)
            qCCritical(lcLaunchAtLogin).noquote() << QStringLiteral("Failed to disable launch at login: %1").arg(removed.error().detail);
    }
    // Read from the disk again, so a failed write answers false and a failed removal answers true.
    return isEnabled();
}

} // namespace qh
