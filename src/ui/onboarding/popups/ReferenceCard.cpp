/*
 * Builds the frame the reference popups share: a fixed-width card with a header and a scroll area,
 * whose sections a subclass adds through lists(). The scroll area's height is not left to the
 * layout; fitLists computes it from the sections and the parent's height. The constructor leaves
 * the lists empty, so a subclass calls fitLists once its sections are in. After that, event() and
 * eventFilter() call it again when the card gets another parent or that parent is resized.
 */
#include "ui/onboarding/popups/ReferenceCard.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHPopupCard.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QMargins>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

ReferenceCard::ReferenceCard(const QString &title, const QString &subtitle, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
{
    // The same 12 as the corner radius in paintEvent; the two change together, or the shadow no
    // longer follows the card's outline.
    setProperty("qhModalShadowRadius", 12.0);
    setFixedWidth(cardWidth);
    setAccessibleName(title);
    // The header goes in first: fitLists takes item 0 of this layout for it when working out the
    // height left for the lists.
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
    // The layout is set before setWidget takes the widget, since Qt does not show a scrolled
    // widget whose layout is added afterwards.
    m_lists = new QVBoxLayout(lists);
    m_lists->setContentsMargins(0, 0, 0, 0);
    m_lists->setSpacing(24);
    m_scroll->setWidget(lists);
    column->addWidget(m_scroll);
}

// With a header 60 high, the chrome is 24 + 24 + 24 + 60 = 132. A window 600 high then leaves 600
// - 32 - 132 = 436, and sections 300 high still get just 300. In a window under 164 the difference
// is negative and is held at 0. Without a parent, the 540 bound alone applies.
void ReferenceCard::fitLists()
{
    int most = listsMaxHeight;
    if (const QWidget *room = parentWidget()) {
        // What the card shows besides the lists: its margins, the header and the gap under it.
        const QMargins margins = layout()->contentsMargins();
        QLayoutItem *header = layout()->itemAt(0);
        const int inner = cardWidth - margins.left() - margins.right();
        // A header whose height depends on its width is measured at the width inside the margins,
        // 560 - 48 = 512.
        const int headerHeight = header->hasHeightForWidth() ? header->heightForWidth(inner) : header->sizeHint().height();
        const int chrome = margins.top() + margins.bottom() + layout()->spacing() + headerHeight;
        most = std::min(most, std::max(0, room->height() - 2 * windowMargin - chrome));
    }
    m_scroll->setFixedHeight(std::min(most, m_lists->sizeHint().height()));
    adjustSize();
}

bool ReferenceCard::event(QEvent *event)
{
    // Shown in a window (the modal layer): its height follows that window's.
    if (event->type() == QEvent::ParentChange && parentWidget() != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = parentWidget();
        if (m_watched)
            m_watched->installEventFilter(this);
        fitLists();
    }
    return QWidget::event(event);
}

bool ReferenceCard::eventFilter(QObject *watched, QEvent *event)
{
    // Qt delivers Resize once the new geometry is set, so fitLists already reads the new height.
    if (watched == m_watched && event->type() == QEvent::Resize)
        fitLists();
    return QWidget::eventFilter(watched, event);
}

void ReferenceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    // The fill takes the whole shape; the border runs inside its edge, half a pixel in, on a
    // corner half a pixel tighter, so that it follows the fill's curve.
    const QRectF bounds = rect();
    p.fillPath(QHShapeTokens::roundedRect(bounds, 12), QHColor::background.resolve(look));
    p.strokePath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 12 - 0.5), QPen(QHColor::border.resolve(look), 1));
}

} // namespace qh

#include "moc_ReferenceCard.cpp"
