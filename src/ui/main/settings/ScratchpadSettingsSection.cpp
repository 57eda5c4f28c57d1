/*
 * Builds the Scratchpad block of the settings and the dialog where one of three open behaviours is
 * picked. A click on a card only writes its behaviour to the preferences; their changed signal
 * then runs sync in the section and in an open dialog, which read the value back into the row's
 * detail and the cards' selection. The preferences thus hold the one shared state, and a change
 * made elsewhere shows the same way. The dialog is built from a factory given to the dialog
 * centre, so that factory checks that the preferences still exist.
 */
#include "ui/main/settings/ScratchpadSettingsSection.h"

#include "ui/design/controls/QHStateChange.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

namespace qh {

namespace {
// The order here is the order of the cards in the dialog, top to bottom. A behaviour left out gets
// no card, and while it is the current one no card is selected.
constexpr std::array<ScratchpadOpenBehavior, 3> behaviors{ScratchpadOpenBehavior::ResumeLastNote, ScratchpadOpenBehavior::OpenInNewTab,
                                                          ScratchpadOpenBehavior::OpenLastActivePinnedNote};

constexpr double cardRadius = 6;
constexpr int markSide = 20;

// A card reads as a button, and as selected while it is the chosen behaviour.
class BehaviorCardAccessible final : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    // Adds the selection to what the button base reports. The cast also accepts a null object, so
    // only the base state is returned then.
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        if (auto *card = qobject_cast<ScratchpadBehaviorCard *>(object()))
            s.selected = card->isSelected();
        return s;
    }
};

// The card's radio mark: a ring stroked inside its bounds, with a dot while the card is chosen.
class BehaviorRadioMark final : public QWidget {
public:
    // The card is the parent as well as the source of what is drawn, so the unowned pointer stays
    // valid for as long as the mark can paint.
    explicit BehaviorRadioMark(ScratchpadBehaviorCard *card) : QWidget(card), m_card(card)
    {
        setFixedSize(markSide, markSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The card says whether it is chosen.
        qhLeaveOutOfAccessibleTree(this);
    }

protected:
    // The mark keeps no state of its own: ring colour and dot are read from the card at each
    // paint. The card's update() repaints this child too, so the card need not notify it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        constexpr double line = 2;
        const QRectF bounds(0, 0, markSide, markSide);
        p.setPen(QPen(m_card->ringColor().resolve(look), line));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the ellipse is inset by half the line: it runs from 1
        // to 19, and the 2-wide stroke fills 0 to 20 without being clipped.
        p.drawEllipse(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        if (m_card->isSelected()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QHColor::neutral800.resolve(look));
            // The centre is (10, 10), so the dot spans 6 to 14 on both axes.
            p.drawEllipse(QRectF(bounds.center() - QPointF(4, 4), QSizeF(8, 8)));
        }
    }

private:
    ScratchpadBehaviorCard *m_card;
};

// A text the card draws: its clicks are the card's, and so are its words, which the card's own
// name and description already give a reader.
ListText *drawnOnly(ListText *text)
{
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    qhLeaveOutOfAccessibleTree(text);
    return text;
}
} // namespace

std::span<const ScratchpadOpenBehavior> scratchpadOpenBehaviors()
{
    // The span views an array with static storage, so callers may keep it.
    return behaviors;
}

// --- Behaviour card ---

ScratchpadBehaviorCard::ScratchpadBehaviorCard(ScratchpadOpenBehavior behavior, QWidget *parent)
    : QAbstractButton(parent)
    , m_behavior(behavior)
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    registerControlAccessible("qh::ScratchpadBehaviorCard", [](QObject *o) -> QAccessibleInterface * {
        return new BehaviorCardAccessible(static_cast<QWidget *>(o));
    });
    setObjectName(scratchpadOpenBehaviorRawValue(behavior));
    const QString title = scratchpadOpenBehaviorTitle(behavior);
    const QString detail = scratchpadOpenBehaviorDetail(behavior);
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(detail);
    // Takes focus by Tab and by click, whatever the style's default for buttons is.
    setFocusPolicy(Qt::StrongFocus);
    // Tab walks the three cards: each shows where the keyboard is.
    QHFocusRing::attach(this);
    // The rounded card is the button: over the corners it cuts away, where a press chooses
    // nothing, the ring stays and no hand shows.
    QHPointerModifier::attach(this, [this](const QPoint &position) { return hitButton(position); });
    // Hover uses the same test as the click, so the ring doesn't darken or lighten over a corner
    // that a press would ignore.
    m_hover->setArea([this](const QPoint &position) { return hitButton(position); });
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    // Aligned to the top, the mark stays level with the title however tall the texts grow.
    row->addWidget(new BehaviorRadioMark(this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(drawnOnly(new ListText(title, QHTextStyle::bodyMedium, QHColor::foreground, this)));
    texts->addWidget(drawnOnly(new ListText(detail, QHTextStyle::body, QHColor::neutral600, this)));
    row->addLayout(texts, 1);

    // Hovering changes ringColor(), which the child mark paints; updating the whole card covers
    // it.
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

void ScratchpadBehaviorCard::setSelected(bool selected)
{
    // Sync calls this on all cards at each change of the preferences. Moving from the first
    // behaviour to the second repaints and announces those two; the third returns here.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    qhTellSelectionChanged(this);
}

bool ScratchpadBehaviorCard::isHovered() const
{
    return m_hover->isHovered();
}

const QHColorValue &ScratchpadBehaviorCard::ringColor() const
{
    // The hover colour is only for a card that can still be chosen; a selected one keeps its ring
    // under the pointer.
    return isHovered() && !m_selected ? QHColor::neutral500 : QHColor::neutral800;
}

bool ScratchpadBehaviorCard::hitButton(const QPoint &pos) const
{
    // QAbstractButton asks this before accepting a press. The half-pixel shift tests the pixel's
    // centre: with a circular corner of radius 6, pixel (0, 0) is tested at (0.5, 0.5), about 7.8
    // from the arc's centre (6, 6), and misses, while (2, 2) is about 4.9 away and hits.
    return QHShapeTokens::roundedRect(QRectF(rect()), cardRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ScratchpadBehaviorCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF bounds(rect());
    p.fillPath(QHShapeTokens::roundedRect(bounds, cardRadius), (m_selected ? QHColor::backgroundTertiary : QHColor::shadeWhite).resolve(look));
    // The border lies inside the card's shape.
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.setBrush(Qt::NoBrush);
    // The radius shrinks by the same 0.5 as the rectangle, to 5.5, so border and fill curve around
    // the same centre.
    p.drawPath(QHShapeTokens::roundedRect(inner, cardRadius - 0.5));
    // Painted last, so that fill and border can't cover it.
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cardRadius - 1));
}

// --- Open-behaviour dialog ---

ScratchpadOpenBehaviorDialog::ScratchpadOpenBehaviorDialog(ScratchpadPreferences &preferences, std::function<void()> onClose,
                                                           QWidget *parent)
    : QWidget(parent)
    , m_preferences(&preferences)
{
    setObjectName(QStringLiteral("scratchpadOpenBehaviorDialog"));
    setAccessibleName(tr("Scratchpad open behavior"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto *header = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *heading = new ListText(tr("Scratchpad open behavior"), QHTextStyle::serifHeading, QHColor::foreground, this);
    heading->setHeading(true);
    texts->addWidget(heading);
    texts->addWidget(new ListText(tr("Choose what happens when you open the Scratchpad"), QHTextStyle::body, QHColor::neutral600, this));
    header->addLayout(texts, 1);
    header->addSpacing(16);
    QHIconButtonStyle closeStyle;
    closeStyle.variant = QHIconButtonStyle::Variant::dark;
    closeStyle.size = QHIconButtonStyle::Size::md;
    m_close = new QHIconButton(QHIconName::x, tr("Close"), closeStyle, this);
    m_close->setObjectName(QStringLiteral("close"));
    // The dialog doesn't close itself: it only calls the callback, which may be empty.
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *cards = new QVBoxLayout;
    cards->setSpacing(8);
    for (ScratchpadOpenBehavior behavior : scratchpadOpenBehaviors()) {
        auto *card = new ScratchpadBehaviorCard(behavior, this);
        // The card isn't checkable and doesn't select itself; its mark moves when changed brings
        // sync round.
        connect(card, &QAbstractButton::clicked, this, [this, behavior] {
            if (m_preferences)
                m_preferences->setOpenBehavior(behavior);
        });
        cards->addWidget(card);
        m_cards << card;
    }
    column->addLayout(cards);

    connect(&preferences, &ScratchpadPreferences::changed, this, &ScratchpadOpenBehaviorDialog::sync);
    // The signal reports later changes only, so the current behaviour is marked here once all
    // cards exist.
    sync();
}

void ScratchpadOpenBehaviorDialog::sync()
{
    if (!m_preferences)
        return;
    const ScratchpadOpenBehavior current = m_preferences->openBehavior();
    // Each card is set, so the old choice is cleared in the same pass. Going from the third
    // behaviour to the first, both are briefly selected, as the first card comes earlier in the
    // loop.
    for (ScratchpadBehaviorCard *card : std::as_const(m_cards))
        card->setSelected(card->behavior() == current);
}

// --- The section ---

ScratchpadSettingsSection::ScratchpadSettingsSection(ScratchpadPreferences &preferences, QHDialogCenter *dialogs, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("scratchpadSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; adding it to the layout below gives it one.
    auto *section = new SettingsSection(tr("Scratchpad"));

    m_shortcutRow = new SettingsRow(tr("Scratchpad shortcut"));
    m_pill = new ScratchpadShortcutPill(preferences.shortcutBinding(), dialogs);
    m_shortcutRow->setTrailing(m_pill);
    section->addRow(m_shortcutRow);

    // The detail starts empty and is filled by the sync at the end of the constructor.
    m_behaviorRow = new SettingsRow(tr("Scratchpad open behavior"), QString());
    m_customize = new SettingsButton(tr("Customize"), QHButtonStyle::Variant::secondary, 164);
    m_customize->setObjectName(QStringLiteral("customizeScratchpadOpenBehavior"));
    connect(m_customize, &QAbstractButton::clicked, this, &ScratchpadSettingsSection::openBehaviorDialog);
    m_behaviorRow->setTrailing(m_customize);
    section->addRow(m_behaviorRow);
    layout->addWidget(section);

    connect(&preferences, &ScratchpadPreferences::changed, this, &ScratchpadSettingsSection::sync);
    sync();
}

void ScratchpadSettingsSection::sync()
{
    // The preferences are held by reference and used unchecked, so they must outlive the section.
    m_behaviorRow->setDetail(scratchpadOpenBehaviorTitle(m_preferences.openBehavior()));
}

void ScratchpadSettingsSection::openBehaviorDialog()
{
    if (!m_dialogs)
        return;
    // The factory captures guarded pointers and not the section, since it may run after this
    // method has returned.
    QPointer<ScratchpadPreferences> preferences(&m_preferences);
    QPointer<QHDialogCenter> dialogs = m_dialogs;
    QHDialogCenter::Dialog dialog;
    dialog.content = [preferences, dialogs](QWidget *parent) -> QWidget * {
        // A dialog still queued when the scratchpad went shows nothing.
        if (!preferences)
            return new QWidget(parent);
        // The close button goes through the dialog centre, which may be gone by then; the click
        // then does nothing.
        return new ScratchpadOpenBehaviorDialog(*preferences, [dialogs] {
            if (dialogs)
                dialogs->cancel();
        }, parent);
    };
    dialog.width = 538;
    // The content's header has its own close button, so a second one is turned off.
    dialog.showsCloseButton = false;
    dialog.style = QHDialogCenter::StandardStyle{};
    dialog.dismissal = QHDialogCenter::Dismissal::Cancellable;
    m_dialogs->present(std::move(dialog));
}

} // namespace qh

#include "moc_ScratchpadSettingsSection.cpp"
