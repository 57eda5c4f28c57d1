#include "ui/meetings/kit/MeetingAskSessionObserver.h"

#include "meetings/questions/MeetingAskSession.h"

#include <QVBoxLayout>

namespace qh {

MeetingAskSessionObserver::MeetingAskSessionObserver(std::shared_ptr<MeetingAskSession> session, Builder build, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_build(std::move(build))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void MeetingAskSessionObserver::setSession(std::shared_ptr<MeetingAskSession> session)
{
    if (session == m_session)
        return;
    m_session = std::move(session);
    rebuild();
}

void MeetingAskSessionObserver::rebuild()
{
    for (const auto &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = m_build ? m_build(m_session.get(), this) : nullptr;
    if (m_content)
        layout()->addWidget(m_content);
    if (!m_session)
        return;
    const auto passOn = [this] {
        if (m_content)
            m_content->update();
        Q_EMIT sessionChanged();
    };
    MeetingAskSession *s = m_session.get();
    for (auto signal : {&MeetingAskSession::turnsChanged, &MeetingAskSession::chatIDChanged, &MeetingAskSession::chatsChanged,
                        &MeetingAskSession::meetingChatsChanged, &MeetingAskSession::answeringChatsChanged,
                        &MeetingAskSession::readyChatsChanged, &MeetingAskSession::hasLoadedChatsChanged,
                        &MeetingAskSession::pendingWritesChanged})
        m_connections << connect(s, signal, this, passOn);
}

} // namespace qh

#include "moc_MeetingAskSessionObserver.cpp"
