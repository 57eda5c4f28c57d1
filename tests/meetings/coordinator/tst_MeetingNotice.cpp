#include "meetings/coordinator/MeetingNotice.h"
#include "meetings/coordinator/MeetingSession.h"

#include <QtTest>

using namespace qh;
using meetings::MeetingNotice;

Q_DECLARE_METATYPE(qh::meetings::MeetingNotice)

class tst_MeetingNotice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void durations_data()
    {
        QTest::addColumn<MeetingNotice>("notice");
        QTest::addColumn<double>("expected"); // -1: none
        QTest::newRow("countdown uses its seconds") << MeetingNotice::countdown(std::nullopt, 5) << 5.0;
        QTest::newRow("finishing with 0 s") << MeetingNotice::finishing(0) << 0.0;
        QTest::newRow("uncertain end waits") << MeetingNotice::uncertainEnd(MeetingEndUncertainty::Silence) << -1.0;
        QTest::newRow("different call waits") << MeetingNotice::differentCall(MeetingCandidate{}, std::nullopt) << -1.0;
        QTest::newRow("system audio missing waits") << MeetingNotice::of(MeetingNotice::Kind::SystemAudioMissing) << -1.0;
        QTest::newRow("detected") << MeetingNotice::detected(std::nullopt, MeetingCatalog::Service::Zoom, false) << 20.0;
        QTest::newRow("started by mistake") << MeetingNotice::startedByMistake(QUuid::createUuid()) << 60.0;
        QTest::newRow("notes ready") << MeetingNotice::notesReady(QUuid::createUuid(), std::nullopt) << 10.0;
        QTest::newRow("auto started") << MeetingNotice::of(MeetingNotice::Kind::AutoStarted) << 8.0;
    }
    void durations()
    {
        QFETCH(MeetingNotice, notice);
        QFETCH(double, expected);
        const auto duration = notice.duration();
        if (expected < 0)
            QVERIFY(!duration);
        else
            QCOMPARE(duration, std::optional<double>(expected));
    }

    void equality()
    {
        using S = MeetingCatalog::Service;
        QVERIFY(MeetingNotice::detected(QStringLiteral("A"), S::Zoom, false) != MeetingNotice::detected(QStringLiteral("A"), S::Zoom, true));
        QVERIFY(MeetingNotice::countdown(QStringLiteral("A"), 10) != MeetingNotice::countdown(QStringLiteral("A"), 9));
        QVERIFY(MeetingNotice::countdown(QStringLiteral("A"), 10) == MeetingNotice::countdown(QStringLiteral("A"), 10));
        const QUuid id = QUuid::createUuid();
        QVERIFY(MeetingNotice::notesReady(id, std::nullopt) != MeetingNotice::notesReady(id, QString()));
        QVERIFY(MeetingNotice::modelsNeeded(std::nullopt) != MeetingNotice::modelsNeeded(0));
        // Titles compare as text: composed and decomposed forms are the same title.
        const QString composed = QStringLiteral("Caf\u00E9"), decomposed = QStringLiteral("Cafe\u0301");
        QVERIFY(MeetingNotice::notesReady(id, composed) == MeetingNotice::notesReady(id, decomposed));
        QVERIFY(MeetingNotice::detected(composed, S::Zoom, false) == MeetingNotice::detected(decomposed, S::Zoom, false));
        QVERIFY(MeetingNotice::notesReady(id, composed) != MeetingNotice::notesReady(id, QStringLiteral("Cafe")));
        QVERIFY(MeetingNotice::notesReady(id, composed) != MeetingNotice::notesReady(id, std::nullopt));
        QVERIFY(MeetingNotice::notesReady(id, composed) != MeetingNotice::notesReady(QUuid::createUuid(), composed));
    }

    // The dictation mask opens a margin early, never before the clock's origin.
    void maskStart()
    {
        QCOMPARE(MeetingSession::maskStart(100'000'000, 0.25), uint64_t(0));
        QCOMPARE(MeetingSession::maskStart(2'000'000'000, 0.25), uint64_t(1'750'000'000));
    }
};


QTEST_GUILESS_MAIN(tst_MeetingNotice)
#include "tst_MeetingNotice.moc"
