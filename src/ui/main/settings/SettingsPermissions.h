#pragma once

#include "input/InputPermissions.h"

#include <QObject>

#include <functional>
#include <optional>

namespace qh {

// The settings' one read of the input permissions: the General pane's Permissions section and
// the sidebars' attention counts both show it, so a read that one of them asks for shows in all
// of them. It starts as the snapshot it is given (the latest one anything read in this process),
// else with a read when it is first asked; refresh() reads
// again (when the settings come on screen, when the application is active again, after an
// "Allow…", when the sound server comes and goes) and changed() follows a read that differs.
// Main thread.
class SettingsPermissions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPermissions)
public:
    using Reader = std::function<InputPermissions::Snapshot()>;
    explicit SettingsPermissions(Reader read, std::optional<InputPermissions::Snapshot> start = std::nullopt,
                                 QObject *parent = nullptr);

    // The held snapshot; the first call reads one when nothing was read yet.
    const InputPermissions::Snapshot &snapshot();
    // What is held, without reading: none before the first read.
    const std::optional<InputPermissions::Snapshot> &held() const { return m_snapshot; }
    void refresh();

Q_SIGNALS:
    void changed();

private:
    Reader m_read;
    std::optional<InputPermissions::Snapshot> m_snapshot;
};

} // namespace qh
