#include "ui/design/controls/QHTransitionFrame.h"

#include "ui/design/controls/QHLeavingPicture.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHAnimator.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace qh {


QHTransitionFrame::QHTransitionFrame(QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_motion(new QHAnimator(this, 1, clock))
{
    // Preferred, not fixed: a layout gives the frame its height for the width it gets, which a
    // wrapping content may need beyond its preferred size.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_motion->setObjectName(QStringLiteral("replacement"));
    connect(m_motion, &QHAnimator::valueChanged, this, [this] {
        apply();
        updateGeometry();
        Q_EMIT shownHeightChanged();
    });
    connect(m_motion, &QHAnimator::finished, this, &QHTransitionFrame::finish);
}

bool QHTransitionFrame::isReplacing() const
{
    return m_motion->isRunning();
}

void QHTransitionFrame::leaveFrom(QWidget *old)
{
    m_fromHeight = shownHeight();
    // One picture serves every replacement: it is given the next one, and only hidden between.
    auto *leaving = static_cast<QHLeavingPicture *>(m_leaving.data());
    if (leaving) {
        leaving->hide();
        leaving->setPicture(QPixmap());
    }
    m_showsLeaving = false;
    // A picture of what shows now (mid-replacement: of the old content only, which is what the
    // eye follows). Nobody sees a frame that is not shown: no picture, no fade.
    if (old && isVisible() && width() > 0 && m_fromHeight > 0) {
        const int height = int(std::ceil(m_fromHeight));
        if (m_effect && old->graphicsEffect() == m_effect)
            old->setGraphicsEffect(nullptr);
        // Only what the content paints: whatever lies under the frame (a card's fill) shows
        // through the picture as it shows through the content.
        QPixmap picture(QSize(width(), height) * devicePixelRatioF());
        picture.setDevicePixelRatio(devicePixelRatioF());
        picture.fill(Qt::transparent);
        old->render(&picture, QPoint(), QRegion(0, 0, width(), height), QWidget::DrawChildren);
        if (leaving)
            leaving->setPicture(picture);
        else
            m_leaving = leaving = new QHLeavingPicture(picture, this);
        leaving->setOpacity(1);
        leaving->setGeometry(0, 0, width(), height);
        m_showsLeaving = true;
    }
}

void QHTransitionFrame::run(const std::optional<QHAnimation> &animation, QHReducedMotion policy)
{
    if (m_content) {
        m_effect = new QGraphicsOpacityEffect(m_content);
        m_effect->setOpacity(0);
        m_content->setGraphicsEffect(m_effect);
        m_content->show();
    }
    m_motion->setValue(0);
    if (m_leaving && m_showsLeaving) {
        m_leaving->show();
        m_leaving->raise();
    }
    m_motion->animateTo(1, m_showsLeaving ? animation : std::nullopt, policy);
    if (!m_motion->isRunning())
        finish();
    place();
    apply();
    updateGeometry();
    Q_EMIT shownHeightChanged();
}

void QHTransitionFrame::replace(QWidget *next, const std::optional<QHAnimation> &animation, QHReducedMotion policy)
{
    QWidget *old = m_content;
    leaveFrom(old);
    if (old)
        old->removeEventFilter(this);
    m_content = next;
    if (next) {
        next->setParent(this);
        next->installEventFilter(this);
    }
    run(animation, policy);
    // The old content goes once the next one shows: the keyboard on it moves to the next first,
    // never through the window's other controls as it goes.
    if (old) {
        handFocusOver(old, next);
        old->hide();
        old->deleteLater();
    }
}

void QHTransitionFrame::crossFade(const std::optional<QHAnimation> &animation, QHReducedMotion policy)
{
    leaveFrom(m_content);
    run(animation, policy);
}

double QHTransitionFrame::naturalHeight(int width) const
{
    if (!m_content)
        return 0;
    // Before the frame has a width of its own, the content's preferred height.
    if (width > 0 && m_content->hasHeightForWidth()) {
        const int h = m_content->heightForWidth(width);
        if (h >= 0)
            return h;
    }
    return std::max(0, m_content->sizeHint().height());
}

double QHTransitionFrame::shownHeight() const
{
    const double to = naturalHeight(width());
    const double v = m_motion->value();
    return v >= 1 ? to : m_fromHeight + (to - m_fromHeight) * v;
}

int QHTransitionFrame::heightForWidth(int width) const
{
    const double to = naturalHeight(width);
    const double v = m_motion->value();
    return int(std::ceil(std::max(0.0, v >= 1 ? to : m_fromHeight + (to - m_fromHeight) * v)));
}

QSize QHTransitionFrame::sizeHint() const
{
    // At rest the frame is its content; a layout that knows the width asks heightForWidth().
    const QSize content = m_content ? m_content->sizeHint() : QSize(0, 0);
    if (!isReplacing())
        return content;
    return {content.width(), heightForWidth(width())};
}

QSize QHTransitionFrame::minimumSizeHint() const
{
    const QSize content = m_content ? m_content->minimumSizeHint() : QSize(0, 0);
    if (!isReplacing())
        return content;
    return {std::max(0, content.width()), heightForWidth(width())};
}

void QHTransitionFrame::place()
{
    if (m_content)
        m_content->setGeometry(0, 0, width(), int(std::ceil(naturalHeight(width()))));
}

void QHTransitionFrame::apply()
{
    const double v = std::clamp(m_motion->value(), 0.0, 1.0);
    if (m_effect)
        m_effect->setOpacity(v);
    if (auto *leaving = static_cast<QHLeavingPicture *>(m_leaving.data()); leaving && m_showsLeaving)
        leaving->setOpacity(1 - v);
}

void QHTransitionFrame::finish()
{
    if (auto *leaving = static_cast<QHLeavingPicture *>(m_leaving.data())) {
        leaving->hide();
        leaving->setPicture(QPixmap());
    }
    m_showsLeaving = false;
    if (m_content && m_effect && m_content->graphicsEffect() == m_effect)
        m_content->setGraphicsEffect(nullptr);
}

bool QHTransitionFrame::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

bool QHTransitionFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        // The content's own changes show at once.
        updateGeometry();
        place();
        Q_EMIT shownHeightChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void QHTransitionFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    // Another width may wrap the content to another height.
    if (event->size().width() != event->oldSize().width())
        Q_EMIT shownHeightChanged();
}

} // namespace qh

#include "moc_QHTransitionFrame.cpp"
