#pragma once

#include <QObject>

namespace qh {

// A popover that a control opens, closes and follows. Popovers are overlays, drawn above the
// controls, so a control holds one only through this; `QHPopoverAnchor` is the one there is.
class QHPopoverToggle : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHPopoverToggle)
public:
    explicit QHPopoverToggle(QObject *parent = nullptr) : QObject(parent) {}

    virtual bool isPresented() const = 0;
    virtual void setPresented(bool presented) = 0;

Q_SIGNALS:
    void presentedChanged(bool presented);
};

} // namespace qh
