#pragma once

#include "meetings/library/MeetingAskRecords.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/meetings/kit/AIFeatureAvailability.h"
#include "ui/meetings/notepad/MeetingNotepadStatus.h"
#include "ui/meetings/kit/MeetingScrollFollowing.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace qh {

class MeetingSkillCatalog;

class Clock;
class ListText;
class LiveTranscriptList;
class MeetingAskSession;
class MeetingDocument;
class MeetingLevelMeter;
class NotepadPinButton;
class Pasteboard;
class MeetingLiveTranscript;
class MeetingNotepad;
class MeetingNotepadNotesTab;
class NotepadComposer;
class QHButton;
class QHIconButton;
class QHPopoverAnchor;
class QHTabs;
struct QHMenuItem;

// The whole content of the notepad window: toolbar, the can't-hear warning, the title with its
// live status line, the My Notes and Transcript tabs and the composer. It never talks to the
// coordinator: every control goes through the actions. Main thread.
class MeetingNotepadView final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { notes, transcript };
    using LiveLevels = std::function<std::pair<float, float>()>;
    // At most 15 redraws a second: the interval rounds up from 1/15 s (66 ms would make 16).
    static constexpr int kLevelInterval = (1000 + 14) / 15;

    // `clock` paces the level meters. The notes' and the chat's copies go to `clipboard` (the
    // application's, which ends a dictation's loan first), which outlives the view.
    MeetingNotepadView(MeetingNotepad &notepad, Clock &clock, Pasteboard &clipboard, MeetingLiveTranscript *live,
                       QWidget *parent = nullptr);
    ~MeetingNotepadView() override;

    void setStatus(const MeetingNotepadStatus &status);
    const MeetingNotepadStatus &status() const { return m_status; }
    void setActions(MeetingNotepadActions actions);
    void setPinned(bool pinned);
    void setDocked(bool docked);
    void setCalendarConnected(bool connected);
    void setFocusRequest(qint64 request);
    void setLiveLevels(LiveLevels levels);
    void setLastTime(std::optional<MeetingsLibrary::LastTime> lastTime);
    void setAsk(std::shared_ptr<MeetingAskSession> ask, AIFeatureAvailability availability);
    // The skills the composer's "/" menu offers (the built-in meeting skills without a catalogue).
    void setSkills(MeetingSkillCatalog *skills);
    void setPeopleDocument(MeetingDocument *document);
    // Opens the meeting's document (unloaded), whose people and speakers the notes' mentions
    // offer; the view loads one for each meeting the notepad holds and owns it.
    using OpenDocument = std::function<MeetingDocument *(const QUuid &meeting, QObject *parent)>;
    void setDocumentOpener(OpenDocument open);
    MeetingDocument *peopleDocument() const;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    const std::optional<MeetingTranscriptTarget> &transcriptTarget() const { return m_target; }
    // A cited line from the composer: the Transcript tab at that line.
    void showTranscript(const MeetingAskRequestBody::LineRef &line);

    // The title as shown ("Meeting" without one), the time and its accessible label.
    QString titleText() const;
    QString timeText() const;
    QString timeAccessibleLabel() const;
    bool showsWarning() const;
    bool showsMicrophoneWarning() const;
    bool showsMeters() const;
    std::pair<float, float> meterLevels() const;
    QList<QHMenuItem> moreMenuItems() const;

    NotepadPinButton *pinButton() const { return m_pin; }
    QHIconButton *splitButton() const { return m_split; }
    QHIconButton *moreButton() const { return m_more; }
    QHButton *allNotesButton() const { return m_allNotes; }
    QHButton *calendarButton() const { return m_calendar; }
    QHButton *allowButton() const { return m_allow; }
    MeetingNotepadNotesTab *notesTab() const { return m_notes; }
    LiveTranscriptList *transcriptList() const { return m_transcript; }
    NotepadComposer *composer() const { return m_composer; }
    QHTabs *tabs() const { return m_tabs; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void fitAllNotes();
    static int allNotesWidth(const QString &text, QWidget *toolbar);
    void rebuildComposer();
    void rebuildTabs(bool live);
    void refreshLevels();
    void scheduleLevels();

    MeetingNotepad &m_notepad;
    Clock &m_clock;
    Pasteboard &m_clipboard;
    QPointer<MeetingLiveTranscript> m_live;
    MeetingNotepadStatus m_status;
    MeetingNotepadActions m_actions;
    bool m_pinned = false;
    bool m_docked = false;
    bool m_calendarConnected = true;
    qint64 m_focusRequest = 0;
    LiveLevels m_levels;
    std::shared_ptr<MeetingAskSession> m_ask;
    AIFeatureAvailability m_availability = AIFeatureAvailability::unavailable;
    MeetingSkillCatalog *m_skills = nullptr;
    Tab m_tab = Tab::notes;
    std::optional<MeetingTranscriptTarget> m_target;
    std::optional<QUuid> m_meeting;
    OpenDocument m_openDocument;
    QPointer<MeetingDocument> m_peopleDocument;
    QPointer<MeetingDocument> m_loadingDocument;
    void reloadPeople();
    std::shared_ptr<void> m_levelTick;

    QVBoxLayout *m_column;
    QHButton *m_allNotes;
    int m_allNotesWordsWidth = 0;
    QHButton *m_calendar;
    QHIconButton *m_split;
    QHIconButton *m_more;
    NotepadPinButton *m_pin;
    QHPopoverAnchor *m_moreMenu;
    QWidget *m_warning;
    QWidget *m_microphoneWarning;
    QHButton *m_allow;
    ListText *m_title;
    QWidget *m_dot;
    ListText *m_time;
    MeetingLevelMeter *m_micMeter;
    MeetingLevelMeter *m_systemMeter;
    ListText *m_paused;
    QHTabs *m_tabs = nullptr;
    QHBoxLayout *m_tabsRow;
    bool m_tabsLive = false;
    QStackedWidget *m_pages;
    MeetingNotepadNotesTab *m_notes;
    LiveTranscriptList *m_transcript = nullptr;
    NotepadComposer *m_composer = nullptr;
    QVBoxLayout *m_composerSlot;
};

} // namespace qh
