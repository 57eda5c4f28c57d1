#include "ui/meetings/page/MeetingComposer.h"

#include "ui/design/controls/TooltipModifier.h"
#include "ui/meetings/kit/MeetingAskSessionObserver.h"
#include "core/Graphemes.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHFocusExpansion.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/kit/ComposerReveal.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/notepad/MeetingAskAccessory.h"
#include "ui/meetings/page/ChatDrawer.h"
#include "ui/meetings/page/MeetingPageText.h"
#include "ui/meetings/page/RecordPill.h"
#include "ui/meetings/questions/AskComposer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

constexpr double kRadius = 32;
constexpr int kHalo = int(AskInputField::haloRoom);
// Room around the card for its shadow; the host places the composer that much larger.
constexpr int kShadowRoom = MeetingComposer::kShadowRoom;
constexpr int kPreviewLength = 140;

} // namespace

QString MeetingComposer::whatDidIMiss() { return pageTr("What did I miss?"); }

QStringList MeetingComposer::prompts(bool live)
{
    if (live)
        return {whatDidIMiss(), pageTr("Suggest questions to ask"), pageTr("What’s been decided so far?")};
    return {pageTr("Write a follow-up email"), pageTr("What did I commit to?"), pageTr("Suggest questions for next time")};
}

QString MeetingComposer::placeholder(bool hasSession, AIFeatureAvailability availability, const QString &aiUnavailable)
{
    if (hasSession)
        return pageTr("Ask anything");
    if (availability == AIFeatureAvailability::offByUser)
        return pageTr("Turn on AI notes to ask about this meeting");
    // The field has one line: the reason itself is its tooltip.
    if (!aiUnavailable.isEmpty())
        return pageTr("Questions can’t be asked here yet");
    return pageTr("Questions open when the transcript is ready");
}

std::optional<MeetingAskCitedLine> MeetingComposer::citedLine(const MeetingDocument &document, const LineRef &ref,
                                                              const MeetingLiveTranscript *live)
{
    if (ref.meetingID == document.id()) {
        if (const auto line = document.line(ref.utteranceID)) {
            const QString text = graphemes::truncated(line->text, kPreviewLength);
            const auto names = document.speakerNames();
            const QString speaker = names ? names->name(line->speaker) : line->speaker;
            MeetingAskCitedLine cited;
            cited.preview = speaker + QStringLiteral(": ") + MeetingMarkdownExporter::quoted(text, std::nullopt);
            cited.clock = MeetingMarkdownExporter::timestamp(line->start);
            return cited;
        }
    }
    return live ? live->cite(ref) : std::nullopt;
}

MeetingComposer::MeetingComposer(MeetingDocument &document, Pasteboard &clipboard, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_document(&document)
    , m_clipboard(clipboard)
    , m_clock(clock)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
    stack->setSpacing(0);

    // The drawer's slide is 12 points, the prompts' 8; under reduce motion both only fade.
    m_drawerReveal = new ComposerReveal(nullptr, 12, this, clock);
    m_drawerReveal->setShown(false, std::nullopt);
    connect(m_drawerReveal, &ComposerReveal::heightChanged, this, &MeetingComposer::revealMoved);
    stack->addWidget(m_drawerReveal);

    m_promptsRow = new QWidget;
    m_promptsLayout = new QHBoxLayout(m_promptsRow);
    m_promptsLayout->setContentsMargins(12, 10, 12, 0);
    m_promptsLayout->setSpacing(8);
    m_promptsReveal = new ComposerReveal(m_promptsRow, 8, this, clock);
    m_promptsReveal->setShown(false, std::nullopt);
    connect(m_promptsReveal, &ComposerReveal::heightChanged, this, &MeetingComposer::revealMoved);
    stack->addWidget(m_promptsReveal);

    m_card = new QHAnimator(this, 0, clock);
    connect(m_card, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));

    auto *bottom = new QWidget(this);
    m_bottomRow = new QHBoxLayout(bottom);
    // The question field keeps room around its rounded shape for its focus halo; the row's
    // padding and spacing are measured from the shape, so the pill keeps the same room around it.
    m_bottomRow->setContentsMargins(10 - kHalo, 10 - kHalo, 10 - kHalo, 10 - kHalo);
    m_bottomRow->setSpacing(8 - kHalo);
    // Without a pill its place takes no room at all (setPill gives it its margins).
    m_pillRoom = new QVBoxLayout;
    m_pillRoom->setContentsMargins(0, 0, 0, 0);
    m_bottomRow->addLayout(m_pillRoom);
    // Whatever the session publishes (turns, answer text, the answering flag) redraws the box.
    m_observer = new MeetingAskSessionObserver(nullptr, {}, this);
    m_observer->hide();
    connect(m_observer, &MeetingAskSessionObserver::sessionChanged, this, &MeetingComposer::refresh);
    m_ask = new AskComposer(placeholder(false, m_availability), AskComposer::Options{MeetingSkillScope::Meeting, true, true}, bottom);
    m_ask->setSkills(MeetingAskSkill::builtIns(MeetingSkillScope::Meeting));
    m_bottomRow->addWidget(m_ask, 1, Qt::AlignBottom);
    stack->addWidget(bottom);

    m_accessory = new MeetingAskAccessory(
        whatDidIMiss(), pageTr("Show the conversation"), [this] { submit(whatDidIMiss()); }, [this] { requestShowsChat(true); });
    m_inlineChip = m_accessory->missChip();
    m_conversation = m_accessory->conversationButton();
    TooltipModifier::attach(m_conversation, {pageTr("Show the conversation"), std::nullopt});
    m_ask->setAccessory(m_accessory);

    m_ask->onAsk = [this](const QString &text, const std::optional<MeetingAskSkill> &skill) { submit(text, skill); };
    m_ask->onStop = [this] {
        // Ends the answer, marks it stopped and saves the chat.
        if (m_session)
            m_session->stop();
    };
    m_ask->onSkillsShown = [this](bool shown) {
        m_skillsShown = shown;
        refresh();
    };
    m_ask->onOpenGallery = [this](bool newSkill) { openMeetingSkillGallery(*this, *m_ask, m_catalog.data(), newSkill); };
    // The text and the picked skill both decide what the composer offers: a skill picked from
    // the Skills button leaves the text as it was.
    connect(m_ask, &AskComposer::changed, this, &MeetingComposer::refresh);

    m_expansion = new QHFocusExpansion(this, false, false);
    connect(m_expansion, &QHFocusExpansion::expandedChanged, this, &MeetingComposer::refresh);
    connect(m_ask->field(), &AskInputField::focusChanged, this, [this] { m_expansion->setFocused(m_ask->field()->isFocused()); });

    // The drawer's names and cited lines are read from the document: a chat drawn before its
    // transcript loaded, or before a speaker was renamed or a line edited, is drawn again.
    for (const auto changed : {&MeetingDocument::transcriptChanged, &MeetingDocument::editsChanged,
                               &MeetingDocument::peopleChanged, &MeetingDocument::hasLoadedChanged})
        connect(&document, changed, this, [this] {
            if (m_drawer)
                m_drawer->lookupsChanged();
        });

    rebuildPrompts();
    refresh();
}

MeetingComposer::~MeetingComposer() = default;

AskInputField *MeetingComposer::field() const { return m_ask->field(); }

void MeetingComposer::setSession(std::shared_ptr<MeetingAskSession> session)
{
    if (session == m_session)
        return;
    m_session = std::move(session);
    m_observer->setSession(m_session);
    rebuildDrawer();
    refresh();
}

void MeetingComposer::setAvailability(AIFeatureAvailability availability, const QString &aiUnavailable)
{
    if (availability == m_availability && aiUnavailable == m_aiUnavailable)
        return;
    m_availability = availability;
    m_aiUnavailable = aiUnavailable;
    refresh();
}

void MeetingComposer::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    rebuildPrompts();
    refresh();
}

void MeetingComposer::setLiveTranscript(MeetingLiveTranscript *live)
{
    if (live == m_liveTranscript)
        return;
    if (m_liveTranscript)
        disconnect(m_liveTranscript, nullptr, this, nullptr);
    m_liveTranscript = live;
    if (live)
        connect(live, &MeetingLiveTranscript::linesChanged, this, &MeetingComposer::refresh);
    refresh();
}

void MeetingComposer::setCatalog(MeetingSkillCatalog *catalog)
{
    m_catalog = catalog;
    if (catalog)
        m_ask->setCatalog(catalog);
}

void MeetingComposer::setShowsChat(bool shows)
{
    if (shows == m_showsChat)
        return;
    m_showsChat = shows;
    // Each opening starts without a drag or hover; the height stays the composer's.
    if (shows && m_drawer)
        m_drawer->reset();
    refresh();
}

void MeetingComposer::setMaxDrawerHeight(double height)
{
    if (height == m_maxDrawerHeight)
        return;
    m_maxDrawerHeight = height;
    if (m_drawer) {
        m_drawer->setMaxHeight(height);
        m_drawerReveal->contentChanged();
    }
    Q_EMIT heightChanged();
}

void MeetingComposer::setPill(QWidget *pill)
{
    if (pill == m_pill)
        return;
    delete m_pill;
    m_pill = pill;
    m_pillRoom->setContentsMargins(pill ? QMargins(kHalo, kHalo, 0, kHalo) : QMargins());
    if (pill) {
        pill->setParent(m_ask->parentWidget());
        m_pillRoom->addWidget(pill, 0, Qt::AlignBottom);
        pill->show();
    }
    refresh();
}

void MeetingComposer::setOverlayHost(QWidget *host) { m_ask->setOverlayHost(host); }

bool MeetingComposer::isExpanded() const { return m_expansion->isExpanded(); }

void MeetingComposer::setExpanded(bool expanded)
{
    m_expansion->setExpanded(expanded);
    refresh();
}

bool MeetingComposer::showsDrawer() const { return m_drawer && m_drawerReveal->isShown(); }

bool MeetingComposer::hasChat() const { return m_session && !m_session->turns().empty(); }

bool MeetingComposer::showsPrompts() const
{
    return isExpanded() && m_ask->text().isEmpty() && !m_ask->skill() && !m_skillsShown && !m_showsChat && m_session;
}

std::optional<QString> MeetingComposer::inlinePrompt() const
{
    const bool hasLines = m_liveTranscript && !m_liveTranscript->lines().empty();
    if (m_live && m_session && m_ask->text().isEmpty() && !m_ask->skill() && !m_skillsShown && !showsPrompts() && hasLines)
        return whatDidIMiss();
    return std::nullopt;
}

bool MeetingComposer::submit(const QString &text, const std::optional<MeetingAskSkill> &skill)
{
    const QString question = text.trimmed();
    if (!m_session || m_availability != AIFeatureAvailability::on)
        return false;
    // A refused question stays in the field, with its skill, to be sent again.
    if (!(skill ? skill->ask(*m_session, question) : m_session->ask(question)))
        return false;
    m_ask->setSkill(std::nullopt);
    m_ask->setText(QString());
    requestShowsChat(true);
    refresh();
    return true;
}

void MeetingComposer::requestShowsChat(bool shows)
{
    // The page owns the flag; it follows at once for a host that does not answer.
    setShowsChat(shows);
    Q_EMIT showsChatRequested(shows);
}

void MeetingComposer::rebuildDrawer()
{
    delete m_drawer;
    m_drawer = nullptr;
    if (!m_session)
        return;
    const QPointer<MeetingDocument> document = m_document;
    const auto name = [document](const MeetingAskRequestBody::SpeakerRef &ref) -> std::optional<QString> {
        if (!document)
            return std::nullopt;
        const auto names = document->speakerNames();
        if (!names)
            return std::nullopt;
        return names->nameUsingFirstName(ref.speaker);
    };
    const auto line = [this](const LineRef &ref) -> std::optional<MeetingAskCitedLine> {
        return m_document ? citedLine(*m_document, ref, m_liveTranscript) : std::nullopt;
    };
    m_drawer = new ChatDrawer(m_session, m_clipboard, name, line, m_drawerReveal, m_clock);
    m_drawer->setHeight(m_drawerHeight);
    m_drawer->setMaxHeight(m_maxDrawerHeight);
    m_drawer->onCite = [this](const LineRef &ref) {
        if (onCite)
            onCite(ref);
    };
    m_drawer->onMinimize = [this] { requestShowsChat(false); };
    connect(m_drawer, &ChatDrawer::heightChanged, this, [this](double height) {
        m_drawerHeight = height;
        m_drawerReveal->contentChanged();
    });
    m_drawerReveal->setContent(m_drawer);
    // The drawer stands above the prompts and the field but is made after them, so Qt's chain
    // has it after them; the conversation puts each turn it makes after its own place, which is
    // there too. After the drawer is built and after each of the conversation's changes (its
    // slots run first, connected first), Tab is put back in reading order.
    followReadingOrder();
    for (const auto changed : {&MeetingAskSession::turnsChanged, &MeetingAskSession::pendingWritesChanged,
                               &MeetingAskSession::chatIDChanged})
        connect(m_session.get(), changed, m_drawer, [this] { followReadingOrder(); });
}

void MeetingComposer::followReadingOrder()
{
    followTabOrder({m_drawerReveal, m_promptsReveal, m_ask->parentWidget()});
}

void MeetingComposer::rebuildPrompts()
{
    if (m_builtPromptsLive == m_live)
        return;
    m_builtPromptsLive = m_live;
    // The chips stay while the meeting goes live or ends; only their prompts change, so a chip
    // held or focused then is still the user's.
    const QStringList texts = prompts(m_live);
    while (m_promptChips.size() > texts.size())
        delete m_promptChips.takeLast();
    for (qsizetype index = 0; index < texts.size(); ++index) {
        if (index < m_promptChips.size()) {
            m_promptChips[index]->setText(texts[index]);
            continue;
        }
        auto *chip = new QHChip(QHChip::Look::prompt, texts[index], m_promptsRow);
        // The chip's prompt as it reads when pressed.
        connect(chip, &QAbstractButton::clicked, this, [this, chip] { submit(chip->text()); });
        m_promptsLayout->insertWidget(int(index), chip, 0, Qt::AlignVCenter);
        m_promptChips << chip;
    }
    if (m_promptsLayout->count() == m_promptChips.size())
        m_promptsLayout->addStretch(1);
    m_promptsReveal->contentChanged();
}

void MeetingComposer::refresh()
{
    const bool hasSession = m_session != nullptr;
    m_ask->setPlaceholder(placeholder(hasSession, m_availability, m_aiUnavailable));
    TooltipModifier::set(m_ask->field(), {hasSession ? QString() : m_aiUnavailable, std::nullopt});
    m_ask->setInputEnabled(hasSession && m_availability == AIFeatureAvailability::on);
    m_ask->setAnswering(m_session && m_session->isAnswering());
    const bool prompts = showsPrompts();
    const bool drawer = m_showsChat && m_drawer;
    // A change of the chat moves with its own spring (a quicker one closing); a change of the
    // prompts alone with theirs. What changes with the chat takes the chat's.
    std::optional<QHAnimation> motion;
    if (m_showsChat != m_movedChat)
        motion = m_showsChat ? QHMotion::meetingComposerMove() : QHMotion::meetingComposerSnap();
    else if (prompts != m_movedPrompts)
        motion = QHMotion::meetingComposerOpen();
    m_movedChat = m_showsChat;
    m_movedPrompts = prompts;
    m_drawerReveal->setShown(drawer, motion);
    m_promptsReveal->setShown(prompts, motion);
    const double card = showsCard() ? 1 : 0;
    if (card != m_card->target()) {
        if (isVisible())
            m_card->animateTo(card, motion, QHReducedMotion::Fade);
        else
            m_card->setValue(card);
    }
    m_accessory->setShown(inlinePrompt().has_value(), hasChat() && !m_showsChat);
    m_ask->field()->relayout();
    if (auto *record = qobject_cast<RecordPill *>(m_pill.data()))
        record->setCollapsed(prompts);
    updateGeometry();
    update();
    Q_EMIT heightChanged();
}

int MeetingComposer::heightForWidth(int width) const
{
    // A layout without wrapped text answers -1 here.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
}

QSize MeetingComposer::sizeHint() const { return layout()->totalSizeHint(); }

double MeetingComposer::cardOpacity() const { return std::clamp(m_card->value(), 0.0, 1.0); }

void MeetingComposer::revealMoved()
{
    updateGeometry();
    Q_EMIT heightChanged();
}

void MeetingComposer::paintEvent(QPaintEvent *)
{
    // At rest the pill and the field float on the page; the card shows with the prompts or chat,
    // and fades in and out with them.
    const double opacity = cardOpacity();
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(kShadowRoom + 0.5, kShadowRoom + 0.5, -kShadowRoom - 0.5, -kShadowRoom - 0.5), kRadius,
                        kRadius);
    QHShadows::paint(p, shape, QHShadow::lg, look);
    p.fillPath(shape, QHColor::background.resolve(look));
    p.setPen(QPen(QHColor::neutral200.resolve(look), 1));
    p.drawPath(shape);
}

} // namespace qh

#include "moc_MeetingComposer.cpp"
