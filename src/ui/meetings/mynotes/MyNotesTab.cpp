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
    title->setFixedWidth(title->sizeHint().width());
    header->addWidget(title, 0);
    header->addWidget(new ListText(m_caption, QHTextStyle::caption, QHColor::neutral500, this), 1);
    column->addLayout(header);
    for (const auto &[icon, text] : items(lastTime)) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new NotesMark(icon, 14, 3, 20, QHColor::neutral500, this), 0, Qt::AlignTop);
        row->addWidget(new NotesText(text, QHTextStyle::body, QHColor::foreground, this), 1);
        column->addLayout(row);
    }
}

std::vector<LastTimeBlock::Item> LastTimeBlock::items(const MeetingsLibrary::LastTime &lastTime)
{
    std::vector<Item> out;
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
    setObjectName(QStringLiteral("myNotesTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(24);
    rebuild();
}

QString MyNotesTab::hintText()
{
    return tr("Write your notes in the notepad. Quillhaven completes them with what was said when the meeting ends.");
}

std::vector<MeetingUserNote> MyNotesTab::ordered(const std::vector<MeetingUserNote> &notes)
{
    std::vector<MeetingUserNote> sorted = notes;
    MeetingUserNote::sortByTime(sorted);
    return sorted;
}

std::optional<MeetingNotesPayload::UserNote> MyNotesTab::additionFor(const std::vector<MeetingNotesPayload::UserNote> &additions,
                                                                     const QUuid &note)
{
    const QString id = note.toString(QUuid::WithoutBraces).toUpper();
    for (const auto &entry : additions) {
        if (entry.lineID == id)
            return entry.addition.isEmpty() ? std::nullopt : std::optional(entry);
    }
    return std::nullopt;
}

void MyNotesTab::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

NotesText *MyNotesTab::noteText(const QUuid &note) const
{
    for (QWidget *row : m_rows)
        if (row->objectName() == MyNotesLineRow::anchor(note))
            return row->findChild<NotesText *>(QStringLiteral("noteLine"));
    return nullptr;
}

void MyNotesTab::rebuild()
{
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater(), w->hide();
        else if (QLayout *l = item->layout())
            delete l;
        delete item;
    }
    m_lastTime = nullptr;
    m_hint = nullptr;
    m_rows.clear();
    if (m_inputs.lastTime) {
        m_lastTime = new LastTimeBlock(*m_inputs.lastTime, this);
        m_column->addWidget(m_lastTime);
    }
    if (m_inputs.notes.empty()) {
        auto *inset = new QWidget(this);
        auto *layout = new QHBoxLayout(inset);
        layout->setContentsMargins(12, 0, 12, 0);
        m_hint = new NotesText(hintText(), QHTextStyle::prose, QHColor::foregroundTertiary, inset);
        layout->addWidget(m_hint);
        m_column->addWidget(inset);
        m_column->addStretch(1);
        return;
    }
    auto *list = new QWidget(this);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const MeetingUserNote &note : ordered(m_inputs.notes)) {
        QWidget *row = noteRow(note);
        row->setParent(list);
        rows->addWidget(row);
        m_rows << row;
    }
    m_column->addWidget(list);
    m_column->addStretch(1);
}

QWidget *MyNotesTab::noteRow(const MeetingUserNote &note)
{
    auto *row = new QWidget;
    const QString anchor = MyNotesLineRow::anchor(note.id);
    row->setObjectName(anchor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);
    auto *time = new ListText(MeetingMarkdownExporter::timestamp(note.at), QHTextStyle::caption, QHColor::foregroundTertiary);
    time->setFixedWidth(44);
    // The 20-point time shares the first 28-point line's baseline.
    layout->addWidget(topAligned(time, timeOffset(), row), 0);
    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    const bool done = note.done.value_or(false);
    auto *line = new NotesText(note.plainTextLine(), note.kind == MeetingUserNote::Kind::Heading ? QHTextStyle::proseBold : QHTextStyle::prose,
                               done ? QHColor::neutral500 : QHColor::foreground, row);
    line->setObjectName(QStringLiteral("noteLine"));
    line->setStruck(done);
    content->addWidget(line);
    if (const auto entry = additionFor(m_inputs.additions, note.id)) {
        auto *addition = new QWidget(row);
        addition->setObjectName(QStringLiteral("addition"));
        auto *additionRow = new QHBoxLayout(addition);
        additionRow->setContentsMargins(0, 0, 0, 0);
        additionRow->setSpacing(8);
        const QString text = m_inputs.names ? m_inputs.names->displayText(entry->addition) : entry->addition;
        auto *additionText = new NotesText(text, QHTextStyle::prose, QHColor::neutral600, addition);
        additionText->setHugsText(true);
        additionRow->addWidget(additionText, 1);
        auto *pills = new MeetingCitationPills(entry->sources, m_inputs.lookup, m_inputs.names, nullptr, m_clock);
        connect(pills, &MeetingCitationPills::cited, this, [this, anchor](const QString &source) { Q_EMIT cited(source, anchor); });
        additionRow->addWidget(topAligned(pills, 4, addition), 0);
        additionRow->addStretch(0);
        content->addWidget(addition);
    }
    layout->addLayout(content, 1);
    return row;
}

} // namespace qh

#include "moc_MyNotesTab.cpp"
