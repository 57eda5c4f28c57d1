#include "ui/meetings/notepad/NotepadScreens.h"

#include "meetings/notes/MeetingNotepad.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/meetings/kit/LiveTranscriptContent.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/notepad/LiveTranscriptList.h"
#include "ui/meetings/notepad/MeetingNotepadNotesTab.h"
#include "ui/meetings/notepad/MeetingNotepadView.h"
#include "ui/meetings/notepad/NotepadComposer.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QAbstractButton>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace qh {

namespace {

using Phase = MeetingNotepadStatus::Phase;
const QSize kSize(500, 640);

// One recorded meeting's notepad in a library of its own, kept alive by the screen's root.
struct NotepadFixture {
    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<MeetingNotepad> notepad;
    std::unique_ptr<MeetingLiveTranscript> live;
    std::shared_ptr<MeetingAskSession> ask;
    ScreenPasteboard clipboard;
    QUuid meeting = QUuid::createUuidV5(QUuid(), QStringLiteral("notepad-screens"));

    explicit NotepadFixture(ManualClock &clock)
    {
        const QString root = dir.path() + QStringLiteral("/Meetings");
        QDir().mkpath(root);
        store = std::make_unique<MeetingStore>(root, clock);
        const QDateTime start = ScreenContext::fixedNow().addSecs(-754);
        QDateTime now = start;
        notepad = std::make_unique<MeetingNotepad>(*store, clock, [&now] { return now; });
        notepad->start(meeting, start, QStringLiteral("Weekly product sync"));
        const QUuid first = notepad->lines().front().id;
        now = start.addSecs(65);
        notepad->setText(QStringLiteral("Launch moves to the 14th"), first);
        const auto second = notepad->insertLine(first);
        now = start.addSecs(312);
        notepad->setText(QStringLiteral("Pricing page before the launch post"), *second);
        const auto third = notepad->insertLine(*second);
        now = start.addSecs(690);
        notepad->setText(QStringLiteral("Ask Dev about the beta list"), *third);
        live = std::make_unique<MeetingLiveTranscript>(clock);
    }
};

class NotepadStage final : public QWidget {
public:
    explicit NotepadStage(std::shared_ptr<NotepadFixture> fixture) : m_fixture(std::move(fixture))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }
    ~NotepadStage() override { qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)); }
    NotepadFixture &fixture() { return *m_fixture; }

private:
    std::shared_ptr<NotepadFixture> m_fixture;
};

MeetingNotepadStatus status(Phase phase, bool hearsOthers = true)
{
    MeetingNotepadStatus s;
    s.phase = phase;
    s.recordedSeconds = 754;
    s.title = QStringLiteral("Weekly product sync");
    s.hearsOthers = hearsOthers;
    s.notesExpected = true;
    return s;
}

std::vector<MeetingLiveTranscript::Line> sampleLines()
{
    return {{QStringLiteral("l1"), false, 12, QStringLiteral("Morning all. Quick one today, mostly the launch.")},
            {QStringLiteral("l2"), false, 18, QStringLiteral("We're moving it to the 14th so the pricing page lands first.")},
            {QStringLiteral("l3"), true, 31, QStringLiteral("Works for me. Who owns the launch post?")},
            {QStringLiteral("l4"), false, 40, QStringLiteral("Dev does, with a draft by Thursday.")},
            {QStringLiteral("l5"), true, 52, QStringLiteral("Great, I'll send him the beta list.")}};
}

// The notepad view inside a host for its menus, with the fixture's data.
MeetingNotepadView *buildView(ScreenContext &context, NotepadStage *&stage, bool withAsk = false)
{
    auto fixture = std::make_shared<NotepadFixture>(context.clock());
    if (withAsk) {
        fixture->ask = std::make_shared<MeetingAskSession>(MeetingAskSession::Scope::Meeting, fixture->meeting,
                                                           MeetingAskSession::Dependencies{}, MeetingAskSession::SourceProvider{});
        MeetingAskSession::Turn turn;
        turn.askedAt = ScreenContext::fixedNow();
        turn.question = NotepadComposer::whatDidIMiss();
        turn.segments = {{QStringLiteral("The launch moves to the 14th so the pricing page ships first. Dev writes the launch "
                                          "post, with a draft due Thursday, and you offered to send him the beta list."),
                          {}}};
        turn.state.kind = MeetingAskTurn::State::Kind::Done;
        fixture->ask->mergeTurns({turn});
    }
    stage = new NotepadStage(fixture);
    // The line editors take their colours when built: the look is given before they are.
    AppAppearanceAnchor::pinAppearance(stage, context.look());
    new QHOverlayHost(stage, context.clock());
    auto *view = new MeetingNotepadView(*fixture->notepad, context.clock(), fixture->clipboard, fixture->live.get(), stage);
    stage->layout()->addWidget(view);
    view->setCalendarConnected(true);
    if (fixture->ask)
        view->setAsk(fixture->ask, AIFeatureAvailability::on);
    view->transcriptList()->content()->setLines(sampleLines());
    return view;
}

QWidget *liveTranscript(ScreenContext &context)
{
    NotepadStage *stage = nullptr;
    MeetingNotepadView *view = buildView(context, stage);
    view->setStatus(status(Phase::Recording));
    view->setLiveLevels([] { return std::pair{-18.0F, -34.0F}; });
    view->setTab(MeetingNotepadView::Tab::transcript);
    return stage;
}

QWidget *notesWithRecap(ScreenContext &context)
{
    NotepadStage *stage = nullptr;
    MeetingNotepadView *view = buildView(context, stage);
    view->setStatus(status(Phase::Recording));
    view->setCalendarConnected(false);
    MeetingsLibrary::LastTime last;
    last.date = ScreenContext::fixedNow().addDays(-7);
    last.tasks = {QStringLiteral("Send the beta invite list to Dev"), QStringLiteral("Draft the pricing FAQ"),
                  QStringLiteral("Book the launch review")};
    last.questions = {QStringLiteral("Do we need legal sign-off for the new tiers?")};
    view->setLastTime(last);
    view->notesTab()->setShowsLastTime(true);
    return stage;
}

QWidget *cantHear(ScreenContext &context)
{
    NotepadStage *stage = nullptr;
    MeetingNotepadView *view = buildView(context, stage);
    view->setStatus(status(Phase::Recording, false));
    return stage;
}

QWidget *chatCard(ScreenContext &context)
{
    NotepadStage *stage = nullptr;
    MeetingNotepadView *view = buildView(context, stage, true);
    view->setStatus(status(Phase::Recording));
    view->composer()->setShowsChat(true);
    return stage;
}

QWidget *ended(ScreenContext &context)
{
    NotepadStage *stage = nullptr;
    MeetingNotepadView *view = buildView(context, stage);
    view->setStatus(status(Phase::Finished));
    return stage;
}

QWidget *dockedWithMenu(ScreenContext &context)
{
    NotepadStage *stage = nullptr;
    MeetingNotepadView *view = buildView(context, stage);
    view->setStatus(status(Phase::Paused));
    view->setDocked(true);
    view->setPinned(true);
    context.afterShown([view] { view->moreButton()->click(); });
    return stage;
}

} // namespace

void registerNotepadScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("notepad-live-transcript"), kSize, liveTranscript);
    catalogue.add(QStringLiteral("notepad-notes-recap"), kSize, notesWithRecap);
    catalogue.add(QStringLiteral("notepad-cant-hear"), kSize, cantHear);
    catalogue.add(QStringLiteral("notepad-chat-card"), kSize, chatCard);
    catalogue.add(QStringLiteral("notepad-ended"), kSize, ended);
    catalogue.add(QStringLiteral("notepad-docked-menu"), kSize, dockedWithMenu);
}

} // namespace qh
