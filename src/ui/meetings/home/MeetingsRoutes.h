#pragma once

#include "meetings/library/MeetingsNavigator.h"
#include "ui/meetings/home/MeetingPageDestination.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh {

class MeetingsLibrary;
class QHAnimator;
class QHLeavingPicture;
class QHShortcut;
class ToastCenter;
class UpcomingMeetings;

struct MeetingsRoutesServices {
    QPointer<MeetingsLibrary> library;
    // Loads the folder library.
    std::function<QCoro::Task<void>()> loadFolders;
    QPointer<UpcomingMeetings> upcoming;
    QPointer<ToastCenter> toasts;
    // The home page, shown for the home route and folder routes.
    std::function<QWidget *(QWidget *parent)> home;
    // The page of one meeting.
    std::function<MeetingPageDestination *(QWidget *parent)> destination;
    // The questions page on a chat (none: a new one); none or a null answer leaves it empty.
    std::function<QWidget *(const QUuid &chat, QWidget *parent)> askPage;
};

// The Meetings page of the main window: the page of the navigator's current route (the home,
// a folder, a meeting, the questions), Back with Ctrl+[ and Escape, the meeting search with
// Ctrl+K from the routes the home's title row is not on (a request left on the navigator), the
// border the page sheet
// draws (4 around a meeting or the questions, 1 otherwise, in the "qhPageSheetBorder"
// property), the library's refresh loop and the upcoming meetings while it is on screen (they
// stop when the page or its window is hidden or closed and start again when it comes back),
// and the toasts of deleting a meeting. Main thread; built each time the page is selected.
class MeetingsRoutes : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *pageSheetBorderProperty = "qhPageSheetBorder";

    MeetingsRoutes(MeetingsNavigator &navigator, MeetingsRoutesServices services, QWidget *parent = nullptr);
    ~MeetingsRoutes() override;

    int pageSheetBorder() const;
    QWidget *shownPage() const { return m_shown; }
    QWidget *homePage() const { return m_home; }
    MeetingPageDestination *destination() const { return m_destination; }
    // Ctrl+[ and Escape: one route back when there is one to go to.
    bool canGoBack() const;
    QHShortcut *backShortcut() const { return m_back; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    using Route = MeetingsNavigator::Route;
    void showRoute();
    // A picture of the page on screen, to fade out while the next one fades in.
    void pictureLeaving();
    void fadeFrame(double value);
    void finishFade();
    void showDeleted();
    void appear();
    void disappear();

    QPointer<MeetingsNavigator> m_navigator;
    MeetingsRoutesServices m_services;
    QPointer<QWidget> m_home;
    QPointer<MeetingPageDestination> m_destination;
    QPointer<QWidget> m_ask;
    std::optional<QUuid> m_askChat;
    QPointer<QWidget> m_shown;
    QHShortcut *m_back;
    QHShortcut *m_search;
    QHAnimator *m_fade;
    std::optional<Route> m_animatedRoute;
    QPointer<QHLeavingPicture> m_leaving; // the page left, fading out over the one coming in
    double m_leavingFrom = 1; // its opacity when the fade started
    bool m_appeared = false; // on screen at least once: route changes animate
    bool m_onScreen = false;
    bool m_refreshing = false;
    // Bumped at every appearance and disappearance, so a list load that finishes after the page
    // went away does not register a refresh client.
    quint64 m_appearance = 0;
    // The deletion toast this page put up, and the meeting it was for: while it is still the one
    // on screen, a page coming back leaves it be rather than saying it again.
    QUuid m_deletedToast;
    std::optional<QUuid> m_deletedToastFor;
};

} // namespace qh
