#pragma once

#include <QDBusConnection>
#include <QObject>

namespace qh::platform {

// The end of the screens' blanking as the desktop's screen saver announces it on the session bus
// (org.freedesktop.ScreenSaver, and GNOME Shell's org.gnome.ScreenSaver). No screen saver is not
// an error: nothing is announced. Signals arrive on the main thread.
class ScreenSaverWatch : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenSaverWatch)
public:
    explicit ScreenSaverWatch(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~ScreenSaverWatch() override;

Q_SIGNALS:
    // The screens came back from the screen saver; once for each blanking, however many of the
    // desktop's interfaces announce its end.
    void screensWoke();

private Q_SLOTS:
    void onActiveChanged(bool active);

private:
    QDBusConnection m_bus;
    // Unknown at launch: the first end announced counts.
    bool m_awake = false;
};

} // namespace qh::platform
