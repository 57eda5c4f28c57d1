#pragma once

#include "ui/design/controls/QHIconButton.h"

namespace qh {

class InWindowTooltipModifier;

// The notepad's "Keep in Front" toggle: a toolbar icon button whose pin always leans 45
// degrees, filled in the foreground while pinned and outlined in the tertiary ink otherwise.
// Assistive technology reads "On" or "Off" as its value. Not the kit's icon button as it
// stands: that one draws its icon upright and unfilled, and its active look is a fill, not the
// pin's own state.
class NotepadPinButton final : public QHIconButton {
    Q_OBJECT
public:
    explicit NotepadPinButton(QWidget *parent = nullptr);

    bool isPinned() const { return m_pinned; }
    InWindowTooltipModifier *tooltip() const { return m_tooltip; }
    void setPinned(bool pinned);
    QString stateText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pinned = false;
    InWindowTooltipModifier *m_tooltip = nullptr;
};

} // namespace qh
