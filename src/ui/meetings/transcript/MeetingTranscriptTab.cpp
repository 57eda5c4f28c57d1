/*
 * Shows a meeting's transcript as a column of rows with a speaker filter and a find bar, building
 * only the rows near the visible part. Data enters through setInputs(), which derives m_runs and
 * m_lines and then has the list match its rows to them; the list's indexes mean places in m_lines,
 * so the lines must be renewed before the list is reset. Edits made in rows leave as signals to
 * the edit actions and come back through the document's change signals, not by changing the rows
 * directly. Find results, highlight and playback only refresh the bubbles in place.
 */
#include "ui/meetings/transcript/MeetingTranscriptTab.h"

#include "meetings/document/MeetingDocument.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/transcript/TranscriptBubble.h"
#include "ui/meetings/transcript/TranscriptEditActions.h"
#include "ui/meetings/transcript/TranscriptFindBar.h"
#include "ui/meetings/transcript/TranscriptRows.h"
#include "ui/meetings/transcript/TranscriptSpeakerFilter.h"
#include "ui/design/controls/QHShortcut.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

constexpr int kIndent = 16;
// The header's height and gap are used by the estimate, by the row's measuring and by its layout;
// the three must agree, or rows overlap or leave holes.
constexpr int kHeaderHeight = 20;
constexpr int kHeaderGap = 6;
// Used only for the estimate; a built row of a removed line is measured from its own content.
constexpr int kRemovedHeight = 28;
// Rows are built this far beyond the visible part, so a short scroll finds them ready.
constexpr int kMargin = 600;

// Names are a value without equality; the same voices under the same names will do.
bool sameNames(const std::optional<MeetingSpeakerNames> &a, const std::optional<MeetingSpeakerNames> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // The order counts as well as the names, so the same voices in another order are taken as a
    // change.
    if (a->ordered() != b->ordered() || a->selfID() != b->selfID())
        return false;
    for (const QString &id : a->ordered()) {
        if (a->name(id) != b->name(id))
            return false;
    }
    return true;
}

// Space above a line: 0 for the very first, 16 where a later run starts, 2 within a run. The
// estimate, the built row and rowShape() share it.
int topPadding(const TranscriptRuns::Line &line)
{
    if (line.index != 0)
        return 2;
    return line.isFirstRun ? 0 : 16;
}

} // namespace

// The lazily built column of rows. Heights start as estimates from the text's length and
// become exact once a row is built; only rows near the visible part exist.
class TranscriptList final : public QWidget {
public:
    explicit TranscriptList(MeetingTranscriptTab *tab) : QWidget(tab), m_tab(tab)
    {
        // Fixed in height because recomputeTops() sets the height to the sum of all rows, built or
        // not, which gives a scroll area its full range.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The lines changed: a built row whose line is still there in the same place of its run
    // keeps its widgets (a press, a menu, the focus or a selection in it outlive the change)
    // and takes the line's new look; the rows of lines that went, or that start or leave a
    // run, go.
    void reset()
    {
        const size_t n = m_tab->m_lines.size();
        QHash<QString, size_t> lineAt;
        for (size_t i = 0; i < n; ++i)
            lineAt.insert(m_tab->m_lines[i].utterance->id, i);
        // runs() derives everything anew on each call, so one result is made here and passed along
        // for all rows.
        const TranscriptRuns derived = m_tab->runs();
        QHash<size_t, TranscriptLineRow *> kept;
        std::vector<TranscriptLineRow *> going;
        for (TranscriptLineRow *row : std::as_const(m_built)) {
            // Rows are matched by the line's id, as its index may have changed. The shape must
            // match too, because updateRow() can't turn a line into a removed one or add a header.
            const auto at = lineAt.constFind(row->lineID());
            if (at != lineAt.cend() && row->shape() == m_tab->rowShape(*at, derived)) {
                m_tab->updateRow(row, *at, derived);
                // The old callback holds the old index: a row built at 7 whose line now stands at
                // 4 would otherwise measure the wrong row.
                row->onHeightChange = [this, index = *at] { remeasure(index); };
                kept.insert(*at, row);
            } else {
                // The draft must be put by before updateVisible() below builds the line's new row,
                // which picks it up from m_drafts.
                keepDraft(row);
                going.push_back(row);
            }
        }
        // From here the outgoing rows are no longer in the hash, so updateVisible() builds their
        // successors while the old widgets still exist and can hand over the focus.
        m_built = kept;
        m_heights.assign(n, 0);
        m_measured.assign(n, false);
        for (size_t i = 0; i < n; ++i)
            m_heights[i] = estimate(i);
        // Kept rows are measured at once, since updateVisible() measures only the rows it builds
        // itself.
        for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
            m_heights[it.key()] = it.value()->heightForWidth(width());
            m_measured[it.key()] = true;
        }
        recomputeTops(0);
        updateVisible();
        // The old rows go once their lines' new ones stand: the one that held the keyboard (its
        // Restore, its actions, its speaker label) hands it to its line's new row first, or the
        // keyboard would fall to whatever row comes next.
        for (TranscriptLineRow *row : going) {
            // Asked again for each row, because hiding one row or handing on the focus changes who
            // holds it.
            const QWidget *focus = QApplication::focusWidget();
            if (focus && row->isAncestorOf(focus)) {
                const bool fromHeader = row->header() && row->header()->isAncestorOf(focus);
                for (TranscriptLineRow *next : std::as_const(m_built)) {
                    if (next->lineID() != row->lineID())
                        continue;
                    // The keyboard's ring goes on with the focus it brought (a speaker label's
                    // own ring as a button's).
                    const Qt::FocusReason reason = QHFocusRing::shows(focus) ? Qt::TabFocusReason : handOverReason(focus);
                    // A hidden widget can't take the focus at once, so the hand-over is left out
                    // for it. If the line has no new row, for instance because a filter hides it,
                    // nothing matches and the focus goes where Qt sends it.
                    if (QWidget *target = next->keyboardTarget(fromHeader); target && target->isVisible())
                        target->setFocus(reason);
                    break;
                }
            }
            discard(row);
        }
    }

    // Only the bubbles' looks changed (find marks, highlight, playing): update them in place,
    // which keeps their hover, menus and drafts and lets the fills spring.
    void refreshBuilt()
    {
        const TranscriptRuns derived = m_tab->runs();
        // Rows of removed lines have no bubble and are passed over. Heights aren't measured here:
        // a bubble that reports a new height gets there through remeasure().
        for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
            if (TranscriptBubble *bubble = it.value()->bubble())
                bubble->setInputs(m_tab->bubbleInputs(it.key(), derived));
        }
    }

    void updateVisible()
    {
        // Tried on each pass until it finds one, since the tab may be put into a scroll area only
        // after it was constructed.
        attachScroller();
        const int n = int(m_tab->m_lines.size());
        // No row is left in m_built at this point, as reset() keeps only rows whose line still
        // exists.
        if (n == 0) {
            setFixedHeight(0);
            return;
        }
        const QRect visible = visibleArea();
        // With a visible part 800 high starting at 1000, rows from the one at 400 to the one at
        // 2399 are wanted. Positions before the start or past the end are clamped by indexAt().
        const int from = indexAt(visible.top() - kMargin);
        const int to = indexAt(visible.bottom() + kMargin);
        // A copy of the keys, because take() changes the hash during the loop.
        const QList<size_t> built = m_built.keys();
        for (size_t i : built) {
            if (int(i) < from || int(i) > to)
                discard(m_built.take(i));
        }
        // The range was taken from the heights known so far. Measuring new rows can shift those
        // after them, which the margin leaves room for.
        bool changed = false;
        int firstChange = n;
        for (int i = from; i <= to; ++i) {
            if (m_built.contains(size_t(i)))
                continue;
            TranscriptLineRow *row = m_tab->makeRow(size_t(i), this);
            m_built.insert(size_t(i), row);
            // Set only after the row is in m_built, where remeasure() looks it up, and before a
            // draft is restored, which may change the height.
            row->onHeightChange = [this, index = size_t(i)] { remeasure(index); };
            // A draft is used once. If the line is now a removed one there is no bubble to edit it
            // in, and the draft is dropped.
            if (const auto draft = m_drafts.constFind(row->lineID()); draft != m_drafts.cend()) {
                if (TranscriptBubble *bubble = row->bubble())
                    bubble->startEditing(*draft);
                m_drafts.erase(draft);
            }
            const int exact = row->heightForWidth(width());
            if (exact != m_heights[size_t(i)]) {
                m_heights[size_t(i)] = exact;
                changed = true;
                firstChange = std::min(firstChange, i);
            }
            m_measured[size_t(i)] = true;
            // A child made after its parent was shown stays hidden until it is shown itself.
            row->show();
        }
        // Tops before the first changed row still hold, so the sum is taken up from there.
        if (changed)
            recomputeTops(size_t(firstChange));
        // All built rows are placed, not just the new ones, as a changed height moves every row
        // below it.
        for (auto it = m_built.cbegin(); it != m_built.cend(); ++it)
            it.value()->setGeometry(0, m_tops[it.key()], width(), m_heights[it.key()]);
    }

    void remeasure(size_t index)
    {
        TranscriptLineRow *row = m_built.value(index);
        // The index may have no built row any more, for which value() returns null.
        if (!row)
            return;
        const int exact = row->heightForWidth(width());
        // With the same height setGeometry() would bring no resize event, so the content is laid
        // out by hand. Otherwise a change within the row, with the same total, would stay undone.
        if (exact == m_heights[index]) {
            row->layoutContent();
            return;
        }
        m_heights[index] = exact;
        // Only the rows from this one down move. No rows are built or dropped here; that waits for
        // the next updateVisible().
        recomputeTops(index);
        for (auto it = m_built.cbegin(); it != m_built.cend(); ++it)
            it.value()->setGeometry(0, m_tops[it.key()], width(), m_heights[it.key()]);
        row->layoutContent();
    }

    QRect rowRect(size_t index) const
    {
        // An index past the end gives a null rectangle. For a row not built yet the height is
        // still an estimate.
        if (index >= m_heights.size())
            return {};
        return {0, m_tops[index], width(), m_heights[index]};
    }

    QList<TranscriptLineRow *> rows() const
    {
        QList<TranscriptLineRow *> out;
        QList<size_t> keys = m_built.keys();
        // The hash has no order, so sorting the indexes gives the rows from top to bottom.
        std::sort(keys.begin(), keys.end());
        for (size_t k : keys)
            out.append(m_built.value(k));
        return out;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Only the width matters: changes of height come from recomputeTops() itself, and
        // answering them would run the whole pass again for nothing.
        if (event->oldSize().width() != width()) {
            // Heights depend on the width: estimate again, measure the built ones again.
            for (size_t i = 0; i < m_heights.size(); ++i)
                m_heights[i] = estimate(i);
            for (auto it = m_built.cbegin(); it != m_built.cend(); ++it)
                m_heights[it.key()] = it.value()->heightForWidth(width());
            recomputeTops(0);
            updateVisible();
        }
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Before it is shown the list may not have its final place in the window, so the rows that
        // count as visible are worked out again.
        updateVisible();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Watches the scroll area's viewport: a taller window reveals more rows without changing
        // the list's width, which resizeEvent() would not act on. The event itself goes on as
        // usual.
        if (event->type() == QEvent::Resize)
            updateVisible();
        return QWidget::eventFilter(watched, event);
    }

private:
    // Later, not now: a row may be going away from inside one of its own signals (a bubble's
    // edit whose publication rebuilds the list).
    // A line being edited keeps its draft for its next bubble, and the old one must not commit
    // it when it loses the focus on the way out.
    void keepDraft(TranscriptLineRow *row)
    {
        if (TranscriptBubble *bubble = row->bubble(); bubble && bubble->isEditing()) {
            // The text is read before the editing is cancelled, and stored by line id, which
            // survives a change of index.
            m_drafts.insert(row->lineID(), bubble->draft().value_or(QString()));
            bubble->cancelEditing();
        }
    }

    void discard(TranscriptLineRow *row)
    {
        keepDraft(row);
        row->hide();
        // The row lives until the event loop deletes it, and its callback's index may mean another
        // line by then.
        row->onHeightChange = nullptr;
        row->deleteLater();
    }

    int estimate(size_t index) const
    {
        const TranscriptRuns::Line &line = m_tab->m_lines[index];
        // For the first line of a later run this is 16 + 20 + 6 = 42, so a removed line there is
        // estimated at 42 + 28 = 70.
        int h = topPadding(line) + (line.index == 0 ? kHeaderHeight + kHeaderGap : 0);
        const auto &edits = m_tab->m_inputs.edits;
        const auto *u = line.utterance;
        if (edits.removedUtterances.contains(u->id))
            return h + kRemovedHeight;
        const QString text = edits.utteranceText.value(u->id, u->text);
        const bool mark = edits.utteranceText.contains(u->id) || edits.utteranceSpeakers.contains(u->id);
        // Room for the row's buttons is taken off the text's width: three when playback is
        // possible, two otherwise.
        const double side = QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm}.side();
        const double actions = (m_tab->m_inputs.canPlay ? 3 : 2) * (side + 2) + 4;
        // The floor of 40 keeps the division below from meeting zero or a negative width while the
        // list has hardly any width yet.
        const double textWidth = std::max(40.0, width() - actions - 24);
        // Shaping every line of a long meeting would cost more than building the visible rows;
        // the average advance is close enough until a row is built and measured.
        static const double advance = [] {
            const QFontMetricsF metrics(QHTextStyle::transcript.font());
            const QString sample = QStringLiteral("the numbers for the spring campaign, Thursday and Résumé");
            return metrics.horizontalAdvance(sample) / sample.size();
        }();
        // An average advance of 7 and a text width of 500 turn 200 characters into 2.8, so 3
        // lines, and a bubble of 16 + 66 = 82, or 104 with a mark. Empty text still counts as one
        // line.
        const int lines = std::max(1, int(std::ceil(text.size() * advance / textWidth)));
        const double bubble = 16 + lines * 22 + (mark ? 22 : 0);
        return h + int(std::ceil(std::max(bubble, side)));
    }

    void recomputeTops(size_t from)
    {
        m_tops.resize(m_heights.size());
        // The entries before from must already be right. Heights 50, 30, 70 give tops 0, 50, 80
        // and a total of 150; when the second grows to 40, starting at 1 gives 50 and 90 and a
        // total of 160.
        int y = from == 0 ? 0 : m_tops[from - 1] + m_heights[from - 1];
        for (size_t i = from; i < m_heights.size(); ++i) {
            m_tops[i] = y;
            y += m_heights[i];
        }
        if (height() != y)
            setFixedHeight(y);
    }

    int indexAt(int y) const
    {
        if (m_tops.empty())
            return 0;
        // Finds the last row that starts at or above y. With tops 0, 50, 80, a y of 60 gives row
        // 1, -600 is clamped to row 0 and 5000 to row 2.
        const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
        return std::clamp(int(it - m_tops.begin()) - 1, 0, int(m_tops.size()) - 1);
    }

    void attachScroller()
    {
        // The pointer turns null when the area is destroyed, so a later pass looks for a new one.
        if (m_scroller)
            return;
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
                m_scroller = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
                    // The lines moved under a pointer that stays: the one that left it lets its
                    // hover go before it may be dropped, and the one built under it takes it.
                    qhPointerRestsOverMovedContent(this);
                    updateVisible();
                    qhPointerRestsOverMovedContent(this);
                });
                area->viewport()->installEventFilter(this);
                return;
            }
        }
    }

    QRect visibleArea() const
    {
        // mapFrom() needs an ancestor, and the tab may have been moved out of the area since. The
        // origin comes out in the list's own coordinates: 300 when the list's top has scrolled 300
        // above the viewport.
        if (m_scroller && m_scroller->viewport()->isAncestorOf(this)) {
            const QPoint origin = mapFrom(m_scroller->viewport(), QPoint(0, 0));
            return QRect(origin, m_scroller->viewport()->size());
        }
        // Without a scroll area above, the window's height bounds what can be seen.
        const QWidget *top = window();
        const QPoint origin = mapFrom(top, QPoint(0, 0));
        return QRect(origin, top->size());
    }

    MeetingTranscriptTab *m_tab;
    QPointer<QAbstractScrollArea> m_scroller;
    // Heights and tops run parallel to the tab's m_lines and are resized together with them in
    // reset().
    std::vector<int> m_heights;
    std::vector<int> m_tops;
    std::vector<bool> m_measured;
    // Keyed by the index in m_lines, so the keys hold only until the lines change; reset() then
    // assigns them anew.
    QHash<size_t, TranscriptLineRow *> m_built;
    // Texts of lines whose row went away while being edited, by line id. updateVisible() takes
    // them out again when the line is next built.
    QHash<QString, QString> m_drafts;
};

// Takes both widgets as its children and so owns them. The header may be null, the content may
// not.
TranscriptLineRow::TranscriptLineRow(QString lineID, int topPadding, QWidget *header, QWidget *content, QWidget *parent)
    : QWidget(parent), m_id(std::move(lineID)), m_top(topPadding), m_header(header), m_content(content)
{
    if (m_header)
        m_header->setParent(this);
    m_content->setParent(this);
    if (auto *bubble = qobject_cast<TranscriptBubble *>(m_content)) {
        connect(bubble, &TranscriptBubble::heightChanged, this, [this] {
            // The callback is empty before the list sets it and after discard() clears it.
            if (onHeightChange)
                onHeightChange();
        });
    }
}

TranscriptBubble *TranscriptLineRow::bubble() const
{
    return qobject_cast<TranscriptBubble *>(m_content);
}

QWidget *TranscriptLineRow::keyboardTarget(bool fromHeader) const
{
    // When the focus was in a header but the new row has none, the search goes on with the
    // content, so the keyboard still stays on the line.
    if (fromHeader)
        if (auto *header = qobject_cast<TranscriptRunHeader *>(m_header))
            return header->label();
    if (auto *removed = qobject_cast<RemovedLineRow *>(m_content))
        return removed->restoreButton();
    // A line whose draft was restored gives its editor, so typing can go on where it stopped.
    if (TranscriptBubble *line = bubble())
        return line->isEditing() ? static_cast<QWidget *>(line->editor()) : line->moreButton();
    return nullptr;
}

int TranscriptLineRow::heightForWidth(int width) const
{
    // Must add up the same parts as layoutContent(). The first line of a later run with content 60
    // high gives 16 + 26 + 60 = 102.
    int h = m_top + (m_header ? kHeaderHeight + kHeaderGap : 0);
    h += m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    return h;
}

bool TranscriptLineRow::event(QEvent *event)
{
    // The row has no layout of its own, so this request, sent when a child's size hint changes, is
    // where it learns of it.
    if (event->type() == QEvent::LayoutRequest && onHeightChange)
        onHeightChange();
    return QWidget::event(event);
}

void TranscriptLineRow::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

void TranscriptLineRow::layoutContent()
{
    // Only places the header and the content inside the row; the row's own height belongs to the
    // list, which sets it from heightForWidth().
    int y = m_top;
    if (m_header) {
        m_header->setGeometry(0, y, width(), kHeaderHeight);
        y += kHeaderHeight + kHeaderGap;
    }
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(width()) : m_content->sizeHint().height();
    m_content->setGeometry(0, y, width(), h);
}

MeetingTranscriptTab::MeetingTranscriptTab(Inputs inputs, MeetingDocument *meeting, SpeakerLabel::LibraryRefresh refreshLibrary,
                                           Pasteboard &clipboard, QWidget *parent, const Clock &clock, QLocale locale)
    : QWidget(parent), m_inputs(std::move(inputs)), m_meeting(meeting), m_clock(clock), m_locale(std::move(locale)),
      m_refresh(std::move(refreshLibrary)), m_clipboard(clipboard),
      m_filter(new TranscriptSpeakerFilter(this, clock)), m_findBar(new TranscriptFindBar(this)),
      m_notice(new ListText(tr("The voices couldn’t be told apart for this meeting: everyone else appears as one."), QHTextStyle::caption,
                            QHColor::foregroundTertiary, this)),
      m_list(nullptr)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *header = new QVBoxLayout;
    header->setSpacing(12);
    header->addWidget(m_filter);
    header->addWidget(m_findBar, 0, Qt::AlignLeft);
    column->addLayout(header);
    column->addWidget(m_notice);
    m_list = new TranscriptList(this);
    auto *listRow = new QHBoxLayout;
    listRow->setContentsMargins(kIndent, 0, 0, 0);
    listRow->addWidget(m_list);
    column->addLayout(listRow);
    // Takes up the height left over in a tall tab, so the rows stay at the top.
    column->addStretch(1);

    connect(m_findBar, &TranscriptFindBar::queryChanged, this, &MeetingTranscriptTab::setQuery);
    connect(m_findBar, &TranscriptFindBar::stepRequested, this, &MeetingTranscriptTab::stepFind);
    connect(m_filter, &TranscriptSpeakerFilter::chipChosen, this, [this](const QString &id) {
        // The empty id is that of the chip for all lines made in rebuildChips(). For a voice, the
        // runs decide whether the click sets or clears the filter.
        if (id.isEmpty())
            setFilter(std::nullopt);
        else
            setFilter(runs().toggledFilter(id));
    });
    // Works only while the focus is in the tab or one of its children.
    auto *findShortcut = new QHShortcut(QKeySequence::Find, this, Qt::WidgetWithChildrenShortcut);
    connect(findShortcut, &QShortcut::activated, this, &MeetingTranscriptTab::focusFind);

    // The same order as in setInputs(): the lines are ready before the list builds from them. The
    // find needs no refresh, as there is no query yet.
    TranscriptRuns derived = runs();
    m_runs = derived.runs();
    m_lines = TranscriptRuns::lines(m_runs);
    m_notice->setVisible(showsNotice());
    rebuildChips();
    m_list->reset();
}

MeetingTranscriptTab::~MeetingTranscriptTab() = default;

MeetingTranscriptTab::Inputs MeetingTranscriptTab::inputsFrom(const MeetingDocument &document)
{
    Inputs inputs;
    // A document without a transcript leaves an empty one, which gives no lines.
    if (document.transcript())
        inputs.transcript = *document.transcript();
    inputs.names = document.speakerNames();
    inputs.edits = document.edits();
    // The first usable hint for a speaker wins; later ones for the same speaker, and those without
    // a speaker or a name, are left out.
    if (document.notes())
        for (const auto &hint : document.notes()->notes.nameHints)
            if (!hint.speaker.isEmpty() && !hint.name.isEmpty() && !inputs.heardNames.contains(hint.speaker))
                inputs.heardNames.insert(hint.speaker, hint.name);
    return inputs;
}

void MeetingTranscriptTab::follow(MeetingDocument &document, TranscriptEditActions &actions)
{
    m_meeting = &document;
    auto publish = [this, doc = QPointer<MeetingDocument>(&document)] {
        // The connections live as long as the tab, which may outlast the document.
        if (!doc)
            return;
        // Starts from the current inputs and replaces only what the document provides, so the
        // filter, the highlight, playback and the name suggestions survive an edit.
        Inputs next = m_inputs;
        const Inputs published = inputsFrom(*doc);
        next.transcript = published.transcript;
        next.names = published.names;
        next.edits = published.edits;
        next.heardNames = published.heardNames;
        setInputs(std::move(next));
    };
    connect(&document, &MeetingDocument::transcriptChanged, this, publish);
    connect(&document, &MeetingDocument::notesChanged, this, publish);
    connect(&document, &MeetingDocument::editsChanged, this, publish);
    connect(&document, &MeetingDocument::peopleChanged, this, publish);
    // The tab doesn't apply an edit itself. It becomes visible when the document announces the
    // change and publish runs again.
    connect(this, &MeetingTranscriptTab::renameRequested, &actions, &TranscriptEditActions::startRename);
    connect(this, &MeetingTranscriptTab::mergeRequested, &actions, &TranscriptEditActions::startMerge);
    connect(this, &MeetingTranscriptTab::markAsUserRequested, &actions, &TranscriptEditActions::startMarkAsUser);
    connect(this, &MeetingTranscriptTab::editLineRequested, &actions, &TranscriptEditActions::startEditLine);
    connect(this, &MeetingTranscriptTab::assignLineRequested, &actions, &TranscriptEditActions::startAssignLine);
    connect(this, &MeetingTranscriptTab::removeLineRequested, &actions, &TranscriptEditActions::startSetLineRemoved);
    // Shows what the document holds already, without waiting for its first change.
    publish();
}

TranscriptRuns MeetingTranscriptTab::runs() const
{
    // Used while there are no names; static, so it outlives whatever is returned from here.
    static const MeetingSpeakerNames empty(std::nullopt, MeetingEdits(), std::nullopt, MeetingSpeakerNames::Labels::standard(), {});
    return TranscriptRuns(m_inputs.transcript, m_inputs.names ? *m_inputs.names : empty, m_inputs.edits, m_inputs.filter);
}

bool MeetingTranscriptTab::showsNotice() const
{
    // Voices the user named apart no longer appear as one: the notice would be untrue.
    return !m_inputs.transcript.speakersSeparated && runs().otherVoiceCount() <= 1;
}

int MeetingTranscriptTab::lineCount() const
{
    return int(m_lines.size());
}

void MeetingTranscriptTab::setInputs(Inputs inputs)
{
    // Compared before the new inputs replace the old ones below, and used at the end to decide
    // whether the find runs again.
    const bool refresh = !(inputs.edits == m_inputs.edits) || inputs.filter != m_inputs.filter
                         || inputs.transcript.utterances.size() != m_inputs.transcript.utterances.size();
    // Only the marked lines moved (highlight, playback): the rows stay, their bubbles update.
    const bool looksOnly = !refresh && inputs.transcript == m_inputs.transcript && inputs.canPlay == m_inputs.canPlay
                           && inputs.nameSuggestions == m_inputs.nameSuggestions && inputs.heardNames == m_inputs.heardNames
                           && sameNames(inputs.names, m_inputs.names);
    if (looksOnly) {
        // Just these two fields are taken over. m_inputs is not replaced as a whole, so m_runs and
        // m_lines still fit the transcript they were derived from.
        m_inputs.highlighted = inputs.highlighted;
        m_inputs.playing = inputs.playing;
        m_list->refreshBuilt();
        return;
    }
    m_inputs = std::move(inputs);
    // The samples were derived from the old transcript; speakerInputs() works them out again when
    // it next needs them.
    m_samples.reset();
    const TranscriptRuns derived = runs();
    m_runs = derived.runs();
    m_lines = TranscriptRuns::lines(m_runs);
    m_notice->setVisible(showsNotice());
    rebuildChips();
    // Rows first: the find's refresh then updates the rows of these lines.
    m_list->reset();
    if (refresh)
        refreshFind();
}

void MeetingTranscriptTab::setFilter(const std::optional<QString> &filter)
{
    if (filter == m_inputs.filter)
        return;
    Inputs next = m_inputs;
    next.filter = filter;
    // The rows follow the filter before the signal goes out, so a receiver finds the new lines.
    // Setting the same filter again sends no signal.
    setInputs(std::move(next));
    Q_EMIT filterChanged(filter);
}

void MeetingTranscriptTab::rebuildChips()
{
    const TranscriptRuns derived = runs();
    std::vector<TranscriptSpeakerFilter::Chip> chips;
    //: Transcript filter: every line, whoever said it
    chips.push_back({QString(), tr("All"), std::nullopt, !m_inputs.filter});
    if (m_inputs.names) {
        for (const QString &id : derived.shownSpeakers()) {
            QString title = m_inputs.names->name(id);
            const double seconds = derived.talkSeconds(id);
            // A voice with no talk time shows its name alone.
            if (seconds > 0)
                title += QStringLiteral(" · ") + TranscriptRuns::talkTimeText(seconds, m_locale);
            chips.push_back({id, title, speakerColor(derived.colorIndex(id)), derived.isChipSelected(id)});
        }
    }
    m_filter->setChips(chips);
}

void MeetingTranscriptTab::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // m_query is already set here, so if the bar reports the change back, the comparison at the
    // top ends it.
    if (m_findBar->query() != query)
        m_findBar->setQuery(query);
    refreshFind();
}

void MeetingTranscriptTab::refreshFind()
{
    std::vector<TranscriptFind::Line> lines = runs().findLines();
    // Folding is kept by text, so typing further in the query folds nothing twice; with an empty
    // query it is left out. For 100 utterances the cache is emptied once it has more than 264
    // texts.
    if (!TranscriptFind::trimmedQuery(m_query).isEmpty()) {
        // Texts no longer shown are let go, so the cache stays the size of the transcript.
        if (m_folded.size() > 2 * qsizetype(m_inputs.transcript.utterances.size()) + 64)
            m_folded.clear();
        for (const TranscriptFind::Line &line : lines) {
            if (!m_folded.contains(line.text))
                m_folded.insert(line.text, foldCaseAndAccents(line.text));
        }
        // Pointers only once every text is in: an insertion may move the others.
        for (TranscriptFind::Line &line : lines)
            line.folded = &*m_folded.constFind(line.text);
    }
    TranscriptFind next(lines, m_query);
    // With an unchanged query the lines themselves changed, so the user's current match is kept
    // where possible instead of starting over.
    if (next.query == m_find.query)
        next.keepCurrent(m_find);
    applyFind(std::move(next));
}

void MeetingTranscriptTab::stepFind(bool forward)
{
    // Steps on a copy, because applyFind() compares the new find with the one still in m_find.
    TranscriptFind next = m_find;
    if (forward)
        next.next();
    else
        next.previous();
    applyFind(std::move(next));
}

void MeetingTranscriptTab::applyFind(TranscriptFind find)
{
    // Read before m_find is replaced. A reveal is asked for only when the current match is another
    // one, so an edit elsewhere doesn't scroll the user away.
    const auto before = m_find.currentMatch();
    const bool marksChanged = find.query != m_find.query || find.matches != m_find.matches || find.current != m_find.current;
    m_find = std::move(find);
    m_findBar->setFind(m_find);
    if (marksChanged)
        m_list->refreshBuilt();
    const auto after = m_find.currentMatch();
    if (after && after != before)
        Q_EMIT revealRequested(after->lineID);
}

void MeetingTranscriptTab::focusFind()
{
    m_findBar->focusField();
}

std::optional<QRect> MeetingTranscriptTab::lineRect(const QString &lineID) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].utterance->id == lineID) {
            // Moves the list's coordinates into the tab's. It works for lines without a built row
            // too, with estimated heights, so a line far away can be scrolled to; a line not shown
            // gives none.
            const QRect r = m_list->rowRect(i);
            return r.translated(m_list->pos());
        }
    }
    return std::nullopt;
}

QList<TranscriptLineRow *> MeetingTranscriptTab::builtRows() const
{
    return m_list->rows();
}

TranscriptLineRow *MeetingTranscriptTab::row(const QString &lineID) const
{
    for (TranscriptLineRow *r : m_list->rows()) {
        if (r->lineID() == lineID)
            return r;
    }
    // Null also for a line that exists but is too far from the visible part to have a row.
    return nullptr;
}

TranscriptBubble::Inputs MeetingTranscriptTab::bubbleInputs(size_t index, const TranscriptRuns &derived) const
{
    const TranscriptRuns::Line &line = m_lines[index];
    const TranscriptRuns::Run &run = m_runs[line.run];
    const MeetingTranscript::Utterance &u = *line.utterance;
    TranscriptBubble::Inputs in;
    in.text = derived.shownText(u);
    in.original = derived.original(u);
    // The index counts from 0, the second number is the run's length: the third of five lines is
    // {2, 5}.
    in.position = {line.index, int(run.utterances.size())};
    in.find = m_find.query;
    in.currentFind = m_find.currentOccurrence(u.id);
    in.isHighlighted = m_inputs.highlighted == u.id;
    in.isPlaying = m_inputs.playing == u.id;
    in.canPlay = m_inputs.canPlay;
    in.isReassigned = derived.isReassigned(u);
    for (const auto &voice : derived.voices(run.speaker))
        in.voices.push_back({voice.id, voice.name});
    return in;
}

TranscriptLineRow *MeetingTranscriptTab::makeRow(size_t index, QWidget *parent)
{
    const TranscriptRuns derived = runs();
    const TranscriptRuns::Line &line = m_lines[index];
    const TranscriptRuns::Run &run = m_runs[line.run];
    const MeetingTranscript::Utterance &u = *line.utterance;
    // The id, and the start below, are copied for the callbacks, since the row may outlive the
    // utterance it was built from.
    const QString id = u.id;

    QWidget *header = nullptr;
    // Only the first line of a run carries the speaker's header.
    if (line.index == 0) {
        const double start = run.utterances.empty() ? 0 : run.utterances.front()->start;
        auto *runHeader = new TranscriptRunHeader(speakerInputs(index, derived), m_meeting.data(), start, nullptr, m_clock);
        SpeakerLabel *speaker = runHeader->label();
        speaker->setLibraryRefresh(m_refresh);
        // The tab paints the label's focus ring itself and must hear when the focus comes or goes.
        speaker->installEventFilter(this);
        const QString runSpeaker = run.speaker;
        connect(speaker, &SpeakerLabel::renameRequested, this, &MeetingTranscriptTab::renameRequested);
        connect(speaker, &SpeakerLabel::mergeRequested, this, &MeetingTranscriptTab::mergeRequested);
        connect(speaker, &SpeakerLabel::markAsUserRequested, this, &MeetingTranscriptTab::markAsUserRequested);
        connect(speaker, &SpeakerLabel::playRequested, this, &MeetingTranscriptTab::playRequested);
        connect(speaker, &SpeakerLabel::showOnlyRequested, this, [this, runSpeaker] { setFilter(runSpeaker); });
        header = runHeader;
    }

    QWidget *content = nullptr;
    if (derived.isRemoved(u)) {
        auto *removed = new RemovedLineRow(nullptr);
        connect(removed, &RemovedLineRow::restoreRequested, this, [this, id] { Q_EMIT removeLineRequested(id, false); });
        content = removed;
    } else {
        auto *bubble = new TranscriptBubble(bubbleInputs(index, derived), m_clipboard, nullptr, m_clock);
        // A fixed value is enough: rowShape() includes the start, so a line whose start changes
        // gets a new row.
        const double start = u.start;
        connect(bubble, &TranscriptBubble::playRequested, this, [this, start] { Q_EMIT playRequested(start); });
        connect(bubble, &TranscriptBubble::edited, this, [this, id](const QString &text) { Q_EMIT editLineRequested(id, text); });
        connect(bubble, &TranscriptBubble::assignRequested, this,
                [this, id](const QString &voice) { Q_EMIT assignLineRequested(id, voice); });
        // Text and voice are separate edits, so restoring sends two requests: an empty text for
        // the one and no voice for the other.
        connect(bubble, &TranscriptBubble::restoreRequested, this, [this, id] {
            Q_EMIT editLineRequested(id, QString());
            Q_EMIT assignLineRequested(id, std::nullopt);
        });
        connect(bubble, &TranscriptBubble::removeRequested, this, [this, id] { Q_EMIT removeLineRequested(id, true); });
        content = bubble;
    }
    auto *row = new TranscriptLineRow(id, topPadding(line), header, content, parent);
    // Only rows with a header can hold a ringed label, so only their moves matter to
    // eventFilter().
    if (header)
        row->installEventFilter(this);
    // Recorded for reset(), which keeps the row only while this still equals the line's current
    // shape.
    row->setShape(rowShape(index, derived));
    return row;
}

QRectF MeetingTranscriptTab::ringAround(const SpeakerLabel *label) const
{
    // The list stands kIndent in from the tab's edge and a run header leaves room above and
    // below its label: the ring fits there without touching the dot, the name or the time.
    return QRectF(QPointF(label->mapTo(this, QPoint(0, 0))), QSizeF(label->size())).adjusted(-4, -2, 4, 2);
}

std::optional<QRectF> MeetingTranscriptTab::speakerFocusRing() const
{
    auto *label = qobject_cast<SpeakerLabel *>(QApplication::focusWidget());
    // The focus may be on a speaker label elsewhere in the window, which isn't this tab's to ring.
    if (!label || !m_list->isAncestorOf(label) || !QHFocusRing::shows(label))
        return std::nullopt;
    return ringAround(label);
}

bool MeetingTranscriptTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The area goes 2 beyond the ring on each side to cover the width of its line, as in the
        // other places that repaint it.
        if (auto *label = qobject_cast<SpeakerLabel *>(watched))
            update(ringAround(label).adjusted(-2, -2, 2, 2).toAlignedRect());
    } else if (event->type() == QEvent::Move && !m_paintedRing.isEmpty()) {
        // The row of the ringed label moved (a row above it measured or edited): the ring
        // follows, and its old place, partly outside the row, is cleared.
        const QWidget *focus = QApplication::focusWidget();
        if (auto *row = qobject_cast<TranscriptLineRow *>(watched); row && focus && row->isAncestorOf(focus)) {
            update(m_paintedRing);
            if (const auto ring = speakerFocusRing())
                update(ring->adjusted(-2, -2, 2, 2).toAlignedRect());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingTranscriptTab::paintEvent(QPaintEvent *)
{
    const auto ring = speakerFocusRing();
    // Remembers where the ring was last painted so that a move can clear it; an empty rectangle
    // makes eventFilter() ignore moves.
    m_paintedRing = ring ? ring->adjusted(-2, -2, 2, 2).toAlignedRect() : QRect();
    if (!ring)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QHFocusRing::paint(painter, QApplication::focusWidget(), QHShapeTokens::roundedRect(*ring, 6));
}

SpeakerLabel::Inputs MeetingTranscriptTab::speakerInputs(size_t index, const TranscriptRuns &derived)
{
    const TranscriptRuns::Run &run = m_runs[m_lines[index].run];
    SpeakerLabel::Inputs label;
    label.speaker = run.speaker;
    label.names = m_inputs.names;
    label.edits = m_inputs.edits;
    label.color = speakerColor(derived.colorIndex(run.speaker));
    if (m_inputs.canPlay) {
        // Worked out for all voices at the first header that needs it and kept until setInputs()
        // clears it. A voice not found there is left without a sample.
        if (!m_samples)
            m_samples = derived.sampleStarts();
        if (const auto it = m_samples->constFind(run.speaker); it != m_samples->cend())
            label.sample = *it;
    }
    label.nameSuggestions = m_inputs.nameSuggestions;
    label.heard = TranscriptRuns::heardName(run.speaker, derived.resolved(run.speaker), m_inputs.heardNames);
    return label;
}

QString MeetingTranscriptTab::rowShape(size_t index, const TranscriptRuns &derived) const
{
    // What a row's widgets were made from and cannot follow: its run header (the speaker and the
    // run's start), whether the line is removed, its padding and its own start.
    const TranscriptRuns::Line &line = m_lines[index];
    const TranscriptRuns::Run &run = m_runs[line.run];
    const MeetingTranscript::Utterance &u = *line.utterance;
    const QString header = line.index == 0
        ? run.speaker + QLatin1Char('@') + QString::number(run.utterances.empty() ? 0 : run.utterances.front()->start, 'g', 17)
        : QString();
    return QStringLiteral("%1|%2|%3|%4").arg(header, derived.isRemoved(u) ? QStringLiteral("removed") : QStringLiteral("line"))
        .arg(topPadding(line))
        .arg(u.start, 0, 'g', 17);
}

void MeetingTranscriptTab::updateRow(TranscriptLineRow *row, size_t index, const TranscriptRuns &derived)
{
    // Called only for a row whose shape still matches, so the header and the bubble are there
    // exactly when the line calls for them; a removed line's content has nothing to renew.
    if (auto *header = qobject_cast<TranscriptRunHeader *>(row->header()))
        header->label()->setInputs(speakerInputs(index, derived));
    if (TranscriptBubble *bubble = row->bubble())
        bubble->setInputs(bubbleInputs(index, derived));
}

} // namespace qh

#include "moc_MeetingTranscriptTab.cpp"
