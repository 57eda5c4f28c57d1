#include "ui/onboarding/popups/ReferenceCard.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHPopupCard.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

ReferenceCard::ReferenceCard(const QString &title, const QString &subtitle, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
{
    setProperty("qhModalShadowRadius", 12.0);
    setFixedWidth(cardWidth);
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto *header = new QHBoxLayout;
    header->setSpacing(24);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *heading = new ListText(title, QHTextStyle::dialogTitle, QHColor::foreground, this);
    heading->setHeading(true);
    texts->addWidget(heading);
    texts->addWidget(new ListText(subtitle, QHTextStyle::body, QHColor::neutral500, this));
    header->addLayout(texts, 1);
    QHIconButton *close = makePopupCloseButton(this);
    connect(close, &QAbstractButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *lists = new QWidget;
    lists->setAutoFillBackground(false);
    m_lists = new QVBoxLayout(lists);
    m_lists->setContentsMargins(0, 0, 0, 0);
    m_lists->setSpacing(24);
    m_scroll->setWidget(lists);
    column->addWidget(m_scroll);
}

void ReferenceCard::fitLists()
{
    m_scroll->setFixedHeight(std::min(listsMaxHeight, m_lists->sizeHint().height()));
    adjustSize();
}

void ReferenceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(QHShapeTokens::roundedRect(bounds, 12), QHColor::background.resolve(look));
    p.strokePath(QHShapeTokens::roundedRect(bounds, 12), QPen(QHColor::border.resolve(look), 1));
}

} // namespace qh

#include "moc_ReferenceCard.cpp"
