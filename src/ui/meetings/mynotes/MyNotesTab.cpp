/*
 * Lays out a meeting's own notes as a column of rows and brings it in line with new inputs while
 * reusing the rows that stay. The constructor and setInputs both end in sync, which compares the
 * inputs with what is on screen: the recap against m_shownLastTime, each note against the Shown
 * kept under its id in m_rowOf. shownFor gathers what a row displays, noteRow builds the row,
 * updateRow changes it, and additionRow makes the AI part for both. Parts of a row are found again
 * by object name, so the names given while building must match those looked up later.
 */
#include "ui/meetings/mynotes/MyNotesTab.h"

#include "meetings/notes/MeetingMarkdownExport.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/mynotes/MyNotesLineRow.h"
#include "ui/meetings/mynotes/NotesText.h"
#include "ui/meetings/notepad/MeetingNotepadStatus.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

// A widget placed at the top of a column slot, so texts of different line heights share a baseline.
QWidget *topAligned(QWidget *content, int offset, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, offset, 0, 0);
    column->setSpacing(0);
    content->setParent(box);
    column->addWidget(content);
    // Takes the height left over when the neighbouring note wraps, so the content stays at its
    // offset from the top.
    column->addStretch(1);
    return box;
}

// How far the time label stands below the top of its note, so that the two share a baseline:
// the note's line is centred in its 28-point box (NotesText), the label's text shifted as the
// design system draws it.
int timeOffset()
{
    const QHTextStyle &line = QHTextStyle::prose;
    const QFontMetricsF lineMetrics(line.font());
    const double natural = lineMetrics.height();
    const double box = line.lineBoxHeight();
    // The same rounded-down half of the spare height that NotesText::applyStyle uses as padding;
    // if one changes alone, the time leaves the note's baseline. For example, a 28-point box, a
    // natural height of 21 and an ascent of 16 give 3 + 16 = 19; with a time baseline of 13 the
    // label moves down by 6.
    const double lineBaseline = (box > natural ? std::floor((box - natural) / 2) : 0) + lineMetrics.ascent();
    const double timeBaseline = QHTextStyle::caption.textShift() + QFontMetricsF(QHTextStyle::caption.font()).ascent();
    return int(std::lround(lineBaseline - timeBaseline));
}

} // namespace

// --- LastTimeBlock ---

LastTimeBlock::LastTimeBlock(const MeetingsLibrary::LastTime &lastTime, QWidget *parent)
    : QWidget(parent), m_caption(meetingLastTimeCaption(lastTime))
{
    setObjectName(QStringLiteral("lastTime"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    auto *title = new ListText(tr("Last time"), QHTextStyle::eyebrow, QHColor::foregroundTertiary, this);
    // Held to its own width, so the caption gets the rest of the line.
    title->setFixedWidth(title->sizeHint().width());
    header->addWidget(title, 0);
    header->addWidget(new ListText(m_caption, QHTextStyle::caption, QHColor::neutral500, this), 1);
    column->addLayout(header);
    for (const auto &[icon, text] : items(lastTime)) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The icon is centred in its box, 3 + 14 + 3 = 20 points, and aligned to the top so that
        // it stays beside the first line when the text wraps.
        row->addWidget(new NotesMark(icon, 14, 3, 20, QHColor::neutral500, this), 0, Qt::AlignTop);
        row->addWidget(new NotesText(text, QHTextStyle::body, QHColor::foreground, this), 1);
        column->addLayout(row);
    }
}

std::vector<LastTimeBlock::Item> LastTimeBlock::items(const MeetingsLibrary::LastTime &lastTime)
{
    std::vector<Item> out;
    // mid stops at the end of a shorter list, so no length check is needed. Seven tasks and two
    // questions give five tasks followed by two questions.
    for (const QString &task : lastTime.tasks.mid(0, kMaxTasks))
        out.emplace_back(QHIconName::square, task);
    for (const QString &question : lastTime.questions.mid(0, kMaxQuestions))
        out.emplace_back(QHIconName::circleQuestionMark, question);
    return out;
}

void LastTimeBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12),
               QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

// --- MyNotesTab ---

MyNotesTab::MyNotesTab(Inputs inputs, QWidget *parent, const Clock &clock) : QWidget(parent), m_inputs(std::move(inputs)), m_clock(clock)
{
    // The clock is kept by reference and handed to the citation pills, so it must outlive the tab.
    setObjectName(QStringLiteral("myNotesTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(24);
    // The hint and the list stand in the column from the start; the one not wanted is hidden.
    m_hintInset = new QWidget(this);
    auto *inset = new QHBoxLayout(m_hintInset);
    inset->setContentsMargins(12, 0, 12, 0);
    m_hint = new NotesText(hintText(), QHTextStyle::prose, QHColor::foregroundTertiary, m_hintInset);
    inset->addWidget(m_hint);
    m_column->addWidget(m_hintInset);
    m_list = new QWidget(this);
    m_listRows = new QVBoxLayout(m_list);
    m_listRows->setContentsMargins(0, 0, 0, 0);
    m_listRows->setSpacing(8);
    m_column->addWidget(m_list);
    m_column->addStretch(1);
    // Comes last because it needs the hint, the list and both layouts. Nothing has been shown yet,
    // so this first pass builds a new row for the notes given.
    sync();
}

QString MyNotesTab::hintText()
{
    return tr("Write your notes in the notepad. Quillhaven completes them with what was said when the meeting ends.");
}

std::vector<MeetingUserNote> MyNotesTab::ordered(const std::vector<MeetingUserNote> &notes)
{
    // Sorting works in place, so a copy is sorted and the inputs keep the order they came in.
    std::vector<MeetingUserNote> sorted = notes;
    MeetingUserNote::sortByTime(sorted);
    return sorted;
}

std::optional<MeetingNotesPayload::UserNote> MyNotesTab::additionFor(const std::vector<MeetingNotesPayload::UserNote> &additions,
                                                                     const QUuid &note)
{
    // The ids are compared as text and QUuid writes lower-case digits, so without the conversion
    // an id such as 3F2A... would never match.
    const QString id = note.toString(QUuid::WithoutBraces).toUpper();
    for (const auto &entry : additions) {
        // The first entry with the id decides: if its text is empty the search ends there, and a
        // later entry for the same note is not used.
        if (entry.lineID == id)
            return entry.addition.isEmpty() ? std::nullopt : std::optional(entry);
    }
    return std::nullopt;
}

void MyNotesTab::setInputs(Inputs inputs)
{
    // The old inputs can be overwritten first, since sync compares with m_shownLastTime and
    // m_rowOf and not with them.
    m_inputs = std::move(inputs);
    sync();
}

NotesText *MyNotesTab::noteText(const QUuid &note) const
{
    // m_rows holds just the rows of the latest sync, so a removed row still waiting for its
    // deletion is not found here.
    for (QWidget *row : m_rows)
        if (row->objectName() == MyNotesLineRow::anchor(note))
            return row->findChild<NotesText *>(QStringLiteral("noteLine"));
    return nullptr;
}

MyNotesTab::Shown MyNotesTab::shownFor(const MeetingUserNote &note) const
{
    // The text is stored with the speaker names already put in. When a name changes the text, the
    // Shown differs and the row is updated, even though the note and its addition are the same.
    Shown shown{note, additionFor(m_inputs.additions, note.id), {}};
    if (shown.addition)
        shown.additionText = m_inputs.names ? m_inputs.names->displayText(shown.addition->addition) : shown.addition->addition;
    return shown;
}

void MyNotesTab::sync()
{
    // The recap is made again only when the previous meeting's changed.
    if (m_inputs.lastTime != m_shownLastTime) {
        m_shownLastTime = m_inputs.lastTime;
        if (m_lastTime) {
            // Hidden at once because deleteLater waits for the event loop; the pointer is cleared
            // so that lastTimeBlock() does not hand out a widget about to go.
            m_lastTime->hide();
            m_lastTime->deleteLater();
            m_lastTime = nullptr;
        }
        if (m_inputs.lastTime) {
            m_lastTime = new LastTimeBlock(*m_inputs.lastTime, this);
            m_column->insertWidget(0, m_lastTime);
            m_lastTime->setVisible(true);
        }
    }
    const bool empty = m_inputs.notes.empty();
    m_hintInset->setVisible(empty);
    m_list->setVisible(!empty);

    // Each note keeps its row while it is listed; the rows go in time order.
    const std::vector<MeetingUserNote> notes = ordered(m_inputs.notes);
    QHash<QUuid, std::pair<QWidget *, Shown>> kept;
    m_rows.clear();
    // Deletes only the layout items. The row widgets remain children of m_list and are added again
    // below in the new order.
    while (m_listRows->count() > 0)
        delete m_listRows->takeAt(0);
    for (const MeetingUserNote &note : notes) {
        const Shown now = shownFor(note);
        QWidget *row = nullptr;
        if (auto found = m_rowOf.find(note.id); found != m_rowOf.end()) {
            row = found->first;
            if (found->second != now)
                updateRow(row, found->second, now);
            // Taken out only after updateRow has read the old state through the iterator. What is
            // left in m_rowOf after the loop is what has to go: with rows A, B, C and new notes C,
            // A, D, rows C and A are reused, D is built and B remains.
            m_rowOf.erase(found);
        } else {
            row = noteRow(now);
            row->setParent(m_list);
        }
        m_listRows->addWidget(row);
        row->show();
        m_rows << row;
        kept.insert(note.id, {row, now});
    }
    // The rows of notes no longer there go.
    for (const auto &[row, shown] : std::as_const(m_rowOf)) {
        // The row is out of the layout but still a child of m_list, so it would stay visible at
        // its old place until it is deleted.
        row->hide();
        row->deleteLater();
    }
    m_rowOf = std::move(kept);
}

QWidget *MyNotesTab::noteRow(const Shown &shown)
{
    const MeetingUserNote &note = shown.note;
    // Made without a parent; sync puts it into m_list.
    auto *row = new QWidget;
    const QString anchor = MyNotesLineRow::anchor(note.id);
    row->setObjectName(anchor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);
    auto *time = new ListText(MeetingMarkdownExporter::timestamp(note.at), QHTextStyle::caption, QHColor::foregroundTertiary);
    time->setObjectName(QStringLiteral("noteTime"));
    // A fixed width makes the note texts line up, each starting at 12 + 44 + 12 = 68 points from
    // the row's left edge.
    time->setFixedWidth(44);
    // The 20-point time shares the first 28-point line's baseline.
    layout->addWidget(topAligned(time, timeOffset(), row), 0);
    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    // A note with no done state is drawn like one that is not done.
    const bool done = note.done.value_or(false);
    auto *line = new NotesText(note.plainTextLine(), note.kind == MeetingUserNote::Kind::Heading ? QHTextStyle::proseBold : QHTextStyle::prose,
                               done ? QHColor::neutral500 : QHColor::foreground, row);
    line->setObjectName(QStringLiteral("noteLine"));
    line->setStruck(done);
    content->addWidget(line);
    if (QWidget *addition = additionRow(shown, row))
        content->addWidget(addition);
    layout->addLayout(content, 1);
    return row;
}

void MyNotesTab::updateRow(QWidget *row, const Shown &was, const Shown &now)
{
    const MeetingUserNote &note = now.note;
    if (auto *time = row->findChild<ListText *>(QStringLiteral("noteTime")))
        time->setText(MeetingMarkdownExporter::timestamp(note.at));
    auto *line = row->findChild<NotesText *>(QStringLiteral("noteLine"));
    if (!line)
        return;
    const bool done = note.done.value_or(false);
    // Replacing a label's text drops the selection in it, so the text is set only when it differs.
    if (line->text() != note.plainTextLine())
        line->setText(note.plainTextLine());
    line->setTextStyle(note.kind == MeetingUserNote::Kind::Heading ? QHTextStyle::proseBold : QHTextStyle::prose);
    line->setColor(done ? QHColor::neutral500 : QHColor::foreground);
    line->setStruck(done);
    // The addition covers its text and sources, additionText the names put into it. A note that
    // was merely ticked off stops here and keeps its addition's widgets.
    if (was.addition == now.addition && was.additionText == now.additionText)
        return;
    // What the AI added changed: that part of the row is made again.
    if (QWidget *old = row->findChild<QWidget *>(QStringLiteral("addition"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // The old part lives on until the event loop deletes it; without its name, another update
        // before then cannot find it in place of the new one.
        old->setObjectName(QString());
        old->deleteLater();
    }
    if (QWidget *addition = additionRow(now, row)) {
        // Relies on the layout built by noteRow: item 0 is the time, item 1 the column with the
        // note's line. Changing that order there breaks this cast.
        auto *content = static_cast<QBoxLayout *>(row->layout()->itemAt(1)->layout());
        content->addWidget(addition);
        // A child added to a row already on screen has to be shown explicitly.
        addition->show();
    }
}

QWidget *MyNotesTab::additionRow(const Shown &shown, QWidget *row)
{
    // Both callers test for null and then add nothing below the note.
    if (!shown.addition)
        return nullptr;
    const QString anchor = MyNotesLineRow::anchor(shown.note.id);
    auto *addition = new QWidget(row);
    addition->setObjectName(QStringLiteral("addition"));
    auto *additionRow = new QHBoxLayout(addition);
    additionRow->setContentsMargins(0, 0, 0, 0);
    additionRow->setSpacing(8);
    auto *additionText = new NotesText(shown.additionText, QHTextStyle::prose, QHColor::neutral600, addition);
    // Caps the width at that of the text on one line, so the pills follow a short text directly
    // while a long one wraps.
    additionText->setHugsText(true);
    additionRow->addWidget(additionText, 1);
    auto *pills = new MeetingCitationPills(shown.addition->sources, m_inputs.lookup, m_inputs.names, nullptr, m_clock);
    // The anchor is captured by value, because the Shown passed in may be gone by the time a pill
    // is clicked.
    connect(pills, &MeetingCitationPills::cited, this, [this, anchor](const QString &source) { Q_EMIT cited(source, anchor); });
    additionRow->addWidget(topAligned(pills, 4, addition), 0);
    additionRow->addStretch(0);
    return addition;
}

} // namespace qh

#include "moc_MyNotesTab.cpp"
