/*
 * Finds and adds GNOME custom keyboard shortcuts in GSettings, where one key holds a list of paths
 * and each path leads to an entry with its own name, command and binding. find() walks the list
 * and compares commands. add() calls find() first, then picks an unused path, fills the entry
 * there and appends the path to the list. Both look up the two schemas before they open any
 * settings, because GSettings cannot open a schema that is not installed. The functions at the end
 * build the dictation shortcut from a keysym name and a command.
 */
#include "input/GnomeCustomShortcuts.h"

#include "input/InputLogging.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

#include <gio/gio.h>

#include <memory>

namespace qh {

namespace {

constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kEntrySchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char kListKey[] = "custom-keybindings";
constexpr char kEntryBase[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// unique_ptr skips its deleter for a null pointer, so neither deleter here is ever handed one.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;

struct SchemaUnref {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// The caller owns the returned reference. The result is null when the id is not installed, and
// also when the system has no schema source; TRUE extends the search to the parent sources.
Schema lookup(const char *id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    return Schema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

// GSettings aborts on a malformed path, and the list holds whatever anyone wrote into it.
bool isValidPath(const QByteArray &path)
{
    // "/a/b/" passes; "/", "a/b/", "/a/b" and "/a//b/" do not.
    return path.size() > 1 && path.startsWith('/') && path.endsWith('/') && !path.contains("//");
}

QStringList readList(GSettings *list)
{
    QStringList paths;
    gchar **values = g_settings_get_strv(list, kListKey);
    // The array ends with a null pointer. Each string is copied before g_strfreev releases them
    // all.
    for (gchar **value = values; value && *value; ++value)
        paths << QString::fromUtf8(*value);
    g_strfreev(values);
    return paths;
}

QString readString(GSettings *settings, const char *key)
{
    gchar *value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// Null for a malformed path, so callers must test the result before they read or write through it.
// The entry schema has no path of its own, which is why one must be given here.
Settings entryAt(GSettingsSchema *schema, const QString &path)
{
    const QByteArray bytes = path.toUtf8();
    if (!isValidPath(bytes))
        return nullptr;
    return Settings(g_settings_new_full(schema, nullptr, bytes.constData()));
}

} // namespace

QString GnomeCustomShortcuts::resultCode(Result result)
{
    switch (result) {
    case Result::Added:
        return QStringLiteral("added");
    case Result::AlreadyThere:
        return QStringLiteral("already_there");
    case Result::Unavailable:
        return QStringLiteral("unavailable");
    case Result::Failed:
        break;
    }
    // Failed leaves the switch to end here, and so would a value outside the enum.
    return QStringLiteral("failed");
}

bool GnomeCustomShortcuts::isAvailable()
{
    return lookup(kListSchema) && lookup(kEntrySchema);
}

std::optional<GnomeCustomShortcut> GnomeCustomShortcuts::find(const QString &command)
{
    const Schema listSchema = lookup(kListSchema);
    const Schema entrySchema = lookup(kEntrySchema);
    if (!listSchema || !entrySchema)
        return std::nullopt;
    const Settings list(g_settings_new_full(listSchema.get(), nullptr, nullptr));
    for (const QString &path : readList(list.get())) {
        const Settings entry = entryAt(entrySchema.get(), path);
        // The whole command must match exactly, and the first match in list order wins. Entries
        // with a malformed path are skipped, not treated as an error.
        if (entry && readString(entry.get(), "command") == command)
            return GnomeCustomShortcut{readString(entry.get(), "name"), command, readString(entry.get(), "binding")};
    }
    return std::nullopt;
}

GnomeCustomShortcuts::Result GnomeCustomShortcuts::add(const GnomeCustomShortcut &shortcut)
{
    const Schema listSchema = lookup(kListSchema);
    const Schema entrySchema = lookup(kEntrySchema);
    if (!listSchema || !entrySchema) {
        qCInfo(lcInput) << "gnome_shortcut result=unavailable";
        return Result::Unavailable;
    }
    // Only the command counts: an entry with the same command but another name or binding still
    // stops the addition.
    if (find(shortcut.command)) {
        qCInfo(lcInput) << "gnome_shortcut result=already_there";
        return Result::AlreadyThere;
    }
    const Settings list(g_settings_new_full(listSchema.get(), nullptr, nullptr));
    QStringList paths = readList(list.get());
    // The first free "customN/", the names GNOME's own Settings gives its entries.
    const QSet<QString> taken(paths.cbegin(), paths.cend());
    QString path;
    // Ends because the list is finite. With custom0/ and custom2/ taken, n = 0 is refused and n =
    // 1 gives custom1/.
    for (int n = 0; path.isEmpty(); ++n) {
        const QString candidate = QString::fromLatin1(kEntryBase) + QStringLiteral("custom%1/").arg(n);
        if (!taken.contains(candidate))
            path = candidate;
    }
    // The entry is complete before the list names it, so the desktop never sees a blank one.
    const Settings entry = entryAt(entrySchema.get(), path);
    // The chain stops at the first refused write.
    const bool wrote = entry && g_settings_set_string(entry.get(), "name", shortcut.name.toUtf8().constData())
        && g_settings_set_string(entry.get(), "command", shortcut.command.toUtf8().constData())
        && g_settings_set_string(entry.get(), "binding", shortcut.binding.toUtf8().constData());
    if (!wrote) {
        qCWarning(lcInput) << "gnome_shortcut result=failed step=entry";
        return Result::Failed;
    }
    paths << path;
    // Owns the UTF-8 text that the pointers in values refer to, so it must live until
    // g_settings_set_strv has returned.
    std::vector<QByteArray> bytes;
    bytes.reserve(paths.size());
    std::vector<const gchar *> values;
    for (const QString &p : paths)
        values.push_back(bytes.emplace_back(p.toUtf8()).constData());
    // g_settings_set_strv finds the end of the array by this null.
    values.push_back(nullptr);
    if (!g_settings_set_strv(list.get(), kListKey, values.data())) {
        // Without the list naming it the entry is unreachable for find(), so its three keys go
        // back to their defaults.
        g_settings_reset(entry.get(), "name");
        g_settings_reset(entry.get(), "command");
        g_settings_reset(entry.get(), "binding");
        qCWarning(lcInput) << "gnome_shortcut result=failed step=list";
        return Result::Failed;
    }
    // GSettings writes asynchronously; this waits until the pending writes have been handed over,
    // so they are not lost if the process ends soon after.
    g_settings_sync();
    qCInfo(lcInput).noquote() << "gnome_shortcut result=added path=" + path << "binding=" + shortcut.binding;
    return Result::Added;
}

QString gnomeBindingForKeysym(const QString &keysymName)
{
    static const QStringList modifiers{
        QStringLiteral("Control_L"), QStringLiteral("Control_R"), QStringLiteral("Shift_L"), QStringLiteral("Shift_R"),
        QStringLiteral("Alt_L"),     QStringLiteral("Alt_R"),     QStringLiteral("Super_L"), QStringLiteral("Super_R"),
        QStringLiteral("Meta_L"),    QStringLiteral("Meta_R"),    QStringLiteral("Hyper_L"), QStringLiteral("Hyper_R"),
        QStringLiteral("ISO_Level3_Shift"), QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")};
    // "F9" comes back as "F9", while "Control_R" gives an empty binding.
    if (keysymName.isEmpty() || modifiers.contains(keysymName))
        return {};
    return keysymName;
}

GnomeCustomShortcut dictationToggleShortcut(const QString &keysymName, const QString &command)
{
    // find() compares complete commands, so changing this suffix would make add() treat an
    // existing entry as a different shortcut.
    return {QCoreApplication::translate("GnomeCustomShortcuts", "Quillhaven dictation"),
            QStringLiteral("%1 --action dictation-toggle").arg(command), gnomeBindingForKeysym(keysymName)};
}

} // namespace qh
