#include "ui/meetings/ask/JoinSplitButton.h"

#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/people/ApplicationIcons.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh {

namespace {
constexpr int kHeight = 36;
constexpr double kTile = 22;
constexpr double kIcon = 14;
constexpr double kChevronPadding = 8;
} // namespace

// One half of the split button; the owner draws it.
// Not a kit control: one half of a split button; the owner draws both halves as one shape.
class JoinPart final : public QAbstractButton {
public:
    enum class Kind { main, chevron };
    JoinPart(Kind kind, JoinSplitButton *owner)
        : QAbstractButton(owner), kind(kind), owner(owner), fill(new QHHoverFill(this, QHHoverMotion::Spring150))
    {
        QHPointerModifier::attach(this);
        setFocusPolicy(Qt::TabFocus);
        // Tab stops here: the half the keyboard is on wears the kit's ring, or no one sees it.
        QHFocusRing::attach(this);
        connect(fill->tracker(), &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override
    {
        if (kind == Kind::chevron)
            return QSize(int(kIcon + 2 * kChevronPadding), kHeight);
        const double text = QFontMetricsF(QHTextStyle::bodyMedium.font()).horizontalAdvance(JoinSplitButton::tr("Join + Start"));
        return QSize(int(std::ceil(6 + kTile + 6 + text + 10)), kHeight);
    }
    Kind kind;
    JoinSplitButton *owner;
    QHHoverFill *fill;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        owner->paintPart(p, this, fill);
    }
};

QString JoinSplitButton::accessibleLabel(const std::optional<MeetingCatalog::PageMatch> &meeting)
{
    if (!meeting || MeetingCatalog::displayName(meeting->service).isEmpty())
        return tr("Join + Start");
    return tr("Join with %1 and start notes").arg(MeetingCatalog::displayName(meeting->service));
}

JoinSplitButton::Colors JoinSplitButton::colorsFor(bool isProminent)
{
    if (isProminent)
        return {&QHColor::primaryForeground, &QHColor::primary, nullptr, &QHColor::onPrimaryDivider, &QHColor::onPrimaryTile,
                &QHColor::onPrimaryHover, 0.6};
    return {&QHColor::foreground, &QHColor::background, &QHColor::border, &QHColor::border, &QHColor::backgroundTertiary,
            &QHColor::rowActionHover, 0.8};
}

JoinSplitButton::JoinSplitButton(QUrl link, MeetingCalendarEvent event, bool isHappeningNow, bool isProminent,
                                 MeetingCoordinator &coordinator, QWidget *parent)
    : QWidget(parent)
    , m_link(std::move(link))
    , m_event(std::move(event))
    , m_happeningNow(isHappeningNow)
    , m_prominent(isProminent)
    , m_coordinator(coordinator)
    , m_main(new JoinPart(JoinPart::Kind::main, this))
    , m_chevron(new JoinPart(JoinPart::Kind::chevron, this))
    , m_anchor(nullptr)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1); // the divider
    row->addWidget(m_main);
    row->addWidget(m_chevron);
    m_main->setAccessibleName(accessibleLabel(m_event.meeting));
    m_chevron->setAccessibleName(tr("More ways to join"));

    m_anchor = new QHPopoverAnchor(m_chevron, QHPopoverAlignment::Trailing, 200, nullptr);
    m_anchor->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        menu.items = menuItems();
        menu.level = 0;
        menu.highlightsFirst = false;
        return menu;
    });
    connect(m_anchor, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) {
        if (m_showsMenu != presented) {
            m_showsMenu = presented;
            refresh();
        }
    });
    connect(m_main, &QAbstractButton::clicked, this, &JoinSplitButton::joinAndStart);
    connect(m_chevron, &QAbstractButton::clicked, this, [this] { setShowsMenu(!m_showsMenu); });
    connect(&m_coordinator, &MeetingCoordinator::stateChanged, this, [this] {
        refresh();
        followInMenu();
    });
    refresh();
}

JoinSplitButton::~JoinSplitButton() = default;

void JoinSplitButton::setHappeningNow(bool now)
{
    if (m_happeningNow == now)
        return;
    m_happeningNow = now;
    refresh();
    followInMenu();
}

void JoinSplitButton::followInMenu()
{
    // The open menu's rows change in place ("Take Notes" once the meeting begins, or while a
    // recording runs), keeping the row under the pointer.
    if (m_showsMenu)
        m_anchor->updateMenu();
}

void JoinSplitButton::setProminent(bool prominent)
{
    if (m_prominent == prominent)
        return;
    m_prominent = prominent;
    refresh();
}

void JoinSplitButton::setProviderIconPainter(ProviderIconPainter painter)
{
    m_iconPainter = std::move(painter);
    update();
}

void JoinSplitButton::setShowsMenu(bool shows)
{
    if (m_showsMenu == shows)
        return;
    m_showsMenu = shows;
    m_anchor->setPresented(shows);
    refresh();
}

QList<QHMenuItem> JoinSplitButton::menuItems()
{
    QPointer<JoinSplitButton> self = this;
    QHMenuItem::Action join;
    join.id = QStringLiteral("join");
    join.title = tr("Join Meeting");
    join.icon = QStringLiteral("video");
    join.perform = [self] {
        if (self)
            self->joinOnly();
    };
    QHMenuItem::Action notes;
    notes.id = QStringLiteral("notes");
    notes.title = tr("Take Notes");
    notes.icon = QStringLiteral("disc2");
    notes.isEnabled = isTakeNotesEnabled(m_coordinator.state(), m_happeningNow);
    notes.perform = [self] {
        if (self)
            self->takeNotes();
    };
    return {QHMenuItem{join}, QHMenuItem{notes}};
}

void JoinSplitButton::joinAndStart()
{
    if (!isMainEnabled(m_coordinator.state()))
        return;
    // The coordinator's join rule opens only an https page the catalogue knows as a meeting's, and
    // arms notes when it is idle with the models ready.
    (void)m_coordinator.handle(meetings::MeetingNoticeAction::join(m_link, true));
}

void JoinSplitButton::joinOnly() { (void)m_coordinator.handle(meetings::MeetingNoticeAction::join(m_link, false)); }

void JoinSplitButton::takeNotes()
{
    if (!isTakeNotesEnabled(m_coordinator.state(), m_happeningNow))
        return;
    // Notes of this event, not of whichever event the start time falls in.
    (void)m_coordinator.start(std::nullopt, m_event, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
}

void JoinSplitButton::refresh()
{
    m_main->setEnabled(isMainEnabled(m_coordinator.state()));
    static_cast<JoinPart *>(m_chevron)->fill->setActive(m_showsMenu);
    update();
    m_main->update();
    m_chevron->update();
}

QSize JoinSplitButton::sizeHint() const
{
    return QSize(m_main->sizeHint().width() + 1 + m_chevron->sizeHint().width(), kHeight);
}

void JoinSplitButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const Colors c = colorsFor(m_prominent);
    const QRectF r(rect());
    const QPainterPath shape = QHShapeTokens::roundedRect(r, 8);
    p.fillPath(shape, c.fill->resolve(look));
    const double dividerX = m_main->geometry().right() + 1;
    p.fillRect(QRectF(dividerX, (r.height() - 20) / 2, 1, 20), c.divider->resolve(look));
    if (c.border) {
        const QPainterPath edge = QHShapeTokens::roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7.5);
        p.setPen(QPen(c.border->resolve(look), 1));
        p.drawPath(edge);
    }
}

void JoinSplitButton::paintPart(QPainter &p, QAbstractButton *part, QHHoverFill *fill)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const Colors c = colorsFor(m_prominent);
    const QRectF r(part->rect());
    // The hover fill stays inside the container's rounded corners.
    const QPainterPath container = QHShapeTokens::roundedRect(QRectF(rect()).translated(-part->pos()), 8);
    QPainterPath plain;
    plain.addRect(r);
    fill->paint(p, plain.intersected(container), c.hover->resolve(look));
    // The ring goes round the half alone, inside the container's corners.
    QPainterPath inner;
    inner.addRect(r.adjusted(1, 1, -1, -1));
    QHFocusRing::paint(p, part,
                       inner.intersected(QHShapeTokens::roundedRect(QRectF(rect()).translated(-part->pos()).adjusted(1, 1, -1, -1), 7)));
    const QColor ink = c.text->resolve(look);
    if (part == m_chevron) {
        QColor chevron = ink;
        chevron.setAlphaF(chevron.alphaF() * c.chevronOpacity);
        QHIcon::paint(p, QRectF((r.width() - kIcon) / 2, (r.height() - kIcon) / 2, kIcon, kIcon), QHIconName::chevronDown,
                      chevron, {kIcon, 2.25, false});
        return;
    }
    p.setOpacity(isMainEnabled(m_coordinator.state()) ? 1.0 : 0.5);
    const QRectF tile(6, (r.height() - kTile) / 2, kTile, kTile);
    const QPainterPath tilePath = QHShapeTokens::roundedRect(tile, 5);
    p.fillPath(tilePath, c.tile->resolve(look));
    const QRectF icon(tile.center() - QPointF(kIcon / 2, kIcon / 2), QSizeF(kIcon, kIcon));
    const std::optional<MeetingCatalog::Service> service =
        m_event.meeting ? std::optional(m_event.meeting->service) : std::nullopt;
    if (m_iconPainter) {
        m_iconPainter(p, icon, service, ink);
    } else {
        // The service's installed application, its shipped image, or the video glyph; no host.
        ApplicationIconCache &cache = ApplicationIconCache::shared();
        const ProviderIconChoice choice = chooseProviderIcon(
            service, std::nullopt, [&cache](const QString &id) { return cache.icon(id); }, shippedProviderImage);
        paintProviderIcon(p, icon, choice, ink);
    }
    p.setFont(QHTextStyle::bodyMedium.font());
    p.setPen(ink);
    p.drawText(QRectF(tile.right() + 6, 0, r.width() - tile.right() - 6 - 10, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               tr("Join + Start"));
}

} // namespace qh

#include "moc_JoinSplitButton.cpp"
