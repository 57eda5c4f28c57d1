#include "scratchpad/windows/ScratchpadPlainWindowView.h"

#include "scratchpad/window/ScratchpadSession.h"
#include "scratchpad/window/ScratchpadWindowModel.h"
#include "scratchpad/windows/ScratchpadWindowController.h"
#include "ui/design/AppAppearance.h"
#include "ui/design/QHColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qh {

ScratchpadPlainWindowView::ScratchpadPlainWindowView(ScratchpadWindowController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    setAccessibleName(tr("Scratchpad"));
    connect(&controller.model(), &ScratchpadWindowModel::changed, this, &ScratchpadPlainWindowView::sync);
    sync();
}

void ScratchpadPlainWindowView::sync()
{
    ScratchpadSession *active = m_controller.model().activeSession();
    QWidget *view = active ? m_controller.editorViewOf(active) : nullptr;
    if (view == m_shown)
        return;
    if (m_shown)
        m_shown->hide();
    m_shown = view;
    if (!view)
        return;
    if (view->parentWidget() != this) {
        view->setParent(this);
        static_cast<QVBoxLayout *>(layout())->addWidget(view);
    }
    view->show();
    if (window()->isVisible())
        m_controller.focusActiveEditor();
}

void ScratchpadPlainWindowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    painter.fillPath(card, QHColor::shadeWhite.resolve(look));
    painter.setPen(QHColor::border.resolve(look));
    painter.drawPath(card);
}

} // namespace qh
