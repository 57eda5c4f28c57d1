// The Meetings page's closures over the meetings feature, on a feature over a temporary data
// folder: what they answer while calendars are off, without the window's dialogs, and once the
// feature is gone (a page can outlive it while the window closes).
#include "ui/meetings/home/MeetingFeatureServices.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/feature/MeetingFeature.h"

#include "../../../ai/AwaitTask.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using qh::test::awaitTask;

class tst_MeetingFeatureServices : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};

    std::unique_ptr<MeetingFeature> make()
    {
        MeetingFeature::Dependencies d;
        d.defaults = m_defaults.get();
        d.clock = &m_clock;
        d.dataFolder = m_dir->path();
        d.languages = [] { return QStringList{QStringLiteral("en")}; };
        d.modelManifest = MeetingModelManifest{};
        return std::make_unique<MeetingFeature>(std::move(d));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
    }

    void cleanup()
    {
        m_defaults.reset();
        m_dir.reset();
    }

    // Without a calendar no event has attendees; without the window's dialogs and toasts the
    // folder views have no services; without a question client no meeting can be asked about.
    void whatTheFeatureLacks()
    {
        auto feature = make();
        QVERIFY(awaitTask(MeetingFeatureServices::calendarAttendees(*feature)(QStringLiteral("event-1"))).isEmpty());
        QObject owner;
        QVERIFY(!MeetingFeatureServices::folderEnvironment(*feature, MainWindowContext{}, &owner));
        QVERIFY(owner.children().isEmpty());
        awaitTask(MeetingFeatureServices::loadFolders(*feature)());
        awaitTask(MeetingFeatureServices::flushDrafts(*feature)(QUuid::createUuid()));
    }

    // Closures made while the feature lived answer nothing once it is gone.
    void closuresOutliveTheFeature()
    {
        auto feature = make();
        auto load = MeetingFeatureServices::loadFolders(*feature);
        auto flush = MeetingFeatureServices::flushDrafts(*feature);
        auto attendees = MeetingFeatureServices::calendarAttendees(*feature);
        feature.reset();
        awaitTask(load());
        awaitTask(flush(QUuid::createUuid()));
        QVERIFY(awaitTask(attendees(QStringLiteral("event-1"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingFeatureServices)
#include "tst_MeetingFeatureServices.moc"
