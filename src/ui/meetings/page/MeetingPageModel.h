#pragma once

#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/meetings/page/MeetingPageServices.h"
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

class MeetingAskSession;
class MeetingAudioPlayer;
class Pasteboard;

// The state of one meeting's page and the rules over it: which tab shows, the title being typed,
// the highlighted transcript line, the speaker filter, where a citation came from, the near-end
// flag of the content. Views read it and write through it; it knows no widget, so every rule is
// checked without a display. One model per page and meeting: another meeting gets a fresh one.
// Main thread; the document and the services outlive it or are watched through QPointer.
class MeetingPageModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPageModel)
public:
    struct CitationOrigin {
        MeetingPageTab tab = MeetingPageTab::Summary;
        QString id;
        bool operator==(const CitationOrigin &) const = default;
    };
    // The floating button over the Transcript tab.
    enum class NavigationButton { none, jumpToBottom, backToChat, backToMyNotes, backToSummary };
    // The header's commands, run by the host.
    struct HeaderActions {
        std::function<void()> copyNotes, copyMarkdown, exportNotes, writeAgain, deleteAudio, deleteMeeting;
    };
    static constexpr Duration kHighlightTime = std::chrono::seconds(2);
    static constexpr double kRevealLeadIn = 0.5;

    // `clipboard` takes every copy the page and its tabs make: the notes, a section, a selected
    // line, an answer; it outlives the page.
    MeetingPageModel(MeetingDocument &document, std::optional<MeetingPageTab> requestedTab, MeetingPageServices services,
                     Pasteboard &clipboard, QObject *parent = nullptr);
    ~MeetingPageModel() override;

    MeetingDocument *document() const { return m_document; }
    const MeetingPageServices &services() const { return m_services; }
    Pasteboard &clipboard() const { return m_clipboard; }
    Clock &clock() const;
    // The page's own player; none without a playback engine.
    MeetingAudioPlayer *player() const { return m_player.get(); }

    // Derived values, worked out afresh on each call.
    bool isLive() const;
    bool isLiveRecord() const;
    // Off by the user, else unavailable while the AI service can't be reached, else on.
    AIFeatureAvailability notesAvailability() const;
    // Why the AI service can't be reached here; empty while it can.
    QString aiUnavailable() const;
    bool aiMendedInSettings() const;
    // What a card in a meeting's tab says about its processing, with this page's availability.
    MeetingProcessingStatus processingStatus(bool canWriteNotes, std::optional<MeetingsLibrary::LastTime> lastTime,
                                             bool withActivity = true) const;
    std::optional<MeetingNotesService::Activity> activity() const;
    bool isRewriting() const { return activity().has_value(); }
    bool isNotesInProgress() const;
    std::optional<QString> tasksCountText() const;
    static std::optional<QString> tasksCountText(const std::vector<library::TaskItem> &tasks);
    static QList<MeetingPageTab> pageTabs();
    QHTab tabItem(MeetingPageTab tab) const;
    QList<QHTab> tabItems() const;
    static QString tabTitle(MeetingPageTab tab);

    // Tabs: the stored one, else My Notes while recording and Summary otherwise.
    const std::optional<MeetingPageTab> &tab() const { return m_tab; }
    MeetingPageTab currentTab() const;
    void setTab(std::optional<MeetingPageTab> tab);
    void setRequestedTab(std::optional<MeetingPageTab> tab);
    // The page became the shown one (or was shown as it): the requested tab wins, the pending
    // line is taken and the navigator learns the tab.
    void becameCurrent();
    // The navigator's shown route changed: acts as becameCurrent() only when this page's route
    // has just become the shown one.
    void routeChanged();
    // "j" and "k"; true when handled. Keys with modifiers, or while a text view holds the
    // focus, are left to others, as are steps past either end.
    bool handleKey(const QString &text, Qt::KeyboardModifiers modifiers, bool textHasFocus);

    // Title editing.
    QString titleText() const;
    const std::optional<QString> &editedTitle() const { return m_editedTitle; }
    void setEditedTitle(const QString &text);
    void cancelTitle();
    // Saves a typed title that differs from the stored one; a no-op otherwise.
    QCoro::Task<void> commitTitle();
    void startCommitTitle();
    // The stored title changed: an edit not in the field gives way to it.
    void recordTitleChanged(bool fieldHasFocus);

    // Highlight and reveal.
    const std::optional<QString> &highlighted() const { return m_highlighted; }
    void revealLine(const QString &lineID, bool play);
    // Plays the page's audio from kRevealLeadIn seconds before `seconds` (never before the
    // start), as a revealed line plays: a line's first word is heard whole.
    void playFrom(double seconds);
    void takePendingLine();
    void citeFromChat(const QString &lineID);
    // A citation from one of the page's own tabs: remembers where it came from.
    void citeFrom(MeetingPageTab origin, const QString &elementID, const QString &lineID);
    // "Back to My Notes" / "Back to Summary" / "Back to Chat".
    void goBackToOrigin();
    void goBackToChat();
    // The stored tab changed through the tab row.
    void tabChangedByUser(MeetingPageTab tab);

    const std::optional<QString> &speakerFilter() const { return m_speakerFilter; }
    void setSpeakerFilter(const std::optional<QString> &speaker);
    const std::optional<CitationOrigin> &citationOrigin() const { return m_citationOrigin; }
    bool citedFromChat() const { return m_citedFromChat; }
    bool showsChat() const { return m_showsChat; }
    void setShowsChat(bool shows);
    const std::optional<QString> &scrollTarget() const { return m_scrollTarget; }
    void setScrollTarget(const std::optional<QString> &target);
    void clearScrollTarget() { m_scrollTarget.reset(); }
    bool isNearBottom() const { return m_isNearBottom; }
    void setNearBottom(bool near);
    // Content height, visible height and offset: near the end within 150 pixels of it.
    static bool nearEnd(double offset, double visibleHeight, double contentHeight);
    int liveScrollRequest() const { return m_liveScrollRequest; }
    void requestLiveScroll();
    NavigationButton navigationButton() const;
    static QString navigationTitle(NavigationButton button);
    const std::optional<MeetingsLibrary::LastTime> &lastTime() const { return m_lastTime; }
    // The calendar event's attendees, kept when the event has none or calendars are off.
    const QStringList &nameSuggestions() const { return m_nameSuggestions; }

    // Audio: the document's audio handed to the player once per location; the cues of its lines.
    void syncAudio();
    const std::optional<QString> &loadedAudio() const { return m_loadedAudio; }
    // The meeting's audio is still its raw tracks (KeptAudioNotice), and processing is not at work
    // on it: once its compression is proven the player takes the notice's place.
    bool showsKeptAudio() const;
    void syncCues();

    // What the header's rows are enabled by.
    struct HeaderState {
        bool hasTranscript = false;
        bool hasAudio = false;
        bool notesEnabled = false;
        bool isRewriting = false;
        bool canDelete = false;
    };
    HeaderState headerState() const;
    // The header's rows, in order; rows that cannot be used now stay listed, disabled.
    static QList<QHMenuItem> headerMenu(const HeaderState &state, const HeaderActions &actions);
    QList<QHMenuItem> headerMenu(const HeaderActions &actions) const { return headerMenu(headerState(), actions); }
    bool canDelete() const;

    // The text of the toast after notes were written again; empty when nothing was kept.
    static QString taskCarryOverMessage(qint64 carried, qint64 keptAsOwn);

    // Questions: the finished meeting's session once loaded, the recording's while it records,
    // and the one the composer offers now (none while the page offers no questions).
    const std::shared_ptr<MeetingAskSession> &ask() const { return m_ask; }
    const std::shared_ptr<MeetingAskSession> &liveAsk() const { return m_liveAsk; }
    bool canAskAfterMeeting() const;
    std::shared_ptr<MeetingAskSession> composerSession() const;

    // The page goes: the player stops, the title is committed, drafts are written.
    void pageClosing();

Q_SIGNALS:
    // Any of the page's state or what it derives from changed.
    void changed();
    void tabChanged();
    void highlightedChanged();
    void liveScrollRequested();
    void scrollTargetChanged();

private:
    void watchServices();
    void setHighlighted(const std::optional<QString> &id);
    QCoro::Task<void> loadLastTime();
    QCoro::Task<void> loadNameSuggestions();
    void setCurrentTabInNavigator();
    QCoro::Task<void> loadAsk();
    void syncLiveAsk();

    QPointer<MeetingDocument> m_document;
    MeetingPageServices m_services;
    Pasteboard &m_clipboard;
    std::unique_ptr<MeetingPlaybackEngine> m_engine;
    std::unique_ptr<MeetingAudioPlayer> m_player;

    std::optional<MeetingPageTab> m_requestedTab;
    std::optional<MeetingPageTab> m_tab;
    std::optional<QString> m_editedTitle;
    std::optional<QString> m_highlighted;
    std::optional<QString> m_speakerFilter;
    std::optional<QString> m_loadedAudio;
    std::optional<CitationOrigin> m_citationOrigin;
    std::optional<QString> m_scrollTarget;
    bool m_showsChat = false;
    bool m_citedFromChat = false;
    bool m_isNearBottom = true;
    int m_liveScrollRequest = 0;
    std::optional<MeetingsLibrary::LastTime> m_lastTime;
    std::optional<MeetingPhase> m_phase;
    std::optional<QString> m_storedTitle;
    std::optional<QString> m_eventID;
    QStringList m_nameSuggestions;
    quint64 m_attendeesGeneration = 0;
    bool m_wasCurrent = false;
    quint64 m_lastTimeGeneration = 0;
    std::vector<std::shared_ptr<void>> m_highlightTimers;
    std::shared_ptr<MeetingAskSession> m_ask;
    std::shared_ptr<MeetingAskSession> m_liveAsk;
    quint64 m_askGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh
