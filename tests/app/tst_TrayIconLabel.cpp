/*
 * Checks the tray icon and the short meeting text beside it, from pure functions up to a live
 * label. The data-driven slots call the label's static functions with fixed inputs: which phases
 * look like recording, whether the painted icon stands out, when a meeting is near enough and how
 * its title is cut. The last two slots build a label on a manual clock, change its sources through
 * a published phase or a clock advance, and read the outcome at once, without running an event
 * loop themselves.
 */
#include "doubles/FixedDictation.h"
#include "ui/tray/TrayIconLabel.h"

#include "core/Clock.h"
#include "shell/DictationActivity.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTest>

#include <cmath>

using namespace qh;

namespace {

// Relative luminance by the sRGB formula: each channel is made linear before weighting, so black
// gives 0 and white 1. Alpha is ignored, so pass colours already blended with their background.
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The argument order does not matter. Equal colours give 1, and black against white gives 1.05 /
// 0.05 = 21.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class OneMeeting final : public NextMeetingSource {
public:
    std::optional<ShellMeetingEvent> next;
    std::optional<ShellMeetingEvent> event() const override { return next; }
    QString countdownText(const QDateTime &start, const QDateTime &now) const override
    {
        // Adding 59 before the integer division rounds a started minute up: 3570 s gives 3629 / 60
        // = 60. Thirty seconds after the start it gives 29 / 60 = 0.
        return QStringLiteral("in %1 min").arg((now.secsTo(start) + 59) / 60);
    }
};


} // namespace

class tst_TrayIconLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconState_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("meeting");
        QTest::addColumn<bool>("recording");
        // The enums travel as int columns, so they need no metatype declaration; iconState() casts
        // them back.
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

    // Nothing tints a tray icon on Linux: each state must stand out on a dark panel and on a
    // light one alike.
    void iconReadableOnAnyPanel_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QColor>("panel");
        QTest::newRow("normal, dark panel") << false << QColor(Qt::black);
        QTest::newRow("normal, light panel") << false << QColor(Qt::white);
        QTest::newRow("recording, dark panel") << true << QColor(Qt::black);
        QTest::newRow("recording, light panel") << true << QColor(Qt::white);
    }

    void iconReadableOnAnyPanel()
    {
        QFETCH(bool, recording);
        QFETCH(QColor, panel);
        const QIcon icon = TrayIconLabel::icon(recording ? TrayIconLabel::IconState::Recording : TrayIconLabel::IconState::Normal);
        QImage image(22, 22, QImage::Format_ARGB32);
        image.fill(panel);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&image);
            p.drawPixmap(0, 0, icon.pixmap(22, 22));
        }
        // Where the icon is transparent the panel shows through with contrast 1 and is not
        // counted. At 22 by 22, at least 484 / 3 = 161 pixels must reach 3.0. For one flat opaque
        // colour to do so on both black and white, its luminance must lie between 0.10 and 0.30.
        int standingOut = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                standingOut += contrast(image.pixelColor(x, y), panel) >= 3.0 ? 1 : 0;
        QVERIFY2(standingOut >= image.width() * image.height() / 3, qPrintable(QString::number(standingOut)));
    }

    void meetingText_data()
    {
        QTest::addColumn<double>("startsIn"); // seconds
        QTest::addColumn<double>("endsIn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected"); // empty: no text
        const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
        QTest::newRow("in an hour") << 3600.0 << 5400.0 << "Standup" << "Standup · soon";
        QTest::newRow("one second too far") << 3601.0 << 5400.0 << "Standup" << "";
        // Needs the comparison to keep milliseconds: cut to whole seconds, this start would be
        // 3600 s away and pass like the first row.
        QTest::newRow("half a second too far") << 3600.5 << 5400.0 << "Standup" << "";
        QTest::newRow("started, not ended") << -600.0 << 600.0 << "Standup" << "Standup · soon";
        QTest::newRow("ended") << -3600.0 << -1.0 << "Standup" << "";
        QTest::newRow("twenty characters whole") << 60.0 << 600.0 << twenty << twenty + " · soon";
        // The ellipsis counts towards the limit: 19 characters and the ellipsis make 20.
        QTest::newRow("twenty-one shortened") << 60.0 << 600.0 << twenty + "u" << twenty.left(19) + "… · soon";
        // The emoji is one visible character made of five UTF-16 units, so the title has 21
        // characters in 25 units. The cut must keep the emoji whole, followed by 18 letters and
        // the ellipsis.
        QTest::newRow("characters, not code units") << 60.0 << 600.0 << QString(21, QChar(0x00E9)).replace(0, 1, QStringLiteral(u"👩‍💻"))
                                                    << QStringLiteral(u"👩‍💻") + QString(18, QChar(0x00E9)) + "… · soon";
    }

    void meetingText()
    {
        QFETCH(double, startsIn);
        QFETCH(double, endsIn);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        // Multiplying before the cast keeps fractions: 3600.5 s becomes 3600500 ms.
        const ShellMeetingEvent event{title, now.addMSecs(qint64(startsIn * 1000)), now.addMSecs(qint64(endsIn * 1000)), QUrl()};
        const auto text = TrayIconLabel::meetingText(event, now, [](const QDateTime &, const QDateTime &) { return QStringLiteral("soon"); });
        // No text compares as an empty string, which is how the rows write it.
        QCOMPARE(text.value_or(QString()), expected);
    }

    // Every pixmap an icon is asked for stays in Qt's pixmap cache under that pixmap's key: a
    // day of dictations must show the same two looks, not add new pixmaps to the cache at each.
    void dictationsReuseTheTwoLooks()
    {
        ManualClock clock;
        FixedDictation controller;
        DictationActivity activity(clock);
        activity.bind(&controller);
        QSystemTrayIcon tray;
        // Declared after everything it is given, so it is destroyed before them.
        TrayIconLabel label(&activity, nullptr, nullptr, &tray, clock);
        // Copies of a pixmap share its cache key. The normal look must already be on the tray
        // here, or this first key would count as a third look.
        QSet<qint64> shown{tray.icon().pixmap(22, 22).cacheKey()};
        for (int dictation = 0; dictation < 5; ++dictation) {
            controller.publish(DictationPhase::Recording);
            QCOMPARE(label.currentState(), TrayIconLabel::IconState::Recording);
            shown.insert(tray.icon().pixmap(22, 22).cacheKey());
            controller.publish(DictationPhase::Transcribing);
            QCOMPARE(label.currentState(), TrayIconLabel::IconState::Normal);
            shown.insert(tray.icon().pixmap(22, 22).cacheKey());
        }
        // Eleven keys were inserted, one at the start and two per dictation; a pixmap built afresh
        // at each change would leave more than two distinct ones.
        QCOMPARE(shown.size(), 2);
    }

    // The text is measured on the label's clock, which goes on through a sleep, and looked at
    // again as each minute turns: a meeting 60½ minutes away appears when the hour is reached,
    // and its countdown moves on with the minutes.
    void meetingTextFollowsTheClock()
    {
        ManualClock clock; // starts on a minute's turn
        OneMeeting meetings;
        const QDateTime start = clock.wallNow().addSecs(3630);
        meetings.next = ShellMeetingEvent{QStringLiteral("Standup"), start, start.addSecs(900), QUrl()};
        TrayIconLabel label(nullptr, nullptr, &meetings, nullptr, clock);
        QVERIFY(!label.currentText());
        clock.advance(30s);
        // The meeting is now exactly 3600 s away, near enough for a text, but the minute has not
        // turned, so the label has not looked again.
        QVERIFY(!label.currentText());
        clock.advance(30s);
        QCOMPARE(label.currentText().value_or(QString()), QStringLiteral("Standup · in 60 min"));
        // This lands 30 s after the start, within the meeting's 900 s, so the text is still there.
        clock.advance(60min);
        QCOMPARE(label.currentText().value_or(QString()), QStringLiteral("Standup · in 0 min"));
    }
};

// Pixmaps and the tray icon need an application object, which this macro creates before the slots
// run.
QTEST_MAIN(tst_TrayIconLabel)
#include "tst_TrayIconLabel.moc"
