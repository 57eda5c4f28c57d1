#pragma once

#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/widget/model/WidgetPresentation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class Clock;
class DictationActivity;
class WidgetAttachedNotice;
class WidgetCardContent;
class WidgetPillView;
namespace widget {
class WidgetInteractionView;
}

// The widget's one root view, for the life of the process: it derives the presentation state
// from the dictation activity, the shared widget state and its own hover and flash timers, and
// draws it: the pill in the form of the moment (idle, hover, held or buttoned recording,
// processing, success for 0.9 s, error for 0.5 s before its card, meeting), the card, and the
// recording notice attached beside the pill, each on the widget's edge of the panel. It reports
// where it takes the mouse as the state's hit regions and announces a paste. Main thread.
class FloatingWidgetView : public QWidget {
    Q_OBJECT
public:
    // `clock` runs the flash timers and the card's countdown line.
    FloatingWidgetView(widget::FloatingWidgetState &state, DictationActivity &dictation, Clock &clock,
                       QWidget *parent = nullptr);
    ~FloatingWidgetView() override;

    // The panel's size this view is laid out for.
    static constexpr int panelWidth = 460;
    static constexpr int panelHeight = 164;

    // The pill's rectangle of a given size on an edge: centred where the drag anchors it.
    static QRectF pillRect(QSizeF size, WidgetEdge edge);
    // A card's rectangle on an edge: it grows out of the pill's outer side.
    static QRectF cardRect(QSizeF size, WidgetEdge edge);
    // The attached notice's rectangle beside a pill.
    static QRectF attachedNoticeRect(QSizeF size, const QRectF &pill, WidgetEdge edge);

    WidgetPresentationInputs presentationInputs() const;
    const WidgetPresentationState &presentation() const { return m_presentation; }

    WidgetPillView *pill() const { return m_pill; }
    WidgetCardContent *card() const { return m_card; }
    WidgetAttachedNotice *attachedNotice() const { return m_notice; }
    widget::WidgetInteractionView *surface() const { return m_surface; }
    const WidgetFlashTimers &flashTimers() const { return *m_flash; }

    // The pointer rests on the pill.
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);

    // Posts an announcement for assistive technologies (an alert with the text as its name,
    // Qt 6.4 having no announcement request) and reports it.
    void announce(const QString &text, int priority);

Q_SIGNALS:
    void presentationChanged();
    void announced(const QString &text, int priority);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void startFlash();
    void layoutViews();
    QString surfaceLabel() const;

    widget::FloatingWidgetState &m_state;
    DictationActivity &m_dictation;
    WidgetFlashTimers *m_flash;
    WidgetPresentationState m_presentation;
    bool m_hovering = false;
    bool m_flashPending = false;
    WidgetPillView *m_pill;
    QWidget *m_controlsLayer = nullptr;
    WidgetCardContent *m_card;
    WidgetAttachedNotice *m_notice;
    widget::WidgetInteractionView *m_surface;
    QWidget *m_announcer;
};

} // namespace qh
