/*
 * Shows the notes as a scrolling list of rows with relative dates, search marks, pin and delete
 * actions and failure notices. Signals from the library and the window model queue a call to
 * rebuild(), which takes the chosen notes, reuses rows by note id and lays out as many pages as
 * m_pages allows. Data goes down through setNote() and setContent() to the painted lines, while
 * clicks, menu items and accessibility actions come back up through the onOpen, onPin and onDelete
 * callbacks that rebuild() binds. The query being typed and the one applied are held apart, so
 * rows follow m_searched and not m_query. Focus is handed on before a widget that holds it is
 * hidden, because Qt would otherwise move it along the window by itself.
 */
#include "ui/scratchpad/views/ScratchpadNotesList.h"

#include "core/IcuFormat.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadPorts.h"
#include "scratchpad/notes/ScratchpadSearch.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/controls/SpokenText.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHColorFade.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

// Picks the first step whose limit the age is under, so the order of the tests matters. Below a
// day the elapsed seconds decide; from there on calendar dates do, so a note from late Monday read
// 25 hours later on Tuesday night or early Wednesday is told by the dates, not by the hours.
QString scratchpadRelativeDate(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    // The desktop's own words: counts in short units, the named steps ("yesterday", "last week")
    // in the locale's plain words.
    using intl::RelativePresentation;
    using intl::RelativeUnit;
    using intl::RelativeWidth;
    // Counts go in as positive ages and are negated here, since a step into the past is a negative
    // offset: five minutes ago is passed on as -5.
    const auto counted = [&locale](qint64 count, RelativeUnit unit) {
        return intl::relativePhrase(-double(count), unit, locale, RelativePresentation::Numeric, RelativeWidth::Short);
    };
    const auto named = [&locale](double offset, RelativeUnit unit) {
        return intl::relativePhrase(offset, unit, locale, RelativePresentation::Named);
    };
    const qint64 seconds = date.secsTo(now);
    // A date later than `now` gives negative seconds and lands here too, so a clock that runs
    // slightly ahead reads as the present moment.
    if (seconds < 60)
        return named(0, RelativeUnit::Second);
    // Integer division drops the unfinished unit: 3599 seconds give 59 minutes, and 3600 move on
    // to one hour.
    if (seconds < 3600)
        return counted(seconds / 60, RelativeUnit::Minute);
    if (seconds < 86400)
        return counted(seconds / 3600, RelativeUnit::Hour);
    // Counted between calendar dates, so 26 hours can be one day or two: Monday 23:00 to Wednesday
    // 01:00 gives 2, Monday 12:00 to Tuesday 14:00 gives 1.
    const qint64 days = date.date().daysTo(now.date());
    if (days <= 1)
        return named(-1, RelativeUnit::Day);
    if (days < 7)
        return counted(days, RelativeUnit::Day);
    if (days < 14)
        return named(-1, RelativeUnit::Week);
    // 14 to 29 days become whole weeks: 20 / 7 is 2 and 29 / 7 is 4.
    if (days < 30)
        return counted(days / 7, RelativeUnit::Week);
    // Whole months gone by.
    int months = (now.date().year() - date.date().year()) * 12 + now.date().month() - date.date().month();
    // A month counts once its day of the month is reached: 20 January to 10 March is 2 by month
    // numbers, but 10 is before 20, so it is 1.
    if (now.date().day() < date.date().day())
        --months;
    // Zero is possible here as well: 1 January to 31 January is 30 days with no change of month,
    // and it reads as last month.
    if (months <= 1)
        return named(-1, RelativeUnit::Month);
    if (months < 12)
        return counted(months, RelativeUnit::Month);
    const int years = months / 12;
    // 12 to 23 months divide to 1 and take the named form; 24 months are the first to be counted
    // as years.
    if (years <= 1)
        return named(-1, RelativeUnit::Year);
    return counted(years, RelativeUnit::Year);
}

// Cuts the text to the width and brings the marks along, given as start and end positions in the
// uncut text with the end not included. The marks returned fit the returned text, so both must be
// used together.
ScratchpadMarkedLine scratchpadFitMarkedLine(const QString &text, const QList<std::pair<qsizetype, qsizetype>> &marks, const QFont &font,
                                             double width)
{
    ScratchpadMarkedLine line;
    // The half point of slack keeps a text that measures almost exactly the width from being cut
    // over a rounding difference.
    line.text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width + 0.5);
    // What stands before the ellipsis of a cut line keeps its marks; the rest is gone.
    const qsizetype kept = line.text == text ? text.size() : std::max<qsizetype>(0, line.text.size() - 1);
    // If "Groceries" is cut to "Groc…", four characters are kept: a mark from 2 to 6 is shortened
    // to 2 to 4, and one from 5 to 7 is dropped. The ellipsis itself is left unmarked.
    for (const auto &[start, end] : marks) {
        if (start < 0 || end > text.size() || start >= end)
            continue; // not expressible in the text: skipped
        if (start < kept)
            line.marks.append({start, std::min(end, kept)});
    }
    return line;
}

namespace {

using Marks = QList<std::pair<qsizetype, qsizetype>>;

// The positions count within the text the snippet was made for, so the marks must be drawn on that
// same text.
Marks marksOf(const ScratchpadSearchSnippet &snippet)
{
    Marks marks;
    for (const auto &range : snippet.ranges)
        marks.append({range.start, range.end});
    return marks;
}

// One line of text with its marked ranges on the match colour, cut with "…" like any other line.
void drawMarkedLine(QPainter &painter, const QString &full, const Marks &fullMarks, const QHTextStyle &style, const QRectF &rect,
                    const QHColorValue &ink, QHAppearance look)
{
    // Without marks the shared line painter does the work; the text layout below is needed just to
    // give parts of a line their own colours.
    if (fullMarks.isEmpty()) {
        drawScratchpadLine(painter, full, style, rect, ink.resolve(look));
        return;
    }
    const auto [text, marks] = scratchpadFitMarkedLine(full, fullMarks, style.font(), rect.width());
    QTextLayout layout(text, style.font());
    QList<QTextLayout::FormatRange> formats;
    // Text formats take a start and a length, while marks hold a start and an end: 2 to 4 becomes
    // start 2, length 2.
    for (const auto &[start, end] : marks) {
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(end - start);
        range.format.setBackground(QHColor::noteMatch.resolve(look));
        // A marked range has its own text colour, which wins over the pen set below, so a hit in
        // the grey excerpt is drawn in the foreground colour.
        range.format.setForeground(QHColor::foreground.resolve(look));
        formats.append(range);
    }
    layout.setFormats(formats);
    QTextOption option;
    // The text has already been cut to fit, and a single line is created, so wrapping would lose
    // the words pushed to a second one.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    painter.save();
    // The cut allows half a point more than the width, and the clip keeps that from being painted
    // outside the line's rectangle.
    painter.setClipRect(rect);
    painter.setPen(ink.resolve(look));
    const double box = style.lineBoxHeight();
    // Centres the style's line box in the rectangle and then applies the style's own vertical
    // shift. With a 16-point rectangle and a 16-point box the centring adds nothing and the shift
    // alone remains.
    layout.draw(&painter, QPointF(rect.left(), rect.top() + (rect.height() - box) / 2 + style.textShift()));
    painter.restore();
}

// Gives a screen reader what the pointer gets from the row: whether the note is the active one,
// and pinning and deleting as named actions next to the button's own. The actions go through the
// row button's callbacks, so they work while the visible buttons are hidden.
class RowButtonAccessible final : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    // The cast holds because this interface is registered for the row button's class name alone.
    ScratchpadNoteRowButton *row() const { return static_cast<ScratchpadNoteRowButton *>(object()); }
    QString pinTitle() const { return row()->isPinned() ? QObject::tr("Unpin note") : QObject::tr("Pin note"); }
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        s.selectable = true;
        s.selected = row()->isActive;
        return s;
    }
    QStringList actionNames() const override { return QHButtonAccessible::actionNames() << pinTitle() << QObject::tr("Delete note"); }
    void doAction(const QString &name) override
    {
        // The name is worked out again from the present state. For a pinned note "Unpin note"
        // matches here, while "Pin note" goes on to the base class.
        if (name == pinTitle()) {
            if (row()->onPin)
                row()->onPin();
        } else if (name == QObject::tr("Delete note")) {
            if (row()->onDelete)
                row()->onDelete();
        } else {
            QHButtonAccessible::doAction(name);
        }
    }
};

// The divider and room around the pin and delete buttons: 2 points before them, the divider
// over that room's leading edge, 6 points above and 8 after.
class ActionGroup final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 6, 1, height() - 6), QHColor::border.resolve(QHDrawContext::of(this).appearance));
    }
};

} // namespace

// ---- Row button ----

ScratchpadNoteRowButton::ScratchpadNoteRowButton(QWidget *parent)
    : QAbstractButton(parent)
{
    registerControlAccessible("qh::ScratchpadNoteRowButton",
                              [](QObject *o) -> QAccessibleInterface * { return new RowButtonAccessible(static_cast<QWidget *>(o)); });
    // Reached with Tab, never taken by a click: the note opened in place keeps the keyboard the
    // user was writing with, and the row does not keep its buttons up once the pointer leaves.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);
}

// Takes over everything the row paints and speaks. The date is worded here from `now` and stays as
// it is until the next call; repainting does not renew it.
void ScratchpadNoteRowButton::setContent(const ScratchpadNote &note, const QString &query, const QDateTime &now, bool showsActions)
{
    // The placeholder stands in before the search for marks, so the marks fit the title as it is
    // painted.
    m_title = note.title.isEmpty() ? tr("Untitled") : note.title;
    m_pinned = note.pinned;
    m_showsActions = showsActions;
    m_date = scratchpadRelativeDate(scratchpadDateTime(note.modifiedAt), now);
    m_titleMarks.clear();
    // The snippet's ranges are used and its text is not: they are laid over m_title, which is why
    // the whole title's length is passed.
    if (const auto snippet = scratchpadSearchSnippet(query, m_title, m_title.size()))
        m_titleMarks = marksOf(*snippet);
    m_excerpt.clear();
    m_excerptMarks.clear();
    // The excerpt is there while a search is on and the note's plain text has a hit. A note found
    // by its title alone shows no excerpt and keeps the lower row height.
    if (!query.isEmpty()) {
        if (const auto snippet = scratchpadSearchSnippet(query, note.document.plainText(false), 30)) {
            m_excerpt = snippet->text;
            m_excerptMarks = marksOf(*snippet);
        }
    }
    setText(m_title);
    // Read as the row shows it: the pin mark's "Pinned", the title, the date, the excerpt.
    QStringList spoken;
    if (m_pinned)
        spoken << tr("Pinned");
    spoken << m_title << m_date;
    if (!m_excerpt.isEmpty())
        spoken << m_excerpt;
    // Given again at each refresh of its row: a reader on the row hears only new words.
    if (const QString name = qhSpokenPhrases(spoken); accessibleName() != name)
        setAccessibleName(name);
    // An excerpt that comes or goes changes the height, which the layout takes from sizeHint()
    // because the vertical policy is fixed.
    updateGeometry();
    update();
}

QSize ScratchpadNoteRowButton::sizeHint() const
{
    const int excerpt = m_excerpt.isEmpty() ? 0 : 2 + 15;
    // The sum follows the rectangles in paintEvent(): the title at 6, the date at 24 (6 + 16 + 2),
    // the excerpt at 40 (24 + 14 + 2). That makes 44 points without an excerpt and 61 with one, so
    // both places must change together.
    return {120, 6 + 16 + 2 + 14 + excerpt + 6};
}

QRectF ScratchpadNoteRowButton::pinMarkRect() const
{
    // Centred on the lines beside it, not on the title alone.
    return {8, (height() - 14) / 2.0, 14, 14};
}

double ScratchpadNoteRowButton::linesLeft() const
{
    // After a pinned note's 22-point pin frame comes the label's 2-point spacing.
    return m_pinned ? 8 + 22 + 2 : 8;
}

void ScratchpadNoteRowButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double left = linesLeft();
    // With the buttons shown the text runs to the edge, since their group brings its own room. At
    // a width of 260 with the buttons hidden, a pinned row has its lines from 32 to 252, so 220
    // points wide.
    const double right = width() - (m_showsActions ? 0 : 8);
    if (m_pinned)
        QHIcon::paintMark(painter, pinMarkRect(), QHIconName::pin, QHColor::neutral500.resolve(context.appearance), tr("Pinned"),
                          {14, 2, false}, 14, 2, context.textShift);
    // A row narrower than its margins would give a negative width; it is held at zero.
    const double w = std::max(0.0, right - left);
    drawMarkedLine(painter, m_title, m_titleMarks, QHTextStyle::scratchpadListLabel, QRectF(left, 6, w, 16), QHColor::foreground, context.appearance);
    drawScratchpadLine(painter, m_date, QHTextStyle::scratchpadListCaption, QRectF(left, 24, w, 14), QHColor::neutral500.resolve(context.appearance));
    if (!m_excerpt.isEmpty())
        drawMarkedLine(painter, m_excerpt, m_excerptMarks, QHTextStyle::scratchpadListDetail, QRectF(left, 40, w, 15), QHColor::neutral500,
                       context.appearance);
}

// ---- Row ----

ScratchpadNoteRow::ScratchpadNoteRow(QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_main(new ScratchpadNoteRowButton(this))
    , m_actions(new ActionGroup(this))
    , m_pin(new ScratchpadIconButton(QHIconName::pin, tr("Pin note"), 24, 14, m_actions))
    , m_delete(new ScratchpadIconButton(QHIconName::trash, tr("Delete note"), 24, 14, m_actions))
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock))
    , m_fill(new QHColorFade(this, nullptr, QHMotion::spring150(), QHReducedMotion::Fade, clock))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_main, 1, Qt::AlignTop);
    row->addWidget(m_actions, 0, Qt::AlignTop);
    auto *group = new QHBoxLayout(m_actions);
    // The button group is 2 + 24 + 24 + 8 = 58 points wide while shown. The text gets that room
    // back when the group is hidden, because the row button takes all the stretch.
    group->setContentsMargins(2, 6, 8, 0);
    group->setSpacing(0);
    group->addWidget(m_pin);
    group->addWidget(m_delete);
    m_actions->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The filter sits on the three parts that can hold the keyboard, so that the row sees their
    // focus changes and arrow keys before they do.
    for (QWidget *part : {static_cast<QWidget *>(m_main), static_cast<QWidget *>(m_pin), static_cast<QWidget *>(m_delete)})
        part->installEventFilter(this);
    // The pointer eases the row's fill in and out; focus and activation change it at once.
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] {
        // This must come before refresh(). Once the fade's target is the new colour, refresh()
        // finds no difference and does not jump, so the easing survives.
        m_fill->retarget(fillColor());
        refresh();

    });
    connect(m_main, &QAbstractButton::clicked, this, [this] {
        if (onOpen)
            onOpen();
    });
    connect(m_pin, &QAbstractButton::clicked, this, [this] {
        if (onPin)
            onPin();
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    // The accessibility actions reach the row this way. The row's own callbacks are looked up at
    // the time of the call, so they may be set after construction.
    m_main->onPin = [this] {
        if (onPin)
            onPin();
    };
    m_main->onDelete = [this] {
        if (onDelete)
            onDelete();
    };
    // The items are built by calling menuItems() from this hook, so the pin item's title and icon
    // come from the note held at that call.
    QHContextMenuRegion::attach(this, [this] { return menuItems(); });
}

void ScratchpadNoteRow::setNote(const ScratchpadNote &note, const QString &query, bool isActive, const QDateTime &now)
{
    // Everything is stored first because refresh() reads all of it. Later refreshes from hover or
    // focus reuse the same m_now, so the date's wording does not change under the pointer.
    m_note = note;
    m_query = query;
    m_isActive = isActive;
    m_now = now;
    m_main->isActive = isActive;
    refresh();
}

bool ScratchpadNoteRow::isHovered() const
{
    return m_hover->isHovered();
}

// Tells which part of the row holds the keyboard, or None if it is elsewhere. showsActions() and
// the arrow keys both build on this answer.
ScratchpadNoteRow::Focus ScratchpadNoteRow::focus() const
{
    // The window's own focus child, not hasFocus(): another window made active is not the user
    // leaving the row, which keeps its buttons so that the focus comes back to them.
    const QWidget *held = window()->focusWidget();
    if (held == m_main)
        return Focus::Note;
    if (held == m_pin)
        return Focus::Pin;
    if (held == m_delete)
        return Focus::Delete;
    return Focus::None;
}

// Focus counts as much as the pointer: without it, moving to the pin button by keyboard would hide
// the button just reached.
bool ScratchpadNoteRow::showsActions() const
{
    return isHovered() || focus() != Focus::None;
}

QList<QHMenuItem> ScratchpadNoteRow::menuItems() const
{
    const bool pinned = m_note.pinned;
    QHMenuItem::Action pin;
    pin.id = QStringLiteral("pin");
    pin.title = pinned ? tr("Unpin note") : tr("Pin note");
    pin.icon = pinned ? QStringLiteral("lucide:pin-off") : QStringLiteral("lucide:pin");
    // A rebuild may delete the row while its menu is still open, so the action holds a guarded
    // pointer and then does nothing.
    pin.perform = [self = QPointer<const ScratchpadNoteRow>(this)] {
        if (self && self->onPin)
            self->onPin();
    };
    QHMenuItem::Action remove;
    remove.id = QStringLiteral("delete");
    remove.title = tr("Delete note");
    remove.icon = QStringLiteral("lucide:trash");
    remove.isDestructive = true;
    remove.perform = [self = QPointer<const ScratchpadNoteRow>(this)] {
        if (self && self->onDelete)
            self->onDelete();
    };
    return {QHMenuItem{pin}, QHMenuItem{remove}};
}

// The keyboard path is Note, Pin, Delete with Right, and back with Left; Escape returns to Note
// from either button. None means the key is not for this row: Left on Note or Right on Delete
// stays unused here and the caller decides what happens to it.
ScratchpadNoteRow::Focus ScratchpadNoteRow::moveFocus(Focus focus, int key)
{
    switch (focus) {
    case Focus::Note:
        return key == Qt::Key_Right ? Focus::Pin : Focus::None;
    case Focus::Pin:
        if (key == Qt::Key_Right)
            return Focus::Delete;
        return (key == Qt::Key_Left || key == Qt::Key_Escape) ? Focus::Note : Focus::None;
    case Focus::Delete:
        if (key == Qt::Key_Left)
            return Focus::Pin;
        return key == Qt::Key_Escape ? Focus::Note : Focus::None;
    case Focus::None:
        return Focus::None;
    }
    return Focus::None;
}

bool ScratchpadNoteRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Put off until the focus has settled. Going from the note to the pin button is a loss
        // followed by a gain, and a refresh between the two could hide the buttons on the way.
        QMetaObject::invokeMethod(this, &ScratchpadNoteRow::refresh, Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is left out of the test on purpose of matching: arrow keys carry it
        // on macOS, and counting it would stop plain arrows from moving the focus there.
        const auto held = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        const Focus next = held ? Focus::None : moveFocus(focus(), key->key());
        if (next != Focus::None) {
            // Show the buttons before focusing them.
            m_actions->show();
            (next == Focus::Note ? static_cast<QWidget *>(m_main) : next == Focus::Pin ? m_pin : m_delete)->setFocus(Qt::OtherFocusReason);
            // Run at once, besides the queued refresh from the focus change, so the text gives up
            // the buttons' room in the same step.
            refresh();
            return true;
        }
        // Passed on: to the row's container, not to the button's own arrow navigation.
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && parentWidget()) {
            // Returning true afterwards keeps the arrow from the button, whose base class would
            // use it to move among neighbouring buttons. Arrows held with a modifier take this way
            // as well.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
            QCoreApplication::sendEvent(parentWidget(), &copy);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the buttons, names, text and fill in line with the stored note, the pointer and the
// focus. Visibility is worked out once and passed on, so the text's right edge agrees with the
// buttons.
void ScratchpadNoteRow::refresh()
{
    const bool shows = showsActions();
    m_actions->setVisible(shows);
    m_pin->setIconName(m_note.pinned ? QHIconName::pinOff : QHIconName::pin);
    // Refreshed at each hover and each change of the library: a reader on the pin hears only a
    // new name.
    if (const QString pin = m_note.pinned ? tr("Unpin note") : tr("Pin note"); m_pin->accessibleName() != pin)
        m_pin->setAccessibleName(pin);
    m_main->setContent(m_note, m_query, m_now, shows);
    // After a hover change the target already matches and nothing happens. When focus or
    // activation changed the colour, the fill goes there without easing.
    if (fillColor() != m_fill->target())
        m_fill->jump(fillColor());
    update();
}

const QHColorValue *ScratchpadNoteRow::fillColor() const
{
    // The active note's fill wins over hover and focus. The result points at a shared colour
    // token, and null stands for no fill; refresh() compares these pointers, so returning the
    // address of a temporary colour would break it.
    return m_isActive ? &QHColor::neutral200 : showsActions() ? &QHColor::rowCursor : nullptr;
}

void ScratchpadNoteRow::paintEvent(QPaintEvent *)
{
    const QColor fill = m_fill->displayed(QHDrawContext::of(this).appearance);
    // Tests the colour displayed now and not the target, so a fill that is fading out is still
    // painted until it is fully transparent.
    if (fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 6), fill);
}

// ---- List ----

namespace {

// "Load more": plain text in `neutral600` with 8 points of room.
// Not a kit control: plain neutral600 text at the end of a list.
class LoadMoreButton final : public QAbstractButton {
public:
    explicit LoadMoreButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(QObject::tr("Load more"));
        // Reached with Tab, never taken by a click: the keyboard stays where the user was writing.
        setFocusPolicy(Qt::TabFocus);
        QHPointerModifier::attach(this);
        // Tab reaches it at the list's end: the kit's ring shows where the keyboard is.
        QHFocusRing::attach(this);
    }
    // The width is rounded up so the label is not cut by a fraction: a text of 61.3 points gives
    // 62 + 16 = 78. The 16 is the 8 points of room on both sides that paintEvent() takes off
    // again.
    QSize sizeHint() const override { return {int(std::ceil(scratchpadTextWidth(text(), QHTextStyle::scratchpadListLabel))) + 16, 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawScratchpadLine(painter, text(), QHTextStyle::scratchpadListLabel, QRectF(rect()).adjusted(8, 8, -8, -8),
                           QHColor::neutral600.resolve(QHDrawContext::of(this).appearance));
        painter.setRenderHint(QPainter::Antialiasing);
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    }
};

// Builds the question with `confirm` tied to the destructive answer. Cancel is given no action, so
// choosing it deletes nothing.
QHDialogCenter::Dialog deleteDialog(std::function<void()> confirm)
{
    QHDialogCenter::Dialog dialog;
    dialog.title = QObject::tr("Are you sure you want to delete this note?");
    dialog.message = QObject::tr("Once deleted it cannot be recovered.");
    QHDialogCenter::Action cancel;
    cancel.title = QObject::tr("Cancel");
    cancel.role = QHDialogCenter::Action::Role::Cancel;
    QHDialogCenter::Action yes;
    yes.title = QObject::tr("Yes, delete it");
    yes.role = QHDialogCenter::Action::Role::Destructive;
    yes.perform = std::move(confirm);
    dialog.actions = {cancel, yes};
    return dialog;
}

} // namespace

ScratchpadNotesList::ScratchpadNotesList(ScratchpadWindowModel *model, const ScratchpadViewServices &services, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(services)
    , m_clock(clock)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_layout(new QVBoxLayout(m_content))
    , m_empty(new ScratchpadTextLine(QString(), QHTextStyle::scratchpadListLabel, QHColor::neutral500, m_content))
    , m_loadMore(new LoadMoreButton(m_content))
{
    // A click on a row (or between rows) leaves the keyboard where it was.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width, so rows stretch and cut their lines instead of
    // scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setSpacing(2);
    m_layout->setAlignment(Qt::AlignTop);
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setContentsMargins(0, 16, 0, 16);
    // 16 points of room, a 16-point line and 16 points of room make 48.
    m_empty->setMinimumHeight(16 + 16 + 16);
    m_empty->hide();
    m_loadMore->hide();
    // The scroll area takes ownership of the content widget, which was made without a parent.
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // the scroll area fills its widget by default
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    connect(m_loadMore, &QAbstractButton::clicked, this, [this] {
        // Pages add up: the earlier ones stay shown and rebuild() adds the next one after them.
        ++m_pages;
        rebuild();
    });
    if (m_services.library && m_services.makeLoadStatus)
        m_loadStatus = m_services.makeLoadStatus(m_content);
    const auto queue = [this] {
        // Several signals in a row lead to one rebuild. Queuing it also keeps a row from being
        // deleted inside its own click, when that click is what changed the library.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before rebuilding, so a change signalled during the rebuild queues another
            // one and is not lost.
            m_rebuildQueued = false;
            rebuild();
        }, Qt::QueuedConnection);
    };
    if (ScratchpadLibrary *library = m_services.library) {
        connect(library, &ScratchpadLibrary::notesChanged, this, queue);
        connect(library, &ScratchpadLibrary::isLoadedChanged, this, queue);
        connect(library, &ScratchpadLibrary::failedDeletionsChanged, this, queue);
        connect(library, &ScratchpadLibrary::failedMetadataChanged, this, queue);
        // Called after the connections are made, so that signals sent while loading starts are
        // heard.
        library->loadIfNeeded();
    }
    if (model)
        connect(model, &ScratchpadWindowModel::changed, this, queue);
    setQuery(QString());
    // Shows the present state at once; the search set up just above waits for its delay.
    rebuild();
}

ScratchpadNotesList::~ScratchpadNotesList() = default;

void ScratchpadNotesList::setQuery(const QString &query)
{
    // The new text is noted at once, but rows, marks and the empty text go by m_searched, which
    // follows after the delay.
    m_query = query;
    // Applied once typing pauses; a newer query drops the waiting one.
    m_searchTask = m_clock.callAfter(searchDelay, this, [this, query] {
        m_searched = query;
        // A new search starts again from its first page, however many pages were open before.
        m_pages = 1;
        rebuild();
    });
}

QList<ScratchpadNote> ScratchpadNotesList::chosenNotes() const
{
    if (!m_services.library)
        return {};
    return m_searched.isEmpty() ? m_services.library->notes() : m_services.library->search(m_searched);
}

// Read from the layout, so the order is the one on screen. rebuild() relies on this too, and calls
// it after the rows have been put back.
QList<ScratchpadNoteRow *> ScratchpadNotesList::rows() const
{
    QList<ScratchpadNoteRow *> shown;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto *row = qobject_cast<ScratchpadNoteRow *>(m_layout->itemAt(i)->widget()))
            shown.append(row);
    return shown;
}

QString ScratchpadNotesList::emptyText() const
{
    // Asks whether the line itself was hidden, not whether it is visible on screen, so the answer
    // also holds while the list's window is not shown.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

QList<ScratchpadNoteFailureNotice *> ScratchpadNotesList::notices(const QUuid &noteID) const
{
    QList<ScratchpadNoteFailureNotice *> shown;
    // An id without a row gives an empty entry and so an empty list.
    const Entry entry = m_entries.value(noteID);
    if (entry.deleteNotice)
        shown.append(entry.deleteNotice);
    if (entry.saveNotice)
        shown.append(entry.saveNotice);
    return shown;
}

// Fills the layout again from top to bottom: load status or empty text, then rows with their
// notices below them, then the button for more. Existing rows are kept by note id, so their hover
// and focus live through a change of the library. Focus is moved last, when the rows it may go to
// are in place.
void ScratchpadNotesList::rebuild()
{
    ScratchpadLibrary *library = m_services.library;
    const bool loaded = library && library->isLoaded();
    while (m_layout->count() > 0)
        m_layout->takeAt(0);
    // The keyboard on the load status (a Retry pressed, the spinner after it) goes on to the
    // first note once the notes are in, not along the window as the status hides.
    const bool statusHeld = m_loadStatus && loaded && holdsFocus(m_loadStatus);
    // While the status holds the keyboard and the notes are in, it is left visible here and hidden
    // at the end, after the focus has gone to a row.
    if (m_loadStatus && !statusHeld) {
        m_loadStatus->setVisible(!loaded);
        if (!loaded)
            m_layout->addWidget(m_loadStatus);
    }
    // Until the library has loaded there are no notes to show, and rows from before are removed
    // below like those of deleted notes.
    const QList<ScratchpadNote> notes = loaded ? chosenNotes() : QList<ScratchpadNote>();
    m_empty->setVisible(loaded && notes.isEmpty());
    if (loaded && notes.isEmpty()) {
        m_empty->setText(m_searched.isEmpty() ? tr("No notes yet") : tr("No matching notes"));
        m_layout->addWidget(m_empty);
    }
    const QSet<QUuid> failedDeletions = library ? library->failedDeletions() : QSet<QUuid>();
    const QSet<QUuid> failedMetadata = library ? library->failedMetadata() : QSet<QUuid>();
    ScratchpadSession *active = m_model ? m_model->activeSession() : nullptr;
    const QDateTime now = QDateTime::currentDateTime();
    // With 70 notes and a page size of 30, page 2 shows 60 and page 3 shows 70. The product is
    // worked out in the wider type so that it cannot overflow an int.
    const int shownCount = int(std::min<qsizetype>(notes.size(), qsizetype(m_pages) * pageSize));
    QHash<QUuid, Entry> kept;
    for (int i = 0; i < shownCount; ++i) {
        const ScratchpadNote &note = notes.at(i);
        // Taking the entry out of m_entries leaves behind just those whose notes are no longer
        // shown, which the loop further down deletes.
        Entry entry = m_entries.take(note.id);
        if (!entry.row) {
            entry.row = new ScratchpadNoteRow(m_content, m_clock);
            const QUuid id = note.id;
            entry.row->onOpen = [this, id] { open(id); };
            // Holds the id and asks the library at the time of the click, so the pin is toggled
            // from the note's present state and a note that has gone is passed over.
            entry.row->onPin = [this, id] {
                if (m_services.library)
                    if (const auto n = m_services.library->note(id))
                        togglePin(*n);
            };
            entry.row->onDelete = [this, id] { confirmDelete(id); };
        }
        entry.row->setNote(note, m_searched, active && active->noteID() == note.id, m_services.now ? m_services.now() : now);
        entry.row->show();
        m_layout->addWidget(entry.row);
        // The note of this window's tab has the same failure told on its card: heard from there,
        // once, not a second time from its row.
        const bool toldOnCard = active && active->noteID() == note.id;
        // Makes, keeps or deletes one notice so that it matches `wanted`. The slot is a reference
        // into the entry, so creating and deleting show up there. A notice that is still wanted is
        // reused, and so is not announced again as a new one.
        const auto notice = [this, toldOnCard](ScratchpadNoteFailureNotice *&slot, bool wanted, ScratchpadNoteFailureNotice::Operation operation,
                                               std::function<void()> retry) {
            if (wanted && !slot) {
                slot = new ScratchpadNoteFailureNotice(operation, std::move(retry), m_content);
                if (toldOnCard)
                    delete QHNoticeAnnouncement::of(slot);
            }
            if (!wanted && slot) {
                delete slot;
                slot = nullptr;
            }
            if (slot) {
                // Added right after its row, which places it directly below; with both failures
                // the delete notice comes first.
                slot->show();
                m_layout->addWidget(slot, 0, Qt::AlignLeft);
            }
        };
        const QUuid id = note.id;
        // Retrying deletes without asking again, since the question was answered the first time.
        notice(entry.deleteNotice, failedDeletions.contains(id), ScratchpadNoteFailureNotice::Operation::Delete, [this, id] { deleteNote(id); });
        notice(entry.saveNotice, failedMetadata.contains(id), ScratchpadNoteFailureNotice::Operation::Save, [this, id] {
            if (m_services.library)
                m_services.library->retryFailedMetadata(id);
        });
        // Stored after the notices are settled, because they were set on this local entry and the
        // hash takes a copy.
        kept.insert(id, entry);
    }
    for (const Entry &gone : std::as_const(m_entries)) {
        delete gone.row;
        delete gone.deleteNotice;
        delete gone.saveNotice;
    }
    m_entries = kept;
    // The last page shown from the keyboard: the keyboard goes on to the first note it brought,
    // not to whatever follows the list once the button goes.
    if (shownCount >= notes.size() && m_loadMore->isVisible() && window()->focusWidget() == m_loadMore) {
        const QList<ScratchpadNoteRow *> shown = rows();
        // The first note of the new page: with a page size of 30, page 2 begins at index 30. It is
        // held to the last row when there are fewer, and is -1 when there are none.
        const int first = std::min<int>((m_pages - 1) * pageSize, int(shown.size()) - 1);
        if (first >= 0)
            shown.at(first)->mainButton()->setFocus(Qt::OtherFocusReason);
    }
    // Hidden after the focus has been moved above; the other way round, Qt would already have
    // passed it on.
    m_loadMore->setVisible(shownCount < notes.size());
    if (shownCount < notes.size())
        m_layout->addWidget(m_loadMore, 0, Qt::AlignLeft);
    // Loading can also end with no notes at all, and then there is no row to take the keyboard, so
    // it goes to what follows the status.
    if (statusHeld) {
        const QList<ScratchpadNoteRow *> shown = rows();
        if (!shown.isEmpty())
            shown.first()->mainButton()->setFocus(Qt::OtherFocusReason);
        else
            handFocusToNext(m_loadStatus);
        m_loadStatus->hide();
    }
}

// Looks for the note in the nearest place first: a tab of this window, then a session in the open
// windows, then the active tab, which is switched to the note, and at last a new tab. The earlier
// tests keep a note that is already open from being opened a second time.
void ScratchpadNotesList::open(const QUuid &noteID)
{
    if (onSelection)
        onSelection();
    if (!m_model)
        return;
    for (ScratchpadSession *session : m_model->sessions()) {
        if (session->noteID() == noteID) {
            m_model->activate(session->id());
            return;
        }
    }
    // The window list is asked to open the note once some session is known to have it; from there
    // the choice of window is left to it.
    if (m_services.windows) {
        for (ScratchpadWindowPort *window : m_services.windows->controllers()) {
            for (ScratchpadSessionPort *session : window->sessions()) {
                if (session->noteID() == noteID) {
                    m_services.windows->open(noteID);
                    return;
                }
            }
        }
    }
    // The active tab changes its note and the keyboard is not moved, in keeping with rows that do
    // not take focus on a click.
    if (ScratchpadSession *active = m_model->activeSession()) {
        active->open(noteID);
        return;
    }
    // A new tab has no earlier keyboard place to keep, so its editor is given the focus, provided
    // a session was made.
    if (ScratchpadSession *opened = m_model->openSession(noteID))
        focusScratchpadEditor(opened);
}

// Asks for the opposite of the pin state in `note`, so the caller must pass a current copy. The
// row itself is not changed here; it is drawn anew when the library's signals bring a rebuild.
void ScratchpadNotesList::togglePin(const ScratchpadNote &note)
{
    if (m_services.library)
        m_services.library->setPinned(!note.pinned, note.id);
}

// Without an overlay host the question cannot be put, and then nothing is deleted.
void ScratchpadNotesList::confirmDelete(const QUuid &noteID)
{
    QHOverlayHost *host = QHOverlayHost::of(this);
    if (!host)
        return;
    // The dialog can outlive the list. The guarded pointer notices that, and the copied service
    // function still carries out the deletion the user confirmed.
    host->dialogs()->present(deleteDialog([self = QPointer<ScratchpadNotesList>(this), deleteNote = m_services.deleteNote, noteID] {
        if (self)
            self->deleteNote(noteID);
        else if (deleteNote)
            deleteNote(noteID, {});
    }));
}

// Shared by the confirmed dialog and the retry of a failed deletion. It asks nothing itself, so a
// new caller has to ask first.
void ScratchpadNotesList::deleteNote(const QUuid &noteID)
{
    if (m_services.deleteNote)
        m_services.deleteNote(noteID, {});
}

} // namespace qh

#include "moc_ScratchpadNotesList.cpp"
