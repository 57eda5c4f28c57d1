#include "ui/meetings/mynotes/MyNotesLineRow.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/notes/MeetingSummaryProse.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/mynotes/NotesText.h"
#include "ui/meetings/tasks/TaskViewKit.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/meetings/summary/SummaryBlocks.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCheckbox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

constexpr int kTimeWidth = 44;
// How far below the line's top a to-do's box stands.
constexpr int kCheckboxTop = 4;

QString rowTr(const char *text)
{
    return MyNotesLineRow::tr(text);
}

// What the AI notes added to a line, heard as one element, "Added by the notes: …": its text is
// what the element says, not an element of its own; the citation pills stay its parts, each
// pressed by itself.
class MyNotesAddition final : public QWidget {
    Q_OBJECT
public:
    MyNotesAddition(QWidget *content, MeetingCitationPills *pills, QWidget *parent)
        : QWidget(parent), m_pills(pills)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AIAdditionStyle(content, this));
    }
    QList<QWidget *> parts() const
    {
        QList<QWidget *> shown;
        if (m_pills)
            for (CitationPillButton *button : m_pills->buttons())
                if (!button->isHidden())
                    shown.append(button);
        return shown;
    }

private:
    QPointer<MeetingCitationPills> m_pills;
};

class MyNotesAdditionAccessible final : public QAccessibleWidget {
public:
    explicit MyNotesAdditionAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> all = parts();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(parts().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (QWidget *part : parts()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(part);
            if (face && face->rect().contains(x, y))
                return face;
        }
        return nullptr;
    }

private:
    QList<QWidget *> parts() const { return static_cast<MyNotesAddition *>(widget())->parts(); }
};

// A line is read as it shows: its time, a to-do's box, then the words. The box is the row's last
// child (stacked over the words for its wide click target), so it is read in its place.
class MyNotesLineAccessible final : public QAccessibleWidget {
public:
    explicit MyNotesLineAccessible(QWidget *w) : QAccessibleWidget(w) {}
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> all = readingOrder();
        return index >= 0 && index < all.size() ? all.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(readingOrder().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> readingOrder() const
    {
        QList<QAccessibleInterface *> children;
        const int count = QAccessibleWidget::childCount();
        for (int i = 0; i < count; ++i)
            children.append(QAccessibleWidget::child(i));
        auto *row = static_cast<MyNotesLineRow *>(widget());
        QWidget *box = row->checkbox();
        QWidget *words = row->input();
        if (!box || !words)
            return children;
        const auto holds = [](QAccessibleInterface *face, QWidget *w) {
            auto *widget = face ? qobject_cast<QWidget *>(face->object()) : nullptr;
            return widget && (widget == w || widget->isAncestorOf(w));
        };
        const auto boxAt = std::find_if(children.begin(), children.end(), [&](QAccessibleInterface *c) { return holds(c, box); });
        if (boxAt == children.end())
            return children;
        QAccessibleInterface *boxFace = *boxAt;
        children.erase(boxAt);
        const auto wordsAt = std::find_if(children.begin(), children.end(), [&](QAccessibleInterface *c) { return holds(c, words); });
        children.insert(wordsAt, boxFace);
        return children;
    }
};

} // namespace

MyNotesLineRow::MyNotesLineRow(MyNotesLineInputs inputs, Clock &clock, Pasteboard &pasteboard, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_clock(clock)
{
    registerControlAccessible("qh::MyNotesLineRow", [](QObject *o) -> QAccessibleInterface * {
        return new MyNotesLineAccessible(static_cast<QWidget *>(o));
    });
    setObjectName(anchor(m_inputs.line.id));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    m_time = new ListText(QString(), QHTextStyle::caption, QHColor::foregroundTertiary, this);
    m_time->setFixedWidth(kTimeWidth);
    // The 20-point label sits on the baseline of the input's first line, whose fixed 28-point
    // line puts the text near its top.
    auto *timeBox = new QWidget(this);
    auto *timeColumn = new QVBoxLayout(timeBox);
    timeColumn->setContentsMargins(0, 1, 0, 0);
    timeColumn->addWidget(m_time);
    timeColumn->addStretch(1);
    row->addWidget(timeBox, 0);
    m_body = new QHBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    row->addLayout(m_body, 1);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_input = new MeetingNoteMentionInput(mentionLine(), clock, &pasteboard, this);
    m_column->addWidget(m_input);
    m_body->addLayout(m_column, 1);
    m_time->setText(timeText(m_inputs.line));
    rebuildMarker();
    rebuildAddition();
}

MyNotesLineRow::~MyNotesLineRow() = default;

QString MyNotesLineRow::anchor(const QUuid &id)
{
    return QStringLiteral("note-") + id.toString(QUuid::WithoutBraces).toUpper();
}

QString MyNotesLineRow::timeText(const MeetingUserNotesDraft::Line &line)
{
    if (line.addedAfter.value_or(false))
        return rowTr("After");
    if (!line.at)
        return QString();
    return MeetingMarkdownExporter::timestamp(*line.at);
}

QString MyNotesLineRow::placeholderText()
{
    return rowTr("Write your notes here. Writing the notes again includes them.");
}

std::optional<MeetingNotesPayload::UserNote> MyNotesLineRow::addition(const MeetingDocument &document, const QUuid &line)
{
    if (!document.notes())
        return std::nullopt;
    const QString id = line.toString(QUuid::WithoutBraces).toUpper();
    for (const auto &entry : document.notes()->notes.userNotes) {
        if (entry.lineID != id)
            continue;
        if (entry.addition.isEmpty())
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

QString MyNotesLineRow::additionText(const MeetingDocument &document, const QString &addition)
{
    if (const auto names = document.speakerNames())
        return names->displayText(addition);
    if (!addition.startsWith(MeetingSummaryProse::marker))
        return addition;
    QString shown;
    for (const auto &part : MeetingSummaryProse::parts(addition))
        shown += part.text;
    return shown;
}

NoteMentionLine MyNotesLineRow::mentionLine() const
{
    const auto &line = m_inputs.line;
    NoteMentionLine l;
    l.document = m_inputs.document;
    l.text = line.text;
    l.spans = line.mentions;
    l.style = line.kind == MeetingUserNote::Kind::Heading ? QHTextStyle::proseBold : QHTextStyle::prose;
    if (m_inputs.isOnlyLine && line.text.isEmpty())
        l.placeholder = placeholderText();
    l.completed = line.kind == MeetingUserNote::Kind::Todo && line.done.value_or(false);
    l.editable = true;
    l.focused = m_inputs.isFocused;
    l.write = m_inputs.write;
    l.focus = m_inputs.focus;
    l.submit = m_inputs.submit;
    l.removeEmpty = m_inputs.removeEmpty;
    l.move = m_inputs.move;
    l.refreshLibrary = m_inputs.refreshLibrary;
    return l;
}

void MyNotesLineRow::setInputs(MyNotesLineInputs inputs)
{
    m_inputs = std::move(inputs);
    NoteMentionLine next = mentionLine();
    const NoteMentionLine &shown = m_input->line();
    // The commands are bound to the line's id, so an unchanged line leaves the input alone.
    if (shown.text != next.text || shown.spans != next.spans || shown.placeholder != next.placeholder || !(shown.style == next.style)
        || shown.completed != next.completed || shown.focused != next.focused || shown.document != next.document)
        m_input->setLine(std::move(next));
    // Named by what it shows: a new time is told once, the same one again not at all.
    m_time->setText(timeText(m_inputs.line));
    rebuildMarker();
    rebuildAddition();
}

void MyNotesLineRow::rebuildMarker()
{
    const auto kind = m_inputs.line.kind;
    if (kind != MeetingUserNote::Kind::Bullet && m_bullet) {
        delete m_bullet;
        m_bullet = nullptr;
    }
    if (kind != MeetingUserNote::Kind::Todo && m_checkbox) {
        delete m_checkboxSlot;
        delete m_checkbox;
        m_checkboxSlot = nullptr;
        m_checkbox = nullptr;
    }
    if (kind == MeetingUserNote::Kind::Bullet && !m_bullet) {
        auto *bullet = new NotesMark(QHTextStyle::proseMarker, QHColor::foreground, this);
        bullet->setShift(-3); // the input sets its first line near the top of the line box
        m_bullet = bullet;
        m_body->insertWidget(0, m_bullet, 0, Qt::AlignTop);
    }
    if (kind == MeetingUserNote::Kind::Todo) {
        const bool done = m_inputs.line.done.value_or(false);
        if (!m_checkbox) {
            // The box takes 16 points of the line, its click target reaching past them; it
            // stands level with the input's first line, which sits near the top of its line box.
            m_checkbox = new QHCheckbox(QHCheckbox::Size::Small, m_inputs.line.text, this, m_clock);
            m_checkbox->setChecked(done);
            const int target = QHCheckbox::smallBoxSize + 2 * QHCheckbox::hitOutset;
            m_checkboxSlot = tasks::taskCheckboxSlot(m_checkbox, kCheckboxTop, target, this);
            connect(m_checkbox, &QHCheckbox::toggleRequested, this, [this] {
                if (m_inputs.toggle)
                    m_inputs.toggle();
            });
            m_body->insertWidget(0, m_checkboxSlot, 0, Qt::AlignTop);
            // No layout shows the box (it floats over its slot): a line that becomes a to-do
            // while on screen shows its box at once.
            m_checkbox->show();
            placeBoxInTabOrder();
        }
        m_checkbox->setChecked(done);
        m_checkbox->setText(m_inputs.line.text);
    }
}

void MyNotesLineRow::placeBoxInTabOrder()
{
    // Made after its words (and later still when a line becomes a to-do), the box is Tabbed to
    // just before them, where it stands.
    QWidget *words = nullptr;
    for (QWidget *w = m_input; w == m_input || m_input->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) {
            words = w;
            break;
        }
    }
    if (!words)
        return;
    QWidget *before = words->previousInFocusChain();
    while (before != words && (before == m_checkbox || before->focusPolicy() == Qt::NoFocus))
        before = before->previousInFocusChain();
    if (before == words)
        QWidget::setTabOrder(m_checkbox, words);
    else
        QWidget::setTabOrder(before, m_checkbox);
}

void MyNotesLineRow::rebuildAddition()
{
    std::optional<MeetingNotesPayload::UserNote> entry;
    QString text;
    if (m_inputs.document) {
        entry = addition(*m_inputs.document, m_inputs.line.id);
        if (entry)
            text = additionText(*m_inputs.document, entry->addition);
    }
    if (entry == m_shownAddition && text == m_shownAdditionText && (m_addition != nullptr) == entry.has_value())
        return;
    m_shownAddition = entry;
    m_shownAdditionText = text;
    delete m_addition;
    m_addition = nullptr;
    m_additionText = nullptr;
    m_pills = nullptr;
    if (!entry)
        return;
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_additionText = new NotesText(text, QHTextStyle::prose, AIAdditionStyle::textColor(), content);
    m_additionText->setHugsText(true);
    row->addWidget(m_additionText, 1);
    std::optional<MeetingSpeakerNames> names = m_inputs.document ? m_inputs.document->speakerNames() : std::nullopt;
    m_pills = new MeetingCitationPills(entry->sources, m_inputs.lookup, std::move(names), content, m_clock);
    const QString lineAnchor = anchor(m_inputs.line.id);
    connect(m_pills, &MeetingCitationPills::cited, this, [this, lineAnchor](const QString &source) {
        if (m_inputs.onCite)
            m_inputs.onCite(source, lineAnchor);
    });
    // The pills sit on the text's first line.
    auto *pillsBox = new QWidget(content);
    auto *pillsColumn = new QVBoxLayout(pillsBox);
    pillsColumn->setContentsMargins(0, 4, 0, 0);
    pillsColumn->addWidget(m_pills);
    pillsColumn->addStretch(1);
    row->addWidget(pillsBox, 0);
    row->addStretch(0);
    registerControlAccessible("qh::MyNotesAddition", [](QObject *o) -> QAccessibleInterface * {
        return new MyNotesAdditionAccessible(static_cast<QWidget *>(o));
    });
    auto *styled = new MyNotesAddition(content, m_pills, this);
    styled->setAccessibleName(tr("Added by the notes: %1").arg(text));
    m_addition = styled;
    m_column->addWidget(m_addition);
}

} // namespace qh

#include "MyNotesLineRow.moc"

#include "moc_MyNotesLineRow.cpp"
