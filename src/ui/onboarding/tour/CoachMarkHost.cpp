#include "ui/onboarding/tour/CoachMarkHost.h"

#include "shell/InteractiveTourController.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/tokens/Environment.h"
#include "ui/onboarding/tour/CoachMark.h"
#include "ui/onboarding/tour/TourSteps.h"

#include <QEvent>
#include <QWidget>

namespace qh {

CoachMarkHost::CoachMarkHost(InteractiveTourController &tours, QWidget *window, Window hooks, QObject *parent)
    : QObject(parent)
    , m_tours(tours)
    , m_window(window)
    , m_hooks(std::move(hooks))
    , m_overlay(new CoachMarkOverlay(window))
{
    m_overlay->hide();
    m_overlay->setGeometry(window->rect());
    // A running tour keeps every context menu of the window closed, a card's included.
    env::set(m_overlay, qhContextMenuLayer, 10);
    QHContextMenuRegion::attachOccluder(m_overlay);
    window->installEventFilter(this);
    m_missing.setSingleShot(true);
    m_missing.setInterval(missingTargetMs);
    connect(&m_missing, &QTimer::timeout, this, [this] {
        const auto step = m_tours.currentStep();
        if (!step || !m_tours.session() || !m_window || !m_window->isVisible())
            return;
        const QString key = QStringLiteral("%1-%2").arg(m_tours.session()->generation).arg(step->id);
        // A target that came back since the last placement keeps its step.
        if (key == m_missingKey && !currentTarget())
            m_tours.passOver(step->id);
    });
    m_follow.setInterval(followMs);
    connect(&m_follow, &QTimer::timeout, this, &CoachMarkHost::refresh);
    connect(m_overlay->card(), &CoachMarkCard::nextRequested, this, &CoachMarkHost::goNext);
    connect(m_overlay->card(), &CoachMarkCard::backRequested, this, &CoachMarkHost::goBack);
    connect(m_overlay, &CoachMarkOverlay::closeRequested, this, &CoachMarkHost::closeTour);
    connect(&m_tours, &InteractiveTourController::pendingStartChanged, this,
            [this] { QTimer::singleShot(0, this, &CoachMarkHost::startPendingTour); });
    connect(&m_tours, &InteractiveTourController::sessionChanged, this, &CoachMarkHost::sessionChanged);
    // A request posted before the window existed.
    QTimer::singleShot(0, this, &CoachMarkHost::startPendingTour);
}

CoachMarkHost::~CoachMarkHost() = default;

void CoachMarkHost::startPendingTour()
{
    const std::optional<TourKind> kind = m_tours.pendingStart();
    // Cleared first: of the runs one request starts, only the first starts the tour.
    if (kind)
        m_tours.setPendingStart(std::nullopt);
    if (!kind)
        return;
    if (m_hooks.closeModal)
        m_hooks.closeModal();
    if (m_hooks.page)
        m_startPage = m_hooks.page();
    const QList<TourStep> steps = TourSteps::standardSteps(*kind);
    if (!steps.isEmpty())
        showPage(steps.first());
    if (*kind == TourKind::Meetings && m_hooks.prepareMeetingsTour)
        m_hooks.prepareMeetingsTour();
    // One turn later, so that the page is laid out and its targets are in place.
    const TourKind start = *kind;
    QTimer::singleShot(0, this, [this, start] { m_tours.start(start); });
}

void CoachMarkHost::showPage(const std::optional<TourStep> &step)
{
    if (!step || !step->page)
        return;
    // The window's own page switch routes the meetings area home; only the meetings tour's start
    // marks meetings as engaged, not the app tour passing the Meetings page.
    if (m_hooks.showPage && (!m_hooks.page || m_hooks.page() != *step->page))
        m_hooks.showPage(*step->page);
}

void CoachMarkHost::sessionChanged()
{
    const bool has = m_tours.session().has_value();
    if (has != m_hadSession) {
        m_hadSession = has;
        if (!has) {
            const auto reason = m_tours.lastEndReason();
            if (reason == InteractiveTourController::EndReason::Finished && m_startPage && m_hooks.showPage)
                m_hooks.showPage(*m_startPage);
            // A tour replaced by a new request ends on the way to the new one's start: the page
            // kept is the one that showed when the new tour was requested, to return to after it.
            if (reason != InteractiveTourController::EndReason::Replaced)
                m_startPage.reset();
        }
    }
    const auto step = m_tours.currentStep();
    const QString id = step ? step->id : QString();
    if (id != m_stepId) {
        m_stepId = id;
        showPage(step);
    }
    if (has) {
        m_follow.start();
    } else {
        m_follow.stop();
        m_missing.stop();
        m_missingKey.clear();
    }
    refresh();
}

std::optional<QRectF> CoachMarkHost::currentTarget() const
{
    const auto step = m_tours.currentStep();
    if (!step || !m_hooks.target)
        return std::nullopt;
    for (TourTargetID id : step->targets) {
        QWidget *widget = m_hooks.target(id);
        if (!widget || !widget->isVisible() || widget->window() != m_overlay->window())
            continue;
        // Through the common window: the overlay is the target's cousin, not its ancestor.
        QWidget *top = widget->window();
        const QRectF frame(m_overlay->mapFrom(top, widget->mapTo(top, QPoint(0, 0))), widget->size());
        if (frame.width() > 0 && frame.height() > 0)
            return frame;
    }
    return std::nullopt;
}

void CoachMarkHost::refresh()
{
    const auto session = m_tours.session();
    const auto step = m_tours.currentStep();
    if (!session || !step || !m_window) {
        // The ended tour's scrim and card fade out where they stood.
        if (m_window)
            m_overlay->dismiss();
        else
            m_overlay->hide();
        return;
    }
    // A closed window shows none of its targets: the tour waits for it to come back rather than
    // passing every step over unseen and ending as finished.
    if (!m_window->isVisible()) {
        m_missing.stop();
        m_missingKey.clear();
        return;
    }
    const std::optional<QRectF> target = currentTarget();
    const bool changed = !m_overlay->isVisible() || m_overlay->isDismissing() || m_overlay->card()->step().id != step->id
                         || m_overlay->card()->isVisible() != target.has_value()
                         || (target && m_overlay->hole() != target->adjusted(-step->padding, -step->padding, step->padding, step->padding));
    if (changed)
        m_overlay->setStep(*step, target, session->index + 1, int(session->steps.size()));
    if (!m_overlay->isVisible() || m_overlay->isDismissing()) {
        m_overlay->setGeometry(m_window->rect());
        m_overlay->present();
    }
    m_overlay->raise();
    // A target that stays missing for half a second passes its step over; one that shows up
    // in time keeps it.
    const QString key = QStringLiteral("%1-%2").arg(session->generation).arg(step->id);
    if (target) {
        m_missing.stop();
        m_missingKey.clear();
    } else if (key != m_missingKey) {
        m_missingKey = key;
        m_missing.start();
    }
}

void CoachMarkHost::goNext()
{
    const auto session = m_tours.session();
    if (!session)
        return;
    if (session->index + 1 < session->steps.size())
        m_tours.setSessionIndex(session->index + 1);
    else
        m_tours.end(InteractiveTourController::EndReason::Finished);
}

void CoachMarkHost::goBack()
{
    const auto session = m_tours.session();
    if (session && session->index >= 1)
        m_tours.setSessionIndex(session->index - 1);
}

void CoachMarkHost::closeTour()
{
    const auto session = m_tours.session();
    if (!session)
        return;
    m_tours.end(session->index + 1 == session->steps.size() ? InteractiveTourController::EndReason::Finished
                                                            : InteractiveTourController::EndReason::Skipped);
}

bool CoachMarkHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(m_window->rect());
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_CoachMarkHost.cpp"
