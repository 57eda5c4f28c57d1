#pragma once

#include "ui/widget/control/WidgetMeetingPorts.h"

namespace qh::widget {

// A notepad window that only records what it is asked, for tests.
class FixedMeetingNotepad final : public WidgetMeetingNotepad {
    Q_OBJECT
public:
    using WidgetMeetingNotepad::WidgetMeetingNotepad;
    bool isKey() const override { return m_key; }
    void show(bool focus) override
    {
        ++shows;
        if (focus)
            setKey(true);
    }
    QRect presentationFrame() override { return frame; }
    void setKey(bool key)
    {
        m_key = key;
        Q_EMIT isKeyChanged();
    }
    QRect frame{100, 100, 500, 600};
    int shows = 0;

private:
    bool m_key = false;
};

} // namespace qh::widget
