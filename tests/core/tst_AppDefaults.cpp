/*
 * Exercises AppDefaults against real files in a temporary home: which types survive the disk,
 * which source answers a read, when changes are announced, and what happens to files that cannot
 * be read or decoded. Nearly every test builds its own instance on settingsPath(), which init()
 * moves to a new folder first, so no test sees the keys of another. Tests of persistence or of a
 * second writer open further instances in inner scopes, then check the result through another
 * instance or the raw file. The shared instance and the application folders take their paths from
 * environment variables that initTestCase() sets before any test runs.
 */
#include "core/AppDefaults.h"
#include "core/SettingsFormat.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using qh::AppDefaults;

namespace {

// Serves both as the name of the settings file and as the argument of the stored reads; the two
// have to agree for those reads to reach the instance's own file.
const QString domain = QStringLiteral("org.quillhaven.Quillhaven");

// Returns only the permission bits: a regular file's st_mode of 0100600 gives 0600. A failed stat
// gives 0, so a missing file fails a comparison with 0600 or 0700 instead of passing by chance.
mode_t modeOf(const QString &path)
{
    // The word struct is needed, because the function of the same name hides the type.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A file that cannot be opened and an empty one both give an empty array, so a caller that has to
// tell them apart must check for existence itself.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder must exist already, and earlier content is truncated. A failing QVERIFY returns from
// this helper only: the test is marked failed, but its next lines still run. The bytes are on disk
// by the return, as the destructor of QFile flushes and closes it.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class tst_AppDefaults : public QObject {
    Q_OBJECT
private:
    // Owns everything the tests write; the folder is removed with the test object, after the last
    // test.
    QTemporaryDir m_home;
    // Set by init() but not created there. A test that writes a file by hand makes the folder
    // first; the others leave that to AppDefaults.
    QString m_dir;

    QString settingsPath() const { return m_dir + QStringLiteral("/Quillhaven/") + domain + QStringLiteral(".conf"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The shared instance of a test-runner host lives in a throw-away domain under this home.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("QUILLHAVEN_TEST_HOST", "1");
        // A value inherited from the shell would take precedence over XDG_DATA_HOME, and
        // applicationFolders() would fail its first check.
        qunsetenv("QUILLHAVEN_DATA_DIR");
    }

    void init()
    {
        // Static, so that it keeps counting across calls: the first test gets case1, the next
        // case2. QSettings shares its cache between instances on one path within a process, so a
        // reused path could hand a test the keys of the one before.
        static int counter = 0;
        m_dir = m_home.filePath(QStringLiteral("case%1").arg(++counter));
    }

    void keepsTypesOnDisk()
    {
        {
            AppDefaults defaults(settingsPath(), domain);
            defaults.setValue(QStringLiteral("b"), true);
            defaults.setValue(QStringLiteral("i"), 42);
            // This is 2^53 + 1, the first whole number a double cannot hold. Passing through a
            // JSON reader that keeps numbers as doubles, it would come back as 9007199254740992.
            defaults.setValue(QStringLiteral("big"), Q_INT64_C(9007199254740993));
            // A whole double is the case at risk: written simply as 1, it would be read back as an
            // integer.
            defaults.setValue(QStringLiteral("d1"), 1.0);
            defaults.setValue(QStringLiteral("d"), 2.5);
            defaults.setValue(QStringLiteral("s"), QStringLiteral("text/ü"));
            defaults.setValue(QStringLiteral("l"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
            defaults.setValue(QStringLiteral("m"), QVariantMap{{QStringLiteral("k"), 1}, {QStringLiteral("t"), QStringLiteral("v")}});
            // The length is given because the data starts with a zero byte, where a C string would
            // end. The 0xff is not valid UTF-8, so the bytes cannot pass through the file as plain
            // text.
            defaults.setValue(QStringLiteral("data"), QByteArray("\x00\x01\xff", 3));
            defaults.setValue(QStringLiteral("group/key"), QStringLiteral("slash"));
            QVERIFY(defaults.sync());
        }
        QCOMPARE(modeOf(settingsPath()), mode_t(0600));
        QCOMPARE(modeOf(m_dir + QStringLiteral("/Quillhaven")), mode_t(0700));

        // What the file itself holds, not QSettings' in-process cache of it.
        QSettings::SettingsMap onDisk;
        QVERIFY(qh::detail::readTypedJsonSettings(contents(settingsPath()), onDisk));
        // The key with a slash counts as one flat entry, not as a nested group.
        QCOMPARE(onDisk.size(), 10);
        QCOMPARE(onDisk.value(QStringLiteral("b")).typeId(), QMetaType::Bool);
        // The value went in as an int: the file keeps integer apart from double and bool, but not
        // the width of the integer.
        QCOMPARE(onDisk.value(QStringLiteral("i")).typeId(), QMetaType::LongLong);
        QCOMPARE(onDisk.value(QStringLiteral("big")).toLongLong(), Q_INT64_C(9007199254740993));
        QCOMPARE(onDisk.value(QStringLiteral("d1")).typeId(), QMetaType::Double);
        QCOMPARE(onDisk.value(QStringLiteral("d")).toDouble(), 2.5);
        QCOMPARE(onDisk.value(QStringLiteral("l")).typeId(), QMetaType::QStringList);
        QCOMPARE(onDisk.value(QStringLiteral("m")).typeId(), QMetaType::QVariantMap);
        QCOMPARE(onDisk.value(QStringLiteral("data")).typeId(), QMetaType::QByteArray);
        QCOMPARE(onDisk.value(QStringLiteral("s")).typeId(), QMetaType::QString);

        AppDefaults reread(settingsPath(), domain);
        const auto stored = reread.storedDomain(domain);
        QVERIFY(stored);
        QCOMPARE(stored->size(), 10);
        QCOMPARE(reread.storedBool(QStringLiteral("b"), domain), true);
        QCOMPARE(reread.intValue(QStringLiteral("i")), 42);
        QCOMPARE(reread.stringValue(QStringLiteral("s")), QStringLiteral("text/ü"));
        QCOMPARE(reread.stringListValue(QStringLiteral("l")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(stored->value(QStringLiteral("m")).toMap().value(QStringLiteral("t")).toString(), QStringLiteral("v"));
        QCOMPARE(reread.dataValue(QStringLiteral("data")), QByteArray("\x00\x01\xff", 3));
        QCOMPARE(reread.stringValue(QStringLiteral("group/key")), QStringLiteral("slash"));
    }

    // Reads with the wrong type fall back to the registered default, then to the zero value.
    void typedReadsFallBack()
    {
        AppDefaults defaults(settingsPath(), domain);
        defaults.registerDefaults({{QStringLiteral("flag"), true},
                                   {QStringLiteral("count"), 7},
                                   {QStringLiteral("name"), QStringLiteral("registered")}});
        // None of the three stored values is converted: "yes" is not parsed as a flag, 1.5 is not
        // cut to 1 but gives way to 7, and the number 5 does not become the text "5".
        defaults.setValue(QStringLiteral("flag"), QStringLiteral("yes"));
        defaults.setValue(QStringLiteral("count"), 1.5);
        defaults.setValue(QStringLiteral("name"), 5);
        defaults.setValue(QStringLiteral("unregistered"), QStringLiteral("text"));
        QCOMPARE(defaults.boolValue(QStringLiteral("flag")), true);
        QCOMPARE(defaults.intValue(QStringLiteral("count")), 7);
        QCOMPARE(defaults.stringValue(QStringLiteral("name")), QStringLiteral("registered"));
        QCOMPARE(defaults.boolValue(QStringLiteral("unregistered")), false);
        QCOMPARE(defaults.intValue(QStringLiteral("unregistered")), 0);
        QVERIFY(defaults.stringListValue(QStringLiteral("unregistered")).isEmpty());
        QCOMPARE(defaults.stringValue(QStringLiteral("nothing")), QString());

        // Numbers bridge where the value is exact.
        defaults.setValue(QStringLiteral("n"), 3.0);
        QCOMPARE(defaults.intValue(QStringLiteral("n")), 3);
        defaults.setValue(QStringLiteral("n"), 1);
        QCOMPARE(defaults.boolValue(QStringLiteral("n")), true);
        QCOMPARE(defaults.doubleValue(QStringLiteral("n")), 1.0);
        // Only a number that stands exactly for a flag bridges to bool. 2 does not, and with no
        // default registered for this key the read ends at false.
        defaults.setValue(QStringLiteral("n"), 2);
        QCOMPARE(defaults.boolValue(QStringLiteral("n")), false);
    }

    // The general reads see registered defaults, while the stored ones return an optional that is
    // empty unless the domain itself holds a fitting value. Bool and number still bridge there,
    // false reading as 0 and 1 as true, but the text "true" is no flag.
    void storedReadsIgnoreRegisteredDefaults()
    {
        AppDefaults defaults(settingsPath(), domain);
        defaults.registerDefaults({{QStringLiteral("onlyRegistered"), true}});
        QVERIFY(defaults.contains(QStringLiteral("onlyRegistered")));
        QCOMPARE(defaults.value(QStringLiteral("onlyRegistered")), QVariant(true));
        QVERIFY(!defaults.storedBool(QStringLiteral("onlyRegistered"), domain));

        defaults.setValue(QStringLiteral("stringFlag"), QStringLiteral("true"));
        defaults.setValue(QStringLiteral("falseFlag"), false);
        defaults.setValue(QStringLiteral("number"), 1);
        defaults.setValue(QStringLiteral("blob"), QByteArray("xy"));
        QVERIFY(!defaults.storedBool(QStringLiteral("stringFlag"), domain));
        // Compared with false rather than negated: an empty optional does not equal false, so this
        // also proves that the value was found.
        QCOMPARE(defaults.storedBool(QStringLiteral("falseFlag"), domain), false);
        QCOMPARE(defaults.storedBool(QStringLiteral("number"), domain), true);
        QCOMPARE(defaults.storedInt(QStringLiteral("falseFlag"), domain), 0);
        QCOMPARE(defaults.storedInt(QStringLiteral("number"), domain), 1);
        QVERIFY(!defaults.storedInt(QStringLiteral("stringFlag"), domain));
        QCOMPARE(defaults.storedString(QStringLiteral("stringFlag"), domain), QStringLiteral("true"));
        QCOMPARE(defaults.storedData(QStringLiteral("blob"), domain), QByteArray("xy"));
        QVERIFY(!defaults.storedData(QStringLiteral("stringFlag"), domain));
        QVERIFY(!defaults.storedDomain(QString()));
        QVERIFY(!defaults.storedBool(QStringLiteral("falseFlag"), QString()));
    }

    // The order of sources shows in "style": it reads "formal" from the copy while the domain is
    // empty, and "registered" as soon as any key is stored.
    void restoredCopyAnswersOnlyForAnEmptyDomain()
    {
        AppDefaults defaults(settingsPath(), domain);
        defaults.registerDefaults({{QStringLiteral("style"), QStringLiteral("registered")}});
        QCOMPARE(defaults.storedDomain(domain), QVariantMap()); // readable and empty
        defaults.setRestoredCopy(domain, {{QStringLiteral("style"), QStringLiteral("formal")},
                                          {QStringLiteral("copyOnly"), true}});

        QCOMPARE(defaults.storedString(QStringLiteral("style"), domain), QStringLiteral("formal"));
        QCOMPARE(defaults.stringValue(QStringLiteral("style")), QStringLiteral("formal"));
        QVERIFY(!defaults.storedString(QStringLiteral("style"), QStringLiteral("other.domain")));

        // One stored key hides the copy entirely, even for keys only the copy has.
        defaults.setValue(QStringLiteral("unrelated"), 1);
        QVERIFY(!defaults.storedBool(QStringLiteral("copyOnly"), domain));
        QVERIFY(!defaults.storedString(QStringLiteral("style"), domain));
        QCOMPARE(defaults.stringValue(QStringLiteral("style")), QStringLiteral("registered"));
    }

    // Settings this user cannot read (a file left by a run as another user): the copy the backup
    // restores keeps answering for the whole run, with what the run sets itself on top of it.
    void restoredCopyOfUnreadableSettingsOutlivesLaterChanges()
    {
        // A folder in the file's place reads as the file of another user does: nothing, and an
        // access error.
        QVERIFY(QDir().mkpath(settingsPath()));
        AppDefaults defaults(settingsPath(), domain);
        QCOMPARE(defaults.storedDomain(domain), QVariantMap());
        defaults.setRestoredCopy(domain, {{QStringLiteral("hotkey"), QStringLiteral("rightOption")},
                                          {QStringLiteral("sounds"), false},
                                          {QStringLiteral("button"), 3}});

        defaults.setValue(QStringLiteral("onboarded"), true); // as the launch does for an existing user
        QCOMPARE(defaults.storedString(QStringLiteral("hotkey"), domain), QStringLiteral("rightOption"));
        QCOMPARE(defaults.storedBool(QStringLiteral("sounds"), domain), std::optional<bool>(false));
        QCOMPARE(defaults.storedBool(QStringLiteral("onboarded"), domain), std::optional<bool>(true));

        defaults.setValue(QStringLiteral("sounds"), true);
        // Removing has to hide the copy's value too, or the button would read 3 again.
        defaults.remove(QStringLiteral("button"));
        QCOMPARE(defaults.storedBool(QStringLiteral("sounds"), domain), std::optional<bool>(true));
        QVERIFY(!defaults.storedInt(QStringLiteral("button"), domain));
        QCOMPARE(defaults.stringValue(QStringLiteral("hotkey")), QStringLiteral("rightOption"));
        QVERIFY(!defaults.sync());
        QVERIFY(QFileInfo(settingsPath()).isDir()); // nothing written in its place
    }

    void otherDomainsAreFilesBesideOurs()
    {
        AppDefaults defaults(settingsPath(), domain);
        // Asked once before the file exists, so that the later read also shows that the miss was
        // not remembered.
        QVERIFY(!defaults.storedDomain(QStringLiteral("legacy.domain")));
        {
            AppDefaults legacy(m_dir + QStringLiteral("/Quillhaven/legacy.domain.conf"), QStringLiteral("legacy.domain"));
            legacy.setValue(QStringLiteral("consent"), true);
        }
        QCOMPARE(defaults.storedBool(QStringLiteral("consent"), QStringLiteral("legacy.domain")), true);
    }

    // Of the eight calls, five change something: 1 is stored, then replaced by true, then removed,
    // which gives "k" three times; "s" is set and removed, which gives it twice. Repeating a value
    // or removing an absent key stays silent.
    void changedIsEmittedOnlyForRealChanges()
    {
        AppDefaults defaults(settingsPath(), domain);
        QSignalSpy spy(&defaults, &AppDefaults::changed);
        defaults.setValue(QStringLiteral("k"), 1);
        defaults.setValue(QStringLiteral("k"), Q_INT64_C(1)); // same number
        defaults.setValue(QStringLiteral("k"), true);        // another type
        defaults.setValue(QStringLiteral("k"), true);
        defaults.remove(QStringLiteral("k"));
        defaults.remove(QStringLiteral("k"));
        defaults.setValue(QStringLiteral("s"), QStringLiteral("x"));
        defaults.setValue(QStringLiteral("s"), QVariant()); // removes
        QCOMPARE(spy.count(), 5);
        QStringList keys;
        for (const auto &args : std::as_const(spy))
            keys << args.at(0).toString();
        QCOMPARE(keys, (QStringList{QStringLiteral("k"), QStringLiteral("k"), QStringLiteral("k"), QStringLiteral("s"),
                                    QStringLiteral("s")}));
    }

    void syncNoticesChangesFromAnotherWriter()
    {
        AppDefaults reader(settingsPath(), domain);
        reader.setValue(QStringLiteral("kept"), 1);
        reader.setValue(QStringLiteral("dropped"), 1);
        QVERIFY(reader.sync());
        {
            AppDefaults writer(settingsPath(), domain);
            writer.setValue(QStringLiteral("kept"), 2);
            writer.remove(QStringLiteral("dropped"));
            QVERIFY(writer.sync());
        }
        // Attached after the other writer is done and just before the sync, so the two signals
        // counted, one for the changed key and one for the dropped key, come from the sync itself.
        QSignalSpy spy(&reader, &AppDefaults::changed);
        QVERIFY(reader.sync());
        QCOMPARE(reader.intValue(QStringLiteral("kept")), 2);
        QVERIFY(!reader.contains(QStringLiteral("dropped")));
        QCOMPARE(spy.count(), 2);
    }

    // A file that cannot be decoded is never written over: it is kept under another name with
    // every byte, and the domain starts empty and is saved again.
    void unreadableFileIsSetAsideAndSavingGoesOn()
    {
        QVERIFY(QDir().mkpath(m_dir + QStringLiteral("/Quillhaven")));
        const QByteArray garbage("{\"half\": ");
        writeText(settingsPath(), garbage);
        {
            AppDefaults defaults(settingsPath(), domain);
            const std::optional<QString> aside = defaults.setAsideFile();
            QVERIFY(aside);
            QVERIFY2(QFileInfo(*aside).fileName().startsWith(domain + QStringLiteral(".unreadable-")), qPrintable(*aside));
            QCOMPARE(contents(*aside), garbage);
            QCOMPARE(defaults.storedDomain(domain), QVariantMap());
            defaults.setValue(QStringLiteral("session"), 5);
            QVERIFY(defaults.sync());
        }
        AppDefaults next(settingsPath(), domain);
        // The file set aside belongs to the instance that met it; this one finds a file that
        // decodes and has nothing to report.
        QVERIFY(!next.setAsideFile());
        QCOMPARE(next.storedInt(QStringLiteral("session"), domain), std::optional<qint64>(5));
    }

    void sharedTestHostStartsEmpty()
    {
        const QString hostFile = m_home.filePath(QStringLiteral("config/Quillhaven/QuillhavenTests.Host.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(hostFile).absolutePath()));
        // The leftover must be in place before the first call of shared(), which returns the same
        // object from then on.
        writeText(hostFile, "{\"left\": true}");

        QVERIFY(qh::AppEnvironment::isTestRunnerHost());
        QCOMPARE(AppDefaults::domainName(), QStringLiteral("QuillhavenTests.Host"));
        AppDefaults &shared = AppDefaults::shared();
        QCOMPARE(&shared, &AppDefaults::shared());
        QCOMPARE(shared.filePath(), hostFile);
        QCOMPARE(shared.storedDomain(AppDefaults::domainName()), QVariantMap());
        QVERIFY(!contents(hostFile).contains("left"));
    }

    void applicationFolders()
    {
        QCOMPARE(qh::AppDirectories::applicationSupport(), m_home.filePath(QStringLiteral("data/Quillhaven")));
        // The override is used as it stands, without a Quillhaven folder added, and takes effect
        // at the next call, so the path is not cached.
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_dir));
        QCOMPARE(qh::AppDirectories::applicationSupport(), m_dir);
        QCOMPARE(qh::AppDirectories::recordings(), m_dir + QStringLiteral("/Recordings"));
        qunsetenv("QUILLHAVEN_DATA_DIR");

        QString error;
        QVERIFY(qh::AppDirectories::createDirectory(m_dir + QStringLiteral("/a/b"), &error));
        QCOMPARE(modeOf(m_dir + QStringLiteral("/a/b")), mode_t(0700));
        QVERIFY(qh::AppDirectories::createDirectory(m_dir + QStringLiteral("/a/b"), &error)); // exists
        writeText(m_dir + QStringLiteral("/file"), "x");
        // A plain file as the parent makes this fail for every user, root included, which a folder
        // without write permission would not.
        QVERIFY(!qh::AppDirectories::createDirectory(m_dir + QStringLiteral("/file/sub"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_AppDefaults)
#include "tst_AppDefaults.moc"
