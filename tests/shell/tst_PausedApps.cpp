#include "shell/FrontmostApplicationSource.h"
#include "shell/PausedApps.h"
#include "core/AppDefaults.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

class FakeFrontmost final : public FrontmostApplicationSource {
public:
    std::optional<QString> current;
    std::optional<QString> frontmostApplicationId() const override { return current; }
    void activate(std::optional<QString> id)
    {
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
        paused.add(QStringLiteral("Org.Mozilla.Firefox")); // another application
        QCOMPARE(paused.applicationIds(), (QStringList{"org.mozilla.firefox", "Org.Mozilla.Firefox"}));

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
        front.activate(QStringLiteral("a"));
        QVERIFY(paused.isFrontmostPaused());
        front.activate(QStringLiteral("b")); // paused to paused: nobody told
        front.activate(QStringLiteral("c"));
        front.activate(QStringLiteral("d")); // unlisted to unlisted
        front.activate(std::nullopt);        // no id: never paused
        QCOMPARE(spy.count(), 2);
        QVERIFY(!paused.isFrontmostPaused());
    }

    void notObservingIgnoresActivation()
    {
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        defaults.setValue(PausedApps::storageKey, QStringList{"a"});
        FakeFrontmost front;
        PausedApps paused(defaults, &front, false);
        front.activate(QStringLiteral("a"));
        QVERIFY(!paused.isFrontmostPaused());
        paused.refresh();
        QVERIFY(paused.isFrontmostPaused());
    }
};

QTEST_GUILESS_MAIN(tst_PausedApps)
#include "tst_PausedApps.moc"
