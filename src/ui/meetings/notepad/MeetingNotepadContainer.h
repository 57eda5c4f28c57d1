#pragma once

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/store/MeetingStore.h"
#include "ui/meetings/kit/AIFeatureAvailability.h"
#include "ui/meetings/notepad/MeetingNotepadStatus.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QGraphicsOpacityEffect;

namespace qh {

class QHAnimator;

class MeetingDocument;
class MeetingSkillCatalog;

class AppDefaults;
class Clock;
class MeetingAskSession;
class MeetingCoordinator;
class MeetingLiveTranscript;
class MeetingNotepad;
class MeetingNotepadPanel;
class MeetingNotepadView;
class MeetingPreferences;
class MeetingStore;
class MeetingWindowArranger;
class Pasteboard;
class MeetingsSetup;
class ListText;

// The notepad window's content: rebuilds the status once a second, turns every control into a
// call on the coordinator, the panel, the window arranger or the setup, reads the live levels,
// loads the meeting's question session and last-time recap, and carries out split screen with
// the call's window. Main thread.
class MeetingNotepadContainer final : public QWidget {
    Q_OBJECT
public:
    // The first five are what the notepad is; the rest may be missing (what needs them is off).
    struct Services {
        MeetingNotepad &notepad;
        MeetingCoordinator &coordinator;
        MeetingNotepadPanel &panel;
        Clock &clock;
        // The notes' and the chat's copies: the application's clipboard, which ends a
        // dictation's loan first.
        Pasteboard &clipboard;
        MeetingPreferences *preferences = nullptr;
        MeetingsSetup *setup = nullptr;
        MeetingsLibrary *library = nullptr;
        MeetingStore *store = nullptr;
        MeetingLiveTranscript *live = nullptr;
        std::function<std::shared_ptr<MeetingAskSession>(QUuid)> makeAsk;
        MeetingSkillCatalog *skills = nullptr;
        // The meeting's document, unloaded, for the people the notes can mention.
        std::function<MeetingDocument *(const QUuid &, QObject *)> openDocument;
        MeetingWindowArranger *arranger = nullptr;
        std::function<void(QUuid)> onOpen;
        // The first running process of an application id; none when it does not run.
        std::function<std::optional<qint32>(const QString &applicationID)> runningProcess;
        std::function<void()> openAccessibilitySettings;
        // Why the AI service can't be reached here (the availability answer's reason); empty
        // while it can. Unset: reachable. Out of reach, the notes on their way wait for it.
        std::function<QString()> aiUnavailable;
        AppDefaults *defaults = nullptr; // "Quillhaven.Appearance" and "Quillhaven.PointerCursor"
    };
    static constexpr std::chrono::seconds kMessageDuration{4};

    explicit MeetingNotepadContainer(Services services, QWidget *parent = nullptr);
    ~MeetingNotepadContainer() override;

    MeetingNotepadView *view() const { return m_view; }
    MeetingNotepadStatus statusNow() const;
    std::pair<float, float> liveLevels() const;
    const MeetingNotepadActions &actions() const { return m_actions; }
    AIFeatureAvailability askAvailability() const;
    QString aiUnavailable() const;
    const std::optional<QString> &splitScreenMessage() const { return m_message; }
    // The banner that shows it (its capsule, shadow included) and its opacity as drawn now.
    QWidget *banner() const { return m_bannerFrame; }
    double bannerOpacity() const;
    void showMessage(const QString &text);
    void splitScreen();
    // Reads every input again: what has no signal here (whether the AI can be used) changed.
    void refresh();

    static QString noCallWindowMessage();
    static QString notTrustedMessage();
    static QString cannotMoveMessage();
    // The call's own window is out of this desktop's reach (a Wayland client's).
    static QString unreachableMessage();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void loadContext();
    static QCoro::Task<Result<MeetingRecord>> readRecord(MeetingStore &store, QUuid id);
    static QCoro::Task<void> loadRecap(QPointer<MeetingNotepadContainer> self, quint64 generation, QUuid id,
                                       MeetingCoordinator::Snapshot snapshot, std::optional<QString> eventID);
    void placeBanner();

    Services m_s;
    MeetingNotepadActions m_actions;
    MeetingNotepadView *m_view;
    ListText *m_banner;
    QWidget *m_bannerFrame;
    QGraphicsOpacityEffect *m_bannerFade;
    QHAnimator *m_bannerMotion;
    std::optional<QString> m_message;
    std::shared_ptr<void> m_tick;
    std::shared_ptr<void> m_messageTimer;
    std::shared_ptr<MeetingAskSession> m_ask;
    std::optional<QUuid> m_loadedMeeting;
    quint64 m_generation = 0;
    bool m_appearanceApplied = false;
};

} // namespace qh
