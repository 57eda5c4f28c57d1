#pragma once

#include <functional>

namespace qh {

// How a row deep inside the meetings home hands the keyboard back to the page's lists after its
// own click. The page sets `focus` once it is shown; until then it does nothing. Rows outside the
// page get none and only do their own work. Main thread; lives as long as its page.
class MeetingsListFocus final {
public:
    std::function<void()> focus = [] {};
};

// Calls the focus action of `listFocus`, when there is one.
inline void returnFocusToLists(const MeetingsListFocus *listFocus)
{
    if (listFocus && listFocus->focus)
        listFocus->focus();
}

} // namespace qh
