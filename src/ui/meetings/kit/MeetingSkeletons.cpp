/*
 * Builds each loading placeholder completely in its constructor, by nesting Qt box layouts and
 * filling them with QHSkeleton bars; nothing is rearranged afterwards. Bars come from the base
 * class's bar(), which passes on the clock given to the placeholder. They start as children of the
 * placeholder and move under a row's own widget when that row is wrapped by holder(), so bars()
 * has to search the whole child tree. Margins are zeroed by the layout helpers first and set by
 * the constructors after.
 */
#include "ui/meetings/kit/MeetingSkeletons.h"

#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/meetings/kit/KitAccessibility.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

// With an owner the layout is installed on that widget at once. Without one it belongs to nobody
// until the caller adds it to another layout or hands it to holder(), so it must not be dropped in
// between.
QVBoxLayout *column(int spacing, QWidget *owner = nullptr)
{
    auto *box = owner ? new QVBoxLayout(owner) : new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

QHBoxLayout *row(int spacing)
{
    auto *box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

// A layout inside a widget of its own, so that a row can have a fixed or minimum height.
QWidget *holder(QLayout *layout, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    // Setting the layout gives it to the widget and also reparents the bars already placed in it,
    // from the skeleton to this widget.
    widget->setLayout(layout);
    return widget;
}

// Each table has three entries, matched by the `% 3` and the fixed loop of three below; changing a
// table's length means changing those too. With five rows, row 3 takes index 0 again: 260 over
// 140.
constexpr double rowTitleWidths[] = {260, 200, 230};
constexpr double rowSubtitleWidths[] = {140, 120, 160};
constexpr double upcomingTitleWidths[] = {240, 190, 220};
constexpr double upcomingSubtitleWidths[] = {150, 120, 140};
constexpr double taskWidths[] = {320, 260, 290};

} // namespace

// The clock is kept as a reference, so it must outlive the skeleton. The base is constructed
// first, which lets derived constructors call bar() straight away.
MeetingSkeleton::MeetingSkeleton(QWidget *parent, const Clock &clock) : QWidget(parent), m_clock(clock)
{
    registerKitAccessibility();
    setAccessibleName(QCoreApplication::translate("MeetingSkeleton", "Loading"));
}

QHSkeleton *MeetingSkeleton::bar(std::optional<double> width, double height, std::optional<double> radius)
{
    return new QHSkeleton(width, height, radius, this, m_clock);
}

QList<QHSkeleton *> MeetingSkeleton::bars() const
{
    // The search is recursive, which also brings in the bars of a nested skeleton:
    // PastNotesSkeleton reports 12, its own 3 and 9 from the three rows inside it.
    return findChildren<QHSkeleton *>();
}

// A negative count is clamped to zero, which leaves an empty layout; rows() then reports 0, not
// the number passed in.
MeetingRowsSkeleton::MeetingRowsSkeleton(int rows, QWidget *parent, const Clock &clock)
    : MeetingSkeleton(parent, clock), m_rows(std::max(0, rows))
{
    QVBoxLayout *stack = column(4, this);
    // Keeps the rows together at the top when the widget is taller than they need; otherwise the
    // spare height would be shared out among them.
    stack->setAlignment(Qt::AlignTop);
    for (int i = 0; i < m_rows; ++i) {
        QHBoxLayout *line = row(12);
        line->setContentsMargins(12, 8, 12, 8);
        line->addWidget(bar(36, 36, 8), 0, Qt::AlignVCenter);
        QVBoxLayout *texts = column(4);
        texts->addWidget(bar(rowTitleWidths[i % 3], 16));
        texts->addWidget(bar(rowSubtitleWidths[i % 3], 12));
        line->addLayout(texts);
        line->addStretch(1);
        QWidget *lineBox = holder(line, this);
        // The 36 tile and the 8 + 8 margins come to 52, so this minimum sets the row's height.
        lineBox->setMinimumHeight(60);
        stack->addWidget(lineBox);
    }
}

PastNotesSkeleton::PastNotesSkeleton(QWidget *parent, const Clock &clock) : MeetingSkeleton(parent, clock)
{
    QVBoxLayout *stack = column(24, this);
    stack->setAlignment(Qt::AlignTop);

    auto *header = new QWidget(this);
    header->setFixedHeight(44);
    QHBoxLayout *tabs = row(32);
    tabs->addWidget(bar(84, 16), 0, Qt::AlignVCenter);
    tabs->addWidget(bar(56, 16), 0, Qt::AlignVCenter);
    tabs->addStretch(1);
    // The divider lies over the header's bottom edge, in the same cell as the tabs, so they
    // centre in all 44 points.
    auto *headerBox = new QGridLayout(header);
    // The grid would otherwise bring the style's margins, which would inset the divider and take
    // height from the tabs.
    headerBox->setContentsMargins(0, 0, 0, 0);
    headerBox->addLayout(tabs, 0, 0);
    headerBox->addWidget(new QHDivider(header), 0, 0, Qt::AlignBottom);
    stack->addWidget(header);

    QVBoxLayout *day = column(4);
    QHBoxLayout *heading = row(0);
    heading->setContentsMargins(6, 0, 0, 0);
    heading->addWidget(bar(110, 12), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    QWidget *headingBox = holder(heading, this);
    headingBox->setFixedHeight(20);
    day->addWidget(headingBox);
    // Comes on top of the column's own spacing of 4, so 8 separate the heading from the rows.
    day->addSpacing(4);
    day->addWidget(new MeetingRowsSkeleton(3, this, clock));
    stack->addLayout(day);
}

UpcomingSkeleton::UpcomingSkeleton(QWidget *parent, const Clock &clock) : MeetingSkeleton(parent, clock)
{
    QVBoxLayout *stack = column(4, this);
    stack->setAlignment(Qt::AlignTop);
    // The index goes into the width tables without a modulo, so the count may not exceed their
    // three entries.
    for (int i = 0; i < 3; ++i) {
        QHBoxLayout *line = row(12);
        line->setContentsMargins(12, 8, 12, 8);
        line->addWidget(bar(4, 36), 0, Qt::AlignVCenter);
        line->addWidget(bar(36, 36, 8), 0, Qt::AlignVCenter);
        QVBoxLayout *texts = column(4);
        texts->addWidget(bar(upcomingTitleWidths[i], 16));
        texts->addWidget(bar(upcomingSubtitleWidths[i], 12));
        line->addLayout(texts);
        // The row's spacing stands on both sides of the flexible space, which may shrink to
        // nothing; Qt spaces a stretch on one side only.
        line->addSpacing(12);
        // Takes up the spare width, which puts the last bar at the right edge whatever the title
        // widths are.
        line->addStretch(1);
        line->addWidget(bar(96, 36, 8), 0, Qt::AlignVCenter);
        QWidget *lineBox = holder(line, this);
        lineBox->setFixedHeight(56);
        stack->addWidget(lineBox);
    }
}

MeetingPanelSkeleton::MeetingPanelSkeleton(QWidget *parent, const Clock &clock) : MeetingSkeleton(parent, clock)
{
    QVBoxLayout *stack = column(12, this);
    stack->setAlignment(Qt::AlignTop);
    stack->setContentsMargins(24, 40, 24, 0);
    stack->addWidget(bar(190, 24));
    stack->addWidget(bar(110, 14));
    QVBoxLayout *lines = column(8);
    // This top margin adds to the stack's spacing of 12, leaving 28 above the first line.
    lines->setContentsMargins(0, 16, 0, 0);
    for (double w : {220.0, 200.0, 150.0})
        lines->addWidget(bar(w, 14));
    stack->addLayout(lines);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

TaskRowsSkeleton::TaskRowsSkeleton(int rows, QWidget *parent, const Clock &clock)
    : MeetingSkeleton(parent, clock), m_rows(std::max(0, rows))
{
    QVBoxLayout *stack = column(4, this);
    stack->setAlignment(Qt::AlignTop);
    for (int i = 0; i < m_rows; ++i) {
        QHBoxLayout *line = row(12);
        line->setContentsMargins(10, 8, 10, 8);
        line->addWidget(bar(16, 16, 4), 0, Qt::AlignVCenter);
        line->addWidget(bar(taskWidths[i % 3], 14), 0, Qt::AlignVCenter);
        line->addStretch(1);
        // No height is set on the row, unlike the meeting rows: it follows from its contents, 16
        // for the box plus 8 + 8 of margins.
        stack->addWidget(holder(line, this));
    }
}

MeetingPageSkeleton::MeetingPageSkeleton(QWidget *parent, const Clock &clock) : MeetingSkeleton(parent, clock)
{
    QVBoxLayout *stack = column(16, this);
    stack->setAlignment(Qt::AlignTop);
    stack->addWidget(bar(360, 36));
    QHBoxLayout *chips = row(8);
    for (double w : {140.0, 90.0, 70.0})
        chips->addWidget(bar(w, 26, 6), 0, Qt::AlignVCenter);
    chips->addStretch(1);
    stack->addLayout(chips);
    QHBoxLayout *tabs = row(24);
    // With the stack's spacing of 16 this puts 24 between chips and tabs; the text block below
    // gets 16 + 16 = 32 the same way.
    tabs->setContentsMargins(0, 8, 0, 0);
    for (int i = 0; i < 4; ++i)
        tabs->addWidget(bar(70, 16), 0, Qt::AlignVCenter);
    tabs->addStretch(1);
    stack->addLayout(tabs);
    QVBoxLayout *text = column(12);
    text->setContentsMargins(0, 16, 0, 0);
    // Fractions of a nominal 560 line, not of the widget's width: 0.9 gives 504 and 0.6 gives 336,
    // and they stay so when the page is resized.
    for (double fraction : {0.9, 0.75, 0.82, 0.6, 0.7})
        text->addWidget(bar(560 * fraction, 14));
    stack->addLayout(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace qh

#include "moc_MeetingSkeletons.cpp"
