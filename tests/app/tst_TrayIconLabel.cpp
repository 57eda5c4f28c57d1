#include "ui/tray/TrayIconLabel.h"

#include <QTest>

using namespace qh;

class tst_TrayIconLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconState_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("meeting");
        QTest::addColumn<bool>("recording");
        QTest::newRow("dictation records") << int(DictationPhase::Recording) << int(MeetingRecordingState::Idle) << true;
        QTest::newRow("meeting records") << int(DictationPhase::Idle) << int(MeetingRecordingState::Recording) << true;
        QTest::newRow("meeting paused") << int(DictationPhase::Idle) << int(MeetingRecordingState::Paused) << false;
        QTest::newRow("transcribing") << int(DictationPhase::Transcribing) << int(MeetingRecordingState::Idle) << false;
    }

    void iconState()
    {
        QFETCH(int, phase);
        QFETCH(int, meeting);
        QFETCH(bool, recording);
        QCOMPARE(TrayIconLabel::iconState(DictationPhase(phase), MeetingRecordingState(meeting)) == TrayIconLabel::IconState::Recording,
                 recording);
    }

    void meetingText_data()
    {
        QTest::addColumn<int>("startsIn");
        QTest::addColumn<int>("endsIn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected"); // empty: no text
        const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
        QTest::newRow("in an hour") << 3600 << 5400 << "Standup" << "Standup · soon";
        QTest::newRow("one second too far") << 3601 << 5400 << "Standup" << "";
        QTest::newRow("started, not ended") << -600 << 600 << "Standup" << "Standup · soon";
        QTest::newRow("ended") << -3600 << -1 << "Standup" << "";
        QTest::newRow("twenty characters whole") << 60 << 600 << twenty << twenty + " · soon";
        QTest::newRow("twenty-one shortened") << 60 << 600 << twenty + "u" << twenty.left(19) + "… · soon";
        QTest::newRow("characters, not code units") << 60 << 600 << QString(21, QChar(0x00E9)).replace(0, 1, QStringLiteral(u"👩‍💻"))
                                                    << QStringLiteral(u"👩‍💻") + QString(18, QChar(0x00E9)) + "… · soon";
    }

    void meetingText()
    {
        QFETCH(int, startsIn);
        QFETCH(int, endsIn);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        const ShellMeetingEvent event{title, now.addSecs(startsIn), now.addSecs(endsIn), QUrl()};
        const auto text = TrayIconLabel::meetingText(event, now, [](const QDateTime &, const QDateTime &) { return QStringLiteral("soon"); });
        QCOMPARE(text.value_or(QString()), expected);
    }
};

QTEST_MAIN(tst_TrayIconLabel)
#include "tst_TrayIconLabel.moc"
