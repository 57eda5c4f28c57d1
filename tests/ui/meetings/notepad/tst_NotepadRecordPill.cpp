#include "ui/meetings/notepad/NotepadRecordPill.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHAnimator.h"

#include <QAbstractButton>
#include <QTest>

using namespace qh;
using Phase = MeetingNotepadStatus::Phase;

Q_DECLARE_METATYPE(MeetingNotepadStatus::Phase)

class tst_NotepadRecordPill : public QObject {
    Q_OBJECT
private:
    QStringList m_calls;
    MeetingNotepadActions actions()
    {
        MeetingNotepadActions a;
        a.pause = [this] { m_calls << QStringLiteral("pause"); };
        a.resume = [this] { m_calls << QStringLiteral("resume"); };
        a.stop = [this] { m_calls << QStringLiteral("stop"); };
        return a;
    }
    static MeetingNotepadStatus status(Phase phase)
    {
        MeetingNotepadStatus s;
        s.phase = phase;
        return s;
    }

private Q_SLOTS:
    void init() { m_calls.clear(); }

    void byPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("recording") << Phase::Recording << "Stop notes" << "stop" << QStringList{"pause", "stop"};
        QTest::newRow("paused") << Phase::Paused << "Resume notes" << "resume" << QStringList{"resume", "stop"};
        QTest::newRow("finished acts as recording") << Phase::Finished << "Stop notes" << "stop" << QStringList{"pause", "stop"};
    }
    void byPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, label);
        QFETCH(QString, main);
        QFETCH(QStringList, rows);
        QWidget window;
        auto *pill = new NotepadRecordPill(status(Phase::Recording), actions(), &window);
        pill->setStatus(status(phase)); // the composer hands each new status down
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(pill->mainButton()->accessibleName(), label);

        pill->mainButton()->click();
        QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_calls, (QStringList{main, main}));

        m_calls.clear();
        QStringList ids;
        for (const QHMenuItem &item : pill->menuItems()) {
            ids << item.id();
            const auto &action = std::get<QHMenuItem::Action>(item.row);
            QVERIFY(action.isEnabled);
            QVERIFY(!action.isDestructive);
            action.perform();
        }
        QCOMPARE(ids, rows);
        QCOMPARE(m_calls, rows);
    }

    void plainReturnDoesNothing()
    {
        QWidget window;
        new NotepadRecordPill(status(Phase::Recording), actions(), &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(m_calls.isEmpty());
    }

    void chevronIsNamed()
    {
        NotepadRecordPill pill(status(Phase::Recording), actions());
        QCOMPARE(pill.chevronButton()->accessibleName(), QStringLiteral("Recording options"));
        QCOMPARE(pill.sizeHint().height(), 48);
    }

    void hoverTurnsWithTheEase()
    {
        ManualClock clock;
        NotepadRecordPill pill(status(Phase::Recording), actions(), nullptr, clock);
        auto *motion = pill.hoverTracker()->findChild<QHAnimator *>();
        QVERIFY(motion);
        pill.hoverTracker()->setHovered(true);
        QVERIFY(pill.isHovered());
        QCOMPARE(pill.hoverProgress(), 0.0);
        clock.advance(std::chrono::milliseconds(75));
        motion->tick();
        QVERIFY(pill.hoverProgress() > 0.0 && pill.hoverProgress() < 1.0);
        clock.advance(std::chrono::milliseconds(100));
        motion->tick();
        QCOMPARE(pill.hoverProgress(), 1.0);
    }
};

QTEST_MAIN(tst_NotepadRecordPill)
#include "tst_NotepadRecordPill.moc"
