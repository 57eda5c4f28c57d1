#include "ui/meetings/questions/MeetingAskConversation.h"

#include "insertion/paste/UserClipboard.h"
#include "meetings/questions/MeetingAskSession.h"
#include "ui/design/controls/CopyFeedback.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/questions/MeetingAnswerDocument.h"
#include "ui/meetings/questions/MeetingAnswerText.h"
#include "ui/meetings/questions/MeetingAskSkillsMenu.h"
#include "ui/design/controls/TokenLabel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace qh {

namespace {

QString conversationText(const char *text)
{
    return QCoreApplication::translate("MeetingAskConversation", text);
}

QHTextStyle textStyle(double size, double weight, double lineHeight)
{
    return {QHFontSpec{QHFontFamily::figtree, size, weight, false, {}}, lineHeight, 0, false};
}

QLabel *plainLabel(const QString &text, const QHTextStyle &textStyle, const QHColorValue &color, QWidget *parent)
{
    auto *label = new TokenLabel(text, color, parent);
    label->setWordWrap(true);
    label->setTextStyle(textStyle);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The question's bubble: an uneven rounded rectangle whose small corner points at the answer.
class QuestionBubble final : public QWidget {
public:
    explicit QuestionBubble(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), QHCornerRadii{18, 18, 4, 18}),
                         QHColor::backgroundSecondary.resolve(QHDrawContext::of(this).appearance));
    }
};

// Draws a turn on its way in or out: faded and moved down by the entrance's offset (the widget
// keeps its geometry, so only the picture moves).
class TurnEntranceEffect final : public QGraphicsEffect {
public:
    explicit TurnEntranceEffect(QObject *parent) : QGraphicsEffect(parent) {}
    void setState(const QHTransitionState &state)
    {
        if (state == m_state)
            return;
        m_state = state;
        updateBoundingRect();
        update();
    }
    QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(0, 0, 0, std::ceil(m_state.offsetY)); }

protected:
    void draw(QPainter *painter) override
    {
        if (m_state.opacity <= 0)
            return;
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->translate(0, m_state.offsetY);
        painter->setOpacity(painter->opacity() * m_state.opacity);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    QHTransitionState m_state;
};

constexpr double kTurnEntranceOffset = 8;

} // namespace

MeetingAskConversation::MeetingAskConversation(MeetingAskSession &session, Layout layout, Pasteboard &clipboard, QWidget *parent,
                                               Clock &clock)
    : QWidget(parent), m_session(session), m_layout(layout), m_clipboard(clipboard), m_clock(clock), m_column(new QVBoxLayout(this)),
      m_saveNotice(new QWidget(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(layout == Layout::page ? 32 : 24);
    auto *notice = new QHBoxLayout(m_saveNotice);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(10);
    notice->addWidget(plainLabel(conversationText("Couldn’t save this chat."), textStyle(12, 400, 20), QHColor::warning, m_saveNotice));
    auto *retry = new QHButton(conversationText("Try Again"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm},
                               m_saveNotice);
    connect(retry, &QAbstractButton::clicked, this, [this] {
        [](QPointer<MeetingAskSession> session) -> QCoro::Task<void> {
            if (session)
                co_await session->persistCurrentChat();
        }(&m_session);
    });
    notice->addWidget(retry);
    notice->addStretch(1);
    m_column->addWidget(m_saveNotice);
    m_column->addStretch(1); // the column keeps its natural height; the page scrolls
    m_saveNotice->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(&m_session, &MeetingAskSession::turnsChanged, this, &MeetingAskConversation::redraw);
    connect(&m_session, &MeetingAskSession::pendingWritesChanged, this, &MeetingAskConversation::redraw);
    connect(&m_session, &MeetingAskSession::chatIDChanged, this, &MeetingAskConversation::redraw);
    redraw();
}

MeetingAskConversation::~MeetingAskConversation() = default;

bool MeetingAskConversation::showsSaveNotice() const
{
    const auto &turns = m_session.turns();
    const bool lastFailedSaving = !turns.empty() && turns.back().state.kind == MeetingAskTurn::State::Kind::Failed
                                  && turns.back().state.code == QLatin1String("chat_save_failed");
    return m_session.currentChatHasPendingWrite() && !lastFailedSaving;
}

void MeetingAskConversation::refresh()
{
    for (MeetingAskTurnView *view : std::as_const(m_turns))
        view->forgetAnswer();
    redraw();
}

void MeetingAskConversation::redraw()
{
    const auto &turns = m_session.turns();
    QHash<QUuid, MeetingAskTurnView *> kept;
    const bool hasAsker = m_session.asker() != nullptr;
    // The column animates a change of its number of turns, on screen: the turns that arrive fade
    // in and those that go fade out. Turns swapped for as many others (a chat of the same length
    // opened, a failed question asked again) change at once.
    const bool animates = isVisible() && turns.size() != size_t(m_turns.size());
    for (size_t i = 0; i < turns.size(); ++i) {
        const MeetingAskTurn &turn = turns[i];
        MeetingAskTurnView *view = m_turns.take(turn.id);
        const bool isNew = !view;
        if (!view) {
            view = new MeetingAskTurnView(*this, m_clock, this);
            connect(view, &MeetingAskTurnView::retryRequested, this, [this] { m_session.retryLastQuestion(); });
        }
        m_column->removeWidget(view);
        m_column->insertWidget(int(i), view);
        const bool isLast = i + 1 == turns.size();
        view->show(turn, isLast, isLast && hasAsker);
        if (isNew && animates)
            view->enter();
        kept.insert(turn.id, view);
    }
    for (MeetingAskTurnView *gone : std::as_const(m_turns)) {
        // A turn out of sight has nothing to show of its fade.
        if (animates && !gone->visibleRegion().isEmpty()) {
            m_column->removeWidget(gone); // the column closes up; the turn fades where it stood
            gone->leave();
        } else {
            delete gone;
        }
    }
    m_turns = kept;
    m_saveNotice->setVisible(showsSaveNotice());
    // A turn (or its Try Again) is made after the composer below the column: Tab reaches the
    // turns as they read, before the composer, not after it.
    QList<QWidget *> inOrder;
    for (const MeetingAskTurn &turn : turns)
        inOrder << m_turns.value(turn.id);
    inOrder << m_saveNotice;
    followTabOrder(inOrder);
    updateGeometry();
}

MeetingAskTurnView::MeetingAskTurnView(MeetingAskConversation &conversation, Clock &clock, QWidget *parent)
    : QWidget(parent), m_conversation(conversation), m_clock(clock), m_layout(new QVBoxLayout(this)),
      m_bubbleRow(new QWidget(this)), m_bubble(new QuestionBubble(m_bubbleRow)), m_answer(new MeetingAnswerText(this, clock)),
      m_coverageBox(new QWidget(this)), m_copied(new CopyFeedback(this)), m_entrance(new QHAnimator(this, 1, clock))
{
    connect(m_entrance, &QHAnimator::valueChanged, this, &MeetingAskTurnView::applyEntrance);
    connect(m_entrance, &QHAnimator::finished, this, [this] {
        applyEntrance();
        if (m_leaving)
            goAway();
    });
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_layout->addWidget(m_bubbleRow);
    auto *answer = new QVBoxLayout;
    m_answerBlock = answer;
    answer->setSpacing(8);
    answer->setContentsMargins(0, 0, 0, 0);
    answer->addWidget(m_answer);
    answer->addWidget(m_coverageBox);
    m_layout->addLayout(answer);
    auto *coverage = new QVBoxLayout(m_coverageBox);
    coverage->setContentsMargins(0, 0, 0, 0);
    coverage->setSpacing(2);
    m_coverageBox->hide();
    m_answer->hide();
    m_answer->onCite = [this](const MeetingAskRequestBody::LineRef &ref) {
        if (m_conversation.onCite)
            m_conversation.onCite(ref);
    };
}

void MeetingAskTurnView::show(const MeetingAskTurn &turn, bool isLast, bool canRetry)
{
    // The bubble: the skill's badge and note, or the question.
    const QString bubbleText = turn.skillName ? turn.skillNote.value_or(QString()) : turn.question;
    const QString bubbleKey = (turn.skillName ? QStringLiteral("skill:") + *turn.skillName : QStringLiteral("question")) + QChar(0)
                              + (turn.skillNote ? QStringLiteral("note") : QString()) + QChar(0) + bubbleText;
    if (bubbleKey != m_bubbleKey) {
        m_bubbleKey = bubbleKey;
        // The badge and the text each stay while the turn shows them: a selection in the
        // question outlives a change of its badge.
        QLayout *layout = m_bubble->layout();
        const std::optional<QString> badge = turn.skillName;
        if (m_badge && (!badge || m_badgeName != *badge)) {
            delete m_badge.data();
            m_badgeName.clear();
        }
        if (badge && !m_badge) {
            m_badge = new MeetingAskSkillBadge(*badge, m_bubble);
            m_badgeName = *badge;
            static_cast<QBoxLayout *>(layout)->insertWidget(0, m_badge);
        }
        const bool showsText = !turn.skillName || turn.skillNote;
        if (!showsText) {
            delete m_bubbleLabel.data();
        } else if (!m_bubbleLabel) {
            m_bubbleLabel = plainLabel(bubbleText, textStyle(14, 400, 20), QHColor::foreground, m_bubble);
            layout->addWidget(m_bubbleLabel);
        } else if (m_bubbleLabel->text() != bubbleText) {
            m_bubbleLabel->setText(bubbleText);
        }
        m_bubbleText = bubbleText;
        resizeEvent(nullptr);
    }

    const bool page = m_conversation.layout() == MeetingAskConversation::Layout::page;
    const bool answering = turn.state.kind == MeetingAskTurn::State::Kind::Answering;
    if (!turn.segments.empty()) {
        const auto names = [this, &turn](const QString &text) {
            return MeetingAskPresentation::withSpeakerNames(text, turn, m_conversation.name);
        };
        // A finished answer is built afresh, with the speakers' names as they are now.
        if (!answering)
            m_documents.reset();
        MeetingAnswerDocument document = m_documents.build(turn.segments, page, answering, names, m_conversation.line);
        m_answer->render(std::move(document), page ? textStyle(16, 400, 24) : textStyle(15, 400, 22), answering);
        m_answer->show();
    } else {
        m_answer->hide();
    }

    const QStringList coverage = turn.coverage ? MeetingAskPresentation::coverageLines(*turn.coverage) : QStringList();
    if (coverage != m_coverage) {
        m_coverage = coverage;
        // Line by line in place: a line that stays keeps its label (and what is selected in it).
        QLayout *layout = m_coverageBox->layout();
        while (m_coverageLines.size() > coverage.size())
            delete m_coverageLines.takeLast().data();
        for (qsizetype i = 0; i < coverage.size(); ++i) {
            if (i < m_coverageLines.size()) {
                if (m_coverageLines[i]->text() != coverage[i])
                    m_coverageLines[i]->setText(coverage[i]);
                continue;
            }
            QLabel *label = plainLabel(coverage[i], textStyle(12, 400, 20), QHColor::foregroundTertiary, m_coverageBox);
            layout->addWidget(label);
            m_coverageLines.push_back(label);
        }
        m_coverageBox->setVisible(!coverage.isEmpty());
    }
    // The copy is made when asked for: making it at every streamed update would cost the whole answer.
    m_turn = turn;
    Q_UNUSED(isLast);
    rebuildStatus(turn, canRetry);
    updateGeometry();
}

void MeetingAskTurnView::rebuildStatus(const MeetingAskTurn &turn, bool canRetry)
{
    using Kind = MeetingAskTurn::State::Kind;
    const bool page = m_conversation.layout() == MeetingAskConversation::Layout::page;
    QString key;
    switch (turn.state.kind) {
    case Kind::Answering:
        key = turn.segments.empty() ? QStringLiteral("thinking") : QString();
        break;
    case Kind::Done:
        key = QStringLiteral("done");
        break;
    case Kind::Incomplete:
        key = turn.stoppedByUser.value_or(false) ? QStringLiteral("stopped") : QStringLiteral("cut");
        break;
    case Kind::Failed:
        key = QStringLiteral("failed:") + turn.state.code;
        break;
    }
    const bool retry = turn.state.kind == Kind::Failed && canRetry && MeetingAskPresentation::isRetryable(turn.state.code);
    const bool answered = std::exchange(m_answered, turn.state.kind == Kind::Answering);
    if (key == m_statusKey) {
        // A failed turn that stops being the last loses its Try Again; its message stays.
        if (m_statusRow)
            setRetry(retry);
        return;
    }
    m_statusKey = key;
    delete m_status;
    m_status = nullptr;
    m_statusRow = nullptr;
    m_statusMessage = nullptr;
    m_statusText.clear();
    m_offersRetry = false;
    m_offersCopy = false;
    if (key.isEmpty())
        return;

    m_status = new QWidget(this);
    auto *column = new QVBoxLayout(m_status);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto addCopy = [&] {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        auto *button = new QHIconButton(QHIconName::copy, conversationText("Copy response"),
                                        {QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm}, m_status);
        // Its glyph is drawn larger and finer than the small style's own.
        button->setIconSizeOverride(16);
        button->setIconStrokeOverride(1.5);
        auto *tooltip = TooltipModifier::attach(button, {conversationText("Copy response"), std::nullopt}, TooltipDelay::immediate);
        connect(button, &QAbstractButton::clicked, this, &MeetingAskTurnView::copy);
        connect(m_copied, &CopyFeedback::confirmedChanged, button, [button, tooltip](const QVariant &confirmed) {
            const bool copied = confirmed.isValid();
            const QString label = copied ? conversationText("Copied") : conversationText("Copy response");
            button->setIconName(copied ? QHIconName::check : QHIconName::copy);
            button->setAccessibleName(label);
            tooltip->setContent({label, std::nullopt});
        });
        row->addWidget(button);
        row->addStretch(1);
        column->addLayout(row);
        m_offersCopy = true;
    };
    if (key == QLatin1String("thinking")) {
        m_statusText = conversationText("Thinking");
        column->addWidget(new ShimmerText({m_statusText}, std::chrono::seconds(7), page ? textStyle(14, 550, 20) : textStyle(12, 550, 20),
                                          QHColor::foregroundTertiary, m_status, m_clock));
    } else if (key == QLatin1String("done")) {
        addCopy();
    } else if (key == QLatin1String("stopped") || key == QLatin1String("cut")) {
        m_statusText = key == QLatin1String("stopped") ? conversationText("Stopped") : conversationText("The answer was cut short.");
        column->addWidget(plainLabel(m_statusText, textStyle(12, 400, 20), QHColor::foregroundTertiary, m_status));
        addCopy();
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        m_statusText = MeetingAskPresentation::message(turn.state.code);
        row->setContentsMargins(0, 0, 0, 0);
        m_statusMessage = plainLabel(m_statusText, textStyle(12, 400, 20), QHColor::warning, m_status);
        row->addWidget(m_statusMessage, 1);
        m_statusRow = row;
        column->addLayout(row);
        setRetry(retry);
    }
    m_answerBlock->addWidget(m_status);
    // An answer that failed or was cut short while it was awaited is heard where the focus is
    // (the question field); one the user stopped, or a past chat's, is not news.
    if (answered && m_conversation.isVisible() && (turn.state.kind == Kind::Failed || key == QLatin1String("cut")))
        QHAnnouncer::announceFrom(window(), m_statusText);
}

void MeetingAskTurnView::setRetry(bool offered)
{
    if (offered == m_offersRetry)
        return;
    m_offersRetry = offered;
    QLabel *message = m_statusMessage;
    if (!offered) {
        // The keyboard on Try Again (another question asked from the pointer) stays on the
        // failure it offered to mend, which the message beside it still tells.
        if (holdsFocus(m_retry))
            message->setFocus(Qt::OtherFocusReason);
        delete m_retry.data();
        while (m_statusRow->count() > 1)
            delete m_statusRow->takeAt(1);
        message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        message->setMinimumWidth(0);
        m_statusRow->setStretch(0, 1);
        return;
    }
    m_retry = new QHButton(conversationText("Try Again"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, m_status);
    connect(m_retry, &QAbstractButton::clicked, this, &MeetingAskTurnView::retryRequested);
    m_statusRow->addWidget(m_retry);
    // The message takes only its own width, so the button stands right after it.
    message->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    message->setMinimumWidth(std::min(QFontMetrics(message->font()).horizontalAdvance(m_statusText) + 1, 480));
    m_statusRow->addStretch(1);
}

void MeetingAskTurnView::enter()
{
    m_entrance->setValue(0);
    m_slides = !m_entrance->reduceMotion();
    // The column's change of turns: ease-out over 0.1 s; under reduce motion only the fade.
    m_entrance->animateTo(1, QHAnimation::timingCurve(QHMotion::easeOut, 0.1), QHReducedMotion::Fade);
    applyEntrance();
}

void MeetingAskTurnView::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // What is on its way out answers no click and keeps no focus: a click goes to what lies
    // under it, the keyboard to the next control.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    setFocusPolicy(Qt::NoFocus);
    for (QWidget *child : findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    m_slides = !m_entrance->reduceMotion();
    m_entrance->animateTo(0, QHAnimation::timingCurve(QHMotion::easeOut, 0.1), QHReducedMotion::Fade);
    applyEntrance();
    if (!m_entrance->isRunning()) // nothing to play (static rendering)
        goAway();
}

void MeetingAskTurnView::goAway()
{
    hide();
    deleteLater();
}

QHTransitionState MeetingAskTurnView::drawnState() const
{
    const QHTransitionState away{1, m_slides ? kTurnEntranceOffset : 0.0, 0};
    return QHTransitionState::interpolate(away, QHTransitionState{}, m_entrance->value());
}

void MeetingAskTurnView::applyEntrance()
{
    const QHTransitionState state = drawnState();
    if (state == QHTransitionState{}) {
        if (dynamic_cast<TurnEntranceEffect *>(graphicsEffect()))
            setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = dynamic_cast<TurnEntranceEffect *>(graphicsEffect());
    if (!effect) {
        effect = new TurnEntranceEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setState(state);
}

void MeetingAskTurnView::copy()
{
    const QString text = MeetingAskPresentation::copyText(m_turn, m_conversation.name);
    qh::copyText(m_conversation.clipboard(), text);
    m_copied->confirm(true);
    if (m_conversation.onCopied)
        m_conversation.onCopied();
}

void MeetingAskTurnView::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    // The bubble hugs the trailing edge and takes at most three quarters of the width.
    const int available = std::max(1, width());
    const int maxWidth = int(available * 0.75);
    m_bubble->setMaximumWidth(maxWidth);
    // As wide as its longest line (or the badge), up to the limit; then the text wraps.
    int natural = 0;
    for (QLabel *label : m_bubble->findChildren<QLabel *>()) {
        const QFontMetrics metrics(label->font());
        for (const QString &line : label->text().split(QLatin1Char('\n')))
            natural = std::max(natural, metrics.horizontalAdvance(line) + 1);
    }
    for (QWidget *badge : m_bubble->findChildren<MeetingAskSkillBadge *>())
        natural = std::max(natural, badge->sizeHint().width());
    const QSize hint(natural + 24 + 2, 0); // a little slack, so rounding never wraps the last word
    const int bubbleWidth = std::min(hint.width(), maxWidth);
    QLayout *layout = m_bubble->layout();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(bubbleWidth) : hint.height();
    m_bubbleRow->setFixedHeight(std::max(height, 0));
    m_bubble->setGeometry(available - bubbleWidth, 0, bubbleWidth, height);
}

} // namespace qh

#include "moc_MeetingAskConversation.cpp"
