#pragma once

#include <QWidget>

namespace qh {

// The window a screen is drawn in. It hides before it goes: a window deleted while shown is taken
// out of Qt's focus chain before it hides, and a field that answers the focus leaving it then (a
// meeting's title saves its rename, and the row under it rebuilds its pills) would build widgets
// into a window that can no longer take them.
class StageFrame final : public QWidget {
public:
    StageFrame() = default;
    ~StageFrame() override { hide(); }
};

} // namespace qh
