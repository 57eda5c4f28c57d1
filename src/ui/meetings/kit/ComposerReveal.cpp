/*
 * Brings one child widget in and out of a composer by animating a single number, presence(), from
 * which the offset, the opacity and the slot's height are derived. setShown() starts or turns
 * round the motion; while it runs, apply() moves the live content or repaints the picture standing
 * in for it, and settle() clears away the effect or the picture at the end. heightForWidth()
 * scales the full height from naturalHeight() by the same number, so the composer's layout follows
 * along.
 */
#include "ui/meetings/kit/ComposerReveal.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHTransitionEffect.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qh {

ComposerReveal::ComposerReveal(QWidget *content, double slide, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_slide(slide)
    , m_animator(new QHAnimator(this, 1, clock))
{
    connect(m_animator, &QHAnimator::valueChanged, this, &ComposerReveal::apply);
    connect(m_animator, &QHAnimator::finished, this, &ComposerReveal::settle);
    setContent(content);
}

ComposerReveal::~ComposerReveal() = default;

void ComposerReveal::setContent(QWidget *content)
{
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setVisible(m_shown);
    placeContent();
    contentChanged();
}

void ComposerReveal::contentChanged()
{
    placeContent();
    updateGeometry();
    Q_EMIT heightChanged();
}

double ComposerReveal::presence() const { return m_animator->value(); }

QHTransitionState ComposerReveal::drawnState() const
{
    const QHTransitionState gone{1, m_slides ? m_slide : 0.0, 0};
    return QHTransitionState::interpolate(gone, QHTransitionState{}, presence());
}

void ComposerReveal::setShown(bool shown, const std::optional<QHAnimation> &animation)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Read once per change, so that switching reduce motion halfway cannot make the part jump by
    // the slide distance.
    m_slides = !m_animator->reduceMotion();
    // Nothing on screen to watch move: the change is at once.
    const bool onScreen = parentWidget() && parentWidget()->isVisible();
    const std::optional<QHAnimation> motion = onScreen ? animation : std::nullopt;
    if (shown) {
        m_picture = QPixmap();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        show();
        if (m_content) {
            if (motion && !qobject_cast<QHTransitionEffect *>(m_content->graphicsEffect()))
                m_content->setGraphicsEffect(new QHTransitionEffect(m_content));
            m_content->show();
        }
        m_animator->animateTo(1, motion, QHReducedMotion::Fade);
    } else {
        // The effect has to go before the content is rendered: paintEvent() applies the opacity to
        // the picture itself, and a half-faded picture would be faded twice.
        dropEffect();
        // What fades out is a picture: the part itself leaves the clicks and the accessibility
        // tree at once.
        if (motion && m_content && !isHidden() && presence() > 0) {
            // Only what the part draws: a grab would lay the window's colour under it, a box
            // over the card behind the part.
            const double ratio = m_content->devicePixelRatioF();
            // In device pixels: content of 300 by 80 at ratio 1.5 gives 450 by 120, which the
            // ratio set next turns back into a height of 80 for naturalHeight().
            m_picture = QPixmap(m_content->size() * ratio);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            m_content->render(&m_picture, {}, {}, QWidget::DrawChildren);
        }
        if (m_content)
            m_content->hide();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_animator->animateTo(0, motion, QHReducedMotion::Fade);
    }
    // Without a running animation there are no frames to carry the change to its end, so it is
    // settled here.
    if (m_animator->isRunning())
        apply();
    else
        settle();
}

void ComposerReveal::apply()
{
    const QHTransitionState state = drawnState();
    if (m_content && !m_content->isHidden()) {
        // The move carries the offset, so the effect gets zero for it; passing it to both would
        // shift the content twice.
        m_content->move(0, qRound(state.offsetY));
        if (auto *effect = qobject_cast<QHTransitionEffect *>(m_content->graphicsEffect()))
            effect->setState({1, 0, state.opacity});
    }
    updateGeometry();
    update();
    Q_EMIT heightChanged();
}

void ComposerReveal::settle()
{
    if (m_shown) {
        dropEffect();
        placeContent();
    } else {
        m_picture = QPixmap();
        hide();
    }
    updateGeometry();
    update();
    Q_EMIT heightChanged();
}

void ComposerReveal::dropEffect()
{
    if (m_content && qobject_cast<QHTransitionEffect *>(m_content->graphicsEffect()))
        m_content->setGraphicsEffect(nullptr);
}

// While the picture is up it sets the height, so the slot shrinks from what was visible although
// the content is already hidden.
int ComposerReveal::naturalHeight(int width) const
{
    if (!m_picture.isNull())
        return qRound(m_picture.deviceIndependentSize().height());
    if (!m_content)
        return 0;
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

int ComposerReveal::heightForWidth(int width) const
{
    // The room the part takes follows the same motion; a spring's overshoot does not grow it.
    return qRound(naturalHeight(width) * std::clamp(presence(), 0.0, 1.0));
}

QSize ComposerReveal::sizeHint() const
{
    // Without content the hint is invalid, -1 wide, hence the floor at zero; a slot not yet laid
    // out has width 0 and is measured at the content's own width.
    const QSize content = m_content ? m_content->sizeHint() : QSize();
    return {std::max(0, content.width()), heightForWidth(width() > 0 ? width() : content.width())};
}

void ComposerReveal::placeContent()
{
    if (!m_content)
        return;
    // Full natural height even while the slot is shorter: the slot cuts the content off during the
    // motion and does not squeeze its layout.
    m_content->setGeometry(0, qRound(drawnState().offsetY), width(), naturalHeight(width()));
}

bool ComposerReveal::event(QEvent *event)
{
    // The content has no layout of ours to tell: its size wishes arrive as a request.
    if (event->type() == QEvent::LayoutRequest)
        contentChanged();
    return QWidget::event(event);
}

void ComposerReveal::resizeEvent(QResizeEvent *) { placeContent(); }

void ComposerReveal::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    const QHTransitionState state = drawnState();
    QPainter painter(this);
    painter.setOpacity(state.opacity);
    painter.drawPixmap(QPointF(0, state.offsetY), m_picture);
}

} // namespace qh

#include "moc_ComposerReveal.cpp"
