/*
 * Checks that a shortcut can be added to GNOME's custom keybindings without disturbing the ones
 * already there. GNOME keeps these in two places, a list of paths and, under each path, an entry
 * with name, command and binding; a shortcut counts only when its path is in the list. The helpers
 * read and write both places directly through GIO, so the results of GnomeCustomShortcuts are
 * checked independently of its own code. initTestCase must choose the memory backend before
 * anything opens a GSettings object, and init then empties the list before each test.
 */
#include "input/GnomeCustomShortcuts.h"

#include <QTest>

#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

using namespace qh;

namespace {

const QString kBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
const QString kOurs = QStringLiteral("/usr/bin/quillhaven --action dictation-toggle");

GSettings *listSettings()
{
    return g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
}

// The entry schema has no fixed path, so one must be given. GSettings accepts only paths that
// begin and end with a slash, which is why the tests open no entry for "bogus".
GSettings *entrySettings(const QString &path)
{
    return g_settings_new_with_path("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding",
                                    path.toUtf8().constData());
}

QStringList list()
{
    GSettings *settings = listSettings();
    // The array is newly allocated and ends with a null pointer; it belongs to the caller and is
    // freed once the strings are copied.
    gchar **values = g_settings_get_strv(settings, "custom-keybindings");
    QStringList paths;
    for (gchar **v = values; *v; ++v)
        paths << QString::fromUtf8(*v);
    g_strfreev(values);
    g_object_unref(settings);
    return paths;
}

void setList(const QStringList &paths)
{
    // values holds bare pointers into the byte arrays kept here, so bytes must live until
    // g_settings_set_strv has returned.
    std::vector<QByteArray> bytes;
    std::vector<const gchar *> values;
    bytes.reserve(paths.size());
    for (const QString &p : paths)
        values.push_back(bytes.emplace_back(p.toUtf8()).constData());
    // GIO finds the end of the array by this null pointer. For an empty list it is the sole
    // element, which stores an empty list.
    values.push_back(nullptr);
    GSettings *settings = listSettings();
    g_settings_set_strv(settings, "custom-keybindings", values.data());
    g_object_unref(settings);
}

GnomeCustomShortcut entry(const QString &path)
{
    GSettings *settings = entrySettings(path);
    auto read = [settings](const char *key) {
        // The string belongs to the caller, hence the copy into a QString before g_free.
        gchar *v = g_settings_get_string(settings, key);
        const QString s = QString::fromUtf8(v);
        g_free(v);
        return s;
    };
    GnomeCustomShortcut shortcut{read("name"), read("command"), read("binding")};
    g_object_unref(settings);
    return shortcut;
}

void setEntry(const QString &path, const GnomeCustomShortcut &shortcut)
{
    GSettings *settings = entrySettings(path);
    // The temporary byte array lives until the end of the statement, which is long enough because
    // GSettings stores its own copy.
    g_settings_set_string(settings, "name", shortcut.name.toUtf8().constData());
    g_settings_set_string(settings, "command", shortcut.command.toUtf8().constData());
    g_settings_set_string(settings, "binding", shortcut.binding.toUtf8().constData());
    g_object_unref(settings);
}

} // namespace

Q_DECLARE_METATYPE(GnomeCustomShortcut)

// Against GSettings' in-memory backend, never the user's own settings, with the real schemas of
// gnome-settings-daemon.
class tst_GnomeCustomShortcuts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // GLib settles on its default backend once per process, at first use, so the variable must
        // be set before the next line asks for it.
        qputenv("GSETTINGS_BACKEND", "memory");
        // Proves that the variable took effect. Otherwise the tests would empty and rewrite the
        // real shortcuts of whoever runs them.
        QCOMPARE(QByteArray(G_OBJECT_TYPE_NAME(g_settings_backend_get_default())), QByteArray("GMemorySettingsBackend"));
        // g_settings_new aborts the process when a schema is not installed. Failing here first
        // skips the tests with a readable message.
        QVERIFY2(GnomeCustomShortcuts::isAvailable(), "the media-keys schema is missing (gnome-settings-daemon-common)");
    }

    void init()
    {
        setList({});
        // Emptying the list does not clear the entries, which are stored under their own paths, so
        // the numbered ones from custom0 to custom3 are blanked too.
        for (int n = 0; n < 4; ++n)
            setEntry(kBase + QStringLiteral("custom%1/").arg(n), {});
    }

    // The user's own shortcuts stay as they were, in their order; ours takes the first free name.
    void addKeepsTheUsersShortcuts_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("none yet") << QStringList{} << "custom0/";
        QTest::newRow("a gap") << QStringList{kBase + "custom0/", kBase + "custom2/"} << "custom1/";
        // Only numbered names use up a number: terminal/ takes none, custom0 is taken, so custom1
        // is the first free one.
        QTest::newRow("other names") << QStringList{kBase + "terminal/", kBase + "custom0/"} << "custom1/";
        // Written by hand or by another tool: not a path GSettings can open, left alone.
        QTest::newRow("a malformed entry") << QStringList{QStringLiteral("bogus"), kBase + "custom0/"} << "custom1/";
    }
    void addKeepsTheUsersShortcuts()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, expectedPath);
        const GnomeCustomShortcut users{QStringLiteral("Terminal"), QStringLiteral("foot"), QStringLiteral("<Super>Return")};
        for (const QString &path : before)
            if (path.startsWith(u'/'))
                setEntry(path, users);
        setList(before);

        const GnomeCustomShortcut ours{QStringLiteral("Quillhaven dictation"), kOurs, QStringLiteral("F9")};
        QCOMPARE(GnomeCustomShortcuts::add(ours), GnomeCustomShortcuts::Result::Added);
        // The new path goes last even when it fills a gap: custom0, custom2 becomes custom0,
        // custom2, custom1. A malformed path has to survive in its place as well.
        QCOMPARE(list(), before + QStringList{kBase + expectedPath});
        QCOMPARE(entry(kBase + expectedPath), ours);
        for (const QString &path : before)
            if (path.startsWith(u'/'))
                QCOMPARE(entry(path), users);
    }

    // Pressing the button twice, or after adding it by hand, makes no second shortcut.
    void addingTwiceChangesNothing()
    {
        // Only the command equals that of the shortcut added below; name and binding differ. A
        // match on the command alone must be enough, and the binding chosen by hand, Control with
        // F12, must not turn into F9.
        setEntry(kBase + "custom0/", {QStringLiteral("mine"), kOurs, QStringLiteral("<Control>F12")});
        setList({kBase + "custom0/"});
        QCOMPARE(GnomeCustomShortcuts::add({QStringLiteral("Quillhaven dictation"), kOurs, QStringLiteral("F9")}),
                 GnomeCustomShortcuts::Result::AlreadyThere);
        QCOMPARE(list(), QStringList{kBase + "custom0/"});
        QCOMPARE(entry(kBase + "custom0/").binding, QStringLiteral("<Control>F12"));
        QCOMPARE(GnomeCustomShortcuts::find(kOurs)->name, QStringLiteral("mine"));
        // An entry that is not listed is not a shortcut the desktop knows.
        setList({});
        QVERIFY(!GnomeCustomShortcuts::find(kOurs));
    }

    // A modifier alone gives the same empty binding as no key at all. The shortcut is still built,
    // with its command and without a key.
    void bindingForTheKey_data()
    {
        QTest::addColumn<QString>("keysym");
        QTest::addColumn<QString>("binding");
        QTest::newRow("function key") << "F9" << "F9";
        QTest::newRow("right control alone") << "Control_R" << "";
        QTest::newRow("right alt alone") << "Alt_R" << "";
        QTest::newRow("super alone") << "Super_L" << "";
        QTest::newRow("none chosen") << "" << "";
    }
    void bindingForTheKey()
    {
        QFETCH(QString, keysym);
        QFETCH(QString, binding);
        const GnomeCustomShortcut shortcut = dictationToggleShortcut(keysym, QStringLiteral("quillhaven"));
        QCOMPARE(shortcut.binding, binding);
        // Press only: the shortcut can only ever toggle.
        QCOMPARE(shortcut.command, QStringLiteral("quillhaven --action dictation-toggle"));
    }
};

QTEST_GUILESS_MAIN(tst_GnomeCustomShortcuts)
#include "tst_GnomeCustomShortcuts.moc"
