#pragma once

#include <QIcon>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

namespace qh {

// Application icons in overlapping circles, like a stack of coins with the first on top, and
// a last circle with a plus glyph beneath them all. Each circle is `diameter` across, slides
// `overlap` under the previous one, holds its icon at 0.72 of its size on a faint white disc and
// has a faint 2-px ring; the colours are fixed, the same in every look. Decoration only: hidden
// from assistive technology.
class QHAppIconStack : public QWidget {
    Q_OBJECT
public:
    QHAppIconStack(const QList<QIcon> &icons, double diameter, double overlap, QWidget *parent = nullptr);

    // The shared lookup's icons for these desktop ids.
    static QList<QIcon> icons(const QStringList &desktopIds, int limit);

    const QList<QIcon> &iconList() const { return m_icons; }
    void setIcons(const QList<QIcon> &icons);
    double diameter() const { return m_diameter; }
    double overlap() const { return m_overlap; }
    // The circles left to right: one per icon, then the plus circle.
    static QList<QRectF> circleRects(qsizetype iconCount, double diameter, double overlap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QIcon> m_icons;
    double m_diameter;
    double m_overlap;
};

} // namespace qh
