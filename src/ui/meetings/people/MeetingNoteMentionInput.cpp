#include "ui/meetings/people/MeetingNoteMentionInput.h"

#include "meetings/document/MeetingDocument.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "ui/meetings/people/MentionTextEdits.h"
#include "ui/meetings/people/PeopleText.h"

#include <QFontMetricsF>
#include <QResizeEvent>
#include <QTimer>

namespace qh {

MeetingNoteMentionInput::MeetingNoteMentionInput(NoteMentionLine line, Clock &clock, Pasteboard *pasteboard, QWidget *parent)
    : QWidget(parent), m_line(std::move(line)), m_clock(clock), m_pasteboard(pasteboard)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_sizing = new PeopleText(QString(), m_line.style, &QHColor::foregroundTertiary, false, this);
    // It only sizes the line and draws the placeholder, which the text view says itself.
    qhLeaveOutOfAccessibleTree(m_sizing);
    m_view = new NoteMentionTextView(pasteboard, this);
    m_popover = new QHPopoverAnchor(this, QHPopoverAlignment::Leading, pickerWidth,
                                    [this](QWidget *parent) -> QWidget * { return makePicker(parent); });
    connect(m_popover, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) {
        const bool wasShown = std::exchange(m_popoverShown, presented);
        if (!presented && wasShown)
            closePicker();
    });
    refresh();
}

MeetingNoteMentionInput::~MeetingNoteMentionInput()
{
    m_view->dismantle();
}

void MeetingNoteMentionInput::setLine(NoteMentionLine line)
{
    m_line = std::move(line);
    refresh();
}

std::vector<MeetingMentionRun> MeetingNoteMentionInput::displayRuns() const
{
    if (!m_line.document)
        return {};
    return m_line.document->runs(m_line.text, m_line.spans);
}

bool MeetingNoteMentionInput::showsRenderedText() const
{
    if (!m_line.document || (m_line.editable && m_line.focused) || m_request)
        return false;
    const auto runs = displayRuns();
    return std::any_of(runs.begin(), runs.end(), [](const MeetingMentionRun &run) { return run.target.has_value(); });
}

void MeetingNoteMentionInput::refresh()
{
    refreshSizing();

    NoteMentionLine viewLine = m_line;
    QPointer<MeetingNoteMentionInput> self(this);
    viewLine.write = [self, write = m_line.write](const QString &text, const std::vector<MeetingMentionSpan> &spans) {
        if (self) {
            self->m_line.text = text;
            self->m_line.spans = spans;
            self->followWrite();
        }
        if (write)
            write(text, spans);
    };
    m_view->configure(viewLine, [self](NoteMentionTextView &source, const MeetingMentionQuery &query) {
        if (self)
            self->openPicker(source, query);
    });

    const bool rendered = showsRenderedText();
    if (rendered) {
        if (!m_rendered || m_renderedEditable != m_line.editable) {
            MeetingMentionContext context{m_line.document, m_line.refreshLibrary, &m_clock, m_pasteboard};
            MeetingMentionText::Choose choose;
            MeetingMentionText::Edit edit;
            if (m_line.editable) {
                choose = [self](qsizetype run, MeetingPerson person) -> QCoro::Task<bool> {
                    if (!self)
                        co_return false;
                    co_return co_await self->choose(run, std::move(person));
                };
                edit = [self](std::optional<QPointF>) {
                    if (self && self->m_line.focus)
                        self->m_line.focus(true);
                };
            } else {
                // Shown only: no person can be chosen, but a copy still goes to the clipboard.
                context = {};
                context.clipboard = m_pasteboard;
            }
            // The text is made once; a line turning editable or shown only changes its actions,
            // so the focus or a card on it stays.
            if (!m_rendered) {
                m_rendered = new MeetingMentionText(displayRuns(), m_line.style, context, choose, edit, tr("Edit summary text"), this);
            } else {
                m_rendered->setRuns(displayRuns());
                m_rendered->setActions(context, choose, edit);
            }
            m_renderedEditable = m_line.editable;
        } else {
            m_rendered->setRuns(displayRuns());
        }
        m_rendered->show();
    } else if (m_rendered) {
        m_rendered->hide();
    }
    // Hidden, the text view keeps its text and history; it only stops drawing.
    m_view->setVisible(!rendered);
    layoutChildren();
    updateGeometry();
}

void MeetingNoteMentionInput::refreshSizing()
{
    // The sizing text gives the line its height and shows the placeholder of an empty line.
    const QString sizing = !m_line.text.isEmpty() ? m_line.text : m_line.placeholder.value_or(QStringLiteral(" "));
    m_sizing->setText(sizing);
    m_sizing->setVisible(m_line.text.isEmpty());
}

void MeetingNoteMentionInput::followWrite()
{
    // The owners hand a line back only when it differs from what the line holds, and the line
    // already holds this change: what it shows follows it here.
    refreshSizing();
    updateGeometry();
    if (!m_rendered || !m_rendered->isVisibleTo(this))
        return;
    // A re-pointed mention is written from inside its own hit, which new runs would delete:
    // the drawn text takes them on the next turn.
    QTimer::singleShot(0, this, [this] {
        if (m_rendered && showsRenderedText()) {
            m_rendered->setRuns(displayRuns());
            layoutChildren();
            updateGeometry();
        }
    });
}

void MeetingNoteMentionInput::openPicker(NoteMentionTextView &source, const MeetingMentionQuery &query)
{
    m_source = &source;
    m_request = query;
    m_popover->setPresented(true);
    refresh();
}

void MeetingNoteMentionInput::closePicker()
{
    if (!m_source)
        return;
    QPointer<NoteMentionTextView> view = m_source;
    m_request.reset();
    m_source = nullptr;
    view->setShowingPicker(false);
    m_popover->setPresented(false);
    QTimer::singleShot(0, view, [view] {
        if (view && !view->isReadOnly() && !view->showingPicker())
            view->setFocus(Qt::OtherFocusReason);
    });
    refresh();
}

MeetingPersonPicker *MeetingNoteMentionInput::makePicker(QWidget *parent)
{
    if (!m_request || !m_line.document)
        return nullptr;
    auto options = MeetingPersonPicker::Options::forMention(
        this, m_request->query, [this](QString speaker) { return mentionSpeaker(std::move(speaker)); },
        [this](MeetingPerson person) { return mentionPerson(std::move(person)); }, [this] { closePicker(); });
    return new MeetingPersonPicker(*m_line.document, std::move(options), parent);
}

QCoro::Task<bool> MeetingNoteMentionInput::mentionSpeaker(QString speaker)
{
    if (!m_source)
        co_return false;
    const auto names = m_line.document ? m_line.document->speakerNames() : std::nullopt;
    const QString label = names ? names->nameUsingFirstName(speaker) : speaker;
    co_return insertMention(MeetingMentionTarget::forSpeaker(speaker), label);
}

QCoro::Task<bool> MeetingNoteMentionInput::mentionPerson(MeetingPerson person)
{
    if (!m_source)
        co_return false;
    co_return insertMention(MeetingMentionTarget::forContact(person.id), person.name);
}

bool MeetingNoteMentionInput::insertMention(const MeetingMentionTarget &target, const QString &label)
{
    NoteMentionTextView *view = m_source;
    if (!view || view->isReadOnly() || !m_request)
        return false;
    // The line changed since the query was found: nothing is replaced.
    if (view->currentText() != m_request->text)
        return false;
    const QString inserted = label + u' ';
    const auto expected = replacingSubrange(view->currentText(), m_request->range, inserted);
    if (!expected)
        return false;
    view->insert(inserted, m_request->range, {MeetingMentionSpan{0, label, target, true}});
    return view->currentText() == *expected;
}

QCoro::Task<bool> MeetingNoteMentionInput::choose(qsizetype run, MeetingPerson person)
{
    if (!m_view)
        co_return false;
    co_return m_view->relink(run, person);
}

int MeetingNoteMentionInput::heightForWidth(int width) const
{
    const int text = m_sizing->heightForWidth(width);
    const int rendered = m_rendered && m_rendered->isVisibleTo(this) ? m_rendered->heightForWidth(width) : 0;
    const int view = qCeil(m_view->document()->size().height());
    return std::max({text, rendered, view, qCeil(m_line.style.lineBoxHeight())});
}

QSize MeetingNoteMentionInput::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

void MeetingNoteMentionInput::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void MeetingNoteMentionInput::layoutChildren()
{
    // The text view sets its first line at the top of its line box; the placeholder is drawn
    // lower by the style's shift and the mentions' text centred in the box. Both are lifted to
    // the view's line, so a line keeps its place whether it is edited, shown with its mentions
    // or empty under its placeholder, and the rows' markers and times stay level with it.
    const double box = m_line.style.lineBoxHeight();
    const double natural = QFontMetricsF(m_line.style.font()).height();
    const int renderedLift = qRound(std::max(0.0, (box - natural) / 2));
    const int sizingLift = qRound(m_line.style.textShift());
    const QRect all = rect();
    m_sizing->setGeometry(all.translated(0, -sizingLift));
    m_view->setGeometry(all);
    if (m_rendered)
        m_rendered->setGeometry(QRect(0, -renderedLift, width(), m_rendered->heightForWidth(width())));
}

} // namespace qh

#include "moc_MeetingNoteMentionInput.cpp"
