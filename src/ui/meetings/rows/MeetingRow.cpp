#include "ui/meetings/rows/MeetingRow.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/kit/KitAccessibility.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/MeetingButtonStyles.h"
#include "ui/meetings/people/ApplicationIcons.h"
#include "ui/meetings/kit/MeetingHoverPreview.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/rows/RowLabel.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

const QHTextStyle &titleStyle() { return QHTextStyle::body; }

QHAnimation rowEase(double seconds) { return QHAnimation::timingCurve(QHTimingCurve{0.25, 0.1, 0.25, 1}, seconds); }

// The subtitle's ink `lit` of the way from its resting `foreground` to its highlighted
// `neutral500`: the tokens themselves at either end, between them a blend of each look's two.
QHDynamicColor subtitleInk(double lit)
{
    if (lit <= 0)
        return QHColor::foreground;
    if (lit >= 1)
        return QHColor::neutral500;
    const auto blend = [lit](QHAppearance look) {
        return quint64(mixColors(QHColor::foreground.resolve(look), QHColor::neutral500.resolve(look), lit).rgb() & 0xFFFFFFu);
    };
    return QHDynamicColor::palettePair(blend(QHAppearance::light) | blend(QHAppearance::dark) << 32);
}
const QHTextStyle &subtitleStyle() { return QHTextStyle::microNumeric; }

QHTextStyle countStyle()
{
    QHTextStyle style = QHTextStyle::body;
    style.spec.features = {QStringLiteral("tnum")};
    return style;
}

class MeetingRowAccessible : public QAccessibleWidget {
public:
    explicit MeetingRowAccessible(MeetingRow *row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }
    MeetingRow *row() const { return static_cast<MeetingRow *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->heardName();
        if (t == QAccessible::Description)
            return row()->heardDescription();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->hoverPreview() && row()->hoverPreview()->isSelected();
        s.focusable = true;
        s.focused = s.focused || hasListReaderFocus(row());
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names{openAction()};
        for (const auto &action : row()->model().accessibilityActions())
            names << action.title;
        names << showMenuAction();
        return names;
    }
    void doAction(const QString &name) override
    {
        if (name == openAction() || name == pressAction()) {
            row()->model().open();
            return;
        }
        if (name == showMenuAction()) {
            if (auto *region = row()->findChild<QHContextMenuRegion *>(QString(), Qt::FindDirectChildrenOnly))
                region->showMenu();
            return;
        }
        for (const auto &action : row()->model().accessibilityActions()) {
            if (action.title == name) {
                action.perform();
                return;
            }
        }
    }
    static QString openAction() { return MeetingRow::tr("Open"); }
    static QString showMenuAction() { return QCoreApplication::translate("QHContextMenuRegion", "Show Menu"); }
};

QAccessibleInterface *meetingRowAccessibleFactory(QObject *object)
{
    return new MeetingRowAccessible(static_cast<MeetingRow *>(object));
}

} // namespace

MeetingTaskCountButton::MeetingTaskCountButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_fill(new QHHoverFill(this, QHHoverMotion::Ease150))
{
    QHPointerModifier::attach(this);
    // Tab stops here: the keyboard's place shows as the kit's ring.
    QHFocusRing::attach(this);
}

void MeetingTaskCountButton::setCount(const MeetingTaskCount &count)
{
    m_count = count;
    const QString help = MeetingRowModel::taskCountHelp(count);
    // Each rename is told to a reader; the row gives its count again at each refresh.
    if (help != accessibleName())
        setAccessibleName(help);
    TooltipModifier::set(this, {help, std::nullopt}, TooltipDelay::immediate);
    updateGeometry();
    update();
}

void MeetingTaskCountButton::setHighlight(double lit)
{
    lit = std::clamp(lit, 0.0, 1.0);
    if (lit == m_lit)
        return;
    m_lit = lit;
    update();
}

QSize MeetingTaskCountButton::sizeHint() const
{
    const QFontMetricsF metrics(countStyle().font());
    const double text = metrics.horizontalAdvance(MeetingRowModel::taskCountText(m_count));
    return QSize(int(std::ceil(8 + 14 + 4 + text + 8)), 28);
}

void MeetingTaskCountButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto look = QHDrawContext::of(this).appearance;
    m_fill->paint(p, QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::neutral300.resolve(look));
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
    p.setOpacity(0.7 + 0.3 * m_lit);
    const QColor rest = QHColor::foreground.resolve(look);
    const QColor lit = QHColor::neutral500.resolve(look);
    const QColor ink = QColor::fromRgbF(rest.redF() + (lit.redF() - rest.redF()) * m_lit, rest.greenF() + (lit.greenF() - rest.greenF()) * m_lit,
                                        rest.blueF() + (lit.blueF() - rest.blueF()) * m_lit, rest.alphaF() + (lit.alphaF() - rest.alphaF()) * m_lit);
    QHIcon::paint(p, QRectF(8, 7, 14, 14), m_count.allDone() ? QHIconName::squareCheck : QHIconName::square, ink,
                {14, std::nullopt, false});
    const QHTextStyle style = countStyle();
    p.setFont(style.font());
    p.setPen(ink);
    const QFontMetricsF metrics(style.font());
    const double top = (height() - style.lineBoxHeight()) / 2;
    p.drawText(QPointF(8 + 14 + 4, top + style.textShift() + metrics.ascent()), MeetingRowModel::taskCountText(m_count));
}

MeetingRow::MeetingRow(MeetingStore::IndexEntry entry, MeetingRowServices &services, MeetingRowModel::OpenHandler onOpen,
                       QWidget *parent)
    : QWidget(parent)
    , m_model(std::make_unique<MeetingRowModel>(std::move(entry), services, std::move(onOpen)))
{
    // Registered with the design system's controls, so the context-menu region keeps it.
    static const bool factoryInstalled = [] {
        registerControlAccessible(MeetingRow::staticMetaObject.className(), meetingRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);

    Clock &clock = services.clock ? *services.clock : SystemClock::monotonic();
    m_hover = new QHHoverTracker(this, QHHoverMotion::Instant, clock);
    if (services.navigator) {
        m_preview = new MeetingHoverPreview(m_model->selection(), *services.navigator, clock, this);
        m_selected = m_preview->isSelected();
        connect(m_preview, &MeetingHoverPreview::hoveredChanged, this, &MeetingRow::setHovered);
        connect(m_preview, &MeetingHoverPreview::selectedChanged, this, [this](bool selected) {
            m_selected = selected;
            updateHighlight();
        });
        m_hover->setPerform([this](bool hovered) { m_preview->hoverChanged(hovered); });
    } else {
        m_hover->setPerform([this](bool hovered) { setHovered(hovered); });
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    const auto &e = m_model->entry();
    m_tile = services.makeAppTile ? services.makeAppTile(e, this)
                                    : new MeetingAppTile(e.app(), 36, false, ApplicationIconCache::shared(), this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    m_titleBlock = new QWidget(this);
    m_titleBlock->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *block = new QVBoxLayout(m_titleBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(2);
    m_title = new RowLabel(QString(), titleStyle(), QHColor::foreground, m_titleBlock);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    block->addWidget(m_title);
    auto *subtitleLine = new QHBoxLayout;
    subtitleLine->setContentsMargins(0, 0, 0, 0);
    subtitleLine->setSpacing(0);
    m_subtitle = new RowLabel(QString(), subtitleStyle(), QHColor::foreground, m_titleBlock);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    subtitleLine->addWidget(m_subtitle);
    m_status = new QWidget(m_titleBlock);
    m_statusLayout = new QHBoxLayout(m_status);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLayout->setSpacing(0);
    subtitleLine->addWidget(m_status);
    subtitleLine->addStretch(1);
    block->addLayout(subtitleLine);
    m_titleBlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_titleOpacity = new QGraphicsOpacityEffect(m_titleBlock);
    m_titleBlock->setGraphicsEffect(m_titleOpacity);
    row->addWidget(m_titleBlock, 1, Qt::AlignVCenter);
    // The title block takes the free width, so the flexible space between it and the trailing
    // controls is only its least: 8 points, with the row's 12 on each side. Qt spaces a spacer
    // on one side only, so it stands for 8 + 12.
    row->addSpacing(8 + 12);

    auto *trailing = new QHBoxLayout;
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    if (services.makeRecordingCluster || services.coordinator) {
        m_recording = services.makeRecordingCluster ? services.makeRecordingCluster(this)
                                                    : new LiveRecordingCluster(services.coordinator, this, clock);
        trailing->addWidget(m_recording, 0, Qt::AlignVCenter);
    }
    if (services.makeFolderChip) {
        m_folderChip = services.makeFolderChip(e.id, this);
        trailing->addWidget(m_folderChip, 0, Qt::AlignVCenter);
        if (auto *chip = qobject_cast<QHChip *>(m_folderChip))
            connect(chip, &QHChip::popoverShownChanged, m_model.get(), &MeetingRowModel::setShowsFolders);
    }
    m_taskCount = new MeetingTaskCountButton(this);
    connect(m_taskCount, &QAbstractButton::clicked, this, [this] { m_model->openTasks(); });
    trailing->addWidget(m_taskCount, 0, Qt::AlignVCenter);

    m_moreFrame = new QWidget(this);
    m_moreFrame->setFixedSize(28, 28);
    m_more = new QHIconButton(QHIconName::ellipsis, tr("More options"),
                              QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md}, m_moreFrame);
    TooltipModifier::attach(m_more, {tr("More options"), std::nullopt}, TooltipDelay::immediate);
    m_more->setGeometry(0, 0, 28, 28);
    m_moreOpacity = new QGraphicsOpacityEffect(m_moreFrame);
    m_moreFrame->setGraphicsEffect(m_moreOpacity);
    m_highlight = new QHAnimator(this, 0, clock);
    m_reveal = new QHAnimator(this, 0, clock);
    connect(m_highlight, &QHAnimator::valueChanged, this, &MeetingRow::applyHighlight);
    connect(m_reveal, &QHAnimator::valueChanged, this, &MeetingRow::applyReveal);
    trailing->addWidget(m_moreFrame, 0, Qt::AlignVCenter);
    row->addLayout(trailing);

    m_menuAnchor = new QHPopoverAnchor(m_more, QHPopoverAlignment::Trailing, 220, {});
    m_menuAnchor->setMenu([this] { return QHPopoverPresentation::Menu{m_model->actionMenu(), 0, false, std::nullopt}; });
    connect(m_menuAnchor, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) {
        m_showsMenu = presented;
        updateHighlight();
    });
    connect(m_more, &QAbstractButton::clicked, this, [this] { setShowsMenu(!m_showsMenu); });

    QHContextMenuRegion::attach(this, [this] { return m_model->contextMenu(); }, [this](bool shown) {
        m_showsContextMenu = shown;
        updateHighlight();
    });

    connect(m_model.get(), &MeetingRowModel::changed, this, &MeetingRow::rebuild);
    connect(m_model.get(), &MeetingRowModel::showsFoldersChanged, this, [this](bool shown) {
        if (auto *chip = qobject_cast<QHChip *>(m_folderChip.data()))
            chip->setPopoverShown(shown);
        updateHighlight();
    });
    rebuildParts();
    m_toldName = heardName();
    m_toldDescription = heardDescription();
}

bool MeetingRow::isHighlighted() const { return m_hovered || m_selected || m_showsMenu || m_showsContextMenu; }

void MeetingRow::setShowsMenu(bool shown)
{
    if (shown == m_showsMenu)
        return;
    m_showsMenu = shown;
    m_menuAnchor->setPresented(shown);
    updateHighlight();
}

void MeetingRow::setHoveredForDisplay(bool hovered)
{
    if (m_preview)
        m_preview->hoverChanged(hovered);
    else
        setHovered(hovered);
}

void MeetingRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    updateHighlight();
}

QSize MeetingRow::sizeHint() const { return QSize(640, 60); }

QString MeetingRow::heardName() const
{
    QStringList parts{m_model->title(), m_model->subtitle()};
    // The tail as it reads now: the meeting recorded, or the phrase its shimmer shows. A
    // stalled tail is the description, with why.
    const MeetingRowStatus status = m_model->status();
    if (status.kind == MeetingRowStatus::Kind::Live) {
        parts << status.text;
    } else if (status.kind == MeetingRowStatus::Kind::Progress) {
        const auto *shimmer = m_status->findChild<ShimmerText *>();
        if (const QString phrase = shimmer ? shimmer->currentPhrase() : status.phrases.value(0); !phrase.isEmpty())
            parts << phrase;
    }
    if (const auto count = m_model->taskCount())
        parts << MeetingRowModel::taskCountHelp(*count);
    return parts.join(QStringLiteral(", "));
}

void MeetingRow::rebuild()
{
    rebuildParts();
    // The row is one element named by its title, subtitle and tail: a reader keeps the name it
    // read, so a new one (renamed, the notes done) is told once.
    if (const QString name = heardName(); name != m_toldName) {
        m_toldName = name;
        qhAccessibleNameChanged(this);
    }
    // Another failure can leave the name as it was and change only why.
    if (const QString description = heardDescription(); description != m_toldDescription) {
        m_toldDescription = description;
        qhAccessibleDescriptionChanged(this);
    }
}

QString MeetingRow::heardDescription() const
{
    const MeetingRowStatus status = m_model->status();
    if (status.kind != MeetingRowStatus::Kind::Stalled)
        return QString();
    return status.reason.isEmpty() ? status.text : status.text + u' ' + status.reason;
}

void MeetingRow::rebuildParts()
{
    m_title->setText(m_model->title());
    m_subtitle->setText(m_model->subtitle());
    rebuildStatus();
    const auto count = m_model->taskCount();
    m_taskCount->setVisible(count.has_value());
    if (count)
        m_taskCount->setCount(*count);
    if (m_recording)
        m_recording->setVisible(m_model->showsRecording());
    updateHighlight();
}

void MeetingRow::rebuildStatus()
{
    const MeetingRowStatus status = m_model->status();
    if (m_statusBuilt && status == m_shownStatus)
        return;
    // From one stage of the work to the next the caption stays: it takes the new phrases and
    // carries its count of advances on, rather than starting over at the first.
    if (m_statusBuilt && status.kind == MeetingRowStatus::Kind::Progress && m_shownStatus.kind == MeetingRowStatus::Kind::Progress) {
        if (auto *caption = m_status->findChild<ShimmerText *>()) {
            m_shownStatus = status;
            caption->setPhrases(status.phrases);
            updateHighlight();
            return;
        }
    }
    m_statusBuilt = true;
    m_shownStatus = status;
    if (TooltipModifier *why = TooltipModifier::of(m_status))
        why->setContent({});
    while (QLayoutItem *item = m_statusLayout->takeAt(0)) {
        // The action pressed may be among them and still inside its click: it goes later.
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    const auto label = [this](const QString &text) {
        auto *l = new RowLabel(text, subtitleStyle(), QHColor::foreground, m_status);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_statusLayout->addWidget(l);
        return l;
    };
    MeetingRowServices &services = m_model->services();
    Clock &clock = services.clock ? *services.clock : SystemClock::monotonic();
    const auto button = [this, &clock](const QString &title, std::function<void()> perform) {
        auto *b = new InlineRowActionButton(title, subtitleStyle(), m_status, clock);
        connect(b, &QAbstractButton::clicked, this, std::move(perform));
        m_statusLayout->addWidget(b, 0, Qt::AlignVCenter);
    };
    switch (status.kind) {
    case MeetingRowStatus::Kind::None:
        break;
    case MeetingRowStatus::Kind::Live:
        label(MeetingRowStatus::separator() + status.text);
        break;
    case MeetingRowStatus::Kind::Progress:
        label(MeetingRowStatus::separator());
        m_statusLayout->addWidget(new ShimmerText(status.phrases, std::chrono::seconds(7), subtitleStyle(), std::nullopt, m_status, clock));
        break;
    case MeetingRowStatus::Kind::WriteNotes:
        label(MeetingRowStatus::separator());
        button(tr("Write notes"), [this] { m_model->writeNotes(); });
        break;
    case MeetingRowStatus::Kind::Stalled:
        label(MeetingRowStatus::separator() + status.text);
        // The labels let the pointer through: the tail itself tells why, on hover.
        TooltipModifier::set(m_status, {status.reason, std::nullopt});
        if (status.offersRetry) {
            label(QStringLiteral(" "));
            button(tr("Retry"), [this] { m_model->retry(); });
        }
        break;
    }
    updateHighlight();
}

void MeetingRow::updateHighlight()
{
    const bool lit = isHighlighted();
    m_highlight->animateTo(lit ? 1 : 0, rowEase(0.15), QHReducedMotion::Fade);
    // The subtitle's ink with the status tail's actions and shimmer, the tile's dimming, the
    // folder chip's active look and the task count follow the highlight's curve (applyHighlight);
    // the tile of another kind takes the new state at once.
    // The tile rests dimmed; a tile of another kind hears it through the "dimmed" property.
    if (!qobject_cast<MeetingAppTile *>(m_tile)) {
        m_tile->setProperty("dimmed", !lit);
        m_tile->update();
    }
    if (auto *chip = qobject_cast<QHChip *>(m_folderChip.data()))
        chip->setActive(lit);
    m_reveal->animateTo(m_hovered || m_showsMenu ? 1 : 0, rowEase(0.2), QHReducedMotion::Fade);
    // Lit while its menu is open, also once the pointer has gone into the menu.
    if (QHIconButtonStyle style = m_more->buttonStyle(); style.isActive != m_showsMenu) {
        style.isActive = m_showsMenu;
        m_more->setButtonStyle(style);
    }
    applyHighlight();
    applyReveal();
}

void MeetingRow::applyHighlight()
{
    // The whole title block rests at 0.7, the status tail's shimmer and actions with it.
    const double lit = std::clamp(m_highlight->value(), 0.0, 1.0);
    m_titleOpacity->setOpacity(0.7 + 0.3 * lit);
    m_subtitle->setColor(QHColor::foreground, QHColor::neutral500, lit);
    for (auto *label : m_status->findChildren<RowLabel *>(Qt::FindDirectChildrenOnly))
        label->setColor(QHColor::foreground, QHColor::neutral500, lit);
    // The tail's actions and its shimmer take the line's ink as it goes.
    const QHDynamicColor ink = subtitleInk(lit);
    for (auto *action : m_status->findChildren<InlineRowActionButton *>(Qt::FindDirectChildrenOnly))
        action->setRestColor(ink);
    QPalette palette = m_status->palette();
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QColor shimmerInk = mixColors(QHColor::foreground.resolve(look), QHColor::neutral500.resolve(look), lit);
    if (palette.color(QPalette::WindowText) != shimmerInk) {
        palette.setColor(QPalette::WindowText, shimmerInk);
        m_status->setPalette(palette);
    }
    if (auto *tile = qobject_cast<MeetingAppTile *>(m_tile)) {
        tile->setDimming(1 - lit);
        tile->setProperty("dimmed", lit < 1);
    }
    if (auto *chip = qobject_cast<QHChip *>(m_folderChip.data()))
        chip->setActiveShown(lit);
    m_taskCount->setHighlight(lit);
    update();
}

void MeetingRow::applyReveal()
{
    // Hidden but in place without a task count; with one, the slot closes so the count sits
    // at the trailing edge.
    const double shown = m_reveal->value();
    m_more->setVisible(shown > 0);
    m_moreOpacity->setOpacity(shown);
    const int width = m_taskCount->isVisibleTo(this) ? int(std::lround(28 * shown)) : 28;
    m_moreFrame->setFixedWidth(width);
    // The slot clips the button at its trailing edge: it slides in from the row's end.
    m_more->move(width - 28, 0);
}

void MeetingRow::paintEvent(QPaintEvent *)
{
    const double lit = m_highlight->value();
    if (lit <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(lit);
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 12);
    p.fillPath(shape, QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

void MeetingRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_model->open();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MeetingRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateHighlight(); // the window's look is known now
}

void MeetingRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateHighlight();
}

void MeetingRow::hideEvent(QHideEvent *event)
{
    if (m_preview)
        m_preview->cancelPending();
    QWidget::hideEvent(event);
}

} // namespace qh

#include "moc_MeetingRow.cpp"
