#include "ui/meetings/notepad/MeetingNotepadFeature.h"

#include "core/Clock.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotepad.h"
#include "ui/meetings/notepad/MeetingNotepadContainer.h"

#include <QFileInfo>
#include <QPointer>

namespace qh {

MeetingNotepadFeature::MeetingNotepadFeature(MeetingFeature &feature, AppDefaults &defaults, Clock &clock, Pasteboard &clipboard,
                                             QObject *parent)
    : QObject(parent), m_feature(feature), m_clock(clock), m_clipboard(clipboard)
{
    m_notepad = std::make_unique<MeetingNotepad>(*feature.store(), clock, [&clock] { return clock.wallNow(); });
    // The application's ways out save what was typed within the delayed save's two seconds.
    if (MeetingSummaryDrafts *drafts = feature.summaryDrafts())
        drafts->addNotepad(*m_notepad);
    // The lines typed for a meeting live in the notepad until the next meeting starts, on their
    // way to its folder while a save of them runs (the next meeting's start sends the last one
    // off), and in the folder once a save held (the notepad removes the file when no line holds
    // text). The coordinator asks the folder again on the store's queue before it removes anything.
    feature.coordinator()->holdsTypedNotes = [notepad = QPointer<MeetingNotepad>(m_notepad.get()),
                                              store = feature.store()](const QUuid &id) {
        if (notepad && notepad->isSaving(id))
            return true;
        if (notepad && notepad->meetingID() == id && !notepad->userNotes().empty())
            return true;
        return QFileInfo::exists(store->meetingFile(id, MeetingUserNote::fileName));
    };
    MeetingPreferences *preferences = feature.preferences();
    m_panel = std::make_unique<MeetingNotepadPanel>(preferences->notepadPinned(), preferences->notepadDocked(), autosaveName, &defaults,
                                                    [this, &defaults] {
                                                        MeetingNotepadContainer::Services s{*m_notepad, *m_feature.coordinator(),
                                                                                            *m_panel, m_clock, m_clipboard};
                                                        s.preferences = m_feature.preferences();
                                                        s.setup = m_feature.setup();
                                                        s.library = m_feature.library();
                                                        s.store = m_feature.store();
                                                        s.live = m_feature.liveTranscript();
                                                        s.makeAsk = [this](QUuid id) { return m_feature.askSession(id); };
                                                        s.skills = m_feature.skills();
                                                        s.openDocument = [this](const QUuid &id, QObject *parent) {
                                                            return m_feature.openDocument(id, parent);
                                                        };
                                                        s.arranger = &m_feature.windowArranger();
                                                        s.onOpen = [this](QUuid id) { m_feature.openMeeting(id); };
                                                        s.aiUnavailable = [this] { return m_feature.aiUnavailableReason(); };
                                                        s.defaults = &defaults;
                                                        m_container = new MeetingNotepadContainer(std::move(s));
                                                        return m_container;
                                                    });
    // Later changes go to the settings; the setters skip equal values.
    connect(m_panel.get(), &MeetingNotepadPanel::isPinnedChanged, preferences,
            [this, preferences] { preferences->setNotepadPinned(m_panel->isPinned()); });
    connect(m_panel.get(), &MeetingNotepadPanel::isDockedChanged, preferences,
            [this, preferences] { preferences->setNotepadDocked(m_panel->isDocked()); });
    m_panel->onLeftDock = [this] { m_feature.windowArranger().restore(); };

    // The notepad's title follows the library's index (a title given or found after the start).
    if (MeetingsLibrary *library = feature.library()) {
        connect(library, &MeetingsLibrary::entriesChanged, this, [this, library] {
            MeetingStore::Index index;
            for (const MeetingStore::IndexEntry &entry : library->entries())
                index.insert(entry.id, entry);
            m_notepad->refreshTitle(index);
        });
    }

    // The ended notice says whether the notes wait for the AI.
    connect(&feature, &MeetingFeature::aiAvailabilityChanged, this, [this] {
        if (m_container)
            m_container->refresh();
    });

    MeetingCoordinator *coordinator = feature.coordinator();
    connect(coordinator, &MeetingCoordinator::snapshotChanged, this, &MeetingNotepadFeature::follow);
    connect(coordinator, &MeetingCoordinator::stateChanged, this, &MeetingNotepadFeature::follow);
    // A recording thrown away takes its notepad with it, and the call's window goes back.
    connect(
        coordinator, &MeetingCoordinator::discarded, this,
        [this](const QUuid &id) {
            if (m_notepad->meetingID() != id)
                return;
            m_panel->orderOut();
            if (m_panel->onLeftDock)
                m_panel->onLeftDock();
        },
        Qt::QueuedConnection);
    follow();
}

MeetingNotepadFeature::~MeetingNotepadFeature()
{
    // The window's content reads the model: the window goes first.
    m_panel.reset();
}

void MeetingNotepadFeature::follow()
{
    MeetingCoordinator *coordinator = m_feature.coordinator();
    const auto &snapshot = coordinator->snapshot();
    const bool recording = coordinator->state() == MeetingCoordinator::State::Recording
                           || coordinator->state() == MeetingCoordinator::State::Paused;
    if (snapshot && recording) {
        m_lastSnapshot = snapshot;
        if (m_notepad->meetingID() != snapshot->id) {
            // A call without a title is named after its application: the index may have taken
            // the meeting's entry before the recording was published, with no later change to
            // name the notepad by.
            m_notepad->start(snapshot->id, snapshot->startedAt, snapshot->title ? snapshot->title : snapshot->appName);
            if (m_feature.preferences()->opensNotepad())
                m_panel->show(false);
        }
        return;
    }
    // The notepad's meeting is no longer recorded: its notes are saved at once and kept, with the
    // call's length up to now (the coordinator publishes nothing while a recording runs, so the
    // snapshot last seen says only when it started).
    if (m_notepad->meetingID() && !m_notepad->isFinished()) {
        const auto &last = snapshot && snapshot->id == m_notepad->meetingID() ? snapshot : m_lastSnapshot;
        const bool ours = last && last->id == m_notepad->meetingID();
        (void)m_notepad->finish(ours ? last->recordedSeconds(m_clock.wallNow()) : 0);
    }
}

} // namespace qh

#include "moc_MeetingNotepadFeature.cpp"
