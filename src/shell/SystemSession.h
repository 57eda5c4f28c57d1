#pragma once

#include <QObject>

namespace qh {

// How the desktop session tells the application that it ends (logout, restart, shutdown), and
// the hold that lets pending saves finish before it does. Main thread.
class SystemSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True once the session announced its end.
    bool isEnding() const { return m_ending; }
    // The session ends: the quit that follows is forced.
    void markEnding();
    // The forced quit has saved what it could; shutdown may go on.
    virtual void releaseShutdownHold() {}

Q_SIGNALS:
    void endingAnnounced();

protected:
    void setEnding(bool ending) { m_ending = ending; }

private:
    bool m_ending = false;
};

} // namespace qh
