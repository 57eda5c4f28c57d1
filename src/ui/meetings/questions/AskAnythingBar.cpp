#include "ui/meetings/questions/AskAnythingBar.h"

#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHFocusExpansion.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHSidewaysScrollArea.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/AskComposerModel.h"
#include "ui/meetings/skills/MeetingSkillGallery.h"

#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
constexpr int kPadding = 24;
constexpr int kStackSpacing = 16;
constexpr int kChipHeight = 28;
constexpr int kInsideChipHeight = 26;
// The chip row comes in from this far below its place.
constexpr int kChipRise = 8;
// The chips fade out over this much of the row's trailing end.
constexpr int kChipFade = 32;

// Masks the chips' scroll view: the last points at the trailing edge fade to clear, so a chip
// that goes on past the edge reads as more to scroll to rather than as cut.
class TrailingFade final : public QGraphicsEffect {
public:
    explicit TrailingFade(QWidget *view)
        : QGraphicsEffect(view)
        , m_view(view)
    {}

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (content.isNull())
            return;
        const double width = content.width() / content.devicePixelRatio();
        const double height = content.height() / content.devicePixelRatio();
        {
            QPainter mask(&content);
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            const bool rightToLeft = m_view->layoutDirection() == Qt::RightToLeft;
            const double from = rightToLeft ? kChipFade : width - kChipFade;
            QLinearGradient fade(QPointF(from, 0), QPointF(rightToLeft ? 0 : width, 0));
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            mask.fillRect(rightToLeft ? QRectF(0, 0, kChipFade, height) : QRectF(from, 0, kChipFade, height), fade);
        }
        painter->drawPixmap(offset, content);
    }

private:
    QWidget *m_view;
};

// The fade's gradient: the top of the bar, which lets the pointer through to the rows beneath.
constexpr int kFadeHeight = 32;
// The field keeps this much room around its rounded shape for its focus halo; the bar's padding,
// the gap above the field and the chips' inset are measured from the shape itself.
constexpr int kHalo = int(AskInputField::haloRoom);

QHChip *askPill(const QString &text, int height)
{
    auto *pill = new QHChip(QHChip::Look::askPill, text);
    pill->setChipHeight(height);
    pill->setTextStyle(QHTextStyle::chip);
    // The bar's labels are drawn in the foreground; only an icon after a label ("Past chats ↗")
    // keeps the pill's own colours.
    pill->setLabelColor(&QHColor::foreground);
    return pill;
}
} // namespace

// The part of the bar's background the bar's mask leaves out, drawn beneath it.
class AskBarBackdrop final : public QWidget {
public:
    AskBarBackdrop(AskAnythingBar *bar, QWidget *parent) : QWidget(parent), m_bar(bar)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_bar)
            return;
        QPainter p(this);
        p.setClipRegion(m_bar->passThrough());
        m_bar->paintBackground(p);
    }

private:
    QPointer<AskAnythingBar> m_bar;
};

std::vector<MeetingAskSkill> AskAnythingBar::promptSkills(const std::vector<MeetingAskSkill> &builtIns)
{
    std::vector<MeetingAskSkill> out;
    for (const char *command : {"week-tasks", "coach-me", "recap-week"}) {
        const auto found = std::find_if(builtIns.begin(), builtIns.end(),
                                        [&](const MeetingAskSkill &s) { return s.command == QLatin1String(command); });
        if (found != builtIns.end())
            out.push_back(*found);
    }
    return out;
}

bool AskAnythingBar::isAvailable(bool hasSession, bool hasQuestionClient, bool hasMeetings)
{
    return hasSession && hasQuestionClient && hasMeetings;
}

QString AskAnythingBar::placeholderFor(bool questionsOn)
{
    if (questionsOn)
        //: The questions page's field
        return tr("Ask anything about your meetings, or type / for skills");
    return tr("Turn on AI notes in Settings to ask about your meetings.");
}

AskAnythingBar::Look AskAnythingBar::lookFor(bool questionsOn, bool expanded, bool skillsShown, const QString &text,
                                             bool hasSkill, bool pickerOpen)
{
    Look look;
    look.open = expanded && questionsOn;
    look.raised = look.open && !skillsShown;
    // The raw text: a single space already counts as a draft.
    look.chipRow = look.open && text.isEmpty() && !hasSkill && !pickerOpen;
    look.pastChatsInside = questionsOn && !look.open && text.isEmpty() && !hasSkill;
    return look;
}

AskAnythingBar::AskAnythingBar(MeetingsNavigator &navigator, MeetingPreferences &preferences, Session session,
                               MeetingSkillCatalog &skills, bool isExpanded, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_preferences(preferences)
    , m_session(session ? &session->get() : nullptr)
    , m_catalog(&skills)
    , m_composer(new AskComposer(placeholderFor(preferences.notesWithAI()),
                                 AskComposer::Options{MeetingSkillScope::Library, false, false}, this))
    , m_chipSlot(new QWidget)
    , m_chipRow(new QWidget(m_chipSlot))
    , m_chipScroll(new QHSidewaysScrollArea)
    , m_pastChats(askPill(tr("Past chats"), kChipHeight))
    , m_skills(askPill(tr("Skills"), kChipHeight))
    , m_pastChatsInside(askPill(tr("Past chats"), kInsideChipHeight))
    , m_expansion(nullptr)
    , m_raisedLook(new QHAnimator(this, 0, clock))
    , m_chipRowLook(new QHAnimator(this, 0, clock))
    , m_slotLook(new QHAnimator(this, 0, clock))
    , m_insideLook(new QHAnimator(this, 0, clock))
{
    setAccessibleName(tr("Ask anything"));
    m_pastChats->setTrailingIcon(QHIconName::arrowUpRight);
    m_pastChatsInside->setTrailingIcon(QHIconName::arrowUpRight);
    m_skills->setLeadingIcon(QHIconName::layoutGrid);
    m_skills->setLabelColor(&QHColor::foreground, true);
    m_skills->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_skills->setAccessibleDescription(tr("Shows the skills you can ask with"));

    auto *chips = new QWidget;
    chips->setAutoFillBackground(false);
    auto *chipLayout = new QHBoxLayout(chips);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    for (const MeetingAskSkill &skill : promptSkills(MeetingAskSkill::libraryBuiltIns())) {
        auto *chip = askPill(skill.name, kChipHeight);
        // Whole chips: a row wider than the bar scrolls rather than cutting their names.
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(chip, &QAbstractButton::clicked, this, [this, skill] { ask(QString(), skill); });
        chipLayout->addWidget(chip);
        m_chips.push_back(chip);
    }
    m_pastChats->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chipLayout->addWidget(m_pastChats);
    chipLayout->addStretch(1);
    m_chipScroll->setWidget(chips);
    m_chipScroll->setWidgetResizable(true);
    chips->setAutoFillBackground(false); // setWidget() turned it on
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setFixedHeight(kChipHeight);
    m_chipScroll->viewport()->setAutoFillBackground(false);
    m_chipScroll->setAutoFillBackground(false);
    m_chipScroll->setGraphicsEffect(new TrailingFade(m_chipScroll));

    auto *row = new QHBoxLayout(m_chipRow);
    row->setContentsMargins(8 + kHalo, 0, 8 + kHalo, 0);
    row->setSpacing(8);
    row->addWidget(m_chipScroll, 1);
    row->addWidget(m_skills);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding - kHalo, kPadding - kHalo, kPadding - kHalo, kPadding - kHalo);
    stack->setSpacing(kStackSpacing);
    // The row sits in a slot that also holds the stack's spacing below it, so it can come up
    // from below without being cut off, and the spacing goes with the row. The slot starts in the
    // field's halo room, so the row stands the bar's padding below its top; the slot's spacing ends
    // where that room begins above the field.
    m_chipRow->setGraphicsEffect(new QGraphicsOpacityEffect(m_chipRow));
    stack->addWidget(m_chipSlot);
    stack->addWidget(m_composer);
    stack->setSpacing(0);

    // The composer's "/" menu and picker float above the field, over the page above the bar.
    m_composer->setOverlayHost(parent ? parent : this);
    m_composer->setCatalog(&skills);
    m_composer->setAccessory(m_pastChatsInside);
    m_composer->onAsk = [this](const QString &text, const std::optional<MeetingAskSkill> &skill) { ask(text, skill); };
    m_composer->onSkillsShown = [this](bool shown) {
        if (m_skillsShown == shown)
            return;
        m_skillsShown = shown;
        refresh();
    };
    m_composer->onOpenGallery = [this](bool newSkill) { openGallery(newSkill); };
    connect(m_composer, &AskComposer::changed, this, [this] {
        syncFocus();
        refresh();
    });
    connect(m_composer->field(), &AskInputField::focusChanged, this, [this] { syncFocus(); });
    connect(m_pastChats, &QAbstractButton::clicked, this, &AskAnythingBar::openPastChats);
    connect(m_pastChatsInside, &QAbstractButton::clicked, this, &AskAnythingBar::openPastChats);
    connect(m_skills, &QAbstractButton::clicked, this, [this] { setPickerOpen(true); });
    connect(&m_preferences, &MeetingPreferences::changed, this, [this] { refresh(); });

    connect(m_raisedLook, &QHAnimator::valueChanged, this, &AskAnythingBar::repaintBackground);
    connect(m_chipRowLook, &QHAnimator::valueChanged, this, [this] { placeChipRow(); });
    connect(m_slotLook, &QHAnimator::valueChanged, this, [this] { sizeChipSlot(); });
    m_pastChatsInside->setGraphicsEffect(new QGraphicsOpacityEffect(m_pastChatsInside));
    connect(m_insideLook, &QHAnimator::valueChanged, this, [this] { fadePastChatsInside(); });

    m_expansion = new QHFocusExpansion(this, false, isExpanded);
    connect(m_expansion, &QHFocusExpansion::expandedChanged, this, [this] { refresh(); });
    refresh();
    // The first look is where the bar starts, not a change.
    m_raisedLook->setValue(m_look.raised ? 1 : 0);
    m_chipRowLook->setValue(m_look.chipRow ? 1 : 0);
    m_slotLook->setValue(m_look.chipRow ? 1 : 0);
    m_insideLook->setValue(m_look.pastChatsInside ? 1 : 0);
    sizeChipSlot();
    fadePastChatsInside();
    placeChipRow();
}

AskAnythingBar::~AskAnythingBar()
{
    delete m_backdrop.data();
}

bool AskAnythingBar::questionsOn() const { return m_preferences.notesWithAI(); }

bool AskAnythingBar::isExpanded() const { return m_expansion->isExpanded(); }

void AskAnythingBar::setExpanded(bool expanded)
{
    m_expansion->setExpanded(expanded);
    refresh();
}

AskAnythingBar::Look AskAnythingBar::look() const
{
    return lookFor(questionsOn(), isExpanded(), m_skillsShown, text(), m_composer->skill().has_value(), isPickerOpen());
}

AskInputField *AskAnythingBar::field() const { return m_composer->field(); }

QString AskAnythingBar::text() const { return m_composer->text(); }
void AskAnythingBar::setText(const QString &text) { m_composer->setText(text); }

std::optional<MeetingAskSkill> AskAnythingBar::skill() const { return m_composer->skill(); }
void AskAnythingBar::setSkill(std::optional<MeetingAskSkill> skill) { m_composer->setSkill(std::move(skill)); }

bool AskAnythingBar::isPickerOpen() const { return m_composer->isPickerOpen(); }

void AskAnythingBar::setPickerOpen(bool open)
{
    if (open && !questionsOn())
        return;
    m_composer->setPickerOpen(open);
    syncFocus();
    refresh();
}

void AskAnythingBar::syncFocus()
{
    // An open skill picker counts as focus, so the bar does not fold while the user picks.
    m_expansion->setFocused(m_composer->field()->isFocused() || m_composer->isPickerOpen());
}

bool AskAnythingBar::ask(const QString &text, const std::optional<MeetingAskSkill> &skill)
{
    if (!m_session || !questionsOn())
        return false;
    const QString trimmed = text.trimmed();
    if (!skill && (trimmed.isEmpty() || AskComposerModel::isBareCommand(trimmed)))
        return false;
    m_session->startNewChat();
    const bool accepted = skill ? skill->ask(*m_session, trimmed) : m_session->ask(trimmed);
    if (!accepted)
        return false;
    m_composer->setText(QString());
    m_composer->setSkill(std::nullopt);
    m_composer->setFieldFocused(false);
    syncFocus();
    m_navigator.open(MeetingsNavigator::Route::ask());
    return true;
}

void AskAnythingBar::openPastChats()
{
    if (m_session)
        m_session->startNewChat();
    m_composer->setFieldFocused(false);
    syncFocus();
    m_navigator.open(MeetingsNavigator::Route::ask());
}

void AskAnythingBar::openGallery(bool newSkill)
{
    QHOverlayHost *host = QHOverlayHost::of(this);
    if (!host || !m_catalog) {
        m_composer->galleryClosed();
        return;
    }
    const QPointer<AskComposer> composer = m_composer;
    presentSkillGallery(
        *host->dialogs(), *m_catalog, MeetingSkillScope::Library, newSkill,
        [composer](const MeetingAskSkill &skill) {
            if (composer)
                composer->useSkill(skill);
        },
        [composer] {
            if (composer)
                composer->galleryClosed();
        });
}

void AskAnythingBar::refresh()
{
    const bool on = questionsOn();
    m_composer->setPlaceholder(placeholderFor(on));
    m_composer->setInputEnabled(on);
    const Look next = look();
    if (next.chipRow != m_look.chipRow) {
        if (next.chipRow) {
            m_chipRowLook->setValue(0);
            // Under reduce motion the row only fades in, where it stands.
            m_chipRowRises = !m_chipRowLook->reduceMotion();
            m_chipRowLook->animateTo(1, QHAnimation::timingCurve(QHMotion::easeOut, 0.2), QHReducedMotion::Fade);
        } else {
            // The row leaves at once.
            m_chipRowLook->setValue(0);
        }
    }
    if (next.raised != m_look.raised)
        m_raisedLook->animateTo(next.raised ? 1 : 0, QHAnimation::timingCurve(QHMotion::ease, 0.2), QHReducedMotion::Fade);
    // The bar's height moves with the chip row's coming and going, on the row's curve, rather
    // than jumping to its new size.
    if (next.chipRow != m_look.chipRow)
        m_slotLook->animateTo(next.chipRow ? 1 : 0, QHAnimation::timingCurve(QHMotion::easeOut, 0.2), QHReducedMotion::Fade);
    if (next.pastChatsInside != m_look.pastChatsInside)
        m_insideLook->animateTo(next.pastChatsInside ? 1 : 0, QHAnimation::timingCurve(QHMotion::ease, 0.2),
                                QHReducedMotion::Fade);
    // The row shows from the first frame of opening, its growing slot uncovering it, and leaves
    // at once while the slot closes.
    m_chipRow->setVisible(next.chipRow);
    if (next.chipRow)
        m_chipSlot->setVisible(true);
    m_pastChatsInside->setVisible(next.pastChatsInside || m_insideLook->value() > 0);
    m_composer->field()->relayout();
    if (next != m_look) {
        m_look = next;
        repaintBackground();
        Q_EMIT lookChanged();
    }
    placeChipRow();
}

void AskAnythingBar::sizeChipSlot()
{
    const double t = std::clamp(m_slotLook->value(), 0.0, 1.0);
    const int height = int(std::lround(t * (kChipHeight + kStackSpacing)));
    m_chipSlot->setFixedHeight(height);
    m_chipSlot->setVisible(height > 0 || m_look.chipRow);
    placeChipRow();
}

void AskAnythingBar::fadePastChatsInside()
{
    const double t = std::clamp(m_insideLook->value(), 0.0, 1.0);
    auto *fade = static_cast<QGraphicsOpacityEffect *>(m_pastChatsInside->graphicsEffect());
    fade->setOpacity(t);
    fade->setEnabled(t < 1);
    const bool shown = m_look.pastChatsInside || t > 0;
    if (shown != m_pastChatsInside->isVisible()) {
        m_pastChatsInside->setVisible(shown);
        m_composer->field()->relayout();
    }
}

void AskAnythingBar::placeChipRow()
{
    const double t = std::clamp(m_chipRowLook->value(), 0.0, 1.0);
    m_chipRow->setGeometry(0, kHalo + (m_chipRowRises ? int(std::lround((1 - t) * kChipRise)) : 0), m_chipSlot->width(),
                           kChipHeight);
    auto *fade = static_cast<QGraphicsOpacityEffect *>(m_chipRow->graphicsEffect());
    fade->setOpacity(t);
    // A finished fade costs nothing: the effect only runs while the row is partly clear.
    fade->setEnabled(t < 1);
    repaintBackground();
}

void AskAnythingBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChipRow();
}

QRectF AskAnythingBar::stackRect() const
{
    // The stack: the chip row (while shown) and the field's shape inside its halo room.
    QRectF stack = QRectF(m_composer->geometry()).adjusted(kHalo, kHalo, -kHalo, -kHalo);
    // The slot's spacing lies below its row, so the stack reaches up to the row's resting place as
    // the slot opens.
    if (m_chipSlot->isVisible())
        stack.setTop(std::min(stack.top(), double(m_chipSlot->geometry().top() + kHalo)));
    return stack;
}

QRegion AskAnythingBar::passThrough() const
{
    return QRegion(0, 0, width(), kFadeHeight).subtracted(QRegion(stackRect().toAlignedRect()));
}

void AskAnythingBar::repaintBackground()
{
    // The stack may have moved (the chip slot opening): the mask follows it.
    syncMask();
    update();
    if (m_backdrop)
        m_backdrop->update();
}

void AskAnythingBar::syncMask()
{
    if (!m_backdrop)
        return;
    // The pointer goes through where the backdrop draws; everywhere else the bar takes it.
    const QRegion mask = QRegion(rect()).subtracted(passThrough());
    if (mask == m_mask)
        return;
    m_mask = mask;
    setMask(mask);
    m_backdrop->update();
}

bool AskAnythingBar::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
    case QEvent::Show:
        followBackdrop(true);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        followBackdrop(false);
        break;
    default:
        break;
    }
    return handled;
}

void AskAnythingBar::followBackdrop(bool restack)
{
    QWidget *parent = parentWidget();
    if (!parent) {
        delete m_backdrop.data();
        return;
    }
    if (!m_backdrop) {
        m_backdrop = new AskBarBackdrop(this, parent);
        restack = true;
    } else if (m_backdrop->parentWidget() != parent) {
        m_backdrop->setParent(parent);
        restack = true;
    }
    if (m_backdrop->geometry() != geometry())
        m_backdrop->setGeometry(geometry());
    if (m_backdrop->isVisible() != isVisible())
        m_backdrop->setVisible(isVisible());
    if (restack)
        m_backdrop->stackUnder(this);
    syncMask();
}

void AskAnythingBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBackground(p);
}

void AskAnythingBar::paintBackground(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF all(rect());
    const QColor background = QHColor::background.resolve(look);
    const double raised = std::clamp(m_raisedLook->value(), 0.0, 1.0);
    if (raised < 1) {
        // The fade: the page's lists slide away under the bar; it gives way to the raised card.
        p.setOpacity(1 - raised);
        QLinearGradient fade(all.topLeft(), QPointF(all.left(), all.top() + kFadeHeight));
        QColor clear = background;
        clear.setAlphaF(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, background);
        p.fillRect(QRectF(all.left(), all.top(), all.width(), kFadeHeight), fade);
        p.fillRect(QRectF(all.left(), all.top() + kFadeHeight, all.width(), all.height() - kFadeHeight), background);
        p.setOpacity(1);
    }
    const QRectF stack = stackRect();
    // The resting shape is the field's own rounded shape; raised, the card stands out beyond the
    // whole stack. In between, the two cross-fade.
    const auto shape = [](const QRectF &r, double radius) {
        QPainterPath path;
        const double bounded = std::min(radius, r.height() / 2);
        path.addRoundedRect(r, bounded, bounded);
        return path;
    };
    if (raised < 1) {
        p.setOpacity(1 - raised);
        QHShadows::paint(p, shape(stack, 25), QHShadow::lg, look);
        p.setOpacity(1);
    }
    if (raised > 0) {
        const QPainterPath card = shape(stack.adjusted(-8, -12, 8, 8), 24);
        p.setOpacity(raised);
        QHShadows::paint(p, card, QHShadow::md, look);
        p.fillPath(card, QHColor::card.resolve(look));
        p.setOpacity(1);
    }
}

} // namespace qh

#include "moc_AskAnythingBar.cpp"
