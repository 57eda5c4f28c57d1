#include "ui/meetings/home/MeetingsRoutes.h"

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHLeavingPicture.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/home/MeetingPageDestination.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace qh {

namespace {

using Route = MeetingsNavigator::Route;

// A text view holds the keyboard focus, read-only ones too: there Escape is the view's own key.
bool textViewFocused()
{
    QWidget *focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
           || qobject_cast<QAbstractSpinBox *>(focus);
}

QCoro::Task<void> loadLists(QPointer<MeetingsLibrary> library, std::function<QCoro::Task<void>()> loadFolders,
                            std::function<void()> then)
{
    // Both start before either is awaited.
    std::optional<QCoro::Task<void>> list = library ? std::optional(library->refresh()) : std::nullopt;
    std::optional<QCoro::Task<void>> folderList = loadFolders ? std::optional(loadFolders()) : std::nullopt;
    if (list)
        co_await std::move(*list);
    if (folderList)
        co_await std::move(*folderList);
    then();
}

} // namespace

MeetingsRoutes::MeetingsRoutes(MeetingsNavigator &navigator, MeetingsRoutesServices services, QWidget *parent)
    : QWidget(parent), m_navigator(&navigator), m_services(std::move(services))
{
    setObjectName(QStringLiteral("meetingsRoutes"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_back = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    connect(m_back, &QShortcut::activated, this, [this] {
        if (m_navigator)
            m_navigator->goBack();
    });
    // The meeting search belongs to the whole Meetings page: the home's title row carries
    // Ctrl+K itself, every other route has it here.
    m_search = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(m_search, &QShortcut::activated, this, [this] {
        if (m_navigator)
            m_navigator->setSearchRequest(MeetingSearchSeed{});
    });
    m_fade = new QHAnimator(this, 1);
    connect(m_fade, &QHAnimator::valueChanged, this, &MeetingsRoutes::fadeFrame);
    connect(m_fade, &QHAnimator::finished, this, &MeetingsRoutes::finishFade);
    connect(&navigator, &MeetingsNavigator::stackChanged, this, &MeetingsRoutes::showRoute);
    if (MeetingsLibrary *library = m_services.library) {
        connect(library, &MeetingsLibrary::lastDeletedChanged, this, &MeetingsRoutes::showDeleted);
        connect(library, &MeetingsLibrary::deletionFailed, this, [this](const QUuid &id, MeetingsLibrary::DeletionFailure reason) {
            ToastCenter::Toast toast;
            toast.kind = ToastCenter::Toast::Kind::error;
            if (reason == MeetingsLibrary::DeletionFailure::UnsavedSummary) {
                if (m_navigator)
                    m_navigator->open(Route::meeting(id, MeetingPageTab::Summary));
                toast.message = tr("Couldn’t save changes");
            } else if (reason == MeetingsLibrary::DeletionFailure::Trash) {
                toast.message = tr("Couldn’t delete this note.");
            } else {
                // The Undo was pressed and its toast is gone: without this the meeting simply
                // stays away.
                toast.message = tr("Couldn’t restore the meeting.");
            }
            if (m_services.toasts)
                m_services.toasts->show(std::move(toast), std::chrono::seconds(3));
        });
    }
    showRoute();
}

MeetingsRoutes::~MeetingsRoutes()
{
    disappear();
}

int MeetingsRoutes::pageSheetBorder() const
{
    const Route route = m_navigator ? m_navigator->currentRoute() : Route::home();
    return route.kind == Route::Kind::Meeting || route.kind == Route::Kind::Ask ? 4 : 1;
}

bool MeetingsRoutes::canGoBack() const
{
    return m_navigator && m_navigator->stack().size() >= 2;
}

void MeetingsRoutes::showRoute()
{
    const Route route = m_navigator ? m_navigator->currentRoute() : Route::home();
    // Pages cross-fade when the route's page changes; one meeting after another does not (a
    // meeting route counts as one value), and the home and its folders are one page.
    std::optional<Route> animated = route.kind == Route::Kind::Meeting ? std::nullopt : std::optional(route);
    const bool stays = [&] {
        switch (route.kind) {
        case Route::Kind::Home:
        case Route::Kind::Folder: return m_shown && m_shown == m_home;
        case Route::Kind::Meeting: return m_shown && m_shown == m_destination;
        case Route::Kind::Ask: return m_shown && m_shown == m_ask && m_askChat == std::optional(route.id);
        }
        return false;
    }();
    const bool crossFades = m_animatedRoute != animated && m_appeared && !stays;
    m_animatedRoute = animated;
    // Taken before the page can go: the questions page on another chat is built afresh.
    if (crossFades)
        pictureLeaving();
    QWidget *next = nullptr;
    switch (route.kind) {
    case Route::Kind::Home:
    case Route::Kind::Folder:
        if (!m_home && m_services.home)
            m_home = m_services.home(this);
        next = m_home;
        break;
    case Route::Kind::Meeting:
        if (!m_destination && m_services.destination)
            m_destination = m_services.destination(this);
        if (m_destination)
            m_destination->setRoute(route.id, route.tab);
        next = m_destination;
        break;
    case Route::Kind::Ask:
        if (!m_ask || m_askChat != std::optional(route.id)) {
            delete m_ask;
            m_askChat = route.id;
            m_ask = m_services.askPage ? m_services.askPage(route.id, this) : nullptr;
        }
        next = m_ask;
        break;
    }
    // Leaving the meeting pages forgets their document, so coming back shows the routed one at once.
    QList<QPointer<QWidget>> leaving;
    if (route.kind != Route::Kind::Meeting && m_destination) {
        leaving.append(m_destination.data());
        m_destination = nullptr;
    }
    if (route.kind != Route::Kind::Ask && m_ask) {
        leaving.append(m_ask.data());
        m_ask = nullptr;
    }
    // The next page shows and takes the focus the leaving one holds before that one hides: a
    // keyboard or screen-reader user lands on the new page, not wherever a hidden focus goes. The
    // others leave the layout first, so the next one is laid out alone.
    const QList<QPointer<QWidget>> pages{m_home.data(), m_destination.data(), m_ask.data()};
    for (const QPointer<QWidget> &page : pages + leaving)
        if (page && page != next)
            layout()->removeWidget(page);
    if (next) {
        if (layout()->indexOf(next) < 0)
            layout()->addWidget(next);
        next->show();
        handFocusToPage(this, next);
    }
    for (const QPointer<QWidget> &page : pages)
        if (page && page != next)
            page->hide();
    // A leaving page goes out of sight now, after the next page took the focus; only its deletion
    // waits for the event loop, which may still be inside one of its own handlers. Its picture,
    // taken above, is what fades.
    for (const QPointer<QWidget> &page : leaving) {
        if (!page)
            continue;
        page->hide();
        page->deleteLater();
    }
    m_shown = next;
    // The same page staying (the home opening a folder) shows the change itself.
    if (crossFades) {
        if (next) {
            auto *effect = new QGraphicsOpacityEffect(next);
            effect->setOpacity(0);
            next->setGraphicsEffect(effect);
        }
        // Over the page coming in, also one made just now.
        if (m_leaving)
            m_leaving->raise();
        m_fade->setValue(0);
        m_fade->animate(1, QHAnimation::timingCurve(QHMotion::easeOut, 0.2), QHReducedMotion::Fade);
        if (!m_fade->isRunning())
            finishFade();
    }
    m_back->setWanted(canGoBack());
    m_search->setWanted(!m_shown || m_shown != m_home);
    setProperty(pageSheetBorderProperty, pageSheetBorder());
}

void MeetingsRoutes::pictureLeaving()
{
    if (!m_shown || !m_shown->isVisible()) {
        if (m_leaving)
            m_leaving->hide();
        return;
    }
    // A page still fading in leaves from where its fade stands.
    m_leavingFrom = 1;
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_shown->graphicsEffect())) {
        m_leavingFrom = effect->opacity();
        m_shown->setGraphicsEffect(nullptr);
    }
    // One picture at a time: a page left mid-fade gives the one there its own.
    const QPixmap picture = m_shown->grab();
    if (m_leaving)
        m_leaving->setPicture(picture);
    else
        m_leaving = new QHLeavingPicture(picture, this);
    m_leaving->setGeometry(m_shown->geometry());
    m_leaving->setOpacity(m_leavingFrom);
    m_leaving->show();
    m_leaving->raise();
}

void MeetingsRoutes::fadeFrame(double value)
{
    if (auto *effect = m_shown ? qobject_cast<QGraphicsOpacityEffect *>(m_shown->graphicsEffect()) : nullptr)
        effect->setOpacity(value);
    if (m_leaving)
        m_leaving->setOpacity(m_leavingFrom * (1 - value));
}

void MeetingsRoutes::finishFade()
{
    // Drawn without the effect once in place; the picture of the page left goes.
    if (m_shown)
        m_shown->setGraphicsEffect(nullptr);
    delete m_leaving;
}

void MeetingsRoutes::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    appear();
}

void MeetingsRoutes::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window stays on screen as far as the page is concerned; a closed or hidden one,
    // or another page in its place, does not.
    if (!isVisible())
        disappear();
}

void MeetingsRoutes::appear()
{
    if (m_onScreen)
        return;
    m_onScreen = true;
    m_appeared = true;
    const quint64 appearance = ++m_appearance;
    if (m_services.upcoming)
        m_services.upcoming->start();
    QPointer<MeetingsRoutes> self(this);
    [[maybe_unused]] auto task = loadLists(m_services.library, m_services.loadFolders, [self, appearance] {
        if (!self || !self->m_services.library || self->m_refreshing || self->m_appearance != appearance)
            return;
        self->m_refreshing = true;
        self->m_services.library->beginRefreshing();
    });
    // A delete made while the page was away and still undoable is announced now.
    showDeleted();
}

void MeetingsRoutes::disappear()
{
    if (!m_onScreen)
        return;
    m_onScreen = false;
    ++m_appearance;
    if (m_refreshing && m_services.library)
        m_services.library->endRefreshing();
    m_refreshing = false;
    if (m_services.upcoming)
        m_services.upcoming->stop();
}

void MeetingsRoutes::showDeleted()
{
    MeetingsLibrary *library = m_services.library;
    if (library && !library->lastDeleted())
        m_deletedToastFor.reset();
    if (!library || !library->lastDeleted() || !m_services.toasts)
        return;
    const std::optional<ToastCenter::Toast> &current = m_services.toasts->current();
    if (current && current->id == m_deletedToast && m_deletedToastFor == library->lastDeleted())
        return;
    ToastCenter::Toast toast;
    toast.kind = ToastCenter::Toast::Kind::info;
    toast.message = tr("Meeting deleted.");
    QPointer<MeetingsLibrary> target(library);
    toast.undo = ToastCenter::UndoAction{tr("Undo"), [target] {
                                             if (target)
                                                 [[maybe_unused]] auto task = target->undoDelete();
                                         },
                                         true};
    // Offered only while the deletion can be undone: a page that comes back late in the window
    // must not leave an Undo on screen after the meeting was purged.
    const Duration left = library->undoTimeLeft();
    if (left <= Duration::zero())
        return;
    m_deletedToast = toast.id;
    m_deletedToastFor = library->lastDeleted();
    m_services.toasts->show(std::move(toast), std::min(left, Duration(MeetingsLibrary::kUndoWindow)));
}

void MeetingsRoutes::keyPressEvent(QKeyEvent *event)
{
    // Escape goes back, unless a text view has the focus.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && canGoBack() && !textViewFocused()) {
        m_navigator->goBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qh

#include "moc_MeetingsRoutes.cpp"
