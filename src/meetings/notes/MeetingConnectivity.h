#pragma once

#include <QNetworkInformation>
#include <QObject>

#include <functional>

namespace qh {

// Whether the computer has a usable network path, and one callback for each change. Main thread.
class MeetingConnectivity {
public:
    virtual ~MeetingConnectivity() = default;
    virtual bool isOnline() const = 0;
    // Called once per change of isOnline(), after it holds the new value; one subscriber.
    std::function<void()> onChange;
};

// The desktop's network state (QNetworkInformation's reachability). Starts online; without a
// backend that can tell (no network manager), it stays online, since refusing to try would be
// worse than a failed attempt.
class SystemMeetingConnectivity final : public QObject, public MeetingConnectivity {
    Q_OBJECT
public:
    explicit SystemMeetingConnectivity(QObject *parent = nullptr);
    bool isOnline() const override { return m_online; }
    // Any network, even one without a way to the internet, is a usable path: the AI service
    // may sit on that network. "Unknown" means the backend cannot tell.
    static bool isUsable(QNetworkInformation::Reachability reachability);
    // A report of the platform, delivered here on the main thread.
    void report(bool online);

private:
    bool m_online = true;
};

} // namespace qh
