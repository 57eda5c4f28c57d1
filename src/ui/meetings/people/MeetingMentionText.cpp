/*
 * Draws a text made of runs, lays a hit widget over every visible piece of a mention, and lets the
 * text be either selected or clicked to edit. Measuring, painting and pointer lookup each build
 * their layout through layoutFor(), so their geometry agrees at the same width. New runs, new
 * actions and resizes end in syncHits(), which pairs the laid-out regions with the hits already
 * there. A choice made on a hit comes back through a callback that looks up the hit's present run
 * and calls m_choose. Whether m_edit is set decides the mode: focus, cursor, keys and mouse all
 * follow it.
 */
#include "ui/meetings/people/MeetingMentionText.h"

#include "insertion/paste/UserClipboard.h"
#include "meetings/document/MeetingDocument.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/people/MeetingMentionButton.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace qh {

namespace {

// Stores nothing of its own and reads the widget at each call, so an edit action that comes or
// goes needs no update here.
class MentionTextAccessible final : public QAccessibleWidget {
public:
    explicit MentionTextAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
    MeetingMentionText *text() const { return static_cast<MeetingMentionText *>(widget()); }
    // Asked each time: the same text turns editable or shown only as its line does.
    QAccessible::Role role() const override { return text()->isEditable() ? QAccessible::Button : QAccessible::StaticText; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return text()->text();
        // The hint tells of editing, so a text that is only shown falls back to the base class's
        // answer.
        if ((t == QAccessible::Description || t == QAccessible::Help) && text()->isEditable())
            return text()->editHint();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return text()->isEditable() ? QStringList{pressAction()} : QStringList{};
    }
    // The mentions, each once: the further pieces of a wrapped one are left out of the tree.
    int childCount() const override { return int(children().size()); }
    // The index counts the filtered list, not the widget's own children, so childCount(), child()
    // and indexOfChild() must all go through children(). An index out of range gives null.
    QAccessibleInterface *child(int index) const override { return children().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            text()->activate();
    }

private:
    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> out;
        // The explicit QAccessibleWidget:: calls are essential: the overrides of childCount() and
        // child() call children() themselves and would recurse without end.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            const auto *hit = c ? qobject_cast<MeetingMentionHit *>(c->object()) : nullptr;
            // Children that are not hits stay in the list; only null interfaces and continuation
            // pieces drop out.
            if (c && !(hit && hit->button()->isContinuation()))
                out << c;
        }
        return out;
    }
};

void registerAccessible()
{
    // A function-local static runs its initialiser once per process, however many texts are
    // constructed.
    static const bool once = [] {
        registerControlAccessible("qh::MeetingMentionText",
                                  [](QObject *o) -> QAccessibleInterface * { return new MentionTextAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    (void)once;
}

} // namespace

// The runs "Ask " and "Ann" give the ranges (0, 4) and (4, 3). There is one range per run, also
// for empty ones, so a run's index is valid in both lists. Handed around by pointer because a
// QTextLayout cannot be copied.
struct MeetingMentionText::Layout {
    QTextLayout text;
    std::vector<std::pair<qsizetype, qsizetype>> ranges; // each run's start and length
    double height = 0;
};

size_t qHash(const MeetingMentionText::AnchorIdentity &identity, size_t seed)
{
    // Only the field that belongs to the target's kind is hashed; the 0 or 1 before it keeps
    // speakers and contacts apart.
    const auto &t = identity.target;
    return t.kind == MeetingMentionTarget::Kind::Speaker ? qHashMulti(seed, identity.document, 0, t.speaker, identity.isExplicit)
                                                         : qHashMulti(seed, identity.document, 1, t.contact, identity.isExplicit);
}

MeetingMentionText::MeetingMentionText(std::vector<MeetingMentionRun> runs, QHTextStyle style, MeetingMentionContext context,
                                       Choose choose, Edit edit, QString editHint, QWidget *parent)
    : QWidget(parent),
      m_runs(std::move(runs)),
      m_style(std::move(style)),
      m_context(std::move(context)),
      m_choose(std::move(choose)),
      m_edit(std::move(edit)),
      m_editHint(std::move(editHint))
{
    // Comes before setAccessibleName(), which can raise an event that asks for this widget's
    // accessible interface.
    registerAccessible();
    QHFocusRing::attach(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets a parent layout ask heightForWidth() for the wrapped height instead of using the
    // unwrapped one from sizeHint().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyEditing();
    setAccessibleName(text());
    syncHits();
}

void MeetingMentionText::applyEditing()
{
    if (m_edit) {
        if (!m_pointer)
            m_pointer = QHPointerModifier::attach(this);
        // An editable text is reached with Tab and pressed by key. A selectable one takes focus by
        // click, which it needs for the copy and select-all keys to arrive.
        setFocusPolicy(Qt::TabFocus);
    } else {
        // Deleting null does nothing on the first call, and the QPointer clears itself, so a later
        // switch to editing attaches a new one.
        delete m_pointer;
        setCursor(Qt::IBeamCursor);
        setFocusPolicy(Qt::ClickFocus);
    }
}

void MeetingMentionText::setActions(MeetingMentionContext context, Choose choose, Edit edit)
{
    // The same text, other actions: the hits of the mentions that stay keep their popovers.
    const bool editing = bool(m_edit);
    m_context = std::move(context);
    m_choose = std::move(choose);
    m_edit = std::move(edit);
    // Replacing one edit action by another keeps the mode; only a real switch drops the selection
    // and changes focus and cursor.
    if (editing != bool(m_edit)) {
        m_selectionAnchor = m_selectionCursor = -1;
        applyEditing();
    }
    // The new context or action may have made the text interactive or not, which creates or
    // removes the hits. Kept hits reach the new m_choose because their callback reads it when
    // called.
    syncHits();
    update();
}

void MeetingMentionText::setTextColor(const QHColorValue &color)
{
    // Only the address is kept and it is read at each layout and paint, so the colour must outlive
    // its use here.
    m_textColor = &color;
    update();
}

void MeetingMentionText::setStruck(bool struck)
{
    m_struck = struck;
    update();
}

void MeetingMentionText::setRuns(std::vector<MeetingMentionRun> runs)
{
    // Equal runs leave the selection, the hits and their open popovers untouched.
    if (runs == m_runs)
        return;
    m_runs = std::move(runs);
    // Offsets into the old text mean nothing in the new one.
    m_selectionAnchor = m_selectionCursor = -1;
    // Each rename is told to a reader: runs restyled with the same words are no news.
    if (const QString name = text(); name != accessibleName())
        setAccessibleName(name);
    // A new size leads to syncHits() again through resizeEvent(); the direct call below covers new
    // runs that leave the size as it was.
    updateGeometry();
    syncHits();
    update();
}

QString MeetingMentionText::text() const
{
    QString out;
    for (const auto &run : m_runs)
        out += run.text;
    return out;
}

bool MeetingMentionText::isInteractive() const
{
    // The document is held weakly, so this turns false once it is destroyed; the hits then go at
    // the next syncHits().
    return m_context.document && m_choose;
}

void MeetingMentionText::activate()
{
    if (m_edit)
        m_edit(std::nullopt);
}

QFont MeetingMentionText::mentionFont(const QHTextStyle &style)
{
    QHTextStyle mention = style;
    mention.spec.weight = 550;
    return mention.font();
}

QColor MeetingMentionText::runColor(const MeetingMentionRun &run, QHAppearance look, const QColor &fallback)
{
    if (!run.colorIndex)
        return fallback;
    // Indexes past 11 start over: 12 gives colour 0 and 14 gives colour 2.
    return speakerColor(int(*run.colorIndex % 12)).resolve(look);
}

// Joins the runs into one string, formats the mentions by offset and breaks the lines. A width of
// zero or less means no wrapping. The look affects colours alone, so callers that only measure
// pass the light one.
std::unique_ptr<MeetingMentionText::Layout> MeetingMentionText::layoutFor(double width, QHAppearance look) const
{
    auto out = std::make_unique<Layout>();
    const QColor foreground = m_textColor->resolve(look);
    QString joined;
    QList<QTextLayout::FormatRange> formats;
    for (const auto &run : m_runs) {
        out->ranges.emplace_back(joined.size(), run.text.size());
        // Text between mentions gets no format and takes the painter's pen set in paintEvent().
        if (run.target && !run.text.isEmpty()) {
            QTextCharFormat format;
            QFont font = mentionFont(m_style);
            font.setStrikeOut(m_struck);
            format.setFont(font);
            const QColor color = runColor(run, look, foreground);
            format.setForeground(color);
            if (!run.isLinked) {
                format.setUnderlineStyle(QTextCharFormat::DotLine);
                format.setUnderlineColor(color);
            }
            formats.append({int(joined.size()), int(run.text.size()), format});
        }
        joined += run.text;
    }
    if (m_style.uppercase)
        joined = joined.toUpper();
    // A line break in the text starts a new line, as it does in the editor: a layout breaks only
    // at the line separator. One unit for one, so the runs' offsets stay.
    for (QChar &c : joined) {
        const char16_t u = c.unicode();
        if (u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2029)
            c = QChar::LineSeparator;
    }
    out->text.setText(joined);
    QFont font = m_style.font();
    font.setStrikeOut(m_struck);
    out->text.setFont(font);
    out->text.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    out->text.setTextOption(option);
    const double lineBox = m_style.lineBoxHeight();
    double y = 0;
    out->text.beginLayout();
    for (QTextLine line = out->text.createLine(); line.isValid(); line = out->text.createLine()) {
        line.setLineWidth(width > 0 ? width : 1e6);
        const double box = std::max(lineBox, line.height());
        line.setPosition(QPointF(0, y + (box - line.height()) / 2));
        y += box;
    }
    out->text.endLayout();
    out->height = std::max(y, lineBox);
    return out;
}

// Intersects each mention with each line at the present width. A mention broken over two lines
// gives two regions with the same run index, and only the earlier has `first` set.
std::vector<MeetingMentionText::Region> MeetingMentionText::regions() const
{
    std::vector<Region> out;
    const auto layout = layoutFor(width(), QHAppearance::light);
    QSet<qsizetype> seen;
    for (int l = 0; l < layout->text.lineCount(); ++l) {
        const QTextLine line = layout->text.lineAt(l);
        const qsizetype lineStart = line.textStart();
        const qsizetype lineEnd = lineStart + line.textLength();
        for (size_t i = 0; i < m_runs.size(); ++i) {
            if (!m_runs[i].target)
                continue;
            const auto [start, length] = layout->ranges[i];
            qsizetype a = std::max(start, lineStart);
            // A run from 10 to 18 on a line covering 0 to 14 gives the piece 10 to 14, and the
            // next line gives 14 to 18. If the character at 13 is a space, the first piece shrinks
            // to 10 to 13.
            qsizetype b = std::min(start + length, lineEnd);
            // A wrap leaves the space that broke the line at its end; it is not part of the piece.
            while (b > a && layout->text.text().at(b - 1).isSpace() && b == lineEnd && b < start + length)
                --b;
            // The run does not touch this line, or only its trimmed space does.
            if (b <= a)
                continue;
            const double x1 = line.cursorToX(int(a));
            const double x2 = line.cursorToX(int(b));
            if (x2 <= x1)
                continue;
            const QRectF rect(x1, line.y(), x2 - x1, line.height());
            const bool first = !seen.contains(qsizetype(i));
            seen.insert(qsizetype(i));
            out.push_back({qsizetype(i), rect, first});
        }
    }
    // Reading order, top to bottom and then left to right. syncHits() relies on it to match the
    // pieces of a mention and to set the Tab order.
    std::stable_sort(out.begin(), out.end(), [](const Region &x, const Region &y) {
        return x.rect.top() < y.rect.top() || (x.rect.top() == y.rect.top() && x.rect.left() < y.rect.left());
    });
    return out;
}

std::vector<MeetingMentionHit *> MeetingMentionText::hits() const
{
    std::vector<MeetingMentionHit *> out;
    for (const HitSlot &slot : m_hits)
        out.push_back(slot.hit);
    return out;
}

namespace {

// The callback in syncHits() is a plain lambda, not a coroutine, so it needs a ready task to
// return when it declines.
QCoro::Task<bool> refused() { co_return false; }

} // namespace

// Each region takes the first unclaimed hit with its identity or gets a new one; hits left
// unclaimed are deleted. Needs m_runs and the widget's width to be up to date.
void MeetingMentionText::syncHits()
{
    if (!isInteractive()) {
        for (HitSlot &slot : m_hits)
            delete slot.hit;
        m_hits.clear();
        return;
    }
    // A mention keeps its hit (and an open card or picker on it) while it stays in the text,
    // wherever other mentions come or go around it; its pieces are matched in order.
    const auto regions = this->regions();
    std::vector<HitSlot> next;
    bool made = false;
    for (const Region &region : regions) {
        const MeetingMentionRun &run = m_runs[size_t(region.index)];
        // Neither the words nor the run index are part of the identity, so a renamed or shifted
        // mention still finds its hit.
        const AnchorIdentity identity{m_context.document->id(), *run.target, run.isExplicit};
        const auto kept = std::find_if(m_hits.begin(), m_hits.end(), [&](const HitSlot &slot) { return slot.hit && slot.identity == identity; });
        MeetingMentionHit *hit = nullptr;
        if (kept != m_hits.end()) {
            // Emptying the old slot keeps a second piece with the same identity from claiming this
            // hit, and keeps the clean-up loop below from deleting it.
            hit = std::exchange(kept->hit, nullptr);
        } else {
            // The hit asks for its run's place when chosen: runs before it may come and go.
            auto self = std::make_shared<QPointer<MeetingMentionHit>>();
            // The callback must exist before the hit it refers to, so it holds `self`, which is
            // filled right after construction. Unlinking is allowed for derived mentions only, not
            // explicit ones.
            hit = new MeetingMentionHit(m_context, *run.target, run.text, !run.isExplicit,
                                        [text = QPointer<MeetingMentionText>(this), self](MeetingPerson person) {
                                            // Both pointers are weak, so a text that is gone, or a
                                            // hit no longer in m_hits, ends in a refusal instead
                                            // of a wrong run.
                                            const std::optional<qsizetype> index = text ? text->runOf(*self) : std::nullopt;
                                            if (!index || !text->m_choose)
                                                return refused();
                                            return text->m_choose(*index, std::move(person));
                                        },
                                        this);
            *self = hit;
            made = true;
        }
        // Rounds outward so that no edge of the piece is left uncovered: 10.3 to 20.6 becomes 10
        // to 21.
        hit->setGeometry(region.rect.toAlignedRect());
        // A mention wrapped over two lines is one element for assistive technology.
        hit->button()->setContinuation(!region.first);
        // Set on kept hits too, since the run's words may have changed while its identity did not.
        hit->button()->setLabel(region.first ? run.text : QString());
        hit->show();
        // Stores the run's present index, which runOf() returns when a person is chosen.
        next.push_back({identity, hit, region.index});
    }
    // Claimed slots are null by now, so this removes just the hits whose mention or piece is gone.
    for (HitSlot &slot : m_hits)
        delete slot.hit;
    m_hits = std::move(next);
    // A mention that came before kept ones is Tabbed to where it reads.
    if (made) {
        QList<QWidget *> inOrder;
        for (const HitSlot &slot : m_hits)
            inOrder << slot.hit;
        followTabOrder(inOrder);
    }
}

std::optional<qsizetype> MeetingMentionText::runOf(const MeetingMentionHit *hit) const
{
    for (const HitSlot &slot : m_hits)
        if (hit && slot.hit == hit)
            return slot.run;
    return std::nullopt;
}

QSize MeetingMentionText::sizeHint() const
{
    // The preferred size is that of the unwrapped text; only line breaks within the text start new
    // lines.
    const auto layout = layoutFor(-1, QHAppearance::light);
    return QSize(qCeil(layout->text.maximumWidth()), qCeil(layout->height));
}

QSize MeetingMentionText::minimumSizeHint() const
{
    return QSize(20, qCeil(m_style.lineBoxHeight()));
}

int MeetingMentionText::heightForWidth(int width) const
{
    // Rounded up so that a fraction of the last line is not cut off: 40.2 becomes 41.
    return qCeil(layoutFor(width, QHAppearance::light)->height);
}

void MeetingMentionText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Another width can move the wraps, and with them the number and place of the mention pieces.
    syncHits();
}

void MeetingMentionText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const auto layout = layoutFor(width(), look);
    painter.setPen(m_textColor->resolve(look));
    QList<QTextLayout::FormatRange> selections;
    // A selection dragged backwards is turned round: anchor 9 and cursor 4 give start 4 and length
    // 5. An anchor of -1 means that there is none.
    if (m_selectionAnchor >= 0 && m_selectionCursor != m_selectionAnchor) {
        QTextLayout::FormatRange selection;
        selection.start = std::min(m_selectionAnchor, m_selectionCursor);
        selection.length = std::abs(m_selectionCursor - m_selectionAnchor);
        selection.format.setBackground(palette().highlight());
        selection.format.setForeground(palette().highlightedText());
        selections << selection;
    }
    layout->text.draw(&painter, QPointF(0, 0), selections);
    // A text that starts editing is a Tab stop: the keyboard's place shows as the kit's ring.
    if (m_edit)
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4));
}

// Returns the text offset nearest the point. Points above the text count for the first line, and
// points below it for the last.
int MeetingMentionText::positionAt(const QPointF &point) const
{
    const auto layout = layoutFor(width(), QHAppearance::light);
    for (int l = 0; l < layout->text.lineCount(); ++l) {
        const QTextLine line = layout->text.lineAt(l);
        if (point.y() < line.y() + line.height() || l == layout->text.lineCount() - 1)
            return line.xToCursor(point.x());
    }
    return 0;
}

QString MeetingMentionText::selectedText() const
{
    if (m_selectionAnchor < 0 || m_selectionCursor == m_selectionAnchor)
        return {};
    // Cuts from the runs' own text, so a copy has neither the upper case nor the line separators
    // that layoutFor() puts in for display.
    return text().mid(std::min(m_selectionAnchor, m_selectionCursor), std::abs(m_selectionCursor - m_selectionAnchor));
}

void MeetingMentionText::selectAll()
{
    m_selectionAnchor = 0;
    m_selectionCursor = int(text().size());
    update();
}

void MeetingMentionText::mousePressEvent(QMouseEvent *event)
{
    if (!m_edit && event->button() == Qt::LeftButton) {
        // Anchor and cursor start equal, so a click without a drag clears an earlier selection.
        m_selectionAnchor = m_selectionCursor = positionAt(event->position());
        update();
    }
    QWidget::mousePressEvent(event);
}

void MeetingMentionText::mouseMoveEvent(QMouseEvent *event)
{
    // If setRuns() resets the anchor during a drag, the remaining moves are ignored until the next
    // press.
    if (!m_edit && (event->buttons() & Qt::LeftButton) && m_selectionAnchor >= 0) {
        m_selectionCursor = positionAt(event->position());
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void MeetingMentionText::keyPressEvent(QKeyEvent *event)
{
    if (!m_edit && event == QKeySequence::Copy) {
        const QString selected = selectedText();
        if (!selected.isEmpty() && m_context.clipboard)
            copyText(*m_context.clipboard, selected);
        else if (!selected.isEmpty())
            QGuiApplication::clipboard()->setText(selected);
        // The key is consumed even with nothing selected, and the clipboard then keeps its
        // content.
        return;
    }
    if (!m_edit && event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MeetingMentionText::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole frame takes the tap, also the empty end of the last line.
    if (m_edit && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Passes on where the click fell; activate() passes no location.
        m_edit(event->position());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool MeetingMentionText::event(QEvent *event)
{
    // Caught ahead of the normal key handling and reported as handled, so Return does not travel
    // on to a parent, such as a dialog with a default button.
    if (m_edit && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            activate();
            return true;
        }
    }
    return QWidget::event(event);
}

// A coroutine that takes its values by copy, since they must last across the awaits. The document
// is a bare pointer, and the caller has to keep it alive until the task ends.
QCoro::Task<bool> MeetingMentionText::linkRun(qsizetype index, MeetingPerson person, std::vector<MeetingMentionRun> runs,
                                              std::optional<MeetingNotesDocument> notes, MeetingDocument *document, QString field)
{
    // The bounds are tested before the run is read; a run without a target is plain text and
    // cannot be linked.
    if (!document || index < 0 || index >= qsizetype(runs.size()) || !runs[size_t(index)].target)
        co_return false;
    const MeetingMentionRun run = runs[size_t(index)];
    if (run.isExplicit) {
        if (!notes)
            co_return false;
        const Result<bool> linked = co_await document->linkSummaryMention(field, *notes, runs, index, person);
        // An error and a stored "false" look the same to the caller.
        co_return linked && linked.value();
    }
    // A derived mention has no place of its own in the notes to rewrite, so the speaker is bound
    // instead. A derived mention of a contact has no speaker to bind and is declined.
    if (run.target->kind == MeetingMentionTarget::Kind::Speaker)
        co_return co_await document->linkSpeaker(run.target->speaker, person);
    co_return false;
}

} // namespace qh

#include "moc_MeetingMentionText.cpp"
