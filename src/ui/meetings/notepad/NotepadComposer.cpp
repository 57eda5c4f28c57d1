#include "ui/meetings/notepad/NotepadComposer.h"

#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/MeetingAskConversation.h"
#include "ui/meetings/kit/ComposerReveal.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/kit/MeetingAskSessionObserver.h"
#include "ui/meetings/kit/MeetingScrollFollowing.h"
#include "ui/meetings/notepad/NotepadRecordPill.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include "ui/design/controls/QHScrollBar.h"

#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

constexpr int kConversationHeight = 240;

constexpr double kCardRadius = 16;
constexpr int kHalo = int(AskInputField::haloRoom);
// The card's slide as it comes and goes; under reduce motion it only fades.
constexpr double kCardSlide = 12;

QPainterPath cardShape(const QRectF &rect)
{
    const QPainterPath card = QHShapeTokens::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius);
    return card;
}

// The chat's rounded card: background fill with a 1-pixel border inside its edge.
class ChatCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        const QPainterPath card = cardShape(QRectF(rect()));
        p.fillPath(card, QHColor::background.resolve(look));
        p.setPen(QPen(QHColor::border.resolve(look), 1));
        p.drawPath(card);
    }
};

// The strip while recording: it draws the chat card's shadow behind the card's slot, moving and
// fading with the card, in the room its padding leaves around it.
// Gives a layout its margins while the widget it holds is shown, none while it is hidden: an
// empty layout's margins still take room in the layout around it.
class RoomWhileShown final : public QObject {
public:
    RoomWhileShown(QWidget *shown, QLayout *room, QMargins margins)
        : QObject(shown), m_room(room), m_margins(margins)
    {
        shown->installEventFilter(this);
        apply(!shown->isHidden());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            apply(!static_cast<QWidget *>(watched)->isHidden());
        return QObject::eventFilter(watched, event);
    }

private:
    void apply(bool shown) { m_room->setContentsMargins(shown ? m_margins : QMargins()); }

    QLayout *m_room;
    QMargins m_margins;
};

class LiveStrip final : public QWidget {
public:
    using QWidget::QWidget;
    ComposerReveal *reveal = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!reveal || reveal->isHidden())
            return;
        const QHTransitionState state = reveal->drawnState();
        const QRect slot = reveal->geometry();
        const int height = reveal->content() ? reveal->content()->height() : slot.height();
        if (state.opacity <= 0 || slot.width() <= 0 || height <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(std::clamp(state.opacity, 0.0, 1.0));
        QHShadows::paint(p, cardShape(QRectF(slot.left(), slot.top() + state.offsetY, slot.width(), height)), QHShadow::md,
                         AppAppearanceAnchor::appearanceOf(this));
    }
};

} // namespace

QString NotepadComposer::whatDidIMiss() { return tr("What did I miss?"); }

NotepadComposer::NotepadComposer(MeetingNotepadStatus status, MeetingNotepadActions actions, std::shared_ptr<MeetingAskSession> ask,
                                 AIFeatureAvailability availability, MeetingLiveTranscript *live, ShowTranscript showTranscript,
                                 Pasteboard &clipboard, MeetingSkillCatalog *catalog, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_status(std::move(status)), m_actions(std::move(actions)), m_ask(std::move(ask)), m_availability(availability),
      m_live(live), m_showTranscript(std::move(showTranscript))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // While recording.
    auto *liveStrip = new LiveStrip(this);
    m_liveStrip = liveStrip;
    auto *liveColumn = new QVBoxLayout(m_liveStrip);
    // The question field keeps room around its rounded shape for its focus halo; the strip's
    // padding and spacing are measured from the shape, so the pill and the card keep the same
    // room around them and everything stands 12 from the edges and 8 apart.
    liveColumn->setContentsMargins(12 - kHalo, 12 - kHalo, 12 - kHalo, 12 - kHalo);
    liveColumn->setSpacing(8 - kHalo);

    m_card = new ChatCard;
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    auto *header = new QWidget(m_card);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 6, 12, 6);
    static const QHTextStyle chatTitle{QHFontSpec{QHFontFamily::figtree, 15, 600, false, {}}, 20};
    // The title, Clear and Minimize share the row's middle.
    m_chatTitle = new ListText(tr("Chat"), chatTitle, QHColor::foreground, header);
    headerRow->addWidget(m_chatTitle, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    m_clear = new QHButton(tr("Clear"), QHButtonStyle{QHButtonStyle::Variant::ghost, QHButtonStyle::Size::xs}, header);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        if (m_ask)
            m_ask->clear();
    });
    headerRow->addWidget(m_clear, 0, Qt::AlignVCenter);
    auto *minimize = new QHIconButton(QHIconName::minus, tr("Minimize"),
                                      QHIconButtonStyle{QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm}, header);
    connect(minimize, &QAbstractButton::clicked, this, [this] { setShowsChat(false); });
    headerRow->addWidget(minimize, 0, Qt::AlignVCenter);
    cardColumn->addWidget(header);
    cardColumn->addWidget(new QHDivider(m_card));
    auto *scroll = new QScrollArea(m_card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(kConversationHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *conversation = new QWidget;
    auto *conversationColumn = new QVBoxLayout(conversation);
    conversationColumn->setContentsMargins(12, 12, 12, 12);
    conversationColumn->setSpacing(0);
    if (m_ask) {
        m_chat = new MeetingAskConversation(*m_ask, MeetingAskConversation::Layout::compact, clipboard, conversation);
        // Speakers stay as the live transcript names them; citations resolve against it.
        m_chat->line = [this](const MeetingAskRequestBody::LineRef &ref) -> std::optional<MeetingAskCitedLine> {
            return m_live ? m_live->cite(ref) : std::nullopt;
        };
        m_chat->onCite = [this](const MeetingAskRequestBody::LineRef &ref) {
            setShowsChat(false);
            if (m_showTranscript)
                m_showTranscript(ref);
        };
        // The turns were drawn before the lookups were set: draw them again with their chips.
        m_chat->refresh();
        conversationColumn->addWidget(m_chat);
    }
    conversationColumn->addStretch(1);
    scroll->setWidget(conversation);
    QHScrollBar::attach(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    conversation->setAutoFillBackground(false);
    m_following = new MeetingScrollFollowing(scroll, [](const QString &) { return nullptr; }, scroll);
    cardColumn->addWidget(scroll);
    m_cardReveal = new ComposerReveal(m_card, kCardSlide, m_liveStrip, clock);
    m_cardReveal->setShown(false, std::nullopt);
    liveStrip->reveal = m_cardReveal;
    connect(m_cardReveal, &ComposerReveal::heightChanged, m_liveStrip, qOverload<>(&QWidget::update));
    // The card keeps the field's halo room around it while it is there; gone, its place takes
    // no room at all.
    auto *cardRoom = new QVBoxLayout;
    cardRoom->setContentsMargins(0, 0, 0, 0);
    cardRoom->addWidget(m_cardReveal);
    liveColumn->addLayout(cardRoom);
    new RoomWhileShown(m_cardReveal, cardRoom, QMargins(kHalo, kHalo, kHalo, 0));

    auto *row = new QHBoxLayout;
    row->setSpacing(8 - kHalo);
    m_pill = new NotepadRecordPill(m_status, m_actions, m_liveStrip, clock);
    auto *pillRoom = new QVBoxLayout;
    pillRoom->setContentsMargins(kHalo, kHalo, 0, kHalo);
    pillRoom->addWidget(m_pill, 0, Qt::AlignBottom);
    row->addLayout(pillRoom);
    if (m_ask) {
        m_composer = new AskComposer(placeholder(availability), AskComposer::Options{MeetingSkillScope::Meeting, true, true}, m_liveStrip);
        if (catalog) {
            m_composer->setCatalog(catalog);
            // The gallery shows in the notepad's own dialog layer, with the meeting's skills.
            m_composer->onOpenGallery = [this, catalog = QPointer<MeetingSkillCatalog>(catalog)](bool newSkill) {
                openMeetingSkillGallery(*this, *m_composer, catalog, newSkill);
            };
        } else {
            m_composer->setSkills(MeetingAskSkill::builtIns(MeetingSkillScope::Meeting));
        }
        // The skills' lists float over the whole notepad, not only this strip.
        if (parent)
            m_composer->setOverlayHost(parent);
        m_composer->setInputEnabled(availability == AIFeatureAvailability::on);
        m_accessory = new MeetingAskAccessory(
            whatDidIMiss(), tr("Show the conversation"), [this] { submit(whatDidIMiss()); }, [this] { setShowsChat(true); });
        m_miss = m_accessory->missChip();
        m_conversation = m_accessory->conversationButton();
        m_composer->setAccessory(m_accessory);
        m_composer->onAsk = [this](const QString &text, const std::optional<MeetingAskSkill> &skill) { submit(text, skill); };
        // The text and the picked skill both decide what the row offers: a skill picked from the
        // Skills button leaves the text as it was.
        connect(m_composer, &AskComposer::changed, this, &NotepadComposer::refresh);
        m_composer->onStop = [this] {
            if (m_ask)
                m_ask->stop();
        };
        row->addWidget(m_composer, 1, Qt::AlignBottom);
        // Whatever the session publishes (turns, answer text, the answering flag) redraws the
        // composer and keeps the chat at its last question.
        auto *observer = new MeetingAskSessionObserver(m_ask, {}, this);
        observer->hide();
        connect(observer, &MeetingAskSessionObserver::sessionChanged, this, [this] {
            rebuildChat();
            refresh();
        });
    } else {
        row->addStretch(1);
    }
    liveColumn->addLayout(row);
    stack->addWidget(m_liveStrip);

    // Once the meeting ended.
    m_endedStrip = new QWidget(this);
    auto *endedColumn = new QVBoxLayout(m_endedStrip);
    endedColumn->setContentsMargins(0, 0, 0, 0);
    endedColumn->setSpacing(0);
    endedColumn->addWidget(new QHDivider(m_endedStrip));
    auto *endedRow = new QHBoxLayout;
    endedRow->setContentsMargins(16, 16, 16, 16);
    endedRow->setSpacing(10);
    m_notice = new ListText(QString(), QHTextStyle::caption, QHColor::foregroundTertiary, m_endedStrip);
    // Level with "Open" in the row's middle, as high as its lines are, not stretched to the
    // button's height with its one line drawn at the top.
    endedRow->addWidget(m_notice, 1, Qt::AlignVCenter);
    m_open = new QHButton(tr("Open"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, m_endedStrip);
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_actions.open(); });
    endedRow->addWidget(m_open, 0, Qt::AlignVCenter);
    endedColumn->addLayout(endedRow);
    stack->addWidget(m_endedStrip);

    if (m_live)
        connect(m_live, &MeetingLiveTranscript::linesChanged, this, &NotepadComposer::refresh);
    rebuildChat();
    refresh();
}

NotepadComposer::~NotepadComposer() = default;


void NotepadComposer::setStatus(const MeetingNotepadStatus &status)
{
    m_status = status;
    m_pill->setStatus(status);
    refresh();
}

void NotepadComposer::setActions(MeetingNotepadActions actions)
{
    m_actions = actions;
    m_pill->setActions(std::move(actions));
}

bool NotepadComposer::hasTurns() const { return m_ask && !m_ask->turns().empty(); }

QString NotepadComposer::noticeText() const
{
    using Outcome = MeetingNotepadStatus::Outcome;
    switch (m_status.outcome) {
    case Outcome::NotesReady: return tr("The meeting ended. Your notes are ready.");
    case Outcome::TranscriptReady: return tr("The meeting ended. Its transcript is ready.");
    case Outcome::NotesFailed: return tr("The meeting ended. Its notes couldn\u2019t be written.");
    case Outcome::TranscriptFailed: return tr("The meeting ended. Its transcript couldn\u2019t be finished.");
    case Outcome::OnItsWay: break;
    }
    if (m_status.notesWaitForAI)
        return tr("The meeting ended. Its notes are written once AI can be used here.");
    return m_status.notesExpected ? tr("The meeting ended. Your notes are on their way.")
                                  : tr("The meeting ended. Its transcript is on its way.");
}

bool NotepadComposer::isChatCardShown() const { return m_showsChat && hasTurns() && !m_card->isHidden(); }

QString NotepadComposer::placeholder(AIFeatureAvailability availability)
{
    return availability == AIFeatureAvailability::offByUser ? tr("Turn on AI notes to ask about this meeting") : tr("Ask anything");
}

void NotepadComposer::setAvailability(AIFeatureAvailability availability)
{
    if (m_availability == availability)
        return;
    m_availability = availability;
    if (m_composer) {
        m_composer->setPlaceholder(placeholder(availability));
        m_composer->setInputEnabled(availability == AIFeatureAvailability::on);
    }
    refresh();
}

void NotepadComposer::setShowsChat(bool shows)
{
    if (m_showsChat == shows)
        return;
    m_showsChat = shows;
    refresh();
    // Each opening shows the chat afresh: at its newest turn and following it, not where the
    // user had scrolled it before minimizing.
    if (shows)
        m_following->appear();
}

AskInputField *NotepadComposer::field() const { return m_composer ? m_composer->field() : nullptr; }

bool NotepadComposer::submit(const QString &text, const std::optional<MeetingAskSkill> &skill)
{
    const QString question = text.trimmed();
    if (!m_ask || m_availability != AIFeatureAvailability::on)
        return false;
    // A refusal (empty, an answer still running) leaves the field and the skill as they were, to retry.
    if (!(skill ? skill->ask(*m_ask, question) : m_ask->ask(question)))
        return false;
    if (m_composer) {
        m_composer->setSkill(std::nullopt);
        m_composer->setText(QString());
    }
    m_showsChat = true;
    refresh();
    return true;
}

// The conversation follows the session itself; the card only follows the newest question.
void NotepadComposer::rebuildChat()
{
    if (!m_ask)
        return;
    const auto &turns = m_ask->turns();
    m_following->setResetKey(turns.empty() ? std::nullopt : std::optional<QString>(turns.back().id.toString(QUuid::WithoutBraces)));
}

void NotepadComposer::refresh()
{
    const bool finished = m_status.phase == MeetingNotepadStatus::Phase::Finished;
    m_liveStrip->setVisible(!finished);
    m_endedStrip->setVisible(finished);
    m_notice->setText(noticeText());
    // The card comes and goes with a quick spring (a 0.12-second fade under reduce motion) as the
    // user opens and closes it; emptied by Clear while still asked for, it goes at once.
    const bool cardShown = m_showsChat && hasTurns();
    const bool moves = cardShown || m_showsChat != m_cardFollowsShowsChat;
    m_cardFollowsShowsChat = m_showsChat;
    m_cardReveal->setShown(cardShown, moves ? std::optional(QHAnimation::spring(0.18445, 1)) : std::nullopt);
    const bool answering = m_ask && m_ask->isAnswering();
    m_clear->setEnabled(!answering);
    if (m_composer) {
        m_composer->setAnswering(answering);
        const bool on = m_availability == AIFeatureAvailability::on;
        const bool hasLines = m_live && !m_live->lines().empty();
        m_accessory->setShown(on && m_composer->text().isEmpty() && !m_composer->skill() && hasLines, hasTurns() && !m_showsChat);
        m_composer->field()->relayout();
    }
}

} // namespace qh

#include "moc_NotepadComposer.cpp"
