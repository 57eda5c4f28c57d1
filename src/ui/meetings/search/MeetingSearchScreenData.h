#pragma once

#include "ui/meetings/search/MeetingSearchModel.h"

#include <QDateTime>

#include <memory>

namespace qh {

// A small meetings library on disk for the search screens, loaded and indexed when made. Kept
// apart from the drawing code, which must not see the libraries' headers.
class MeetingSearchScreenData {
public:
    MeetingSearchScreenData(Clock &clock, const QDateTime &now, bool withMeetings);
    ~MeetingSearchScreenData();

    MeetingSearchModel::Services services(Clock &clock) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
