/*
 * Remembers which feature tips are done, lays out and paints the tip card, and shows or hides that
 * card as the store's state changes. Closing a card does not hide it directly: the card's signal
 * makes the view invalidate the tip, the store saves that and emits statusChanged, and the view's
 * follow() fades the card out. Showing a view counts one display in the store, which may retire
 * the tip at once while its card is still up. Signals are handled inside the call that emits them,
 * so state is updated before each emit or store call that can lead back into follow().
 */
#include "ui/design/controls/QHTips.h"

#include "core/AppDefaults.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/SpokenText.h"
#include "ui/design/controls/TooltipModifier.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

constexpr double cardPadding = 16;
constexpr double cardSpacing = 12;
constexpr double cardRadius = 12;
constexpr double iconSquare = 32;
constexpr double iconSquareRadius = 8;
constexpr double iconSize = 18;
constexpr double textTopWithIcon = 6;
constexpr double lineSpacing = 2;

// These names are the saved form that the store's constructor reads back. Changing one would make
// entries already saved under the old name load as actionPerformed, the fallback on both sides.
QString reasonName(QHTipStore::Reason reason)
{
    switch (reason) {
    case QHTipStore::Reason::tipClosed: return QStringLiteral("tipClosed");
    case QHTipStore::Reason::displayCountExceeded: return QStringLiteral("displayCountExceeded");
    case QHTipStore::Reason::actionPerformed: break;
    }
    return QStringLiteral("actionPerformed");
}

class QHTipCardAccessible : public QAccessibleWidget {
public:
    explicit QHTipCardAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override
    {
        auto *card = static_cast<QHTipCard *>(widget());
        if (t == QAccessible::Name)
            return card->title();
        if (t == QAccessible::Description)
            return card->message().value_or(QString());
        return QAccessibleWidget::text(t);
    }
};

} // namespace

// ---- QHTipStore --------------------------------------------------------------------------------

QHTipStore::QHTipStore(AppDefaults *defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    if (!defaults)
        return;
    // Each entry is the reason, a slash and the tip id. The split is at the first slash, so an id
    // may contain slashes itself: "tipClosed/a/b" gives tipClosed for the id "a/b". Entries with
    // no slash or nothing before it are skipped.
    for (const QString &entry : defaults->stringListValue(QString::fromLatin1(settingsKey))) {
        const qsizetype slash = entry.indexOf(QLatin1Char('/'));
        if (slash <= 0)
            continue;
        const QString reason = entry.left(slash);
        m_invalidated.insert(entry.mid(slash + 1), reason == u"tipClosed"              ? Reason::tipClosed
                                                   : reason == u"displayCountExceeded" ? Reason::displayCountExceeded
                                                                                       : Reason::actionPerformed);
    }
}

// Invalidation wins over eligibility, and an id in neither container counts as available, so tips
// need no registration.
QHTipStore::Status QHTipStore::status(const QString &tipId) const
{
    if (m_invalidated.contains(tipId))
        return Status::invalidated;
    return m_ineligible.contains(tipId) ? Status::pending : Status::available;
}

void QHTipStore::setEligible(const QString &tipId, bool eligible)
{
    // The signal depends on the resulting status, not on the flag. Making a closed tip ineligible
    // emits nothing, since it stays invalidated, but the flag is kept and resetAll() would then
    // report the tip as pending.
    const Status before = status(tipId);
    if (eligible)
        m_ineligible.remove(tipId);
    else
        m_ineligible.insert(tipId);
    if (status(tipId) != before)
        Q_EMIT statusChanged(tipId, status(tipId));
}

void QHTipStore::invalidate(const QString &tipId, Reason reason)
{
    if (const auto found = m_invalidated.constFind(tipId); found != m_invalidated.constEnd()) {
        // A showing that used the tip up keeps its card on screen until the page is left; the
        // user closing it or doing what it asks must still take it away, so their reason
        // replaces the count's. Any other reason stays the first one.
        if (*found != Reason::displayCountExceeded || reason == Reason::displayCountExceeded)
            return;
    }
    // The map and the settings change before the signal, so a listener asking for the reason gets
    // the new one. The signal also goes out when only the reason changed: a view still holding a
    // card whose count ran out needs it to let the card go.
    m_invalidated.insert(tipId, reason);
    store();
    Q_EMIT statusChanged(tipId, Status::invalidated);
}

std::optional<QHTipStore::Reason> QHTipStore::invalidationReason(const QString &tipId) const
{
    const auto found = m_invalidated.constFind(tipId);
    if (found == m_invalidated.constEnd())
        return std::nullopt;
    return *found;
}

void QHTipStore::noteDisplayed(const QHTip &tip)
{
    // A missing id starts at 0, so the first showing counts as 1. With a limit of 1 the tip is
    // therefore invalidated during its first showing, and only the view's own rule keeps the card
    // up.
    const int shown = ++m_displays[tip.id];
    if (tip.maxDisplayCount && shown >= *tip.maxDisplayCount)
        invalidate(tip.id, Reason::displayCountExceeded);
}

void QHTipStore::resetAll()
{
    // The ids are copied first because the map is emptied before any signal goes out. Listeners
    // then see every tip reset, and one that invalidates a tip again does not disturb the loop.
    const QList<QString> ids = m_invalidated.keys();
    m_invalidated.clear();
    m_displays.clear();
    store();
    for (const QString &id : ids)
        Q_EMIT statusChanged(id, status(id));
}

void QHTipStore::store()
{
    // Also covers settings destroyed before the store, as the QPointer is null by then.
    if (!m_defaults)
        return;
    QStringList entries;
    for (auto it = m_invalidated.constBegin(); it != m_invalidated.constEnd(); ++it)
        entries.append(reasonName(it.value()) + QLatin1Char('/') + it.key());
    // QHash has no defined order; sorting makes the same state give the same saved list.
    entries.sort();
    m_defaults->setValue(QString::fromLatin1(settingsKey), entries);
}

// ---- QHTipCard ---------------------------------------------------------------------------------

QHTipCard::QHTipCard(const QString &title, const std::optional<QString> &message, std::optional<QHIconName> icon,
                     QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_message(message)
    , m_icon(icon)
    , m_close(new QHIconButton(QHIconName::x, QCoreApplication::translate("QHTipCard", "Close"),
                               QHIconButtonStyle{QHIconButtonStyle::Variant::muted, QHIconButtonStyle::Size::sm}, this))
{
    registerControlAccessible("qh::QHTipCard", [](QObject *o) -> QAccessibleInterface * {
        return new QHTipCardAccessible(static_cast<QWidget *>(o));
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    TooltipModifier::attach(m_close, TooltipContent{QCoreApplication::translate("QHTipCard", "Close"), std::nullopt},
                            TooltipDelay::immediate, TooltipStyle::standard);
    connect(m_close, &QAbstractButton::clicked, this, &QHTipCard::closeRequested);
}

void QHTipCard::changed()
{
    // New text may wrap to another number of lines, so the parent layout has to ask for the height
    // again.
    updateGeometry();
    m_close->setGeometry(layoutFor(width()).close.toAlignedRect());
    update();
}

void QHTipCard::setTitle(const QString &title)
{
    m_title = title;
    changed();
}

void QHTipCard::setMessage(const std::optional<QString> &message)
{
    m_message = message;
    changed();
}

void QHTipCard::setIcon(std::optional<QHIconName> icon)
{
    m_icon = icon;
    changed();
}

// The single source of the card's geometry: the height queries, the close button's placement and
// the painting all use it, so they agree for a given width. With an icon the text starts at x = 16
// + 32 + 12 = 60 and y = 16 + 6 = 22.
QHTipCard::Layout QHTipCard::layoutFor(int width) const
{
    Layout layout;
    const QSize closeSize = m_close->sizeHint();
    double x = cardPadding;
    if (m_icon) {
        layout.iconSquare = QRectF(x, cardPadding, iconSquare, iconSquare);
        x += iconSquare + cardSpacing;
    }
    const double closeLeft = width - cardPadding - closeSize.width();
    layout.close = QRectF(closeLeft, cardPadding, closeSize.width(), closeSize.height());
    // Kept at 1 or more, so a card too narrow for its parts still measures its text with a
    // positive width.
    const double textWidth = std::max(1.0, closeLeft - cardSpacing - x);
    double y = cardPadding + (m_icon ? textTopWithIcon : 0);
    const QSizeF title = QHTextLayout(m_title, QHTextStyle::bodySemibold).size(textWidth);
    layout.title = QRectF(x, y, textWidth, title.height());
    y += title.height();
    if (m_message) {
        y += lineSpacing;
        const QSizeF message = QHTextLayout(*m_message, QHTextStyle::body).size(textWidth);
        layout.message = QRectF(x, y, textWidth, message.height());
        y += message.height();
    }
    const double iconBottom = m_icon ? layout.iconSquare.bottom() : 0;
    // The tallest of text, icon and close button decides. An icon ends at 16 + 32 = 48, so a card
    // with one is at least 64 high. Rounding up keeps a fractional text height from being cut.
    layout.height = std::ceil(std::max({y, iconBottom, layout.close.bottom()}) + cardPadding);
    return layout;
}

int QHTipCard::heightForWidth(int width) const
{
    return int(layoutFor(width).height);
}

QSize QHTipCard::sizeHint() const
{
    const int w = 420;
    return {w, heightForWidth(w)};
}

QSize QHTipCard::minimumSizeHint() const
{
    const int w = 200;
    return {w, heightForWidth(w)};
}

void QHTipCard::resizeEvent(QResizeEvent *)
{
    m_close->setGeometry(layoutFor(width()).close.toAlignedRect());
}

void QHTipCard::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    const Layout layout = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), cardRadius),
                     QHColor::backgroundTertiary.resolve(context.appearance));
    if (m_icon) {
        painter.fillPath(QHShapeTokens::roundedRect(layout.iconSquare, iconSquareRadius),
                         QHColor::background.resolve(context.appearance));
        QHIcon::Options options;
        options.size = iconSize;
        QHIcon::paint(painter, layout.iconSquare, *m_icon, QHColor::foreground.resolve(context.appearance), options,
                      context.iconSize, context.iconStroke);
    }
    QHTextLayout(m_title, QHTextStyle::bodySemibold)
        .draw(painter, layout.title.topLeft(), layout.title.width(), QHColor::foreground.resolve(context.appearance));
    if (m_message)
        QHTextLayout(*m_message, QHTextStyle::body)
            .draw(painter, layout.message.topLeft(), layout.message.width(),
                  QHColor::neutral500.resolve(context.appearance));
}

// ---- QHTipView ---------------------------------------------------------------------------------

QHTipView::QHTipView(const QHTip &tip, QHTipStore &store, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_tip(tip)
    , m_store(&store)
    , m_card(new QHTipCard(tip.title, tip.message, tip.icon, this))
    , m_opacity(new QHAnimator(this, 0, clock))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    auto *effect = new QGraphicsOpacityEffect(m_card);
    effect->setOpacity(0);
    m_card->setGraphicsEffect(effect);
    // The value is clamped because a spring may run past its target.
    connect(m_opacity, &QHAnimator::valueChanged, this, [this, effect](double value) {
        effect->setOpacity(std::clamp(value, 0.0, 1.0));
        // Faded out: the view takes no space until the tip is due again.
        if (!m_available && value <= 0)
            setVisible(false);
    });
    // A tip that turns up on a page already on screen (a tour ended while the page was open) is
    // heard without the focus moving; one shown with its page is read with the page.
    QHNoticeAnnouncement::attach(
        this, [this] { return qhSpokenSentences({m_card->title(), m_card->message().value_or(QString())}); });
    connect(m_card, &QHTipCard::closeRequested, this, [this] {
        if (m_store)
            m_store->invalidate(m_tip.id, QHTipStore::Reason::tipClosed);
    });
    connect(&store, &QHTipStore::statusChanged, this, [this](const QString &id) {
        if (id == m_tip.id)
            follow(true);
    });
    follow(false);
}

double QHTipView::cardOpacity() const
{
    return std::clamp(m_opacity->value(), 0.0, 1.0);
}

// Restoring a minimised window does not count again: the spontaneous hide left m_displayed set.
void QHTipView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // On screen: one showing of the tip.
    if (m_available && !m_displayed && m_store) {
        // Set before the store is told: reaching the limit calls follow() from inside
        // noteDisplayed(), and without the flag the card would fade out as soon as it appeared.
        m_displayed = true;
        m_store->noteDisplayed(m_tip);
    }
}

void QHTipView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The page was left (not the window minimised): a tip whose showings are used up stays away.
    if (!event->spontaneous() && m_displayed) {
        // Cleared first, so follow() no longer keeps a used-up tip and hides the view, and the
        // hide event of a finished fade does not repeat this. A tip still available can be counted
        // again at the next show.
        m_displayed = false;
        follow(false);
    }
}

void QHTipView::follow(bool animated)
{
    const bool kept = m_displayed && m_store
                      && m_store->invalidationReason(m_tip.id) == QHTipStore::Reason::displayCountExceeded;
    const bool available = m_store && (m_store->isAvailable(m_tip.id) || kept);
    // The unanimated calls go on even when nothing changed: at construction a tip that is not due
    // matches the initial false, yet the view must still be hidden explicitly or it would appear
    // with its parent.
    if (available == m_available && animated)
        return;
    // Must precede setVisible(true), whose show event counts a showing only when m_available is
    // set.
    m_available = available;
    // At construction a due tip is left to show with its parent: showing a view that has no
    // parent yet would open it as a window of its own.
    if (available && animated)
        setVisible(true);
    if (animated) {
        m_opacity->animateTo(available ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
    } else {
        m_opacity->setValue(available ? 1 : 0);
        static_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect())->setOpacity(available ? 1 : 0);
    }
    // Covers a change made without a running animation; during a fade the valueChanged handler
    // hides the view once the value reaches 0.
    if (!available && !m_opacity->isRunning())
        setVisible(false);
}

} // namespace qh

#include "moc_QHTips.cpp"
