#pragma once

#include <QObject>
#include <QPointer>

namespace qh {

class MeetingsNavigator;
class ModalOverlayController;

// Turns the navigator's requests for the search dialog and the folder editor into the main
// window's modal cards. Each request is taken off the navigator before the card is tried, so a
// request made while another card is up is dropped, and the same request can come again.
// Main thread; lives as long as the window's content.
class MeetingModalsBridge final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingModalsBridge)
public:
    MeetingModalsBridge(MeetingsNavigator &navigator, ModalOverlayController &modals, QObject *parent = nullptr);

private:
    void takeSearchRequest();
    void takeFolderEditorRequest();

    QPointer<MeetingsNavigator> m_navigator;
    QPointer<ModalOverlayController> m_modals;
};

} // namespace qh
