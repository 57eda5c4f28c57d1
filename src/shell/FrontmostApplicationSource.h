#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qh {

// Reports the application id of the frontmost application (the active window's desktop-file id,
// else its WM_CLASS, else its executable name) and tells when another application becomes
// active. The X11 implementation lives under platform/; tests use a fake. Main thread.
class FrontmostApplicationSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<QString> frontmostApplicationId() const = 0;

Q_SIGNALS:
    void applicationActivated();
};

} // namespace qh
