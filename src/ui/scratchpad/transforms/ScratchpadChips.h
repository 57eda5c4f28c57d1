#pragma once

#include <QWidget>
#include <QLayout>
#include <QList>

namespace qh {

class QHBreathing;

// A pulsing placeholder pill while suggestions load; hidden from accessibility.
class ScratchpadChipSkeleton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadChipSkeleton)
public:
    explicit ScratchpadChipSkeleton(qreal width, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_width;
    QHBreathing *m_breathing;
};

// Lays its items out left to right at their ideal sizes and wraps them onto further rows
// (ScratchpadTransformsGeometry::chipRows); `spacing` between items and between rows.
class ScratchpadChipFlowLayout final : public QLayout {
public:
    explicit ScratchpadChipFlowLayout(qreal spacing, QWidget *parent = nullptr);
    ~ScratchpadChipFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    QList<QSizeF> visibleSizes(QList<QLayoutItem *> *visible) const;

    qreal m_spacing;
    QList<QLayoutItem *> m_items;
};

} // namespace qh
