#include "ui/meetings/tasks/TaskDatePicker.h"

#include "ui/design/QHButton.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qh {

TaskDatePicker::TaskDatePicker(const QDate &initial, std::function<void(const QDate &)> onPick, QWidget *parent)
    : QWidget(parent)
    , m_onPick(std::move(onPick))
    , m_calendar(new QCalendarWidget(this))
    , m_set(new QHButton(tr("Set Date"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm}, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    m_calendar->setAccessibleName(tr("Date"));
    m_calendar->installEventFilter(this);
    for (QWidget *child : m_calendar->findChildren<QWidget *>())
        child->installEventFilter(this);
    layout->addWidget(m_calendar);
    layout->addWidget(m_set, 0, Qt::AlignRight);
    connect(m_set, &QAbstractButton::clicked, this, &TaskDatePicker::pick);
    setFixedWidth(width);
}

QDate TaskDatePicker::date() const
{
    return m_calendar->selectedDate();
}

void TaskDatePicker::pick()
{
    if (m_onPick)
        m_onPick(date());
}

void TaskDatePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pick();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The calendar takes Return for itself (it "activates" the day); here Return is Set Date.
bool TaskDatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qh
