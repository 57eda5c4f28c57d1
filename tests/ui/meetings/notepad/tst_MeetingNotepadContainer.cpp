#include "ui/meetings/notepad/MeetingNotepadContainer.h"

#include "../../../meetings/store/StoreFixture.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/notes/MeetingNotepad.h"
#include "ui/design/MenuItem.h"
#include "ui/meetings/notepad/MeetingNotepadDock.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/meetings/notepad/MeetingNotepadView.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {
const QRect kScreen(0, 0, 1600, 900);
}

class tst_MeetingNotepadContainer : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<MeetingCoordinator> m_coordinator;
    std::unique_ptr<MeetingNotepad> m_pad;
    std::unique_ptr<MeetingNotepadPanel> m_panel;
    MeetingNotepadContainer *m_container = nullptr;
    QList<QUuid> m_opened;
    std::vector<bool> m_dockedAtMove;

private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        m_dockedAtMove.clear();
        m_fixture = std::make_unique<StoreFixture>();
        MeetingCoordinator::Dependencies deps;
        deps.store = m_fixture->store.get();
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), m_fixture->clock);
        m_pad = std::make_unique<MeetingNotepad>(*m_fixture->store, m_fixture->clock, [] { return QDateTime::currentDateTimeUtc(); });
        m_panel = std::make_unique<MeetingNotepadPanel>(false, false, std::nullopt, nullptr, [this] {
            MeetingNotepadContainer::Services s;
            s.notepad = m_pad.get();
            s.coordinator = m_coordinator.get();
            s.panel = m_panel.get();
            s.store = m_fixture->store.get();
            s.clock = &m_fixture->clock;
            s.onOpen = [this](QUuid id) { m_opened << id; };
            m_container = new MeetingNotepadContainer(std::move(s));
            return m_container;
        });
        m_panel->setAvailableArea([](const QWidget *) { return std::optional<QRect>(kScreen); });
        m_panel->show(false);
        connect(m_panel->window(), &MeetingNotepadWindow::moved, this, [this] { m_dockedAtMove.push_back(m_panel->isDocked()); });
    }
    void cleanup()
    {
        m_panel.reset();
        m_pad.reset();
        m_coordinator.reset();
        m_fixture.reset();
    }

    void splitScreenWithoutACallHolder()
    {
        m_container->splitScreen();
        QCOMPARE(m_container->splitScreenMessage(), std::optional<QString>(MeetingNotepadContainer::noCallWindowMessage()));
        QVERIFY(!m_panel->isDocked());
        m_fixture->clock.advance(MeetingNotepadContainer::kMessageDuration);
        QVERIFY(!m_container->splitScreenMessage());
    }

    void newerMessageKeepsItsOwnFourSeconds()
    {
        m_container->showMessage(QStringLiteral("first"));
        m_fixture->clock.advance(std::chrono::seconds(3));
        m_container->showMessage(QStringLiteral("second"));
        m_fixture->clock.advance(std::chrono::seconds(3));
        QCOMPARE(m_container->splitScreenMessage(), std::optional<QString>(QStringLiteral("second")));
        m_fixture->clock.advance(std::chrono::seconds(1));
        QVERIFY(!m_container->splitScreenMessage());
    }

    void dockSetsDockedBeforeMoving()
    {
        m_container->actions().dock();
        QCoreApplication::processEvents();
        QVERIFY(m_panel->isDocked());
        QVERIFY(!m_dockedAtMove.empty());
        QVERIFY(std::all_of(m_dockedAtMove.begin(), m_dockedAtMove.end(), [](bool docked) { return docked; }));
        QCOMPARE(m_panel->window()->geometry(), notepad_dock::dockFrame(kScreen));
    }

    void togglePinFlipsThePanel()
    {
        m_container->actions().togglePin();
        QVERIFY(m_panel->isPinned());
        QVERIFY(m_container->view()->moreMenuItems().size() == 2);
    }

    void openWithoutAMeetingDoesNothing()
    {
        m_container->actions().open();
        QVERIFY(m_opened.isEmpty());
        const QUuid id = m_fixture->create();
        m_pad->start(id, QDateTime::currentDateTimeUtc(), std::nullopt);
        m_container->actions().open();
        QCOMPARE(m_opened, QList<QUuid>{id});
    }

    void idleCoordinatorReadsSilenceAndFinished()
    {
        QCOMPARE(m_container->liveLevels(), (std::pair{MeetingNotepadStatus::kSilence, MeetingNotepadStatus::kSilence}));
        QCOMPARE(m_container->statusNow().phase, MeetingNotepadStatus::Phase::Finished);
        QCOMPARE(m_container->askAvailability(), AIFeatureAvailability::unavailable);
    }
};

QTEST_MAIN(tst_MeetingNotepadContainer)
#include "tst_MeetingNotepadContainer.moc"
