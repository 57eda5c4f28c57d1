#include "ui/meetings/summary/ActionItemDueLabel.h"

#include "meetings/notes/MeetingMarkdownExport.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/meetings/kit/KitAccessibility.h"
#include "ui/meetings/tasks/TaskDays.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

QString dueText(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("ActionItemDueLabel", text, comment);
}

std::optional<QString> saidText(const std::optional<QString> &due)
{
    if (!due)
        return std::nullopt;
    const QString trimmed = due->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QDateTime startOfDay(const QDateTime &moment, const QTimeZone &zone)
{
    return moment.toTimeZone(zone).date().startOfDay(zone);
}

QString quotedSaid(const QString &said, const QLocale &locale)
{
    const QString language = QLocale::languageToCode(locale.language());
    return MeetingMarkdownExporter::quoted(said, language.isEmpty() ? std::nullopt : std::optional(language));
}

std::optional<QDateTime> parseDay(const std::optional<QString> &text, const QTimeZone &zone)
{
    if (!text)
        return std::nullopt;
    return MeetingNotesPayload::ActionItem::parseDueDate(*text, zone);
}

const QHTextStyle &checkStyle()
{
    return QHTextStyle::captionMedium;
}

// One text, under its translator's comment, wherever the words are said, measured or drawn.
QString checkDateText()
{
    return dueText("Check date", "The day worked out from what was said falls before the meeting");
}

} // namespace

QString ActionItemDueLabel::dayText(const QDateTime &day, const Now &now)
{
    // The task lists' day names, so a day reads alike in the notes and in My Tasks, in the
    // locale's own order of weekday, day and month.
    return relativeDayText(day, now.now, now.zone, now.locale);
}

ActionItemDueLabel::Now ActionItemDueLabel::Now::withToday() const
{
    Now worked = *this;
    if (!worked.today)
        worked.today = startOfDay(now, zone);
    return worked;
}

std::optional<TaskDueLabel> ActionItemDueLabel::compute(const MeetingNotesPayload::ActionItem &item, const library::TaskItem *task,
                                                              bool done, const QDateTime &meetingStartedAt, const Now &now)
{
    const QDateTime today = now.today ? *now.today : startOfDay(now.now, now.zone);
    if (task) {
        const std::optional<QString> said = saidText(task->due);
        if (const auto day = parseDay(task->dueDay, now.zone)) {
            const QString text = dayText(*day, now);
            if (!task->dueSetByUser && *day < startOfDay(task->meetingStartedAt, now.zone))
                return TaskDueLabel{text, State::check, said};
            const State state = !task->isDone && *day < today ? State::overdue : State::upcoming;
            return TaskDueLabel{text, state, task->dueSetByUser ? std::nullopt : said};
        }
        if (said)
            return TaskDueLabel{quotedSaid(*said, now.locale), State::said, std::nullopt};
        // A task without due information of its own falls back to what the notes say.
    }
    const std::optional<QString> said = saidText(item.due);
    if (const auto day = parseDay(item.dueDate, now.zone)) {
        State state = State::upcoming;
        if (*day < startOfDay(meetingStartedAt, now.zone))
            state = State::check;
        else if (!done && *day < today)
            state = State::overdue;
        return TaskDueLabel{dayText(*day, now), state, said};
    }
    if (said)
        return TaskDueLabel{quotedSaid(*said, now.locale), State::said, std::nullopt};
    return std::nullopt;
}

QString ActionItemDueLabel::displayText(const TaskDueLabel &label)
{
    const QString &text = label.text;
    switch (label.state) {
    case State::overdue:
        return dueText("Overdue · %1", "A task's day has passed: “Overdue · Thu, Oct 29”").arg(text);
    case State::check:
        return text + QStringLiteral(" · ") + checkDateText();
    case State::upcoming:
    case State::said:
        break;
    }
    return text;
}

QString ActionItemDueLabel::tooltip(const TaskDueLabel &label)
{
    if (label.said)
        return dueText("Said “%1”").arg(*label.said);
    return label.text;
}

ActionItemDueLabelView::ActionItemDueLabelView(TaskDueLabel label, QWidget *parent) : QWidget(parent), m_label(std::move(label))
{
    // Painted: a screen reader is told it is text, with what was said as its description.
    static const bool registered = (registerKitCaption("qh::ActionItemDueLabelView"), true);
    Q_UNUSED(registered);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(ActionItemDueLabel::displayText(m_label));
    if (const QString tip = ActionItemDueLabel::tooltip(m_label); !tip.isEmpty())
        TooltipModifier::attach(this, {tip, std::nullopt});
}

QSize ActionItemDueLabelView::sizeHint() const
{
    const QHTextStyle &caption = QHTextStyle::caption;
    double width = 0;
    if (m_label.state == TaskDueLabel::State::check) {
        width = QHTextLayout(m_label.text + QStringLiteral(" ·"), caption).idealWidth() + 4
                + QHTextLayout(checkDateText(), checkStyle()).idealWidth();
    } else {
        width = QHTextLayout(ActionItemDueLabel::displayText(m_label), caption).idealWidth();
    }
    return {int(std::ceil(width)), int(caption.lineBoxHeight())};
}

void ActionItemDueLabelView::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHTextStyle &caption = QHTextStyle::caption;
    switch (m_label.state) {
    case TaskDueLabel::State::overdue:
        QHTextLayout(ActionItemDueLabel::displayText(m_label), caption).draw(painter, {0, 0}, width(), QHColor::overdueText.resolve(look));
        break;
    case TaskDueLabel::State::check: {
        const QHTextLayout day(m_label.text + QStringLiteral(" ·"), caption);
        day.draw(painter, {0, 0}, width(), QHColor::foregroundTertiary.resolve(look));
        const double x = std::ceil(day.idealWidth()) + 4;
        QHTextLayout(checkDateText(), checkStyle()).draw(painter, {x, 0}, width() - x, QHColor::neutral600.resolve(look));
        break;
    }
    case TaskDueLabel::State::upcoming:
    case TaskDueLabel::State::said:
        QHTextLayout(m_label.text, caption).draw(painter, {0, 0}, width(), QHColor::foregroundTertiary.resolve(look));
        break;
    }
}

} // namespace qh

#include "moc_ActionItemDueLabel.cpp"
