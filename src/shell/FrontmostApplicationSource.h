#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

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
    // Every name the frontmost application goes by, its id first (then its window class, its
    // program, where they are known); empty without a frontmost application.
    virtual QStringList frontmostApplicationNames() const
    {
        const std::optional<QString> id = frontmostApplicationId();
        return id ? QStringList{*id} : QStringList{};
    }
    // The same, where the source may answer from a look made a moment ago: as of now (a
    // dictation key press asks it), waiting briefly for a look begun now where it must.
    virtual QStringList frontmostApplicationNamesNow() const { return frontmostApplicationNames(); }

Q_SIGNALS:
    void applicationActivated();
};

} // namespace qh
