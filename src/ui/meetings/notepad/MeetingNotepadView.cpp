/*
 * Builds the notepad's column of widgets once, in the constructor, and from then on mostly updates
 * it in place. Setters such as setStatus and setPinned store a value and call refresh(), which
 * carries the stored state into the widgets; clicks go the other way, out through m_actions. The
 * composer is the exception: it is deleted and made anew when the meeting, the ask session or the
 * skills change. setTab is the path for page changes, whether they come from the tabs, a citation
 * or a focus request. While recording, a tick on the clock re-arms itself to read the levels, and
 * a coroutine loads the people document of the current meeting.
 */
#include "ui/meetings/notepad/MeetingNotepadView.h"

#include "ui/design/overlays/InWindowTooltipModifier.h"
#include "core/Clock.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/kit/KitAccessibility.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/notepad/LiveTranscriptList.h"
#include "ui/meetings/notepad/MeetingLevelMeter.h"
#include "ui/meetings/notepad/MeetingNotepadNotesTab.h"
#include "ui/meetings/notepad/NotepadComposer.h"
#include "ui/meetings/notepad/NotepadPinButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

using Phase = MeetingNotepadStatus::Phase;

// Built at the first call and kept for the life of the program, so the reference handed out stays
// valid.
const QHTextStyle &titleStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::garamond, 28, 400, false, {}}, 28, -1.12};
    return style;
}

// The status line's 8-pixel dot: the live dot while recording, a warning ring while paused, a
// quiet filled circle once the meeting ended. Decoration only.
class StatusDot final : public QWidget {
public:
    StatusDot(Clock &, QWidget *parent) : QWidget(parent)
    {
        setFixedSize(8, 8);
        m_live = new LiveDot(8, this);
        // The live dot covers the whole widget; while it shows, paintEvent draws nothing and
        // leaves the eight pixels to it.
        m_live->setGeometry(0, 0, 8, 8);
    }
    // m_phase starts as Finished while m_live starts out as any child does, shown with its parent.
    // The two agree only from the first call on, which the view's constructor makes through
    // refresh() before the dot is ever seen.
    void setPhase(Phase phase)
    {
        m_phase = phase;
        m_live->setVisible(phase == Phase::Recording);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_phase == Phase::Recording)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        if (m_phase == Phase::Paused) {
            p.setPen(QPen(QHColor::warning.resolve(look), 1.5));
            p.setBrush(Qt::NoBrush);
            // The 1.5 pen straddles the outline, so the ellipse is inset by half of it: 0.75 + 6.5
            // + 0.75 = 8, and the ring's outer edge just touches the widget's bounds without being
            // cut off.
            p.drawEllipse(QRectF(0.75, 0.75, 6.5, 6.5));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QHColor::foregroundTertiary.resolve(look));
            p.drawEllipse(QRectF(0, 0, 8, 8));
        }
    }

private:
    Phase m_phase = Phase::Finished;
    LiveDot *m_live;
};

} // namespace

// The word "Paused" beside the time, for the eye: the time's own label already says the notes
// are paused, so assistive technologies pass over it.
class PausedWord final : public ListText {
    Q_OBJECT
public:
    explicit PausedWord(QWidget *parent)
        : ListText(MeetingNotepadView::tr("Paused"), QHTextStyle::captionSemibold, QHColor::foregroundTertiary, parent)
    {
        // The static runs the registration once, at the first PausedWord made, however many
        // follow. The string spells the class with its namespace, so renaming or moving the class
        // means changing it here too.
        static const bool registered = (registerKitDecoration("qh::PausedWord"), true);
        (void)registered;
    }
};

namespace {

// A warning's rounded tertiary card.
class WarningCard final : public QWidget {
public:
    WarningCard(QHIconName icon, QWidget *parent) : QWidget(parent), m_icon(icon) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        const QPainterPath card = QHShapeTokens::roundedRect(QRectF(rect()), 12);
        p.fillPath(card, QHColor::backgroundTertiary.resolve(look));
        // Painted, not laid out: the icon takes 10 to 26 across, and no layout knows of it.
        // Whatever layout is set on the card has to keep a left margin of 10 + 16 + 10 = 36, or
        // its words run under the icon.
        QHIcon::paint(p, QRectF(10, 10, 16, 16), m_icon, QHColor::warning.resolve(look), QHIcon::Options{16, {}, false});
    }

private:
    QHIconName m_icon;
};

// The way back to all notes: a heavier chevron than the kit's, its words closer to it.
void allNotesLook(QHButton *button)
{
    // Applied to the real button and to the one allNotesWidth() measures. A look set on only one
    // of them would make the measured widths wrong.
    env::set(button, qhIconStroke, 2.25);
    button->setLabelGap(4);
}

// The active look belongs to the More button while its menu is up; the other toolbar buttons take
// the default.
QHIconButtonStyle toolbarStyle(bool active = false)
{
    return QHIconButtonStyle{QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::md, active};
}

} // namespace

// The order of the steps counts. rebuildTabs() needs m_tabsRow, the composer's slot must exist
// before rebuildComposer(), and refresh() comes last because it reaches into nearly every widget
// made above it. setStatus() and setActions() use m_composer without a check, so the constructor
// has to leave one in place.
MeetingNotepadView::MeetingNotepadView(MeetingNotepad &notepad, Clock &clock, Pasteboard &clipboard, MeetingLiveTranscript *live,
                                       QWidget *parent)
    : QWidget(parent), m_notepad(notepad), m_clock(clock), m_clipboard(clipboard), m_live(live)
{
    setAccessibleName(tr("Notepad"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // 1. Toolbar. The desktop draws no title bar on this window: its close button leads.
    auto *toolbar = new QWidget(this);
    toolbar->setFixedHeight(52);
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(12, 0, 12, 0);
    bar->setSpacing(4);
    auto *close = new QHIconButton(QHIconName::x, tr("Close"), toolbarStyle(), toolbar);
    // window() is the view itself when it has no parent window; the click then does nothing.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (QWidget *w = window(); w && w != this)
            w->close();
    });
    bar->addWidget(close);
    // Puts the All Notes button 78 from the left edge. With a close button 28 wide the spacer is
    // 78 - 12 - 28 - 4 = 34, and 12 + 28 + 34 + the row's own spacing of 4 comes to 78. A close
    // button wider than 62 would make it negative, hence the floor of 0.
    bar->addSpacing(78 - 12 - close->sizeHint().width() - 4 > 0 ? 78 - 12 - close->sizeHint().width() - 4 : 0);
    m_allNotes = new QHButton(tr("All Notes"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs}, toolbar);
    m_allNotes->setLeadingIcon(QHIconName::chevronLeft);
    allNotesLook(m_allNotes);
    InWindowTooltipModifier::attach(m_allNotes, tr("Open in Quillhaven"));
    // Set apart from the text, because fitAllNotes() empties the text in a narrow window and the
    // button must still have a name.
    m_allNotes->setAccessibleName(tr("All notes"));
    // Captures the view, not the action: setActions() replaces m_actions later, and a click has to
    // reach the set held at that moment. The other buttons do the same.
    connect(m_allNotes, &QAbstractButton::clicked, this, [this] { m_actions.open(); });
    // The chevron alone is the button's least width: the words never hold the window wider.
    m_allNotes->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_allNotes->setMinimumWidth(allNotesWidth(QString(), toolbar));
    // Measured once for the translated words. fitAllNotes() needs this width even while the button
    // shows only its chevron.
    m_allNotesWordsWidth = allNotesWidth(tr("All Notes"), toolbar);
    bar->addWidget(m_allNotes);
    bar->addStretch(1);
    bar->addSpacing(8);
    m_calendar = new QHButton(tr("Connect Calendar"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs}, toolbar);
    m_calendar->setLeadingIcon(QHIconName::calendar);
    connect(m_calendar, &QAbstractButton::clicked, this, [this] { m_actions.connectCalendar(); });
    bar->addWidget(m_calendar);
    m_split = new QHIconButton(QHIconName::columns2, tr("Split screen with the call"), toolbarStyle(), toolbar);
    InWindowTooltipModifier::attach(m_split, tr("Split Screen with the Call"));
    connect(m_split, &QAbstractButton::clicked, this, [this] { m_actions.splitScreen(); });
    bar->addWidget(m_split);
    m_more = new QHIconButton(QHIconName::ellipsis, tr("More"), toolbarStyle(), toolbar);
    m_moreMenu = new QHPopoverAnchor(m_more, QHPopoverAlignment::Trailing, 220, {});
    m_moreMenu->setAllowsOutsideInteraction(false);
    // Given as a function rather than a list, so the items are built from m_docked and m_pinned as
    // they stand when the popover asks for them.
    m_moreMenu->setMenu([this] { return QHPopoverPresentation::Menu{moreMenuItems(), 0, false, std::nullopt}; });
    connect(m_more, &QAbstractButton::clicked, this, [this] { m_moreMenu->setPresented(!m_moreMenu->isPresented()); });
    // The look follows the popover's signal, not the click, so a menu closed in some other way
    // also gives the button its resting look back.
    connect(m_moreMenu, &QHPopoverAnchor::presentedChanged, this, [this](bool shown) { m_more->setButtonStyle(toolbarStyle(shown)); });
    bar->addWidget(m_more);
    m_pin = new NotepadPinButton(toolbar);
    connect(m_pin, &QAbstractButton::clicked, this, [this] { m_actions.togglePin(); });
    bar->addWidget(m_pin);
    m_column->addWidget(toolbar);

    // 2. Can't-hear warning.
    auto *warningWrap = new QWidget(this);
    auto *warningOuter = new QVBoxLayout(warningWrap);
    warningOuter->setContentsMargins(12, 0, 12, 8);
    // refresh() hides the wrapper, not the card: a hidden widget takes no room in the column, so
    // the margins around the card vanish with it.
    m_warning = warningWrap;
    auto *card = new WarningCard(QHIconName::volumeX, warningWrap);
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(10 + 16 + 10, 10, 10, 10);
    cardRow->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The same strings are shown and spoken. The announcement's lambda copies them, since it
    // outlives the constructor.
    const QString cantHear = tr("Meetings can\u2019t hear the others yet");
    const QString allowAudio = tr("Allow Quillhaven to record the system\u2019s audio so the others appear in the notes.");
    texts->addWidget(new ListText(cantHear, QHTextStyle::captionSemibold, QHColor::foreground, card));
    texts->addWidget(new ListText(allowAudio, QHTextStyle::caption, QHColor::foregroundTertiary, card));
    // The warnings turn up while the meeting is recorded, away from the focus: heard as they come.
    QHNoticeAnnouncement::attach(card, [cantHear, allowAudio] { return qhSpokenSentences({cantHear, allowAudio}); });
    cardRow->addLayout(texts, 1);
    m_allow = new QHButton(tr("Allow\u2026"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs}, card);
    connect(m_allow, &QAbstractButton::clicked, this, [this] { m_actions.allowSystemAudio(); });
    cardRow->addWidget(m_allow, 0, Qt::AlignTop);
    warningOuter->addWidget(card);
    m_column->addWidget(warningWrap);

    // 2b. No-microphone warning: the microphone was unplugged, and nothing replaced it.
    auto *micWrap = new QWidget(this);
    auto *micOuter = new QVBoxLayout(micWrap);
    micOuter->setContentsMargins(12, 0, 12, 8);
    m_microphoneWarning = micWrap;
    auto *micCard = new WarningCard(QHIconName::micOff, micWrap);
    auto *micTexts = new QVBoxLayout(micCard);
    micTexts->setContentsMargins(10 + 16 + 10, 10, 10, 10);
    micTexts->setSpacing(2);
    const QString micGone = tr("The microphone is gone");
    const QString notRecorded = tr("What you say isn\u2019t recorded until a microphone is connected again.");
    micTexts->addWidget(new ListText(micGone, QHTextStyle::captionSemibold, QHColor::foreground, micCard));
    micTexts->addWidget(new ListText(notRecorded, QHTextStyle::caption, QHColor::foregroundTertiary, micCard));
    QHNoticeAnnouncement::attach(micCard, [micGone, notRecorded] { return qhSpokenSentences({micGone, notRecorded}); });
    micOuter->addWidget(micCard);
    m_column->addWidget(micWrap);

    // 3. Title and status line.
    auto *heading = new QWidget(this);
    auto *headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(24, 4, 24, 8);
    headingColumn->setSpacing(4);
    m_title = new ListText(QString(), titleStyle(), QHColor::foreground, heading);
    m_title->setHeading(true);
    m_title->setMaximumLines(2);
    headingColumn->addWidget(m_title);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_dot = new StatusDot(m_clock, heading);
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_time = new ListText(QString(), QHTextStyle::captionNumeric, QHColor::neutral600, heading);
    statusRow->addWidget(m_time, 0, Qt::AlignVCenter);
    auto *meters = new QHBoxLayout;
    meters->setSpacing(8);
    m_micMeter = new MeetingLevelMeter(QHIconName::mic, tr("You"), heading, m_clock);
    m_systemMeter = new MeetingLevelMeter(QHIconName::volume2, tr("Others"), heading, m_clock);
    meters->addWidget(m_micMeter);
    meters->addWidget(m_systemMeter);
    statusRow->addLayout(meters);
    m_paused = new PausedWord(heading);
    statusRow->addWidget(m_paused, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    headingColumn->addLayout(statusRow);
    m_column->addWidget(heading);

    // 4. Tabs.
    auto *tabsWrap = new QWidget(this);
    auto *tabsColumn = new QVBoxLayout(tabsWrap);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    m_tabsRow = new QHBoxLayout;
    m_tabsRow->setContentsMargins(24, 0, 24, 0);
    m_tabsRow->addStretch(1);
    // The stretch is already in the row: rebuildTabs() inserts the tabs at index 0, ahead of it,
    // which keeps them at the left. The hairline below needs m_tabs, so this comes first.
    rebuildTabs(false);
    tabsColumn->addLayout(m_tabsRow);
    (new QHTabsHairline(tabsWrap))->setTabs(m_tabs);
    m_column->addWidget(tabsWrap);

    // 5. Tab content.
    m_pages = new QStackedWidget(this);
    m_notes = new MeetingNotepadNotesTab(m_notepad, m_clock, m_clipboard, m_pages);
    m_pages->addWidget(m_notes);
    // Index 1 has to exist either way, since setTab() switches to it for the transcript. Without a
    // live transcript an empty page stands there and m_transcript stays null, which is why its
    // uses are checked.
    if (m_live) {
        m_transcript = new LiveTranscriptList(m_live, m_pages, &m_clipboard);
        m_pages->addWidget(m_transcript);
    } else {
        m_pages->addWidget(new QWidget(m_pages));
    }
    m_column->addWidget(m_pages, 1);

    // 6. Composer, one per meeting.
    m_composerSlot = new QVBoxLayout;
    // A layout of its own holds the composer's place at the foot of the column, so a rebuilt one
    // lands where the old one was.
    m_composerSlot->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_composerSlot);

    // Remembered before the connection is made, so that the handler can tell a new meeting from a
    // change within the same one. The people document is not loaded here: that starts with
    // setDocumentOpener().
    m_meeting = m_notepad.meetingID();
    connect(&m_notepad, &MeetingNotepad::changed, this, [this] {
        if (m_notepad.meetingID() == m_meeting)
            return;
        // Another meeting: fresh tab, no old citation, a new composer.
        m_meeting = m_notepad.meetingID();
        // The list lets go of the cited line too: else the next meeting's transcript stays
        // detached from its end, the jump button shown, from a line it does not have.
        m_target.reset();
        if (m_transcript)
            m_transcript->setTarget(std::nullopt);
        // From the transcript this moves the caret to the notes' last line; with My Notes already
        // in front, setTab() sees no change and leaves the focus where it is.
        setTab(Tab::notes);
        reloadPeople();
        rebuildComposer();
    });
    rebuildComposer();
    refresh();
}

MeetingNotepadView::~MeetingNotepadView() = default;

// The new composer gets the present status, actions, session, availability and skills, so callers
// store a new value before they call this. The old one is deleted at once, null the first time: a
// pointer taken earlier from composer() is dead afterwards, and whatever only the old composer
// held is gone.
void MeetingNotepadView::rebuildComposer()
{
    delete m_composer;
    m_composer = new NotepadComposer(m_status, m_actions, m_ask, m_availability, m_live,
                                     [this](const MeetingAskRequestBody::LineRef &line) { showTranscript(line); }, m_clipboard, m_skills, this,
                                     m_clock);
    m_composerSlot->addWidget(m_composer);
}

void MeetingNotepadView::rebuildTabs(bool live)
{
    // The Transcript tab carries a small live waveform while the meeting records. The row is
    // made once: a change gives its tabs new contents, and the keyboard or a held tab stays.
    m_tabsLive = live;
    QHTab transcript{int(Tab::transcript), tr("Transcript"), {}, {}, {}};
    // A factory, not a widget: it is called with the parent the waveform is to live in.
    if (live)
        transcript.leadingView = [this](QWidget *parent) { return new LiveWaveform(3, 13, {}, parent, m_clock); };
    QList<QHTab> items{QHTab{int(Tab::notes), tr("My Notes"), {}, {}, {}}, transcript};
    if (m_tabs) {
        m_tabs->setTabs(std::move(items));
        return;
    }
    // The tabs are keyed by the enum's integer values, notes 0 and transcript 1; the handler below
    // casts the selection back to a Tab.
    m_tabs = new QHTabs(std::move(items), int(m_tab), m_tabsRow->parentWidget());
    connect(m_tabs, &QHChoiceRow::selectionChanged, this, [this](const QVariant &value) { setTab(Tab(value.toInt())); });
    // Laid out past its slot by its tabs' padding, into the row's margin.
    m_tabsRow->insertItem(0, m_tabs->layoutItem());
}

void MeetingNotepadView::setStatus(const MeetingNotepadStatus &status)
{
    // An equal status stops here, which spares a refresh of the whole view and a restart of the
    // level tick.
    if (m_status == status)
        return;
    m_status = status;
    m_composer->setStatus(status);
    refresh();
}

void MeetingNotepadView::setActions(MeetingNotepadActions actions)
{
    // Copied here and moved only on the next line. m_actions has to stay whole, for the toolbar's
    // clicks and for each composer built later.
    m_actions = actions;
    m_composer->setActions(std::move(actions));
}

// A click on the pin only runs togglePin. The button and the menu show the new state once the
// owner reports it through this setter.
void MeetingNotepadView::setPinned(bool pinned)
{
    m_pinned = pinned;
    refresh();
}

void MeetingNotepadView::setDocked(bool docked)
{
    m_docked = docked;
    refresh();
}

void MeetingNotepadView::setCalendarConnected(bool connected)
{
    m_calendarConnected = connected;
    refresh();
}

// The number marks a request, and only a different one acts: from the initial 0, a 1 moves the
// focus, a second 1 does nothing, a 2 moves it again.
void MeetingNotepadView::setFocusRequest(qint64 request)
{
    if (m_focusRequest == request)
        return;
    m_focusRequest = request;
    setTab(Tab::notes);
    // Needed although setTab() does this on a change of tab: when My Notes was already in front,
    // it does not.
    m_notes->focusLastLine();
}

void MeetingNotepadView::setLiveLevels(LiveLevels levels)
{
    // An empty function is allowed: meterLevels() then falls back on the levels in the status.
    m_levels = std::move(levels);
    refreshLevels();
    scheduleLevels();
}

void MeetingNotepadView::scheduleLevels()
{
    // The previous tick's handle is dropped before another is asked for, so the view holds one at
    // most, however often refresh() calls this. Outside recording, or without a level source, none
    // is set and the chain ends; the next refresh() while recording starts it again.
    m_levelTick.reset();
    if (!m_levels || m_status.phase != Phase::Recording)
        return;
    // One shot, re-armed by its own callback. In whole numbers the interval is 1014 / 15 = 67 ms,
    // about 14.9 readings a second.
    m_levelTick = m_clock.callAfter(std::chrono::milliseconds(kLevelInterval), this, [this] {
        refreshLevels();
        scheduleLevels();
    });
}

void MeetingNotepadView::setLastTime(std::optional<MeetingsLibrary::LastTime> lastTime)
{
    m_notes->setLastTime(std::move(lastTime));
}

void MeetingNotepadView::setAsk(std::shared_ptr<MeetingAskSession> ask, AIFeatureAvailability availability)
{
    if (m_ask == ask && m_availability == availability)
        return;
    // Stored before the branch, because a rebuilt composer reads it from the member.
    m_availability = availability;
    // The same session with AI notes turned on or off keeps its composer: only a new session
    // (another meeting's) makes a new one.
    if (m_ask == ask && m_composer) {
        m_composer->setAvailability(availability);
        return;
    }
    m_ask = std::move(ask);
    rebuildComposer();
}

void MeetingNotepadView::setSkills(MeetingSkillCatalog *skills)
{
    if (m_skills == skills)
        return;
    // A borrowed pointer, handed on to each composer: the catalogue has to stay alive until
    // another call replaces it.
    m_skills = skills;
    rebuildComposer();
}

void MeetingNotepadView::setPeopleDocument(MeetingDocument *document) { m_notes->setPeopleDocument(document); }

// The document this view loaded itself, null until its load has ended. One handed straight to
// setPeopleDocument() goes to the notes tab and does not show up here.
MeetingDocument *MeetingNotepadView::peopleDocument() const { return m_peopleDocument.data(); }

void MeetingNotepadView::setDocumentOpener(OpenDocument open)
{
    // Reloads at once, so a meeting already open when the opener arrives gets its people too.
    m_openDocument = std::move(open);
    reloadPeople();
}

void MeetingNotepadView::reloadPeople()
{
    // The notes tab lets go of the document first; deleting it before that would leave the tab
    // with a dead one. Both steps are harmless when there was none.
    setPeopleDocument(nullptr);
    delete m_peopleDocument.data();
    // A load still running for another meeting is dropped when it ends.
    m_loadingDocument = nullptr;
    // Without a meeting or an opener the notes simply stay without people.
    const std::optional<QUuid> meeting = m_notepad.meetingID();
    if (!meeting || !m_openDocument)
        return;
    MeetingDocument *document = m_openDocument(*meeting, this);
    if (!document)
        return;
    // Set before the coroutine starts: it runs at once up to its first suspension, and a load that
    // finishes without suspending compares against this straight away.
    m_loadingDocument = document;
    // Everything goes in as a parameter, nothing as a capture. The coroutine's frame keeps copies
    // of its parameters, while captures would live in the lambda object, which is gone at the end
    // of this statement. The QPointers turn null if the view or the document is deleted during the
    // load.
    [](QPointer<MeetingNotepadView> self, QPointer<MeetingDocument> document, QUuid meeting) -> QCoro::Task<void> {
        co_await document->load();
        if (!document)
            co_return;
        // The result counts only if the view is alive, this load is still the latest and the
        // meeting is the same. If B opens while A's document loads, m_loadingDocument points to
        // B's; A's load then ends here and deletes its own document.
        if (!self || self->m_loadingDocument != document || self->m_notepad.meetingID() != meeting) {
            delete document.data();
            co_return;
        }
        self->m_loadingDocument = nullptr;
        self->m_peopleDocument = document;
        self->setPeopleDocument(document);
    }(this, document, *meeting);
}

void MeetingNotepadView::setTab(Tab tab)
{
    if (tab != Tab::transcript && m_target) {
        // Coming back to the transcript later starts at its end, not at an old citation.
        m_target.reset();
        if (m_transcript)
            m_transcript->setTarget(std::nullopt);
    }
    // Read before m_tab changes. If setSelection() below signals back into this method, that inner
    // call finds m_tab already set and no change, so the focus and scrolling steps at the end run
    // once.
    const bool changed = m_tab != tab;
    m_tab = tab;
    if (m_tabs->selection().toInt() != int(tab))
        m_tabs->setSelection(int(tab));
    // The caret's line goes out of sight with its page: the keyboard stays on the tabs, where
    // the arrow keys bring it back, not on whatever widget Qt would pick next.
    QWidget *focus = window()->focusWidget();
    // Has to happen before setCurrentIndex() hides the page, while the focus is still inside it.
    // The window's own focus widget is asked, which is known even when the window is not the
    // active one.
    if (tab != Tab::notes && focus && m_notes->isAncestorOf(focus))
        m_tabs->setFocus(Qt::OtherFocusReason);
    m_pages->setCurrentIndex(tab == Tab::notes ? 0 : 1);
    // After the page switch, so the line is in view when it takes the focus.
    if (changed && tab == Tab::notes)
        m_notes->focusLastLine();
    // The transcript comes back at its end, as a list shown afresh does, not where it was scrolled to.
    if (changed && tab == Tab::transcript && m_transcript)
        m_transcript->appear();
}

// The tab comes first: on a change, setTab() calls appear(), which takes the list to its end, and
// only then may the target take it to the cited line. With the transcript already in front, only
// the target changes.
void MeetingNotepadView::showTranscript(const MeetingAskRequestBody::LineRef &line)
{
    setTab(Tab::transcript);
    m_target = MeetingTranscriptTarget{line.utteranceID};
    if (m_transcript)
        m_transcript->setTarget(m_target);
}

QString MeetingNotepadView::titleText() const { return m_status.title ? *m_status.title : tr("Meeting"); }

// The Markdown export's own formatter, so a time reads the same here as there.
QString MeetingNotepadView::timeText() const { return MeetingMarkdownExporter::timestamp(m_status.recordedSeconds); }

// Once the meeting has ended the label leaves out the time, though the text on screen still shows
// it.
QString MeetingNotepadView::timeAccessibleLabel() const
{
    switch (m_status.phase) {
    case Phase::Recording: return tr("Taking notes \u00B7 %1").arg(timeText());
    case Phase::Paused: return tr("Notes paused \u00B7 %1").arg(timeText());
    case Phase::Finished: return tr("The meeting ended");
    }
    return {};
}

// The two warnings differ while paused: with neither side heard, this one stays up and the
// microphone's goes away. Both are hidden at the end.
bool MeetingNotepadView::showsWarning() const { return !m_status.hearsOthers && m_status.phase != Phase::Finished; }
bool MeetingNotepadView::showsMicrophoneWarning() const { return !m_status.hearsYou && m_status.phase == Phase::Recording; }
bool MeetingNotepadView::showsMeters() const { return m_status.phase == Phase::Recording; }

// The microphone comes first and the system's audio second; a source given to setLiveLevels() must
// keep that order.
std::pair<float, float> MeetingNotepadView::meterLevels() const
{
    return m_levels ? m_levels() : std::pair{m_status.microphoneLevel, m_status.systemLevel};
}

// A snapshot: the list keeps the pinned and docked state of this moment and has to be built again
// after either changes. Its handlers capture the view, so they must not be run once it is gone.
QList<QHMenuItem> MeetingNotepadView::moreMenuItems() const
{
    return {QHMenuItem{QHMenuItem::Action{QStringLiteral("dock"), tr("Dock to the Right"), QStringLiteral("panelRight"), {}, {}, false,
                                          !m_docked, [this] { m_actions.dock(); }}},
            QHMenuItem{QHMenuItem::Choice{QStringLiteral("pin"), tr("Keep in Front"), QStringLiteral("pin"), m_pinned,
                                          [this] { m_actions.togglePin(); }}}};
}

void MeetingNotepadView::refreshLevels()
{
    const auto [mic, system] = meterLevels();
    m_micMeter->setLevel(mic);
    m_systemMeter->setLevel(system);
}

void MeetingNotepadView::refresh()
{
    m_calendar->setVisible(!m_calendarConnected);
    // After the calendar button is shown or hidden, since a hidden button takes no room and the
    // words may fit without it.
    fitAllNotes();
    m_split->setEnabled(m_status.phase != Phase::Finished);
    m_pin->setPinned(m_pinned);
    m_warning->setVisible(showsWarning());
    m_microphoneWarning->setVisible(showsMicrophoneWarning());
    m_title->setText(titleText());
    static_cast<StatusDot *>(m_dot)->setPhase(m_status.phase);
    m_time->setText(timeText());
    // Renamed only on a change: this runs at every status published, and each rename is told to
    // a screen reader.
    if (const QString timeName = timeAccessibleLabel(); m_time->accessibleName() != timeName)
        m_time->setAccessibleName(timeName);
    m_micMeter->setVisible(showsMeters());
    m_systemMeter->setVisible(showsMeters());
    m_paused->setVisible(m_status.phase == Phase::Paused);
    // Compares recording with not recording, so the tabs get new contents only when that flips:
    // going from recording to paused removes the waveform, and going from paused to finished
    // changes nothing.
    if ((m_status.phase == Phase::Recording) != m_tabsLive)
        rebuildTabs(m_status.phase == Phase::Recording);
    m_notes->setMeetingFinished(m_status.phase == Phase::Finished);
    refreshLevels();
    // Starts the tick when recording begins and ends it when it stops, as the phase was stored
    // before this ran.
    scheduleLevels();
}

void MeetingNotepadView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitAllNotes();
}

void MeetingNotepadView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Measured once the toolbar's controls are shown: hidden ones take no room.
    fitAllNotes();
}

// Sizes a throwaway button. It is a child of the toolbar, so it is styled in the same surroundings
// as the real one, joins no layout and is destroyed on return.
int MeetingNotepadView::allNotesWidth(const QString &text, QWidget *toolbar)
{
    QHButton measure(text, QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs}, toolbar);
    measure.setLeadingIcon(QHIconName::chevronLeft);
    allNotesLook(&measure);
    return measure.sizeHint().width();
}

// Works out the row's width with the words in it, whatever the button shows now. Say the words
// need 90 and the chevron 30: a row of 400 with the chevron gives 400 - 30 + 90 = 460, and the
// same row with the words gives 460 - 90 + 90 = 460. The answer does not depend on the present
// text, so the button cannot flicker between the two. At a width of 460 the words stay; at 459
// they go.
void MeetingNotepadView::fitAllNotes()
{
    if (!isVisible())
        return;
    // The words go before the chevron does, and only for want of room: the row's controls at
    // their sizes, and the flexible space at least its 8 points, with the words or without.
    const int needed =
        m_allNotes->parentWidget()->layout()->sizeHint().width() - m_allNotes->sizeHint().width() + m_allNotesWordsWidth;
    m_allNotes->setText(needed <= width() ? tr("All Notes") : QString());
}

void MeetingNotepadView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The colour is resolved at each paint, so a repaint after a change of appearance picks up the
    // new one.
    p.fillRect(rect(), QHColor::background.resolve(AppAppearanceAnchor::appearanceOf(this)));
}

} // namespace qh

#include "moc_MeetingNotepadView.cpp"
#include "MeetingNotepadView.moc"
