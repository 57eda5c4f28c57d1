/*
 * Waits for the navigator's two request signals and, for each, copies the request, clears it and
 * presents the matching modal card.
 */
#include "ui/meetings/home/MeetingModalsBridge.h"

#include "meetings/library/MeetingsNavigator.h"
#include "ui/main/shell/ModalOverlay.h"

namespace qh {

MeetingModalsBridge::MeetingModalsBridge(MeetingsNavigator &navigator, ModalOverlayController &modals, QObject *parent)
    : QObject(parent), m_navigator(&navigator), m_modals(&modals)
{
    // Only signals are followed: a request set before the bridge exists waits until the next
    // change.
    connect(&navigator, &MeetingsNavigator::searchRequestChanged, this, &MeetingModalsBridge::takeSearchRequest);
    connect(&navigator, &MeetingsNavigator::folderEditorRequestChanged, this, &MeetingModalsBridge::takeFolderEditorRequest);
}

void MeetingModalsBridge::takeSearchRequest()
{
    // Clearing the request below may raise the same signal again; that nested call finds no
    // request and stops here.
    if (!m_navigator || !m_navigator->searchRequest())
        return;
    // A copy, because the next statement empties the optional it is read from.
    const MeetingSearchSeed seed = *m_navigator->searchRequest();
    m_navigator->setSearchRequest(std::nullopt);
    if (m_modals)
        m_modals->present(AppModal::of(AppModal::Kind::meetingSearch, QVariant::fromValue(seed)));
}

void MeetingModalsBridge::takeFolderEditorRequest()
{
    if (!m_navigator || !m_navigator->folderEditorRequest())
        return;
    // Copied before clearing, as for the search.
    const FolderEditorMode mode = *m_navigator->folderEditorRequest();
    m_navigator->setFolderEditorRequest(std::nullopt);
    if (m_modals)
        m_modals->present(AppModal::of(AppModal::Kind::meetingFolderEditor, QVariant::fromValue(mode)));
}

} // namespace qh

#include "moc_MeetingModalsBridge.cpp"
