/*
 * Builds the questions page and joins its widgets to one ask session. Questions, stops and chat
 * choices go from the composer, chips and rail into the session, whose change signals lead back to
 * refresh(), and that picks the empty state or the conversation from the session's turns. Going
 * back, citations and toasts run through optional services that are tested before use. Loading,
 * opening and deleting chats run in coroutines that hold guarded pointers, since the page may be
 * gone when they resume. makeAskPage() gathers the services from the meetings feature.
 */
#include "ui/meetings/questions/AskPageView.h"

#include "ui/meetings/ask/AskInputField.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/meetings/skills/MeetingSkillGallery.h"
#include "ui/meetings/skills/MeetingSkillGalleryPages.h"

#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/pagekit/PageUndo.h"

#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/kit/MeetingScrollFollowing.h"
#include "ui/meetings/questions/AskChatsIllustration.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/AskPageModel.h"
#include "ui/meetings/questions/ChatHistoryRail.h"
#include "ui/meetings/questions/MeetingAskConversation.h"
#include <QUndoStack>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

QString pageText(const char *text)
{
    return QCoreApplication::translate("AskPageView", text);
}

QHIconName skillIcon(const MeetingAskSkill &skill)
{
    return skillgallery::skillIcon(skill);
}

// The rail's column: the side-panel colour and a hairline on its trailing edge.
class RailColumn final : public QWidget {
public:
    explicit RailColumn(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.fillRect(rect(), QHColor::sidePanel.resolve(look));
        // The hairline takes the column's last unit: at the width of 272 set below it lies at x
        // 271. The rail's layout has a right margin of 1 so that the rail doesn't cover it.
        painter.fillRect(QRectF(width() - 1, 0, 1, height()), QHColor::border.resolve(look));
    }
};

// Holds one child centred at no more than `maxWidth`, with margins around it.
class CentredColumn final : public QWidget {
public:
    // With a maximum of 696 and side margins of 24, a column 1000 wide leaves 952, so the child
    // gets 696 and 128 is left on each side; a column 600 wide gives the child all of its 552.
    CentredColumn(QWidget *child, int maxWidth, QMargins margins, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(margins);
        // The child takes the width up to its maximum, exactly the margins in from the edges; only
        // what is left over goes to the two sides.
        row->addStretch(0);
        child->setMaximumWidth(maxWidth);
        row->addWidget(child, 1);
        row->addStretch(0);
    }
};

// The empty state's heading: centred lines of the display style, each exactly the style's line
// box (a plain label would space them by the font's own, taller, line height).
class DisplayHeading final : public QLabel {
public:
    // The text goes to the label and to m_layout, but painting and measuring use only m_layout.
    // The heading is therefore fixed once built: a later setText() would not change what is drawn.
    DisplayHeading(const QString &text, QWidget *parent)
        : QLabel(text, parent)
        , m_layout(text, QHTextStyle::serifDisplay, Qt::AlignHCenter)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setFont(QHTextStyle::serifDisplay.font());
    }

    bool hasHeightForWidth() const override { return true; }
    // Rounded up, so a height of 80.4 becomes 81 and the last line isn't cut. The width is kept at
    // 1 or more, so this never makes the same request as sizeHint(), which passes 0.
    int heightForWidth(int width) const override { return int(std::ceil(m_layout.size(std::max(1, width)).height())); }
    QSize sizeHint() const override
    {
        const QSizeF line = m_layout.size(0);
        return {int(std::ceil(line.width())), int(std::ceil(line.height()))};
    }
    // A minimum width of 0 lets the page get narrower than the heading's text, which then wraps.
    QSize minimumSizeHint() const override { return {0, int(std::ceil(QHTextStyle::serifDisplay.lineBoxHeight()))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_layout.draw(painter, QPointF(0, 0), width(), QHColor::foreground.resolve(QHDrawContext::of(this).appearance));
    }

private:
    QHTextLayout m_layout;
};

} // namespace

// Members initialise in the order the class declares them, so m_services has to stay ahead of
// m_clock, and m_clock ahead of the rail and the conversation that receive it. The session and a
// clock given in the services are kept by reference and must outlive the page. The widgets made
// here have no parent yet; the layouts, the stack and the scroll area adopt them below.
AskPageView::AskPageView(MeetingAskSession &session, std::optional<QUuid> chatID, AskPageServices services, Pasteboard &clipboard,
                         QWidget *parent)
    : QWidget(parent), m_session(session), m_chatID(chatID), m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : SystemClock::monotonic()),
      m_rail(new ChatHistoryRail(session, m_clock, m_services.zone)), m_stack(new QStackedWidget), m_empty(new QWidget),
      m_suggestions(new QWidget), m_scroll(new QScrollArea),
      m_conversation(new MeetingAskConversation(session, MeetingAskConversation::Layout::page, clipboard, nullptr, m_clock)),
      m_composer(new AskComposer(AskPageModel::composerState(true, true).placeholder, AskComposer::Options{}))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *railColumn = new RailColumn(this);
    railColumn->setFixedWidth(272);
    auto *railLayout = new QVBoxLayout(railColumn);
    railLayout->setContentsMargins(0, 0, 1, 0);
    railLayout->addWidget(m_rail);
    row->addWidget(railColumn);

    auto *main = new QWidget(this);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    // Only the stack stretches, so it takes the spare height and the composer stays at the bottom.
    column->addWidget(m_stack, 1);
    row->addWidget(main, 1);

    // The empty state.
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(24, 80, 24, 80);
    empty->setSpacing(8);
    empty->addStretch(1);
    auto *illustration = new AskChatsIllustration(m_empty);
    empty->addWidget(illustration, 0, Qt::AlignHCenter);
    empty->addSpacing(16);
    auto *heading = new DisplayHeading(pageText("Ask anything about your meetings"), m_empty);
    heading->setObjectName(QStringLiteral("askHeading"));
    // Added without an alignment, unlike the drawing above, so the heading gets the full width to
    // wrap in; it centres its own lines.
    empty->addWidget(heading);
    empty->addSpacing(8);
    auto *suggestions = new QVBoxLayout(m_suggestions);
    suggestions->setContentsMargins(0, 0, 0, 0);
    suggestions->setSpacing(8);
    const std::vector<MeetingAskSkill> picks = AskPageModel::suggestions(MeetingAskSkill::libraryBuiltIns());
    // Two chips to a row, each row centred between stretches. Three picks make rows starting at 0
    // and 2, the second with one chip, because the inner bound stops at the last pick.
    for (int first = 0; first < int(picks.size()); first += 2) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addStretch(1);
        for (int i = first; i < std::min<int>(first + 2, int(picks.size())); ++i) {
            auto *chip = new QHChip(QHChip::Look::skill, picks[i].name, m_suggestions, m_clock);
            chip->setLeadingIcon(skillIcon(picks[i]));
            // The skill is copied into the handler because `picks` ends with the constructor. The
            // handler asks again whether the composer is enabled, as the chip's own state dates
            // from the last refreshComposer(). The composer is cleared only when the skill reports
            // that it asked, so a refusal keeps the user's draft.
            connect(chip, &QAbstractButton::clicked, this, [this, skill = picks[i]] {
                if (!isComposerEnabled())
                    return;
                if (skill.ask(m_session, QString(), now())) {
                    m_composer->setSkill(std::nullopt);
                    m_composer->setText(QString());
                }
            });
            line->addWidget(chip);
        }
        line->addStretch(1);
        suggestions->addLayout(line);
    }
    empty->addWidget(m_suggestions);
    empty->addStretch(1);
    m_stack->addWidget(m_empty);

    // The conversation and its end anchor, followed while an answer streams until the user
    // scrolls away.
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(new CentredColumn(m_conversation, 696, QMargins(24, 24, 24, 32), content));
    auto *end = new QWidget(content);
    end->setObjectName(QStringLiteral("end"));
    end->setFixedHeight(1);
    contentColumn->addWidget(end);
    // Takes the height a short conversation leaves over, so that its turns stay at the top.
    contentColumn->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the content's own fill on. With the viewport's
    // fill off as well, the background from paintEvent() shows through.
    content->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    // refresh() uses m_following without a null check, so this must exist before the first
    // refresh() at the end of the constructor.
    m_following = new MeetingScrollFollowing(m_scroll, [](const QString &) { return nullptr; }, m_scroll);

    // The padding, the gap above and the 696 points are the field's rounded shape; the field keeps
    // its halo room around that shape.
    constexpr int halo = int(AskInputField::haloRoom);
    column->addSpacing(-halo);
    // The halo is added to the width on both sides and taken off the margins, which leaves the
    // visible shape where it was. Were the halo 4, the field could be 704 wide with margins of 20,
    // and its shape would still be 696 wide and 24 from the edge. A halo above 24 would make these
    // margins negative.
    column->addWidget(new CentredColumn(m_composer, 696 + 2 * halo, QMargins(24 - halo, 0, 24 - halo, 24 - halo), main));
    m_composer->setOverlayHost(main);
    // With a catalog the composer takes its skills from there; otherwise it gets the fixed
    // built-in ones for the library.
    if (m_services.skills)
        m_composer->setCatalog(m_services.skills);
    else
        m_composer->setSkills(MeetingAskSkill::builtIns(MeetingSkillScope::Library));
    m_composer->onAsk = [this](const QString &text, const std::optional<MeetingAskSkill> &skill) { ask(text, skill); };
    m_composer->onStop = [this] { m_session.stop(); };
    // Leaving by the composer needs a route to return to: with fewer than two on the navigator's
    // stack, or no navigator, nothing happens. The rail's Back calls goBack() without this test.
    m_composer->onExit = [this] {
        if (m_services.navigator && m_services.navigator->stack().size() >= 2)
            goBack();
    };
    m_composer->onOpenGallery = [this](bool newSkill) {
        if (m_services.openGallery)
            m_services.openGallery(
                newSkill,
                [composer = QPointer<AskComposer>(m_composer)](const MeetingAskSkill &skill) {
                    if (composer)
                        composer->useSkill(skill);
                },
                [composer = QPointer<AskComposer>(m_composer)] {
                    if (composer)
                        composer->galleryClosed();
                });
    };

    m_rail->onOpen = [this](const MeetingChatSummary &chat) { openChat(chat); };
    m_rail->onDelete = [this](const MeetingChatSummary &chat) { deleteChat(chat); };
    m_rail->onBack = [this] { goBack(); };

    m_conversation->name = [this](const MeetingAskRequestBody::SpeakerRef &ref) {
        return AskPageModel::speakerName(m_session.turns(), ref);
    };
    // Reads the turns and m_entries at the moment of the call. Whoever replaces m_entries must
    // therefore refresh the conversation too, as setEntries() and the library handler do.
    m_conversation->line = [this](const MeetingAskRequestBody::LineRef &ref) {
        return AskPageModel::citedLine(m_session.turns(), ref, m_entries, m_services.locale, m_services.zone);
    };
    m_conversation->onCopied = [this] {
        if (m_services.toasts)
            m_services.toasts->show({QUuid::createUuid(), pageText("Response copied"), ToastCenter::Toast::Kind::success, {}},
                                    std::chrono::seconds(3));
    };
    m_conversation->onCite = [this](const MeetingAskRequestBody::LineRef &ref) { cite(ref.meetingID, ref.utteranceID); };

    connect(&m_session, &MeetingAskSession::turnsChanged, this, &AskPageView::refresh);
    connect(&m_session, &MeetingAskSession::chatIDChanged, this, &AskPageView::refresh);
    if (m_services.library) {
        m_entries = m_services.library->entries();
        connect(m_services.library, &MeetingsLibrary::entriesChanged, this, [this] {
            // Compares ids in order: an added, removed or moved meeting counts as a change, while
            // an entry that only got a new title doesn't.
            const auto ids = [](const std::vector<MeetingStore::IndexEntry> &entries) {
                std::vector<QUuid> out;
                for (const auto &entry : entries)
                    out.push_back(entry.id);
                return out;
            };
            const bool changed = ids(m_entries) != ids(m_services.library->entries());
            m_entries = m_services.library->entries();
            // The chats are loaded again only when the ids differ. The conversation below is
            // refreshed in either case, because a cited line may show details of an entry whose id
            // stayed the same.
            if (changed)
                [](QPointer<MeetingAskSession> session) -> QCoro::Task<void> {
                    // The session comes in as a parameter, not a capture: a coroutine copies its
                    // parameters into its frame, whereas the lambda object itself is destroyed at
                    // the end of this statement, possibly before the load finishes. The other
                    // coroutines here follow the same pattern.
                    if (session)
                        co_await session->loadChats();
                }(&m_session);
            m_conversation->refresh();
        });
    }
    if (m_services.preferences)
        connect(m_services.preferences, &MeetingPreferences::changed, this, &AskPageView::refreshComposer);
    // The signals only tell of later changes, so what the session already holds is taken in here.
    refresh();
}

AskPageView::~AskPageView() = default;

// The same instant as the clock's wall time, expressed in the services' zone; skills are asked
// with it.
QDateTime AskPageView::now() const
{
    return m_clock.wallNow().toTimeZone(m_services.zone);
}

// Lasts until a library, if there is one, next reports changed entries, which then replace these.
void AskPageView::setEntries(std::vector<MeetingStore::IndexEntry> entries)
{
    m_entries = std::move(entries);
    m_conversation->refresh();
}

QList<QHChip *> AskPageView::suggestionChips() const
{
    return m_suggestions->findChildren<QHChip *>();
}

bool AskPageView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

// Worked out afresh at each call: the AI notes preference, which counts as on without preferences,
// and whether the session has an asker both go into the decision.
bool AskPageView::isComposerEnabled() const
{
    const bool notes = !m_services.preferences || m_services.preferences->notesWithAI();
    return AskPageModel::composerState(notes, m_session.asker() != nullptr).enabled;
}

void AskPageView::refreshComposer()
{
    const bool notes = !m_services.preferences || m_services.preferences->notesWithAI();
    const AskPageModel::ComposerState state = AskPageModel::composerState(notes, m_session.asker() != nullptr);
    m_composer->setPlaceholder(state.placeholder);
    m_composer->setInputEnabled(state.enabled);
    // Answering is passed on separately from being enabled, so the composer learns of a running
    // answer even while its input is off.
    m_composer->setAnswering(m_session.isAnswering());
    for (QHChip *chip : suggestionChips())
        chip->setEnabled(state.enabled);
}

void AskPageView::refresh()
{
    const auto &turns = m_session.turns();
    m_stack->setCurrentWidget(turns.empty() ? m_empty : static_cast<QWidget *>(m_scroll));
    refreshComposer();
    // Each new question follows the end again.
    m_following->setResetKey(turns.empty() ? std::nullopt : std::optional<QString>(turns.back().id.toString()));
}

// Sends what the composer holds, by one of two paths. A chosen skill gets the text as its addition
// and decides itself whether it can ask; plain text first passes AskPageModel::plainQuestion(),
// which may yield no question. On both paths the composer is emptied only after the question was
// accepted.
void AskPageView::ask(const QString &text, const std::optional<MeetingAskSkill> &skill)
{
    if (skill) {
        if (!isComposerEnabled())
            return;
        if (skill->ask(m_session, text, now())) {
            m_composer->setSkill(std::nullopt);
            m_composer->setText(QString());
        }
        // Returns even when the skill refused, so that its text isn't sent as a plain question
        // instead.
        return;
    }
    const std::optional<QString> question = AskPageModel::plainQuestion(text, m_session.isAnswering(), isComposerEnabled());
    if (question && m_session.ask(*question))
        m_composer->setText(QString());
}

void AskPageView::openChat(const MeetingChatSummary &chat)
{
    // A chat that belongs to a meeting isn't opened in this session. The meeting is marked as
    // having a pending chat before the navigator opens its page, so the mark is already there when
    // the page comes up. The service function, if set, replaces only the marking; the route is
    // still opened by the navigator.
    if (chat.meetingID) {
        if (m_services.setPendingChat)
            m_services.setPendingChat(*chat.meetingID);
        else if (m_services.navigator)
            m_services.navigator->setPendingChat(*chat.meetingID);
        if (m_services.navigator)
            m_services.navigator->open(MeetingsNavigator::Route::meeting(*chat.meetingID));
        return;
    }
    [](QPointer<AskPageView> page, QPointer<MeetingAskSession> session, QUuid id) -> QCoro::Task<void> {
        if (!session)
            co_return;
        co_await session->openChat(id);
        // The page may have closed during the wait, so it is tested again before the keyboard goes
        // to the composer.
        if (page)
            page->m_composer->setFieldFocused(true);
    }(this, &m_session, chat.id);
}

void AskPageView::deleteChat(const MeetingChatSummary &chat)
{
    // Toasts go to the window's centre even when the page has gone meanwhile.
    [](QPointer<MeetingAskSession> session, QPointer<ToastCenter> toasts, QPointer<QUndoStack> undo,
       QUuid id) -> QCoro::Task<void> {
        if (!session)
            co_return;
        std::optional<MeetingAskSession::DeletedChat> deleted = co_await session->deleteChat(id);
        if (!toasts)
            co_return;
        if (!deleted) {
            toasts->show({QUuid::createUuid(), pageText("Couldn’t delete this chat."), ToastCenter::Toast::Kind::error, {}},
                         std::chrono::seconds(3));
            co_return;
        }
        // Keeps its own copy of the deleted chat, because the undo can come long after this
        // coroutine has ended. The inner coroutine again takes everything as parameters.
        const auto restore = [session, toasts, kept = *deleted] {
            [](QPointer<MeetingAskSession> session, QPointer<ToastCenter> toasts,
               MeetingAskSession::DeletedChat kept) -> QCoro::Task<void> {
                // A session that has gone meanwhile counts as a failed restore, so the user still
                // gets the error toast.
                const bool restored = session && co_await session->restoreChat(kept);
                if (!restored && toasts)
                    toasts->show({QUuid::createUuid(), pageText("Couldn’t restore this chat."), ToastCenter::Toast::Kind::error, {}},
                                 std::chrono::seconds(3));
            }(session, toasts, kept);
        };
        const std::shared_ptr<PageUndoStep> step =
            PageUndoStep::push(undo, QCoreApplication::translate("AskPageView", "Delete Chat"), restore);
        // The toast's Undo and the window's undo stack share the one step. This toast stays 8
        // seconds, against 3 for the plain messages, since it offers an action.
        toasts->show({QUuid::createUuid(), pageText("Chat deleted."), ToastCenter::Toast::Kind::info,
                      ToastCenter::UndoAction{pageText("Undo"), [step] { step->undo(); }, true}},
                     std::chrono::seconds(8));
    }(&m_session, m_services.toasts, m_services.undo, chat.id);
}

void AskPageView::cite(const QUuid &meeting, const QString &utteranceID)
{
    if (m_services.openLine) {
        m_services.openLine(meeting, utteranceID);
        return;
    }
    // The meeting's page opens on its transcript and reveals the line.
    if (m_services.navigator)
        m_services.navigator->open(MeetingsNavigator::Route::meeting(meeting, MeetingPageTab::Transcript), std::nullopt,
                                   utteranceID);
}

// A function given in the services goes before the navigator, as in cite(); with neither, nothing
// happens.
void AskPageView::goBack()
{
    if (m_services.goBack)
        m_services.goBack();
    else if (m_services.navigator)
        m_services.navigator->goBack();
}

void AskPageView::setChatID(std::optional<QUuid> chatID)
{
    // Compares with the chat last given by the route, not with the one open in the session. After
    // the user has picked another chat in the rail, setting the same route id again doesn't switch
    // back.
    if (chatID == m_chatID)
        return;
    m_chatID = chatID;
    appear();
}

// Every call takes a new generation number, and an older run gives up when it sees a newer one. If
// showing the page starts run 1 and setChatID() then starts run 2, run 1 finds 2 after its load
// and stops before opening the old chat. Without a chat id the session is only loaded and keeps
// whatever it has open.
void AskPageView::appear()
{
    const int generation = ++m_appearGeneration;
    [](QPointer<AskPageView> page, QPointer<MeetingAskSession> session, std::optional<QUuid> chat,
       int generation) -> QCoro::Task<void> {
        if (!session)
            co_return;
        co_await session->load();
        // A newer appearance (another chat in the route) takes over.
        if (!page || !session || page->m_appearGeneration != generation)
            co_return;
        if (chat)
            co_await session->openChat(*chat);
        // Opening the chat was another wait, so the page and the generation are checked once more;
        // otherwise an outdated run could take the keyboard focus.
        if (page && page->m_appearGeneration == generation)
            page->m_composer->setFieldFocused(true);
    }(this, &m_session, m_chatID, generation);
}

void AskPageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They neither reload the chats nor move the scroll position or the focus.
    if (!event->spontaneous()) {
        // Shown again, the conversation starts at its end and follows it, wherever the user
        // had scrolled before the page left the screen.
        m_following->appear();
        appear();
    }
}

void AskPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
}

AskPageView *makeAskPage(MeetingFeature &feature, const QUuid &chat, ToastCenter *toasts, QUndoStack *undo, QHDialogCenter *dialogs,
                         Clock &clock, Pasteboard &clipboard, QWidget *parent)
{
    MeetingAskSession *session = feature.libraryAsk();
    if (!session)
        return nullptr;
    AskPageServices services;
    services.navigator = feature.navigator();
    services.library = feature.library();
    services.skills = feature.skills();
    services.preferences = feature.preferences();
    services.toasts = toasts;
    services.undo = undo;
    services.clock = &clock;
    // Without a dialog centre or a skill catalog openGallery stays empty, and the composer's
    // request to open the gallery then does nothing.
    if (dialogs && services.skills)
        services.openGallery = [dialogs = QPointer<QHDialogCenter>(dialogs), skills = QPointer<MeetingSkillCatalog>(services.skills)](
                                   bool newSkill, std::function<void(const MeetingAskSkill &)> use, std::function<void()> closed) {
            // Either object may go while the page lives on. The closing callback is then called at
            // once, so that the composer is still told the gallery is closed.
            if (dialogs && skills)
                presentSkillGallery(*dialogs, *skills, MeetingSkillScope::Library, newSkill, std::move(use), std::move(closed));
            else if (closed)
                closed();
        };
    // A null id becomes no chat at all, so appear() loads the session without trying to open one.
    return new AskPageView(*session, chat.isNull() ? std::nullopt : std::optional<QUuid>(chat), std::move(services), clipboard, parent);
}

} // namespace qh

#include "moc_AskPageView.cpp"
