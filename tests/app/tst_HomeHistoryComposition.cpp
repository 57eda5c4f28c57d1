// The dictation history on Home as the application composes it: the whole service root and the
// main window, offscreen. A change of the system time zone while the application runs moves
// Home's day groups, its streak and the archived day keys into the new zone; the tray offers the
// last transcript only while one is shown.
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/SystemWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "ui/main/home/HistoryList.h"
#include "ui/main/home/HomePage.h"
#include "ui/main/home/HomeWidgets.h"
#include "ui/tray/TrayMenu.h"
#include "vocabulary/history/SystemTimeZoneWatcher.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace qh;

class tst_HomeHistoryComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Home reads the system clock: the history is dictated against the same time.
    ManualClock m_clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    static QStringList titles(const HomePage &home)
    {
        QStringList out;
        for (const HistoryList::Section &s : home.list()->sections())
            out << s.title;
        return out;
    }
    static QString streak(const HomePage &home) { return home.metricsCard()->lineWidgets().at(2)->accessibleName(); }
    // A zone of whole hours in which it is now `hour` o'clock (Etc/GMT names count west as +).
    QByteArray zoneWhereItIs(int hour) const
    {
        int offset = hour - m_clock.wallNow().time().hour();
        if (offset < -12)
            offset += 24;
        if (offset > 14)
            offset -= 24;
        return offset == 0 ? QByteArray("Etc/UTC")
                           : "Etc/GMT" + QByteArray(offset > 0 ? "-" : "+") + QByteArray::number(qAbs(offset));
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
    }

    // Two dictations a day apart, an hour and 25 hours ago: where it is noon now they fall on
    // today and yesterday, where it is just past midnight on yesterday and the day before.
    void followsTheTimeZoneWhileRunning()
    {
        const std::optional<QByteArray> zoneBefore =
            qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
        const auto restoreZone = qScopeGuard([&] { zoneBefore ? qputenv("TZ", *zoneBefore) : qunsetenv("TZ"); });
        qputenv("TZ", zoneWhereItIs(12));
        AppPlatform platform;
        platform.clock = &m_clock;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        TranscriptHistoryStore *history = m_services->historyStore();
        QVERIFY(history);
        for (const int hoursAgo : {25, 1}) {
            HistoryTranscript t;
            t.id = QUuid::createUuid();
            t.rawText = QStringLiteral("dictated %1 hours ago").arg(hoursAgo);
            t.capturedAt = m_clock.wallNow().addSecs(-3600 * hoursAgo);
            t.audioDuration = 2;
            (void)history->add(t);
        }
        MainWindow window(*m_defaults);
        window.setServices(m_services.get());
        HomePage *home = nullptr;
        QTRY_VERIFY((home = window.findChild<HomePage *>()));
        QCOMPARE(titles(*home), (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday")}));
        QCOMPARE(streak(*home), QStringLiteral("Current streak: 2 days"));

        // The date settings replace /etc/localtime; its watcher tells the history.
        const QByteArray midnight = zoneWhereItIs(0);
        qputenv("TZ", midnight);
        SystemTimeZoneWatcher *zone = history->findChild<SystemTimeZoneWatcher *>();
        QVERIFY(zone);
        zone->recheck();
        QCOMPARE(titles(*home).first(), QStringLiteral("Yesterday"));
        QCOMPARE(titles(*home).size(), 2);
        QCOMPARE(streak(*home), QStringLiteral("Current streak: 0 days"));

        // What leaves the list is archived under the days of the new zone.
        (void)history->clearHistory();
        const QDate yesterday = m_clock.wallNow().toTimeZone(QTimeZone(midnight)).date().addDays(-1);
        QCOMPARE(history->metricsArchive().days,
                 (QStringList{yesterday.toString(Qt::ISODate), yesterday.addDays(-1).toString(Qt::ISODate)}));
        history->waitForWrites();
    }

    // Dictations one after another on the open Home page, as the services publish them: each
    // lays out its own row at the top of today's and no other, the row the user selected stays
    // selected, the search finds the newest, and the streak is the history's.
    void eachDictationLaysOutOnlyItsRow()
    {
        if (!m_services) {
            AppPlatform platform;
            platform.clock = &m_clock;
            m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        }
        TranscriptHistoryStore *history = m_services->historyStore();
        QVERIFY(history);
        (void)history->clearHistory();
        const auto dictate = [&](const QString &words) {
            HistoryTranscript t;
            t.id = QUuid::createUuid();
            t.rawText = words;
            t.capturedAt = m_clock.wallNow();
            t.audioDuration = 2;
            m_clock.advance(std::chrono::seconds(5));
            (void)history->add(t);
            return t.id;
        };
        const QUuid first = dictate(QStringLiteral("the first words"));
        MainWindow window(*m_defaults);
        window.setServices(m_services.get());
        HomePage *home = nullptr;
        QTRY_VERIFY((home = window.findChild<HomePage *>()));
        HistoryList *list = home->list();
        list->select(first);
        for (int n = 2; n <= 4; ++n) {
            dictate(QStringLiteral("dictation number %1").arg(n));
            QCOMPARE(list->sections().size(), 1);
            QCOMPARE(list->sections().first().rows.size(), n);
            QCOMPARE(list->sections().first().rows.first().transcript.rawText, QStringLiteral("dictation number %1").arg(n));
            QCOMPARE(list->laidOutRows(), 1);
            QCOMPARE(list->selection(), std::optional(first));
            // The card counts each dictation's words as it lands.
            const auto metrics = history->overallMetrics();
            QCOMPARE(home->metricsCard()->lineWidgets().at(0)->accessibleName(),
                     HomeMetricsCard::lines(metrics.totalWordCount, metrics.averageWPM, 1).at(0).accessibleName);
        }
        // The streak the page shows is the one the history's day groups give.
        QCOMPARE(streak(*home), HomeMetricsCard::lines(0, 0, history->derivedViews(m_clock.wallNow()).streakDays).at(2).accessibleName);
        home->setSearchText(QStringLiteral("number 4"));
        QCOMPARE(list->sections().size(), 1);
        QCOMPARE(list->sections().first().rows.size(), 1);
        (void)history->clearHistory();
        history->waitForWrites();
    }

    // The tray's Copy Last Transcript as the services give it: off with no transcript and with
    // only hidden ones, on once one shows, off again when it is hidden.
    void trayCopyFollowsTheHiddenTranscripts()
    {
        if (!m_services) {
            AppPlatform platform;
            platform.clock = &m_clock;
            m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        }
        TranscriptHistoryStore *history = m_services->historyStore();
        QVERIFY(history);
        (void)history->clearHistory();
        // No update check from this process.
        m_defaults->setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        SystemWiring system(m_services.get(), nullptr, [] {});
        const auto copyEnabled = [&] {
            system.trayMenu()->rebuild();
            const QAction *copy = system.trayMenu()->menu()->findChild<QAction *>(QStringLiteral("copyLastTranscript"));
            return copy && copy->isEnabled();
        };
        QVERIFY(!copyEnabled());
        HistoryTranscript t;
        t.id = QUuid::createUuid();
        t.rawText = QStringLiteral("hidden at once");
        t.capturedAt = m_clock.wallNow();
        t.audioDuration = 2;
        (void)history->add(t);
        history->dismiss(t.id);
        QVERIFY(!copyEnabled());
        history->undismiss(t.id);
        QVERIFY(copyEnabled());
        history->dismiss(t.id);
        QVERIFY(!copyEnabled());
        (void)history->clearHistory();
        history->waitForWrites();
    }
};

QTEST_MAIN(tst_HomeHistoryComposition)
#include "tst_HomeHistoryComposition.moc"
