#include "ui/scratchpad/transforms/ScratchpadTransformProgress.h"

#include "ui/scratchpad/transforms/ScratchpadTransformsGeometry.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/controls/QHShortcut.h"

#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>

namespace qh {

ScratchpadWorkingDots::ScratchpadWorkingDots(QWidget *parent) : QWidget(parent)
{
    // The dots lie over the button; letting the mouse through keeps hover and clicks with the
    // button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timeline = new QHFrameTimeline(this, [this] { return reduceMotion(); });
}

bool ScratchpadWorkingDots::reduceMotion() const
{
    // Either setting is enough. The timeline and the painting both ask here, so they agree on
    // whether the dots stand still.
    return env::value(this, qhReduceMotion) || env::value(this, qhStaticRendering);
}

void ScratchpadWorkingDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QHColor::neutral500.resolve(AppAppearanceAnchor::appearanceOf(this));
    const double t = m_timeline->now();
    const bool still = reduceMotion();
    const qreal top = (height() - 5) / 2.0;
    for (int i = 0; i < 3; ++i) {
        p.setOpacity(ScratchpadTransformsGeometry::workingDotOpacity(t, i, still));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Dots 5 wide start at 0, 9 and 18, so the last ends at 23, the width in sizeHint().
        p.drawEllipse(QRectF(i * 9.0, top, 5, 5));
    }
}

ScratchpadTransformProgress::ScratchpadTransformProgress(QWidget *parent)
    : QAbstractButton(parent), m_dots(new ScratchpadWorkingDots(this)), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
{
    setAccessibleName(tr("Stop"));
    setAccessibleDescription(tr("Transforming…"));
    QHPointerModifier::attach(this);
    setFocusPolicy(Qt::TabFocus); // stopping leaves the keyboard where it was
    // Centred in the button's height of 25: (25 - 5) / 2 = 10.
    m_dots->setGeometry(0, 10, 23, 5);
    // The dots give way to the stop square along the hover motion.
    m_dotsFade = new QGraphicsOpacityEffect(m_dots);
    m_dotsFade->setEnabled(false);
    m_dots->setGraphicsEffect(m_dotsFade);
    connect(m_hover, &QHHoverTracker::progressChanged, this, [this](double progress) {
        // At a progress of 0.25 the dots show at 0.75 and the square at 0.25. At 0 the effect is
        // off and the dots draw directly; at 1 they are hidden.
        const double shown = std::clamp(progress, 0.0, 1.0);
        m_dotsFade->setOpacity(1 - shown);
        m_dotsFade->setEnabled(shown > 0);
        m_dots->setVisible(shown < 1);
        update();
    });
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        if (hovered)
            TooltipPresenter::shared().show(this, TooltipContent{tr("Stop"), QStringLiteral("Esc")}, TooltipDelay::standard,
                                            TooltipStyle::standard);
        else
            TooltipPresenter::shared().hide(this, TooltipDelay::standard);
        update();
    });
    // The window's cancel action while it shows.
    auto *escape = new QHShortcut(QKeySequence(Qt::Key_Escape), this);
    // Through click(), so Escape sends the same clicked signal as the pointer.
    connect(escape, &QShortcut::activated, this, [this] { click(); });
}

bool ScratchpadTransformProgress::isHovered() const
{
    return m_hover->isHovered();
}

bool ScratchpadTransformProgress::hitButton(const QPoint &pos) const
{
    // Fixed at the size hint even if a layout makes the button wider: x = 27 still hits, x = 28
    // does not.
    return QRect(0, 0, 28, 25).contains(pos);
}

void ScratchpadTransformProgress::focusInEvent(QFocusEvent *event)
{
    // Other reasons, such as a click or the window becoming active again, give no ring. Code that
    // moves the focus here chooses the ring through the reason it passes.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void ScratchpadTransformProgress::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void ScratchpadTransformProgress::paintEvent(QPaintEvent *)
{
    const double shown = std::clamp(m_hover->progress(), 0.0, 1.0);
    const bool ring = showsFocusRing();
    // At rest there is nothing to paint here; the dots are a child and draw themselves.
    if (shown <= 0 && !ring)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    if (shown > 0) {
        p.setOpacity(shown);
        // The square of 9 is centred in the height of 25, so it spans 8 to 17.
        const qreal top = (25 - 9) / 2.0;
        p.fillPath(QHShapeTokens::roundedRect(QRectF(6, top, 9, 9), 2), QHColor::foreground.resolve(look));
        // Back to full, so that a ring drawn during the fade is not faded with the square.
        p.setOpacity(1);
    }
    // The kit's focus ring round the part a click stops, while the keyboard brought the focus.
    if (ring)
        p.strokePath(QHShapeTokens::roundedRect(QRectF(0, 0, 28, 25).adjusted(1, 1, -1, -1), 5), QPen(QHColor::ring.resolve(look), 2));
}

} // namespace qh

#include "moc_ScratchpadTransformProgress.cpp"
