#include "ui/meetings/notepad/MeetingNotepadNotesTab.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/notes/MeetingNotepad.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/kit/ComposerReveal.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/notepad/MeetingNotepadStatus.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/meetings/people/MentionTextEdits.h"
#include "ui/meetings/people/NoteMentionTextView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include "ui/design/controls/QHScrollBar.h"

#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

constexpr int kMaxRecapTasks = 5;
constexpr int kMaxRecapQuestions = 3;
// How far the recap header's hover fill reaches beyond its chevron and title.
constexpr int kHeaderReach = 4;

const QHTextStyle &lineStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}}, 28};
    return style;
}
const QHTextStyle &timeStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 400, false, {QStringLiteral("tnum")}}, 20};
    return style;
}

// "Last time" with the recap's caption, folding the list below it.
// Not a kit control: a section heading that folds the list below it.
class RecapHeader final : public QAbstractButton {
public:
    RecapHeader(QWidget *parent, const Clock &clock)
        : QAbstractButton(parent), m_turn(new QHAnimator(this, 0, clock)), m_hover(new QHHoverTracker(this, QHHoverMotion::Spring150, clock))
    {
        QHPointerModifier::attach(this);
        QHFocusRing::attach(this);
        setAttribute(Qt::WA_Hover);
        // The hover fill comes and goes with the kit's 150 ms spring.
        connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
        setText(MeetingNotepadNotesTab::tr("Last time"));
        connect(m_turn, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    }
    QString caption;
    QSize sizeHint() const override { return QSize(200, 24); }
    // The chevron turns with the recap's fold. A disclosure, not a toggle: a reader hears it
    // expanded or collapsed, as it changes.
    void setExpanded(bool expanded, const std::optional<QHAnimation> &animation)
    {
        if (m_expanded != expanded) {
            m_expanded = expanded;
            QAccessible::State changed;
            changed.expanded = true;
            changed.collapsed = true;
            qhTellStatesChanged(this, changed);
        }
        m_turn->animateTo(expanded ? 1 : 0, animation, QHReducedMotion::Fade);
    }
    bool isExpanded() const { return m_expanded; }
    double turn() const { return m_turn->value(); }
    QString stateText() const { return m_expanded ? MeetingNotepadNotesTab::tr("Expanded") : MeetingNotepadNotesTab::tr("Collapsed"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        if (const double hovered = m_hover->progress(); hovered > 0) {
            const QPainterPath fill = QHShapeTokens::roundedRect(QRectF(rect()), 6);
            QColor ground = QHColor::ghostHover.resolve(look);
            ground.setAlphaF(ground.alphaF() * std::clamp(hovered, 0.0, 1.0));
            p.fillPath(fill, ground);
        }
        const QColor ink = QHColor::foreground.resolve(look);
        p.save();
        const QRectF chevron(4, (height() - 12) / 2.0, 12, 12);
        p.translate(chevron.center());
        p.rotate(90 * m_turn->value());
        p.translate(-chevron.center());
        QHIcon::paint(p, chevron, QHIconName::chevronRight, ink, QHIcon::Options{12, 2.25, false});
        p.restore();
        double x = 4 + 12 + 6;
        const QFont bold = QHTextStyle::captionSemibold.font();
        p.setFont(bold);
        p.setPen(ink);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += QFontMetricsF(bold).horizontalAdvance(text()) + 6;
        p.setFont(QHTextStyle::caption.font());
        p.setPen(QHColor::foregroundTertiary.resolve(look));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
        QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6));
    }

private:
    bool m_expanded = false;
    QHAnimator *m_turn;
    QHHoverTracker *m_hover;
};

// The recap's header reads as a button whose value says whether the recap is open.
class RecapHeaderAccessible final : public QHButtonAccessible {
public:
    explicit RecapHeaderAccessible(RecapHeader *header) : QHButtonAccessible(header) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<RecapHeader *>(widget())->stateText();
        return QHButtonAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        const bool expanded = static_cast<RecapHeader *>(widget())->isExpanded();
        s.expandable = true;
        s.expanded = expanded;
        s.collapsed = !expanded;
        return s;
    }
};

QAccessibleInterface *recapHeaderAccessible(const QString &, QObject *object)
{
    if (auto *header = dynamic_cast<RecapHeader *>(object))
        return new RecapHeaderAccessible(header);
    return nullptr;
}

// The recap's open and close: a quick critically damped spring (an ease-out fade under reduce
// motion); the scroll to a focused line uses a quicker one.
QHAnimation recapMotion() { return QHAnimation::spring(0.18445, 1); }
QHAnimation scrollMotion() { return QHAnimation::spring(0.07905, 1); }

// A rounded tertiary card.
class RecapCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath card = QHShapeTokens::roundedRect(QRectF(rect()), 12);
        p.fillPath(card, QHColor::backgroundTertiary.resolve(AppAppearanceAnchor::appearanceOf(this)));
    }
};

// A recap item's glyph, level with the first line of its text; decoration only.
class RecapGlyph final : public QWidget {
public:
    RecapGlyph(QHIconName icon, QWidget *parent) : QWidget(parent), m_icon(icon) { setFixedSize(14, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The caption's fixed line puts its spare height above the letters: 5 points down sets
        // the glyph's middle on the middle of the first line's capitals.
        QHIcon::paint(p, QRectF(0, 5, 14, 14), m_icon, QHColor::foregroundTertiary.resolve(AppAppearanceAnchor::appearanceOf(this)),
                      QHIcon::Options{14, std::nullopt, false});
    }

private:
    QHIconName m_icon;
};

// The item's text can be selected and copied (as plain text, through the tab's clipboard).
QWidget *recapItem(QHIconName icon, const QString &text, Pasteboard &clipboard, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new RecapGlyph(icon, row), 0, Qt::AlignTop);
    layout->addWidget(new SelectableText(text, QHTextStyle::caption, QHColor::foreground, clipboard, row), 1);
    return row;
}

} // namespace

struct MeetingNotepadNotesTab::Row {
    QWidget *widget = nullptr;
    ListText *time = nullptr;
    MeetingNoteMentionInput *editor = nullptr;
};

QString MeetingNotepadNotesTab::placeholderText()
{
    return tr("Write your notes here. When the meeting ends, Quillhaven adds what was said.");
}

MeetingNotepadNotesTab::MeetingNotepadNotesTab(MeetingNotepad &notepad, Clock &clock, Pasteboard &pasteboard, QWidget *parent)
    : QScrollArea(parent), m_notepad(notepad), m_clock(clock), m_pasteboard(pasteboard)
{
    setFrameShape(QFrame::NoFrame);
    // The lines take the keyboard; a click on the area around them must not take it from them
    // (the press gives it to a line).
    setFocusPolicy(Qt::TabFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(24, 16, 24, 16);
    m_column->setSpacing(8);
    m_recap = new RecapCard(page);
    m_recapColumn = new QVBoxLayout(m_recap);
    // The header's hover fill reaches 4 points beyond its chevron and title, which stand on the
    // card's 10-point padding: the column is 4 points wider at the sides, the list 4 narrower.
    m_recapColumn->setContentsMargins(10 - kHeaderReach, 10, 10 - kHeaderReach, 10);
    // The 6 points between the header and the list belong to the list, so they open with it.
    m_recapColumn->setSpacing(0);
    static const bool accessible = (QAccessible::installFactory(recapHeaderAccessible), true);
    Q_UNUSED(accessible);
    auto *header = new RecapHeader(m_recap, clock);
    header->setObjectName(QStringLiteral("recapHeader"));
    connect(header, &QAbstractButton::clicked, this, [this] { setShowsLastTime(!m_showsLastTime, recapMotion()); });
    m_recapColumn->addWidget(header);
    m_recapList = new ComposerReveal(nullptr, 0, m_recap, clock);
    m_recapList->hide();
    connect(m_recapList, &ComposerReveal::heightChanged, m_recap, [this] { m_recapColumn->invalidate(); });
    m_recapColumn->addWidget(m_recapList);
    m_scroll = new QHAnimator(this, 1, clock);
    connect(m_scroll, &QHAnimator::valueChanged, this, [this](double progress) {
        verticalScrollBar()->setValue(qRound(m_scrollFrom + (m_scrollTo - m_scrollFrom) * progress));
    });
    m_column->addWidget(m_recap);
    // The recap's own 8 points below it: they go with it, so the lines then stand at the top.
    m_recapGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->addItem(m_recapGap);
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(8);
    m_column->addLayout(m_lines);
    m_column->addStretch(1);
    setWidget(page);
    QHScrollBar::attach(this, clock);
    viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    connect(&m_notepad, &MeetingNotepad::changed, this, &MeetingNotepadNotesTab::sync);
    rebuildRecap();
    sync();
}

MeetingNotepadNotesTab::~MeetingNotepadNotesTab()
{
    qDeleteAll(m_rows);
}

QAbstractButton *MeetingNotepadNotesTab::recapHeader() const
{
    return m_recap->findChild<QAbstractButton *>(QStringLiteral("recapHeader"));
}

void MeetingNotepadNotesTab::setPeopleDocument(MeetingDocument *document)
{
    m_document = document;
    sync();
}

void MeetingNotepadNotesTab::setLastTime(std::optional<MeetingsLibrary::LastTime> lastTime)
{
    if (m_lastTime == lastTime)
        return;
    m_lastTime = std::move(lastTime);
    rebuildRecap();
}

void MeetingNotepadNotesTab::setMeetingFinished(bool finished)
{
    if (m_finished == finished)
        return;
    m_finished = finished;
    rebuildRecap();
}

bool MeetingNotepadNotesTab::showsRecap() const { return m_lastTime && !m_finished; }

void MeetingNotepadNotesTab::setShowsLastTime(bool shows, const std::optional<QHAnimation> &animation)
{
    if (m_showsLastTime == shows)
        return;
    m_showsLastTime = shows;
    rebuildRecap(animation);
}

bool MeetingNotepadNotesTab::recapListShows() const { return m_recapList->isShown(); }

double MeetingNotepadNotesTab::recapChevronTurn() const { return static_cast<RecapHeader *>(recapHeader())->turn(); }

QStringList MeetingNotepadNotesTab::recapItems() const
{
    if (!m_lastTime)
        return {};
    return m_lastTime->tasks.mid(0, kMaxRecapTasks) + m_lastTime->questions.mid(0, kMaxRecapQuestions);
}

void MeetingNotepadNotesTab::rebuildRecap(const std::optional<QHAnimation> &animation)
{
    m_recap->setVisible(showsRecap());
    m_recapGap->changeSize(0, showsRecap() ? 8 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->invalidate();
    auto *header = static_cast<RecapHeader *>(recapHeader());
    header->setExpanded(m_showsLastTime, animation);
    header->caption = m_lastTime ? meetingLastTimeCaption(*m_lastTime) : QString();
    // Renamed only on a change: each rename is told to a screen reader.
    if (const QString name = tr("Last time") + QStringLiteral(", ") + header->caption; header->accessibleName() != name)
        header->setAccessibleName(name);
    header->update();
    // The list is made afresh for new contents; opening and closing it only moves the slot.
    const QStringList items = recapItems();
    if (items != m_recapListItems || !m_recapList->content()) {
        m_recapListItems = items;
        QWidget *old = m_recapList->content();
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(15 + kHeaderReach, 6, kHeaderReach, 0);
        column->setSpacing(4);
        if (m_lastTime) {
            for (const QString &task : m_lastTime->tasks.mid(0, kMaxRecapTasks))
                column->addWidget(recapItem(QHIconName::square, task, m_pasteboard, list));
            for (const QString &question : m_lastTime->questions.mid(0, kMaxRecapQuestions))
                column->addWidget(recapItem(QHIconName::circleQuestionMark, question, m_pasteboard, list));
        }
        m_recapList->setContent(list);
        delete old;
    }
    m_recapList->setShown(m_lastTime && m_showsLastTime, animation);
}

NoteMentionLine MeetingNotepadNotesTab::lineFor(const MeetingNotepad &notepad, qsizetype index)
{
    const auto &line = notepad.lines()[size_t(index)];
    const QUuid id = line.id;
    NoteMentionLine l;
    l.document = m_document;
    l.text = line.text;
    l.spans = line.mentions;
    l.style = lineStyle();
    if (notepad.lines().size() == 1 && line.text.isEmpty() && !notepad.isFinished())
        l.placeholder = placeholderText();
    l.editable = !notepad.isFinished();
    l.focused = m_focused == id;
    l.write = [this, id](const QString &text, const std::vector<MeetingMentionSpan> &spans) { write(id, text, spans); };
    l.focus = [this, id](bool gained) { focusChanged(id, gained); };
    l.submit = [this, id] { submit(id); };
    l.removeEmpty = [this, id] { return removeEmpty(id); };
    l.move = [this, id](int offset) { return move(id, offset); };
    return l;
}

void MeetingNotepadNotesTab::sync()
{
    // An editor given the notepad's state may report it back; that is no edit of the user's.
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    const auto &lines = m_notepad.lines();
    QSet<QUuid> present;
    QList<QWidget *> inOrder;
    bool made = false;
    while (m_lines->count() > 0)
        delete m_lines->takeAt(0);
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const QUuid id = lines[size_t(i)].id;
        present.insert(id);
        Row *row = m_rows.value(id);
        NoteMentionLine line = lineFor(m_notepad, i);
        if (!row) {
            row = new Row;
            row->widget = new QWidget(widget());
            auto *layout = new QHBoxLayout(row->widget);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            row->time = new ListText(QString(), timeStyle(), QHColor::foregroundTertiary, row->widget);
            row->time->setFixedWidth(40);
            layout->addWidget(row->time, 0, Qt::AlignTop);
            row->editor = new MeetingNoteMentionInput(std::move(line), m_clock, &m_pasteboard, row->widget);
            layout->addWidget(row->editor, 1);
            m_rows.insert(id, row);
            row->widget->show();
            made = true;
        } else {
            const NoteMentionLine &shown = row->editor->line();
            if (shown.text != line.text || shown.spans != line.spans || shown.placeholder != line.placeholder
                || shown.editable != line.editable || shown.focused != line.focused || shown.document != line.document)
                row->editor->setLine(std::move(line));
        }
        const auto &at = lines[size_t(i)].at;
        row->time->setText(at ? MeetingMarkdownExporter::timestamp(*at) : QString());
        // An empty time column is nothing to read: it stays out of a reader's tree until the
        // line has a time. Each line is laid again at every change of the notepad: a reader on the
        // time hears only a new one.
        if (const QString name = at ? row->time->text() : QString(); row->time->accessibleName() != name)
            row->time->setAccessibleName(name);
        if (at)
            row->time->setObjectName(QString());
        else
            qhLeaveOutOfAccessibleTree(row->time);
        m_lines->addWidget(row->widget);
        inOrder << row->widget;
    }
    // A line put in between others is Tabbed to in its place.
    if (made)
        followTabOrder(inOrder);
    // A line taken away with the caret in it hands the caret to the line before it (else the
    // first), as Delete in an empty line does, before its editor goes.
    // The window's focus widget, which it keeps while another window is active.
    QWidget *focus = window()->focusWidget();
    for (qsizetype i = 0; focus && !lines.empty() && i < m_shown.size(); ++i) {
        Row *gone = present.contains(m_shown[i]) ? nullptr : m_rows.value(m_shown[i]);
        if (!gone || !gone->widget->isAncestorOf(focus))
            continue;
        QUuid next = lines.front().id;
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (present.contains(m_shown[j])) {
                next = m_shown[j];
                break;
            }
        }
        if (Row *row = m_rows.value(next)) {
            m_focused = next;
            NoteMentionLine line = row->editor->line();
            line.focused = true;
            row->editor->setLine(std::move(line));
            row->editor->textView()->setFocus(Qt::OtherFocusReason);
        }
        break;
    }
    m_shown.clear();
    for (const auto &line : lines)
        m_shown << line.id;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value()->widget;
        delete it.value();
        it = m_rows.erase(it);
    }
}

QList<MeetingNoteMentionInput *> MeetingNotepadNotesTab::editors() const
{
    QList<MeetingNoteMentionInput *> list;
    for (const auto &line : m_notepad.lines())
        if (Row *row = m_rows.value(line.id))
            list << row->editor;
    return list;
}

MeetingNoteMentionInput *MeetingNotepadNotesTab::editor(const QUuid &line) const
{
    Row *row = m_rows.value(line);
    return row ? row->editor : nullptr;
}

QString MeetingNotepadNotesTab::timeText(const QUuid &line) const
{
    Row *row = m_rows.value(line);
    return row ? row->time->text() : QString();
}

void MeetingNotepadNotesTab::setFocusedLine(std::optional<QUuid> line)
{
    if (m_focused == line)
        return;
    m_focused = line;
    sync();
    if (m_focused) {
        if (Row *row = m_rows.value(*m_focused))
            scrollToShow(row->widget);
    }
}

void MeetingNotepadNotesTab::scrollToShow(QWidget *row)
{
    // The least scrolling that shows the whole row, as ensureWidgetVisible would, but moved there
    // with the scroll's spring.
    widget()->layout()->activate();
    const QRect rect(row->mapTo(widget(), QPoint(0, 0)), row->size());
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    int target = top;
    if (rect.top() < top)
        target = rect.top();
    else if (rect.bottom() + 1 > top + height)
        target = std::min(rect.top(), rect.bottom() + 1 - height);
    target = std::clamp(target, 0, verticalScrollBar()->maximum());
    if (target == top && !m_scroll->isRunning())
        return;
    m_scrollFrom = top;
    m_scrollTo = target;
    m_scroll->setValue(0);
    m_scroll->animateTo(1, isVisible() ? std::optional<QHAnimation>(scrollMotion()) : std::nullopt, QHReducedMotion::Fade);
    if (!m_scroll->isRunning())
        verticalScrollBar()->setValue(target);
}

void MeetingNotepadNotesTab::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QScrollArea::mousePressEvent(event);
        return;
    }
    event->accept();
    const auto &lines = m_notepad.lines();
    if (lines.empty())
        return;
    // The line whose band the press is in, or the last one below them all.
    const int y = widget()->mapFrom(viewport(), event->position().toPoint()).y();
    QUuid target = lines.back().id;
    for (const auto &line : lines) {
        Row *row = m_rows.value(line.id);
        if (row && y < row->widget->geometry().bottom() + 1 + m_lines->spacing()) {
            target = line.id;
            break;
        }
    }
    Row *row = m_rows.value(target);
    if (!row)
        return;
    setFocusedLine(target);
    NoteMentionTextView *view = row->editor->textView();
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    // Already the focused line: the field may still have lost the keyboard to the press.
    if (view->isVisible() && !view->isReadOnly())
        view->setFocus(Qt::MouseFocusReason);
}

void MeetingNotepadNotesTab::focusLastLine()
{
    const auto &lines = m_notepad.lines();
    setFocusedLine(lines.empty() ? std::nullopt : std::optional<QUuid>(lines.back().id));
    // The caret goes to the end of what was written, where the user goes on typing.
    if (MeetingNoteMentionInput *last = lines.empty() ? nullptr : editor(lines.back().id)) {
        QTextCursor caret = last->textView()->textCursor();
        if (!caret.hasSelection() && !caret.atEnd()) {
            caret.movePosition(QTextCursor::End);
            last->textView()->setTextCursor(caret);
        }
    }
}

void MeetingNotepadNotesTab::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (!event->spontaneous())
        focusLastLine();
}

void MeetingNotepadNotesTab::focusChanged(QUuid line, bool gained)
{
    if (gained)
        setFocusedLine(line);
    else if (m_focused == line)
        setFocusedLine(std::nullopt);
}

void MeetingNotepadNotesTab::write(QUuid line, QString text, std::vector<MeetingMentionSpan> spans)
{
    if (m_syncing)
        return;
    const std::optional<QUuid> last = m_notepad.setText(text, line);
    const auto &lines = m_notepad.lines();
    const qsizetype from = lineIndex(lines, line);
    if (from < 0)
        return;
    qsizetype to = last ? lineIndex(lines, *last) : from;
    if (to < 0)
        to = from;
    if (to < from)
        return;
    auto changes = changedLineMentions(lines, from, to, text, spans);
    if (!m_notepad.isFinished() && !changes.empty()) {
        for (auto &[id, mentions] : changes)
            m_notepad.setMentions(id, std::move(mentions));
        m_notepad.scheduleSave();
    }
    if (last)
        setFocusedLine(*last);
}

void MeetingNotepadNotesTab::submit(QUuid line)
{
    if (const auto next = m_notepad.insertLine(line))
        setFocusedLine(*next);
}

bool MeetingNotepadNotesTab::removeEmpty(QUuid line)
{
    const auto next = m_notepad.removeLine(line);
    if (!next)
        return false;
    setFocusedLine(*next);
    return true;
}

bool MeetingNotepadNotesTab::move(QUuid line, int offset)
{
    const auto target = m_notepad.lineID(line, offset);
    if (!target)
        return false;
    setFocusedLine(*target);
    return true;
}

} // namespace qh

#include "moc_MeetingNotepadNotesTab.cpp"
