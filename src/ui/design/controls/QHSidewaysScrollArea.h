#pragma once

#include <QScrollArea>

namespace qh {

// A row that scrolls sideways only (chips, pills): a plain wheel turn moves it as a sideways
// swipe does, since most mice have no sideways wheel, and a control reached by Tab is scrolled
// into view. At either end a turn goes on to what holds the row. Main thread.
class QHSidewaysScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit QHSidewaysScrollArea(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
};

} // namespace qh
