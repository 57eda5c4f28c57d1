#pragma once

#include "core/Clock.h"

#include <QWidget>

namespace qh {

class QHSkeleton;

// Placeholders of the meetings pages while their content loads: fixed arrangements of the
// design system's pulsing bars in the shape of the rows, headers and text to come. Each is one
// accessible element labelled "Loading" whose bars are not read. They keep no state and read
// no data. Main thread.
class MeetingSkeleton : public QWidget {
    Q_OBJECT
public:
    QList<QHSkeleton *> bars() const;

protected:
    explicit MeetingSkeleton(QWidget *parent, const Clock &clock);
    QHSkeleton *bar(std::optional<double> width, double height, std::optional<double> radius = std::nullopt);

private:
    const Clock &m_clock;
};

// Rows of past meetings: a tile and two lines each, widths repeating every three rows.
class MeetingRowsSkeleton final : public MeetingSkeleton {
    Q_OBJECT
public:
    explicit MeetingRowsSkeleton(int rows, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    int rows() const { return m_rows; }

private:
    int m_rows;
};

// The past notes section: its tab header over a divider, a day heading and three rows.
class PastNotesSkeleton final : public MeetingSkeleton {
    Q_OBJECT
public:
    explicit PastNotesSkeleton(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
};

// Three upcoming meetings with their join buttons.
class UpcomingSkeleton final : public MeetingSkeleton {
    Q_OBJECT
public:
    explicit UpcomingSkeleton(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
};

// The side panel's title, date and a few lines.
class MeetingPanelSkeleton final : public MeetingSkeleton {
    Q_OBJECT
public:
    explicit MeetingPanelSkeleton(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
};

// Task rows: a check box and a line each, widths repeating every three rows.
class TaskRowsSkeleton final : public MeetingSkeleton {
    Q_OBJECT
public:
    explicit TaskRowsSkeleton(int rows, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    int rows() const { return m_rows; }

private:
    int m_rows;
};

// A meeting page: title, chips, tabs and paragraph lines.
class MeetingPageSkeleton final : public MeetingSkeleton {
    Q_OBJECT
public:
    explicit MeetingPageSkeleton(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
};

} // namespace qh
