// A meeting's audio compressed as the service root wires it, offscreen: by
// quillhaven-audio-compressor (found on PATH here, beside the binary in the build tree and an
// install), so that FFmpeg's codecs never load into the application.
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "core/AppDefaults.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/processing/MeetingAudioCompressor.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/store/MeetingStore.h"

#include "../meetings/processing/ProcessingFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <csignal>

using namespace qh;
using namespace qh::test;

class tst_MeetingAudioAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }

    static QByteArray maps()
    {
        QFile file(QStringLiteral("/proc/self/maps"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // The test's own folder has no compressor beside it; PATH leads to the one the build made.
        const QString programs = QFileInfo(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR)).absolutePath();
        qputenv("PATH", QFile::encodeName(programs) + ':' + qgetenv("PATH"));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_services = std::make_unique<AppServices>(*m_defaults, false, AppPlatform{});
        QVERIFY(m_services->meetingsWiring() && feature());
        m_services->meetings()->start();
        QTRY_VERIFY_WITH_TIMEOUT(feature()->library()->hasLoaded(), 20000);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
    }

    // A stopped recording processed to the end: "audio.m4a" decodes to the meeting's length, the
    // raw tracks go, and the application never mapped libavcodec (about 30 MB for its life).
    void processedMeetingIsCompressedOutsideTheApplication()
    {
        MeetingStore *store = feature()->store();
        const QUuid id = QUuid::createUuid();
        QString folder;
        store->sync([&](MeetingStore &s) {
            (void)s.createMeeting(id, QDateTime::currentDateTimeUtc().addSecs(-60), std::nullopt);
            folder = s.meetingFolder(id);
        });
        constexpr int kFrames = 6 * kRate;
        // Silent tracks: no speech to transcribe, so no speech model is needed here.
        QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), std::vector<float>(kFrames, 0.0f)));
        QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), std::vector<float>(kFrames, 0.0f)));
        QVERIFY(captureJournal({journalSegment(MeetingTrack::Microphone, 0, kFrames, 1'000'000'000),
                                journalSegment(MeetingTrack::System, 0, kFrames, 1'000'000'000)})
                    .save(folder));

        feature()->processor()->enqueue(id);
        const auto record = [&] { return store->sync([&](MeetingStore &s) { return s.record(id); }); };
        QTRY_VERIFY_WITH_TIMEOUT(record() && record()->audio == MeetingAudioState::Compressed, 60000);
        QTRY_VERIFY(QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty());

        const QByteArray mapped = maps();
        for (const char *library : {"libavcodec", "libavformat", "libavfilter"})
            QVERIFY2(!mapped.contains(library), library);
        QVERIFY(MeetingAudioCompressor::verify(QDir(folder).filePath(MeetingAudioCompressor::kFileName), 6.0));
    }

    // A meeting deleted in the first moments of its processing, while its audio is compressed by
    // a compressor that would take minutes: the delete stops it and the list drops the meeting
    // at once. The application is composed again with that compressor first on PATH.
    void aMeetingDeletedWhileCompressedLeavesTheListAtOnce()
    {
        m_services.reset();
        const QString bin = m_home.filePath(QStringLiteral("slow-bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString pidFile = m_home.filePath(QStringLiteral("compressor.pid"));
        {
            QFile script(QDir(bin).filePath(QStringLiteral("quillhaven-audio-compressor")));
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            script.write("#!/bin/sh\ncat >/dev/null\necho $$ > " + QFile::encodeName(pidFile) + "\nexec sleep 300 >/dev/null 2>&1\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        m_services = std::make_unique<AppServices>(*m_defaults, false, AppPlatform{});
        qputenv("PATH", path);
        m_services->meetings()->start();
        QTRY_VERIFY_WITH_TIMEOUT(feature()->library()->hasLoaded(), 20000);

        MeetingStore *store = feature()->store();
        const QUuid id = QUuid::createUuid();
        QString folder;
        store->sync([&](MeetingStore &s) {
            (void)s.createMeeting(id, QDateTime::currentDateTimeUtc().addSecs(-60), std::nullopt);
            folder = s.meetingFolder(id);
        });
        constexpr int kFrames = 6 * kRate;
        QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), std::vector<float>(kFrames, 0.0f)));
        QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), std::vector<float>(kFrames, 0.0f)));
        QVERIFY(captureJournal({journalSegment(MeetingTrack::Microphone, 0, kFrames, 1'000'000'000),
                                journalSegment(MeetingTrack::System, 0, kFrames, 1'000'000'000)})
                    .save(folder));
        MeetingsLibrary *library = feature()->library();
        const auto listed = [&] {
            const auto &entries = library->entries();
            return std::any_of(entries.begin(), entries.end(), [&](const MeetingStore::IndexEntry &e) { return e.id == id; });
        };
        QCoro::waitFor(library->refresh());
        QVERIFY(listed());

        feature()->processor()->enqueue(id);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 20000);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const pid_t compressor = pid_t(pid.readAll().trimmed().toLongLong());
        const auto leftover = qScopeGuard([compressor] {
            if (compressor > 0)
                ::kill(compressor, SIGKILL);
        });
        auto deleting = library->deleteMeeting(id);
        QTRY_VERIFY_WITH_TIMEOUT(!listed(), 20000);
        QCOMPARE(library->lastDeleted(), std::optional<QUuid>(id));
        QVERIFY(!feature()->processor()->isQueuedOrRunning(id));
    }
};

QTEST_MAIN(tst_MeetingAudioAppServices)
#include "tst_MeetingAudioAppServices.moc"
