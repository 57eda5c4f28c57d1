#pragma once

#include <QPixmap>
#include <QWidget>

namespace qh {

// A picture of a view that was just replaced, drawn where the view stood while it fades out; it
// takes no clicks and no focus. Its owner sets the opacity along its animation, and deletes it or
// gives it the next picture.
class QHLeavingPicture final : public QWidget {
    Q_OBJECT
public:
    QHLeavingPicture(const QPixmap &picture, QWidget *parent);

    void setPicture(const QPixmap &picture);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    double m_opacity = 1;
};

} // namespace qh
