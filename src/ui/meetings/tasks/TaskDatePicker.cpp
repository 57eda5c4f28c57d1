#include "ui/meetings/tasks/TaskDatePicker.h"

#include "ui/design/QHButton.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHShapeTokens.h"
#include "ui/meetings/tasks/TaskViewKit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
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

void TaskDatePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = tasks::lookOf(this);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 10), QHColor::background.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    painter.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
}

void TaskDatePicker::applyLook()
{
    // The calendar is a stock control: give it the window's inks so it reads in both looks.
    const QHAppearance look = tasks::lookOf(this);
    QPalette palette = m_calendar->palette();
    palette.setColor(QPalette::Base, QHColor::background.resolve(look));
    palette.setColor(QPalette::Window, QHColor::background.resolve(look));
    palette.setColor(QPalette::AlternateBase, QHColor::backgroundSecondary.resolve(look));
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::WindowText, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::ButtonText, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::Button, QHColor::background.resolve(look));
    palette.setColor(QPalette::Highlight, QHColor::rowSelected.resolve(look));
    palette.setColor(QPalette::HighlightedText, QHColor::foreground.resolve(look));
    m_calendar->setPalette(palette);
}

void TaskDatePicker::showEvent(QShowEvent *event)
{
    applyLook();
    QWidget::showEvent(event);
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

#include "moc_TaskDatePicker.cpp"
