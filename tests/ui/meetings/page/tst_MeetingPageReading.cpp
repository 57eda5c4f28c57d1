// What a screen reader hears on a meeting's page: the page takes the keyboard as it opens, so the
// reader announces it, and it must be called by the meeting, not heard as an unnamed filler; the
// audio track tells the position each step of the user reaches.

#include "PageFixture.h"

#include "meetings/transcript/MeetingAudioPlayer.h"
#include "ui/meetings/page/AudioPill.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/meetings/page/MeetingPageView.h"

#include "atspi/AtspiEventLog.h"

#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QtTest>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kHeardBoundMs = 15000;

} // namespace

class tst_MeetingPageReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void openingPageIsHeardByTheMeeting_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("heard");
        QTest::newRow("titled") << std::optional<QString>(QStringLiteral("Weekly planning")) << QStringLiteral("Weekly planning");
        QTest::newRow("untitled") << std::optional<QString>() << QStringLiteral("Untitled meeting");
    }
    void openingPageIsHeardByTheMeeting()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, heard);
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        MeetingRecord record = readyRecord(QStringLiteral("x"));
        record.title = title;
        PageFixture p(record);
        QWidget probe;
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        QVERIFY2(reader.waitUntilHeard(&probe, kHeardBoundMs), "this process never sent what the listener hears");
        reader.forget();

        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(1000, 800);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.hasFocus());
        const qint64 pid = QCoreApplication::applicationPid();
        // The focus event names what a reader announces.
        const bool named = reader.waitFor(pid, [&](const HeardEvent &e) {
            const bool focus = e.type.startsWith(QLatin1String("focus:"))
                               || (e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1);
            return focus && e.name == heard;
        }, kHeardBoundMs);
        if (!named)
            qWarning("the page was not heard as \"%s\"; heard:\n%s", qPrintable(heard), qPrintable(reader.describe(pid)));
        QVERIFY(named);
    }

    // A title saved while the page is open renames the page, so that coming back to it is heard by
    // the name the meeting has now.
    void savedTitleRenamesThePage()
    {
        PageFixture p;
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        QCOMPARE(view.accessibleName(), QStringLiteral("Weekly"));
        view.model().setEditedTitle(QStringLiteral("Planning"));
        QCOMPARE(view.accessibleName(), QStringLiteral("Weekly"));
        QCoro::waitFor(view.model().commitTitle());
        QTRY_COMPARE(view.accessibleName(), QStringLiteral("Planning"));
    }

    // A reader speaks a focused slider's new value when it is told of it: each step the user makes
    // is told once, with the position it reached; playback moving on is not told (it would talk
    // over the recording four times a second).
    void aStepIsToldToTheReaderOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<double>("expected");
        QTest::newRow("arrow key") << QStringLiteral("key") << 40.0;
        QTest::newRow("increase action") << QStringLiteral("action") << 40.0;
        QTest::newRow("value set") << QStringLiteral("value") << 75.0;
    }
    void aStepIsToldToTheReaderOnce()
    {
        QFETCH(QString, how);
        QFETCH(double, expected);
        static QList<QVariant> told;
        static QObject *watched = nullptr;
        told.clear();
        // Events reach a handler only while accessibility is on, as a reader on the bus turns it.
        struct Listening {
            bool wasActive = QAccessible::isActive();
            QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
                if (event->type() == QAccessible::ValueChanged && event->object() == watched)
                    told.append(static_cast<QAccessibleValueChangeEvent *>(event)->value());
            });
            Listening() { QAccessible::setActive(true); }
            ~Listening()
            {
                QAccessible::installUpdateHandler(previous);
                QAccessible::setActive(wasActive);
            }
        } listening;
        PageFakeEngine engine;
        engine.frames = qint64(100 * engine.sampleRate);
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        player.load(QStringLiteral("/nowhere/audio.m4a"));
        AudioPill pill(player, nullptr, clock);
        watched = pill.scrubber();
        player.seek(30);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        clock.advance(AudioPill::kRedraw);
        QCoreApplication::processEvents();
        player.seek(50);
        clock.advance(AudioPill::kRedraw);
        QCoreApplication::processEvents();
        QCOMPARE(told, QList<QVariant>{});
        player.seek(30);
        clock.advance(AudioPill::kRedraw);
        QCoreApplication::processEvents();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pill.scrubber());
        if (how == QLatin1String("key"))
            QTest::keyClick(pill.scrubber(), Qt::Key_Right);
        else if (how == QLatin1String("action"))
            face->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        else
            face->valueInterface()->setCurrentValue(75.0);
        watched = nullptr;
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().toDouble(), expected);
    }

    // The pill redraws four times a second while it shows; a screen reader hears the play button
    // renamed only when it turns from Play to Pause and back, not at every redraw, or it talks
    // over the recording.
    void thePlayButtonIsRenamedOnlyWhenItTurns()
    {
        static QList<QAccessible::Event> told;
        told.clear();
        PageFakeEngine engine;
        engine.frames = qint64(100 * engine.sampleRate);
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        player.load(QStringLiteral("/nowhere/audio.m4a"));
        AudioPill pill(player, nullptr, clock);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        QObject *play = pill.playButton();
        // Events reach a handler only while accessibility is on, as a reader on the bus turns it.
        struct Listening {
            bool wasActive = QAccessible::isActive();
            QAccessible::UpdateHandler previous;
            explicit Listening(QObject *w)
            {
                static QObject *current = nullptr;
                current = w;
                previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
                    if (event->object() == current
                        && (event->type() == QAccessible::NameChanged || event->type() == QAccessible::DescriptionChanged))
                        told.append(event->type());
                });
                QAccessible::setActive(true);
            }
            ~Listening()
            {
                QAccessible::installUpdateHandler(previous);
                QAccessible::setActive(wasActive);
            }
        } listening(play);
        player.play();
        for (int i = 0; i < 8; ++i)
            clock.advance(AudioPill::kRedraw);
        QCoreApplication::processEvents();
        const qsizetype afterTurning = told.size();
        QVERIFY(afterTurning >= 1 && afterTurning <= 2); // Play became Pause: told once, name and tooltip
        for (int i = 0; i < 8; ++i)
            clock.advance(AudioPill::kRedraw);
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), afterTurning);
    }
};

QTEST_MAIN(tst_MeetingPageReading)
#include "tst_MeetingPageReading.moc"
