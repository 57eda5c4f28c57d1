#include "ui/screens/ScreenBackdrop.h"

#include "ui/design/tokens/QHDrawContext.h"

#include <QPainter>

namespace qh {

ScreenBackdrop::ScreenBackdrop(const QHColorValue &fill, std::shared_ptr<void> data, QWidget *parent)
    : QWidget(parent), m_fill(&fill), m_data(std::move(data))
{
}

ScreenBackdrop::~ScreenBackdrop()
{
    // One at a time: a child may take a sibling with it (a composer its floating list).
    while (QWidget *child = findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

void ScreenBackdrop::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_fill->resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh
