#pragma once

#include "ui/design/QHColor.h"

#include <QAbstractButton>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace qh {

class QHColorFade;

class QHAnimator;
class QHSegmented;

// One segment of a QHSegmented control. Values must be distinct within a control.
struct QHSegment {
    QVariant value;
    QString title;
};

class QHSegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    QHSegmentButton(QHSegmented *control, QHSegment segment);

    const QHSegment &segment() const { return m_segment; }
    bool isSelected() const;
    bool isHovered() const;
    const QHColorValue &labelColor() const;
    // The colour drawn now: a cross-fade from the previous label colour to labelColor().
    QColor displayedColor(QHAppearance appearance) const;
    // Follows a change of selection or hover.
    void refreshColor();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHColorFade *m_color = nullptr;
    QHSegmented *m_control;
    QHSegment m_segment;
};

// A rounded track (backgroundSecondary) of text segments with a raised thumb behind the
// selected one that glides and resizes to the segment the user picks. It is as wide as its
// segments and 34 px high; it only writes the selection and has no keys of its own.
class QHSegmented : public QWidget {
    Q_OBJECT
public:
    QHSegmented(QList<QHSegment> segments, const QVariant &selection, QWidget *parent = nullptr);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &value);
    std::optional<QVariant> hovered() const { return m_hovered; }
    const QList<QHSegmentButton *> &buttons() const { return m_buttons; }
    // The thumb as drawn now, and where it goes; none without a selected segment.
    std::optional<QRectF> thumbRect() const;
    std::optional<QRectF> thumbTarget() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void selectionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class QHSegmentButton;
    void setHovered(const QVariant &value, bool entered);
    void moveThumb(bool animated);

    QList<QHSegmentButton *> m_buttons;
    QVariant m_selection;
    std::optional<QVariant> m_hovered;
    QHAnimator *m_thumbX;
    QHAnimator *m_thumbWidth;
    bool m_thumbShown = false;
};

} // namespace qh
