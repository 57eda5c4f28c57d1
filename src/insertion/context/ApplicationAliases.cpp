#include "insertion/context/ApplicationAliases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace qh {

namespace {
struct EntryNames {
    QString id;
    QString windowClass;
    QString program;
};

EntryNames readNames(const QString &path, const QString &id)
{
    EntryNames names{id, {}, {}};
    if (const auto keys = ApplicationAliases::desktopEntryKeys(path)) {
        names.windowClass = keys->value(QStringLiteral("StartupWMClass"));
        if (const auto exec = keys->constFind(QStringLiteral("Exec")); exec != keys->cend())
            names.program = ApplicationAliases::execProgram(*exec);
    }
    return names;
}
} // namespace

QList<std::pair<QString, QString>> ApplicationAliases::desktopEntryFiles(const QStringList &applicationDirs)
{
    QList<std::pair<QString, QString>> found;
    QSet<QString> seen;
    for (const QString &dir : applicationDirs) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable);
        for (const QString &file : files) {
            const QString id = file.chopped(8);
            if (seen.contains(id))
                continue;
            seen.insert(id);
            found.append({id, QDir(dir).filePath(file)});
        }
    }
    return found;
}

std::optional<QHash<QString, QString>> ApplicationAliases::desktopEntryKeys(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QHash<QString, QString> keys;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inEntry && eq > 0)
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

QString ApplicationAliases::execProgram(const QString &exec)
{
    const QStringList words = QProcess::splitCommand(exec);
    qsizetype i = 0;
    // `env NAME=value… program`: the program after the assignments.
    if (i < words.size() && QFileInfo(words.at(i)).fileName() == QLatin1String("env")) {
        ++i;
        while (i < words.size() && (words.at(i).contains(QLatin1Char('=')) || words.at(i).startsWith(QLatin1Char('-'))))
            ++i;
    }
    if (i >= words.size())
        return {};
    const QString program = QFileInfo(words.at(i)).fileName();
    // Their name would stand for every application they start.
    static const QSet<QString> launchers{
        QStringLiteral("env"),         QStringLiteral("sh"),         QStringLiteral("bash"),
        QStringLiteral("dash"),        QStringLiteral("flatpak"),    QStringLiteral("snap"),
        QStringLiteral("gtk-launch"),  QStringLiteral("dbus-launch"), QStringLiteral("xdg-open"),
        QStringLiteral("gio"),         QStringLiteral("kioclient5"), QStringLiteral("python3"),
        QStringLiteral("java"),        QStringLiteral("wine"),       QStringLiteral("steam"),
        QStringLiteral("electron"),    QStringLiteral("pkexec"),     QStringLiteral("sudo"),
    };
    if (program.isEmpty() || program.startsWith(QLatin1Char('%')) || launchers.contains(program))
        return {};
    return program;
}

QSet<QString> ApplicationAliases::of(const QStringList &ids, const QStringList &applicationDirs)
{
    QSet<QString> out(ids.cbegin(), ids.cend());
    if (ids.isEmpty())
        return out;
    QSet<QString> wanted;
    for (QString id : ids) {
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        wanted.insert(id.toLower());
    }
    for (const auto &[id, path] : desktopEntryFiles(applicationDirs)) {
        const EntryNames names = readNames(path, id);
        const auto asked = [&](const QString &name) { return !name.isEmpty() && wanted.contains(name.toLower()); };
        if (!asked(names.id) && !asked(names.windowClass) && !asked(names.program))
            continue;
        for (const QString &name : {names.id, names.windowClass, names.program})
            if (!name.isEmpty())
                out.insert(name);
    }
    return out;
}

QStringList ApplicationAliases::standardApplicationDirs()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

} // namespace qh
