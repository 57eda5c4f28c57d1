#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace qh {

// A decorative dark ground drawn in code: a near-black warm fill, four soft coloured glows, a
// shade from the left and a fine grain that is the same on every draw of a size. It fills the
// whole widget and is hidden from assistive technologies.
class QHDarkArt : public QWidget {
    Q_OBJECT
public:
    struct GrainDot {
        QPointF position; // top-left of a 1 × 1 square
        bool dark;        // black at 0.08, else white at 0.05
    };
    // One dot per 60 square points (rounded down), placed by SplitMix64 from the seed 0x5EED.
    static QList<GrainDot> grain(const QSizeF &size);
    // Paints the art over (0, 0, width, height); nothing for an empty size.
    static void paint(QPainter &painter, const QSizeF &size);

    explicit QHDarkArt(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qh
