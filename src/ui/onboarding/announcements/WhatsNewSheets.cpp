/*
 * Builds the two announcement cards, one that pages through entries and one that lists them as
 * pressable rows, on a shared base that fits the card's height to its window and keeps the border
 * topmost. The paging card rebuilds its whole page for each entry and fades it in; the listing
 * card is built once in its constructor. Both draw an entry's illustration through the same hero
 * widget, full size or as a thumbnail. Button presses leave through the callbacks in Actions,
 * where an unset callback makes the press do nothing, and nothing here closes a card. Each card
 * calls adjustSize() after filling its layout, because the base takes its height from that layout.
 */
#include "ui/onboarding/announcements/WhatsNewSheets.h"

#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHDarkArt.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHPopupCard.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/shell/MainWindowTypes.h"
#include "ui/onboarding/announcements/FeatureScenes.h"
#include "ui/onboarding/scenes/ScenePieces.h"
#include "ui/design/controls/QHShortcut.h"

#include <QCoreApplication>
#include <QApplication>
#include <QChildEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// Looked up when the text is built, so texts already on a card keep the language they were made
// in. With no translation found, Qt hands back the English.
QString sheetText(const char *english)
{
    return QCoreApplication::translate("WhatsNewSheets", english);
}

QHButtonStyle sheetButton(QHButtonStyle::Variant variant)
{
    return {variant, QHButtonStyle::Size::md, QHButtonStyle::Shape::rounded, false, false};
}

// Return and Enter press `button` while focus is anywhere in `sheet`, except on another of the
// sheet's buttons the user tabbed to: that one is pressed, as a focused button is on this
// desktop and on the application's dialog cards, so "Learn More" or a row is not passed over
// for the action that closes the sheet.
void makeDefaultButton(QWidget *sheet, const std::function<QAbstractButton *()> &button)
{
    // Qt has separate key codes for the main Return key and the keypad's Enter, so each needs its
    // own shortcut.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // The context limits the shortcut to focus on the sheet or inside it, so Return elsewhere
        // in the window is left alone. The sheet owns the shortcut.
        auto *shortcut = new QHShortcut(QKeySequence(key), sheet, Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, sheet, [sheet, button] {
            if (pressFocusedButton(sheet))
                return;
            // The button is asked for at each press instead of being captured once, since a page
            // turn replaces the buttons and a kept pointer would point to a deleted one. A null or
            // disabled button means that nothing is pressed.
            if (QAbstractButton *b = button(); b && b->isEnabled())
                b->click();
        });
    }
}

// A point: the check mark (drawn here, so that no assistive technology meets it) beside the
// wrapped text, resting on its first line.
class WhatsNewPointRow final : public QWidget {
public:
    WhatsNewPointRow(const QString &point, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        // The left margin of 24 is the mark's 14 and a gap of 10. paintEvent() draws the mark in
        // that strip, so the two must change together.
        layout->setContentsMargins(14 + 10, 0, 0, 0);
        layout->addWidget(new ListText(point, QHTextStyle::body, QHColor::foreground, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The mark rests on the text's first baseline, as a glyph of the line would.
        const double baseline = QHTextStyle::body.textShift() + QFontMetricsF(QHTextStyle::body.font()).ascent();
        // The square's bottom edge is the baseline: with a baseline at 17 the mark runs from 3 to
        // 17.
        QHIcon::paint(p, QRectF(0, baseline - 14, 14, 14), QHIconName::check,
                      QHColor::success.resolve(AppAppearanceAnchor::appearanceOf(this)), {14.0, 2.5, false}, 14);
    }
};

} // namespace

// --- WhatsNewHero ---

WhatsNewHero::WhatsNewHero(WhatsNewEntry::Scene scene, bool compact, QWidget *parent)
    : QWidget(parent), m_scene(scene), m_compact(compact)
{
    // Lets a press on a thumbnail go through to the row under it, which is the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    installHiddenSceneAccessibility();
    // release() gives up the smart pointer's ownership, and setParent() on the next line hands the
    // scene to this widget, which deletes it with its other children.
    m_art = makeFeatureScene(scene).release();
    m_art->setParent(this);
    // Drawn scaled by paintEvent; the scene widget itself stays out of sight.
    m_art->setAttribute(Qt::WA_DontShowOnScreen);
    m_art->hide();
}

WhatsNewHero::~WhatsNewHero() = default;

// The scale applies to the scene's own size hint and the offset is in the hero's pixels, not
// scaled. The values are set by hand for each scene, so a new scene needs a case here for both
// sizes.
WhatsNewHero::Placement WhatsNewHero::placement(WhatsNewEntry::Scene scene, bool compact)
{
    using S = WhatsNewEntry::Scene;
    switch (scene) {
    case S::MeetingsSetup:
    case S::InstantDictation: return {compact ? 0.32 : 1.0, 0};
    case S::NewLook: return {compact ? 0.17 : 0.52, compact ? 4.0 : 12.0};
    case S::MeetingsLibrary: return {compact ? 0.22 : 0.62, compact ? 4.0 : 10.0};
    case S::Anywhere: return {compact ? 0.24 : 0.7, 0};
    case S::EveryDetail: return {compact ? 0.24 : 0.62, 0};
    case S::Scratchpad: return {compact ? 0.32 : 0.95, 0};
    }
    // Reached for a value outside the cases above: natural size, centred.
    return {};
}

// Scales the scene's size hint and centres it, moved down by the offset. In a 500 by 244 hero, a
// 400 by 200 scene at scale 0.52 and offset 12 becomes 208 by 104 around (250, 134), so its top
// left is (146, 82).
QRectF WhatsNewHero::sceneRect() const
{
    const Placement place = placement(m_scene, m_compact);
    const QSizeF natural = m_art->sizeHint();
    const QSizeF scaled = natural * place.scale;
    const QPointF centre = QRectF(rect()).center() + QPointF(0, place.offset);
    return {centre.x() - scaled.width() / 2, centre.y() - scaled.height() / 2, scaled.width(), scaled.height()};
}

void WhatsNewHero::setCornerRadii(double top, double bottom)
{
    m_topRadius = top;
    m_bottomRadius = bottom;
    update();
}

void WhatsNewHero::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Set before any painting, so that the backdrop and a scene larger than the frame are both cut
    // to the rounded shape.
    p.setClipPath(QHShapeTokens::roundedRect(bounds, QHCornerRadii{m_topRadius, m_topRadius, m_bottomRadius, m_bottomRadius}));
    QHDarkArt::paint(p, bounds.size());
    const QRectF target = sceneRect();
    const double scale = placement(m_scene, m_compact).scale;
    // Translation comes before scaling because sceneRect() is in the hero's pixels; the other way
    // round, the position would be scaled too.
    p.translate(target.topLeft());
    p.scale(scale, scale);
    // DrawChildren without DrawWindowBackground keeps the scene from filling its own background
    // over the dark backdrop.
    m_art->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

// --- AnnouncementSheetOutline ---

AnnouncementSheetOutline::AnnouncementSheetOutline(QWidget *sheet) : QWidget(sheet)
{
    installHiddenSceneAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AnnouncementSheetOutline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 16 radius matches the fill in AnnouncementSheet::paintEvent(); with different values the
    // line would leave the card's edge at the corners.
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 16);
    p.setClipPath(shape);
    p.strokePath(shape, QPen(QHColor::border.resolve(AppAppearanceAnchor::appearanceOf(this)), 2)); // 1 inside once clipped
}

// --- AnnouncementSheet ---

AnnouncementSheet::AnnouncementSheet(QWidget *parent) : QWidget(parent)
{
    // The ChildAdded event for the outline itself arrives while m_outline is still null, which is
    // why event() tests the pointer before raising it.
    m_outline = new AnnouncementSheetOutline(this);
    // A parent given to the constructor is set while the object is still a plain QWidget, so this
    // class's event() does not see that ParentChange and the filter has to be installed here.
    if (parent)
        parent->installEventFilter(this);
    setProperty("qhModalShadowRadius", 16.0);
    setFixedWidth(sheetWidth);
    setFocusPolicy(Qt::StrongFocus);
}

// adjustSize() gets the card's height from here. For texts that need 700 in a window 600 high, the
// result is 600 - 2 * 16 = 568, or the layout's minimum if that is larger; in a window 800 high it
// stays 700. A sheet that is a window of its own is not limited this way.
QSize AnnouncementSheet::sizeHint() const
{
    const QLayout *column = layout();
    if (!column)
        return QWidget::sizeHint();
    // A layout's own size hint lays the wrapping texts out on one line each.
    int height = column->hasHeightForWidth() ? column->totalHeightForWidth(sheetWidth) : column->totalSizeHint().height();
    if (const QWidget *window = parentWidget(); window && !isWindow() && window->height() > 0)
        height = std::min(height, std::max(window->height() - 2 * windowMargin, column->totalMinimumSize().height()));
    return {sheetWidth, height};
}

bool AnnouncementSheet::event(QEvent *event)
{
    // The height follows the room of whatever the sheet is placed in.
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        // Installing the filter again on the same parent does not double it, as Qt drops the
        // earlier registration first.
        parentWidget()->installEventFilter(this);
        adjustSize();
    }
    // Whatever the card is given later (a page turned in) stays under its border.
    if (event->type() == QEvent::ChildAdded && m_outline && static_cast<QChildEvent *>(event)->child() != m_outline)
        m_outline->raise();
    return QWidget::event(event);
}

bool AnnouncementSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The comparison with the current parent matters after a move: the filter stays on the former
    // parent, whose resizes must no longer change the sheet.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        adjustSize();
    return QWidget::eventFilter(watched, event);
}

// Focus goes to the sheet itself and not to a button, so Return falls to the default button until
// the user tabs. Focus already inside the sheet is left where it is.
void AnnouncementSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Its window coming back from minimised (shown before it is active) leaves the keyboard be.
    if (!event->spontaneous() && !hasFocus() && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

// Fills just the rounded shape, leaving the corners outside it unpainted. The border is not drawn
// here, since children such as the hero would cover it.
void AnnouncementSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 16), QHColor::background.resolve(look));
}

void AnnouncementSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The outline is in no layout, so it has to be given the card's size by hand.
    m_outline->setGeometry(rect());
}

// --- WhatsNewView ---

WhatsNewView::WhatsNewView(QList<WhatsNewEntry> entries, Actions actions, QWidget *parent)
    : AnnouncementSheet(parent), m_entries(std::move(entries)), m_actions(std::move(actions)), m_turn(new QHAnimator(this, 1))
{
    // An entry is required: with an empty list currentEntry() would ask for index -1.
    Q_ASSERT(!m_entries.isEmpty());
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    makeDefaultButton(this, [this] { return static_cast<QAbstractButton *>(m_action); });
    // Connected once for all pages, so it looks up the current page's effect on each change. A
    // page without an effect, such as the first one, is left alone.
    connect(m_turn, &QHAnimator::valueChanged, this, [this](double v) {
        if (auto *fade = m_page ? qobject_cast<QGraphicsOpacityEffect *>(m_page->graphicsEffect()) : nullptr)
            fade->setOpacity(v);
    });
    // The effect is needed just for the turn. Passing null deletes it, and the page then paints
    // directly again.
    connect(m_turn, &QHAnimator::finished, this, [this] {
        if (m_page)
            m_page->setGraphicsEffect(nullptr);
    });
    buildPage();
}

const WhatsNewEntry &WhatsNewView::currentEntry() const
{
    return m_entries.at(std::min<qsizetype>(m_index, m_entries.size() - 1));
}

QString WhatsNewView::counterText() const
{
    if (m_entries.size() < 2)
        return {};
    return sheetText("%1 of %2").arg(m_index + 1).arg(m_entries.size());
}

QUrl WhatsNewView::releaseNotesUrl() const
{
    return HelpLinks::releaseNotesURL(currentEntry().version, m_actions.languageCode.isEmpty() ? QStringLiteral("en") : m_actions.languageCode);
}

QHAnimation WhatsNewView::pageTurnAnimation(bool reduceMotion)
{
    // The animated value drives opacity alone, so both choices are a fade and differ in timing: a
    // 0.12 ease-out under reduce motion, a spring otherwise.
    return reduceMotion ? QHAnimation::timingCurve(QHMotion::easeOut, 0.12) : QHMotion::quickSpring();
}

void WhatsNewView::next()
{
    // Keeps m_index at or below the last entry, which counterText() and the test for "Next" in
    // buildPage() rely on.
    if (m_index >= m_entries.size() - 1)
        return;
    ++m_index;
    const bool reduce = env::value(this, qhReduceMotion);
    // Recorded before the early return for static rendering, so lastPageTurn() reports the turn
    // even when nothing is animated.
    m_lastTurn = pageTurnAnimation(reduce);
    // The new page replaces the old as a whole, fading in. A focus on the old page (the "Next"
    // just pressed) goes to the new one's "Next", or its action button on the last page, so the
    // keyboard pages on and Return still acts.
    const bool focusOnPage = m_page && m_page->isAncestorOf(QApplication::focusWidget());
    // The focus test above has to come first, because this call replaces m_page and its buttons.
    buildPage();
    if (focusOnPage)
        (m_next ? m_next : m_action)->setFocus(Qt::TabFocusReason);
    // Without animation the page must not get the effect below, which would leave it at opacity 0.
    if (env::value(this, qhStaticRendering))
        return;
    auto *fade = new QGraphicsOpacityEffect(m_page);
    fade->setOpacity(0);
    m_page->setGraphicsEffect(fade);
    // The animator is created at 1 and each turn runs to 1, so it is put back to 0 for the run to
    // have a distance to cover.
    m_turn->setValue(0);
    m_turn->run(1, m_lastTurn);
}

void WhatsNewView::buildPage()
{
    if (m_page) {
        m_column->removeWidget(m_page);
        // Deletion is deferred because next() runs inside the clicked signal of a button on this
        // very page; deleting the page at once would destroy the sender in the middle of its
        // signal.
        m_page->deleteLater();
    }
    const WhatsNewEntry &entry = currentEntry();
    auto *page = new QWidget(this);
    m_page = page;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_hero = new WhatsNewHero(entry.scene, false, page);
    m_hero->setFixedSize(sheetWidth, heroHeight);
    // The top corners follow the card's 16; the bottom ones are square because the texts continue
    // below.
    m_hero->setCornerRadii(16, 0);
    layout->addWidget(m_hero);
    const QString close = sheetText("Close");
    m_close = new QHIconButton(QHIconName::x, close, {.role = QHIconButtonStyle::Role::frostedClose}, page);
    TooltipModifier::attach(m_close, {close, std::nullopt});
    connect(m_close, &QAbstractButton::clicked, this, [action = m_actions.onClose] {
        if (action)
            action();
    });
    // The button floats over the hero and is in no layout, so it is placed by hand at x = 500 - 16
    // - 28 = 456, y = 16.
    m_close->move(sheetWidth - 16 - 28, 16);
    m_close->raise();

    auto *text = new QVBoxLayout;
    text->setContentsMargins(24, 24, 24, 24);
    text->setSpacing(20);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(8);
    m_counter = nullptr;
    if (m_entries.size() >= 2) {
        auto *counter = new ListText(counterText(), QHTextStyle::captionMedium, QHColor::foregroundTertiary, page);
        m_counter = counter;
        heading->addWidget(counter);
    }
    auto *title = new ListText(entry.title, QHTextStyle::serifHeading, QHColor::foreground, page);
    title->setHeading(true);
    heading->addWidget(title);
    heading->addWidget(new ListText(entry.message, QHTextStyle::body, QHColor::neutral600, page));
    text->addLayout(heading);
    if (!entry.points.isEmpty()) {
        auto *points = new QVBoxLayout;
        points->setSpacing(8);
        for (const QString &point : entry.points)
            points->addWidget(new WhatsNewPointRow(point, page));
        text->addLayout(points);
    }

    m_learnMore = new QHButton(sheetText("Learn More"), sheetButton(QHButtonStyle::Variant::ghost), page);
    // Null on the last page, so uses of m_next have to test it; next() then focuses the action
    // button instead.
    m_next = m_index < m_entries.size() - 1 ? new QHButton(sheetText("Next"), sheetButton(QHButtonStyle::Variant::secondary), page)
                                             : nullptr;
    m_action = new QHButton(entry.actionTitle, sheetButton(QHButtonStyle::Variant::primary), page);
    connect(m_learnMore, &QAbstractButton::clicked, this, [this] {
        const QUrl url = releaseNotesUrl();
        if (m_actions.openUrl)
            m_actions.openUrl(url);
    });
    if (m_next)
        connect(m_next, &QAbstractButton::clicked, this, &WhatsNewView::next);
    // Copied into the handler, so the button reports the action of the page it was built for and
    // not that of whatever entry is current later.
    const WhatsNewEntry::Action action = entry.action;
    connect(m_action, &QAbstractButton::clicked, this, [this, action] {
        if (m_actions.onAction)
            m_actions.onAction(action);
    });
    // The first arrangement that fits: all in one row, else the two main buttons over a
    // full-width "Learn More".
    const int available = sheetWidth - 48;
    // Adds the buttons' widths and the gaps of 8 between them. With 110, 70 and 280 the sum is 110
    // + 78 + 8 + 280 = 476, over the 452 available, so the buttons are stacked; on the last page,
    // without "Next", the same two take 398 and fit.
    const int wide = m_learnMore->sizeHint().width() + (m_next ? m_next->sizeHint().width() + 8 : 0) + 8 +
                     m_action->sizeHint().width();
    m_wideButtons = wide <= available;
    if (m_wideButtons) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(m_learnMore);
        row->addStretch(1);
        if (m_next)
            row->addWidget(m_next);
        row->addWidget(m_action);
        text->addLayout(row);
    } else {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(12);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        if (m_next)
            row->addWidget(m_next);
        row->addWidget(m_action);
        stack->addLayout(row);
        QHButtonStyle full = sheetButton(QHButtonStyle::Variant::ghost);
        full.fillsWidth = true;
        full.leadingLabel = true; // flush left, under the texts above it
        // Restyled after the measurement above, which has to use the width of the plain button.
        m_learnMore->setButtonStyle(full);
        stack->addWidget(m_learnMore);
        text->addLayout(stack);
    }
    layout->addLayout(text);
    m_column->addWidget(page);
    // A child made while its parent is already visible stays hidden until shown, and next() may
    // move the focus into this page straight after.
    page->show();
    // Entries differ in length, so the card's height is fitted again for each page.
    adjustSize();
}


// --- WelcomeBackEntryRow ---

namespace {
const QHTextStyle &rowTitleStyle()
{
    return QHTextStyle::bodySemibold;
}
const QHTextStyle &rowMessageStyle()
{
    return QHTextStyle::caption;
}
int wrappedLineCount(const QHTextStyle &style, const QString &text, double width)
{
    return int(QHTextLayout(text, style).lines(width).size());
}
} // namespace

WelcomeBackEntryRow::WelcomeBackEntryRow(const WhatsNewEntry &entry, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_entry(entry), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150)), m_amount(new QHAnimator(this))
{
    registerControlAccessible("qh::WelcomeBackEntryRow", [](QObject *o) -> QAccessibleInterface * {
        return new QHButtonAccessible(static_cast<QWidget *>(o));
    });
    // The row paints its texts itself and has no button text, so a screen reader gets them from
    // the name and the description.
    setAccessibleName(entry.title);
    setAccessibleDescription(entry.message);
    QHPointerModifier::attach(this);
    // Tabbed to (not clicked): the row draws the kit's focus ring, so the keyboard's place shows.
    QHFocusRing::attach(this);
    m_thumbnail = new WhatsNewHero(entry.scene, true, this);
    m_thumbnail->setFixedSize(thumbnailSize);
    m_thumbnail->setCornerRadii(8, 8);
    connect(this, &QAbstractButton::clicked, this, [action] {
        if (action)
            action();
    });
    // Hovering moves m_amount towards 1 and leaving moves it back to 0. Each step repaints the
    // row, and fillColor() mixes the two backgrounds by that value.
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_amount->animateTo(hovered ? 1 : 0, QHMotion::quickSpring(), QHReducedMotion::Fade);
    });
    connect(m_amount, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool WelcomeBackEntryRow::isHovered() const
{
    return m_hover->isHovered();
}

QColor WelcomeBackEntryRow::fillColor() const
{
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    return mixColors(QHColor::backgroundTertiary.resolve(look), QHColor::backgroundSecondary.resolve(look), m_amount->value());
}

// In the card's 452 wide row the texts get 452 - 150 = 302. The floor of 40 takes over below a row
// width of 190, so that wrapping still has some width to work with.
double WelcomeBackEntryRow::textWidth(int width) const
{
    // Padding 10, thumbnail, 12, the texts, at least 8, the chevron (14), padding 10.
    return std::max(40, width - 10 - thumbnailSize.width() - 12 - 8 - 14 - 10);
}

QStringList WelcomeBackEntryRow::messageLines() const
{
    return QHTextLayout(m_entry.message, rowMessageStyle()).lines(textWidth(width()), 2);
}

int WelcomeBackEntryRow::messageLineCount() const
{
    return int(messageLines().size());
}

// Must use the same widths, line limits and gap of 2 as paintEvent(), or the texts would not fit
// the row. With line heights of 20 and 16, one title line and two message lines need 54, so the
// thumbnail's 64 decides and the row is 84; a second title line needs 74 and gives 94. An empty
// text still counts as one line.
int WelcomeBackEntryRow::heightForWidth(int width) const
{
    const double w = textWidth(width);
    const int titleLines = std::max(1, wrappedLineCount(rowTitleStyle(), m_entry.title, w));
    const int messageLines = std::min(2, std::max(1, wrappedLineCount(rowMessageStyle(), m_entry.message, w)));
    const double texts = titleLines * rowTitleStyle().lineBoxHeight() + 2 + messageLines * rowMessageStyle().lineBoxHeight();
    return int(std::ceil(std::max<double>(thumbnailSize.height(), texts))) + 20;
}

QSize WelcomeBackEntryRow::sizeHint() const
{
    // The width left between the card's side margins of 24.
    const int w = WelcomeBackView::sheetWidth - 48;
    return {w, heightForWidth(w)};
}

void WelcomeBackEntryRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Centred vertically, so in a row of 84 it has 10 above and below, and in one of 94 it has 15.
    m_thumbnail->move(10, (height() - thumbnailSize.height()) / 2);
}

void WelcomeBackEntryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), fillColor());
    const double x = 10 + thumbnailSize.width() + 12;
    const double w = textWidth(width());
    const int titleLines = std::max(1, wrappedLineCount(rowTitleStyle(), m_entry.title, w));
    const int messageLines = messageLineCount();
    const double titleHeight = titleLines * rowTitleStyle().lineBoxHeight();
    const double texts = titleHeight + 2 + std::max(1, messageLines) * rowMessageStyle().lineBoxHeight();
    // Centres title and message as one block: in a row of 84 with 54 of text the title starts at
    // 15, and after a title line of 20 and the gap of 2 the message starts at 37.
    double y = (height() - texts) / 2;
    QHTextLayout(m_entry.title, rowTitleStyle()).draw(p, QPointF(x, y), w, QHColor::foreground.resolve(look));
    y += titleHeight + 2;
    // Two lines at most; words left out end the second in an ellipsis.
    QHTextLayout(m_entry.message, rowMessageStyle()).draw(p, QPointF(x, y), w, 2, QHColor::neutral600.resolve(look));
    // In a 452 wide row the chevron spans 428 to 442. The texts end at 118 + 302 = 420, which
    // leaves the gap of 8.
    QHIcon::paint(p, QRectF(width() - 10 - 14, height() / 2.0 - 7, 14, 14), QHIconName::chevronRight,
                  QHColor::foregroundTertiary.resolve(look), {14.0, 2.25, false}, 14);
    // Round the whole row, which is the control pressed.
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11));
}

// --- WelcomeBackView ---

WelcomeBackView::WelcomeBackView(QList<WhatsNewEntry> entries, const QString &dictationKey, Actions actions, QWidget *parent)
    : AnnouncementSheet(parent), m_actions(std::move(actions))
{
    const QString key = dictationKey.isEmpty() ? sheetText("your dictation key") : dictationKey;
    // The key's name appears just in the message for an empty list; with entries the text points
    // to the rows instead.
    m_message = entries.isEmpty()
                    ? sheetText("Hold %1 in any app, talk, and let go. Your words are typed where the cursor is.").arg(key)
                    : sheetText("A few things changed while you were away. Pick one to try first.");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *title = new ListText(sheetText("Welcome Back"), QHTextStyle::serifHeading, QHColor::foreground, this);
    title->setHeading(true);
    texts->addWidget(title);
    texts->addWidget(new ListText(m_message, QHTextStyle::body, QHColor::neutral600, this));
    header->addLayout(texts, 1);
    QHIconButton *close = makePopupCloseButton(this);
    m_close = close;
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    if (!entries.isEmpty()) {
        auto *rows = new QVBoxLayout;
        rows->setSpacing(8);
        for (const WhatsNewEntry &entry : entries) {
            // Copied because `entry` refers to the constructor's own list, which is gone by the
            // time the row is clicked.
            const WhatsNewEntry::Action action = entry.action;
            auto *row = new WelcomeBackEntryRow(entry, [this, action] {
                if (m_actions.onAction)
                    m_actions.onAction(action);
            }, this);
            m_rows << row;
            rows->addWidget(row);
        }
        column->addLayout(rows);
    }

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_start = new QHButton(sheetText("Start Dictating"), sheetButton(QHButtonStyle::Variant::primary), this);
    connect(m_start, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    });
    footer->addWidget(m_start);
    column->addLayout(footer);
    // Return starts dictating even when rows are listed; a row answers to it once the user has
    // tabbed there.
    makeDefaultButton(this, [this] { return static_cast<QAbstractButton *>(m_start); });
    // Comes last, since the base constructor ran before there was a layout to measure.
    adjustSize();
}


} // namespace qh

#include "moc_WhatsNewSheets.cpp"
