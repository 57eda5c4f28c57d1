#include "ui/design/controls/QHLeavingPicture.h"

#include <QPainter>

#include <algorithm>

namespace qh {

QHLeavingPicture::QHLeavingPicture(const QPixmap &picture, QWidget *parent)
    : QWidget(parent)
    , m_picture(picture)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void QHLeavingPicture::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void QHLeavingPicture::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void QHLeavingPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.drawPixmap(0, 0, m_picture);
}

} // namespace qh

#include "moc_QHLeavingPicture.cpp"
