#pragma once

#include "ui/widget/model/WidgetPresentation.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

// One round control of the recording pill: an 18-px circle with its icon (12 px, stroke 3).
// Not a kit control: the floating pill's 18-pixel round controls, drawn on its dark surface.
class WidgetControlButton : public QAbstractButton {
    Q_OBJECT
public:
    WidgetControlButton(const WidgetRecordingControlPresentation &presentation, QColor circle, QColor glyph, QWidget *parent = nullptr);
    const WidgetRecordingControlPresentation &presentation() const { return m_presentation; }
    QSize sizeHint() const override { return {18, 18}; }
    std::function<void(bool)> onHover;

protected:
    // The circle is the button: a click on a corner of its square, outside the circle, does
    // nothing, so the pointer there is not over the button and its bubble does not show.
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setInside(bool inside);

    WidgetRecordingControlPresentation m_presentation;
    QColor m_circle;
    QColor m_glyph;
    bool m_inside = false;
};

// Cancel at the start of the pill and finish at its end (top and bottom on a side edge), with
// 6.25 px of padding at the two ends; the middle stays free for the level bars.
class WidgetRecordingControls : public QWidget {
    Q_OBJECT
public:
    explicit WidgetRecordingControls(QWidget *parent = nullptr);
    void setVertical(bool vertical);
    bool isVertical() const { return m_vertical; }
    WidgetControlButton *cancelButton() const { return m_cancel; }
    WidgetControlButton *finishButton() const { return m_finish; }

    std::function<void()> onCancel;
    std::function<void()> onFinish;
    // The button the pointer entered (its presentation), or none when it left.
    std::function<void(const std::optional<WidgetRecordingControlPresentation> &)> onHover;

    // Puts the buttons at the ends of the current size (also before the first show, when Qt
    // holds resize events back).
    void place();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    WidgetControlButton *m_cancel;
    WidgetControlButton *m_finish;
    bool m_vertical = false;
};

} // namespace qh
