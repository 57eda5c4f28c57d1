#pragma once

#include "ui/design/controls/QHChoiceRow.h"

#include <QList>
#include <QVariant>

#include <optional>

namespace qh {

class QHSegmented;

// One segment of a QHSegmented control. Values must be distinct within a control.
struct QHSegment {
    QVariant value;
    QString title;
};

class QHSegmentButton : public QHChoiceButton {
    Q_OBJECT
public:
    QHSegmentButton(QHSegmented *control, QHSegment segment);

    const QHSegment &segment() const { return m_segment; }
    // Tab reaches the segment (Space picks it): the kit's ring shows where the keyboard is.
    bool showsFocusRing() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHSegment m_segment;
};

// A rounded track (backgroundSecondary) of text segments with a raised thumb behind the
// selected one that glides and resizes to the segment the user picks. It is as wide as its
// segments and 34 px high; it only writes the selection and has no keys of its own.
class QHSegmented : public QHChoiceRow {
    Q_OBJECT
public:
    QHSegmented(QList<QHSegment> segments, const QVariant &selection, QWidget *parent = nullptr,
                const Clock &clock = SystemClock::monotonic());

    void setSelection(const QVariant &value) override;
    const QList<QHSegmentButton *> &buttons() const { return m_buttons; }
    // The thumb as drawn now, and where it goes; none without a selected segment.
    std::optional<QRectF> thumbRect() const { return markRect(); }
    std::optional<QRectF> thumbTarget() const { return markTarget(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    std::optional<QRectF> markTarget() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The segments whose value is the selection (one, or none for a value no segment has).
    QList<QHSegmentButton *> chosenButtons() const;

    QList<QHSegmentButton *> m_buttons;
};

} // namespace qh
