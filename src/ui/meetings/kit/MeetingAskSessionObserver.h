#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qh {

class MeetingAskSession;

// Holds a view built from an optional question session and keeps it current: every change the
// present session publishes is passed on (`sessionChanged`, and the content repaints), and when
// a session appears, goes or is replaced the content is built afresh, so its own state starts
// anew. Main thread.
class MeetingAskSessionObserver : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(MeetingAskSession *session, QWidget *parent)>;

    MeetingAskSessionObserver(std::shared_ptr<MeetingAskSession> session, Builder build, QWidget *parent = nullptr);

    MeetingAskSession *session() const { return m_session.get(); }
    void setSession(std::shared_ptr<MeetingAskSession> session);
    QWidget *content() const { return m_content; }

Q_SIGNALS:
    void sessionChanged();

private:
    void rebuild();

    std::shared_ptr<MeetingAskSession> m_session;
    Builder m_build;
    QPointer<QWidget> m_content;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace qh
