/*
 * Checks when PausedApps reports the frontmost application as paused: after edits to the list,
 * after activations, and under the several names one application can have. FakeFrontmost plays the
 * desktop. Its activate() changes the application and emits the signal, while a plain write to its
 * fields changes the answer without telling anyone. The list is kept in AppDefaults under
 * storageKey, so a test either stores it before building PausedApps or goes through add() and
 * remove().
 */
#include "shell/FrontmostApplicationSource.h"
#include "shell/PausedApps.h"
#include "core/AppDefaults.h"

#include <QGuiApplication>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

class FakeFrontmost final : public FrontmostApplicationSource {
public:
    // Empty means no application is known. Set directly, it gives a starting state with no signal.
    std::optional<QString> current;
    QStringList otherNames; // the window class, the program
    std::optional<QString> frontmostApplicationId() const override { return current; }
    QStringList frontmostApplicationNames() const override
    {
        // The id comes first, then the other names. Without an id the list is empty, even if
        // otherNames is still filled.
        return current ? QStringList{*current} + otherNames : QStringList{};
    }
    void activate(std::optional<QString> id)
    {
        // Stored before the signal, so that a slot asking during the emission already sees the new
        // application.
        current = std::move(id);
        Q_EMIT applicationActivated();
    }
};

} // namespace

class tst_PausedApps : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_n = 0;
    QString fresh() { return m_dir.filePath(QStringLiteral("p%1.conf").arg(++m_n)); }

private Q_SLOTS:
    // Runs once before the tests; addingAndRemoving expects this same id to be refused by add().
    void initTestCase() { QGuiApplication::setDesktopFileName(QStringLiteral("org.quillhaven.Quillhaven")); }

    void addingAndRemoving()
    {
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        FakeFrontmost front;
        front.current = QStringLiteral("org.mozilla.firefox");
        PausedApps paused(defaults, &front, true);
        QVERIFY(paused.applicationIds().isEmpty());
        QVERIFY(!paused.isFrontmostPaused());

        paused.add(QStringLiteral("org.mozilla.firefox"));
        QVERIFY(paused.isFrontmostPaused()); // at once, without an activation
        paused.add(QStringLiteral("org.mozilla.firefox"));
        // The list compares ids by exact case, unlike the matching against the frontmost
        // application, where case does not count.
        paused.add(QStringLiteral("Org.Mozilla.Firefox")); // another application
        QCOMPARE(paused.applicationIds(), (QStringList{"org.mozilla.firefox", "Org.Mozilla.Firefox"}));

        // Created after the additions above, so its count starts at zero.
        QSignalSpy stored(&paused, &PausedApps::applicationIdsChanged);
        paused.add(QStringLiteral("org.quillhaven.Quillhaven")); // never itself
        QCOMPARE(stored.count(), 0);
        paused.remove(QStringLiteral("not-listed")); // still written
        QCOMPARE(stored.count(), 1);
        QCOMPARE(defaults.stringListValue(PausedApps::storageKey), paused.applicationIds());
    }

    void followsActivation()
    {
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        defaults.setValue(PausedApps::storageKey, QStringList{"a", "b"});
        FakeFrontmost front;
        PausedApps paused(defaults, &front, true);
        QSignalSpy spy(&paused, &PausedApps::frontmostPausedChanged);
        // Nothing is in front when PausedApps is built, so this is the first change, from not
        // paused to paused.
        front.activate(QStringLiteral("a"));
        QVERIFY(paused.isFrontmostPaused());
        front.activate(QStringLiteral("b")); // paused to paused: nobody told
        front.activate(QStringLiteral("c"));
        front.activate(QStringLiteral("d")); // unlisted to unlisted
        front.activate(std::nullopt);        // no id: never paused
        // The signal reports changes of the flag, not activations: a turns it on, c turns it off,
        // and b, d and the missing id change nothing.
        QCOMPARE(spy.count(), 2);
        QVERIFY(!paused.isFrontmostPaused());
    }

    // An application goes by several names (the compositor's app id, the X11 window class, the
    // accessibility bus's name, the program) and a listed id by its desktop entry's: any of them
    // pauses it, in any letter case, at a press as in the published flag.
    void pausedUnderAnyNameOfTheApplication_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("frontmost");
        QTest::addColumn<QStringList>("otherNames");
        QTest::addColumn<bool>("paused");
        QTest::newRow("app id is the entry's program") << "org.xfce.mousepad" << "mousepad" << QStringList{} << true;
        QTest::newRow("accessibility name, another case") << "firefox" << "Firefox" << QStringList{} << true;
        // "Firefox" matches neither the listed id nor its entry's names; only the program name
        // among otherNames does.
        QTest::newRow("by the program") << "firefox-esr" << "Firefox" << QStringList{"firefox-esr"} << true;
        QTest::newRow("window class of the entry") << "code" << "Code" << QStringList{} << true;
        QTest::newRow("another application") << "org.xfce.mousepad" << "org.gnome.TextEditor"
                                             << QStringList{"gnome-text-editor"} << false;
    }
    void pausedUnderAnyNameOfTheApplication()
    {
        QFETCH(QString, listed);
        QFETCH(QString, frontmost);
        QFETCH(QStringList, otherNames);
        QFETCH(bool, paused);
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        defaults.setValue(PausedApps::storageKey, QStringList{listed});
        FakeFrontmost front;
        front.current = frontmost;
        front.otherNames = otherNames;
        PausedApps apps(defaults, &front, true);
        // The desktop entries as ApplicationAliases reads them.
        const QHash<QString, QStringList> entries{
            {"org.xfce.mousepad", {"mousepad"}}, {"firefox-esr", {"Firefox-esr", "firefox-esr"}}, {"code", {"Code", "code"}}};
        int reads = 0;
        // Installed after construction, so the flag must be right below without any activation in
        // between.
        apps.setAliases([&](const QStringList &ids) {
            ++reads;
            // Starts from the ids themselves, so a listed id without a desktop entry, such as
            // "firefox", still matches by its own name.
            QSet<QString> names(ids.cbegin(), ids.cend());
            for (const QString &id : ids)
                for (const QString &name : entries.value(id))
                    names.insert(name);
            return names;
        });
        QCOMPARE(apps.isFrontmostPaused(), paused);
        QCOMPARE(apps.isFrontmostPausedNow(), paused);
        // Cleared before the activation; otherwise "firefox-esr" would still be among the names
        // and keep the other application paused.
        front.otherNames.clear();
        front.activate(QStringLiteral("org.example.Other"));
        QVERIFY(!apps.isFrontmostPaused());
        front.otherNames = otherNames;
        front.activate(frontmost);
        QCOMPARE(apps.isFrontmostPaused(), paused);
        // The flag, the direct query and two activations all share one resolved set of names.
        // Checked before remove(), which changes the list.
        QCOMPARE(reads, 1); // once per list
        // The listed application is still in front, so the removal alone has to clear the flag.
        apps.remove(listed);
        QVERIFY(!apps.isFrontmostPaused());
    }

    void notObservingIgnoresActivation()
    {
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        defaults.setValue(PausedApps::storageKey, QStringList{"a"});
        FakeFrontmost front;
        PausedApps paused(defaults, &front, false);
        // The signal is emitted, but an instance built with false leaves its flag alone until
        // refresh() reads the current application.
        front.activate(QStringLiteral("a"));
        QVERIFY(!paused.isFrontmostPaused());
        paused.refresh();
        QVERIFY(paused.isFrontmostPaused());
    }
};

QTEST_GUILESS_MAIN(tst_PausedApps)
#include "tst_PausedApps.moc"
