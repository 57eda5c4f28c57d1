#pragma once

#include "shell/TourModel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace qh {

class CoachMarkOverlay;
class InteractiveTourController;

// Runs a guided tour over the main window: takes a requested tour (closes the open card,
// remembers the page, shows the first step's page), draws the overlay with the card beside each
// step's target, switches the page for each step, passes over a step whose target is not on
// screen for half a second, and brings back the remembered page when a tour is finished.
// Targets are found through `target` and mapped into the overlay on every placement. Main thread.
class CoachMarkHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CoachMarkHost)
public:
    static constexpr int missingTargetMs = 500;
    // While a tour runs the card follows its target (the sidebar widens, the window resizes).
    static constexpr int followMs = 100;

    struct Window {
        std::function<SidebarPage()> page;
        std::function<void(SidebarPage)> showPage;
        std::function<void()> closeModal;
        // At the start of the meetings tour: the meetings home on its Past tab, whatever the
        // meetings area showed, and meetings marked as engaged.
        std::function<void()> prepareMeetingsTour;
        // The widget a target stands for; none when it is not built.
        std::function<QWidget *(TourTargetID)> target;
    };

    CoachMarkHost(InteractiveTourController &tours, QWidget *window, Window hooks, QObject *parent = nullptr);
    ~CoachMarkHost() override;

    CoachMarkOverlay *overlay() const { return m_overlay; }
    // The current step's target in the overlay's coordinates; none when it is not on screen.
    std::optional<QRectF> currentTarget() const;

    void startPendingTour();
    void goNext();
    void goBack();
    void closeTour();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sessionChanged();
    void showPage(const std::optional<TourStep> &step);
    void refresh();

    InteractiveTourController &m_tours;
    QPointer<QWidget> m_window;
    Window m_hooks;
    CoachMarkOverlay *m_overlay;
    std::optional<SidebarPage> m_startPage;
    bool m_hadSession = false;
    QString m_stepId;
    QString m_missingKey;
    QTimer m_missing;
    QTimer m_follow;
};

} // namespace qh
