/*
 * Builds sample screens of the meetings kit from fixed data and enters them in a catalogue with a
 * name and a size. A factory creates a Sheet, fills it with captioned widgets, passing them the
 * context's clock where they take one, and returns the sheet, which owns them. Hovered states are
 * set in an afterShown callback, where the clock is moved forward and the animators are ticked by
 * hand, so they do not depend on a real pointer or on real time.
 */
#include "ui/meetings/kit/KitScreens.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/kit/CitationPills.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/LiveTranscriptContent.h"
#include "ui/meetings/kit/MeetingButtonStyles.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {

using namespace std::chrono_literals;

// A sheet in the window background with captioned samples, one per line.
class Sheet final : public QWidget {
public:
    Sheet()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(10);
        // Samples keep to the top, so height left over in the screen gathers below the last one.
        column->setAlignment(Qt::AlignTop);
    }
    void add(const QString &caption, QWidget *sample)
    {
        auto *label = new QLabel(caption, this);
        // Keeps QLabel from guessing at markup in a caption.
        label->setTextFormat(Qt::PlainText);
        label->setFont(QHTextStyle::caption.font());
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(128, 128, 128));
        label->setPalette(p);
        layout()->addWidget(label);
        layout()->addWidget(sample);
    }
    // Adding a sample to the row's layout also moves it under the row, so callers can create
    // samples with the sheet as parent. The stretch at the end keeps them together at the left.
    void addRow(const QString &caption, std::initializer_list<QWidget *> samples)
    {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        for (QWidget *sample : samples)
            line->addWidget(sample, 0, Qt::AlignVCenter);
        line->addStretch(1);
        add(caption, row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
    }
};

// Hovers a control for good: the hover animation is run to its end on the screen's clock.
void hoverFully(QHHoverTracker *tracker, ScreenContext &context)
{
    // The order matters: hovering starts the animation at the current time, the clock then moves
    // past its end, and the tick makes the animators read the new time. Animators outside the
    // tracker are not reached and need a tick of their own.
    tracker->setHovered(true);
    context.clock().advance(1s);
    for (QHAnimator *animator : tracker->findChildren<QHAnimator *>())
        animator->tick();
}

QWidget *liveIndicators(ScreenContext &context)
{
    ManualClock &clock = context.clock();
    auto *sheet = new Sheet;
    auto *cluster = new LiveRecordingCluster(nullptr, sheet, clock);
    // 754 seconds are 12 minutes 34. The cluster has no coordinator, so its level is -160 and the
    // time has to be set by hand.
    cluster->clockText()->setSeconds(754);
    sheet->add(QStringLiteral("Recording cluster, nothing heard"), cluster);
    // Three cases of the level: -20 lies above the -25 that already fills the scale and gives 1,
    // an empty function gives 0.5, and -160 gives 0.
    sheet->addRow(QStringLiteral("Waveforms: loud, no reading, silence"),
                  {new LiveWaveform(10, 16, [] { return -20.0f; }, sheet, clock), new LiveWaveform(10, 16, {}, sheet, clock),
                   new LiveWaveform(10, 16, [] { return -160.0f; }, sheet, clock)});
    sheet->addRow(QStringLiteral("Live dot, 8 and 10"), {new LiveDot(8, sheet, clock), new LiveDot(10, sheet, clock)});
    sheet->add(QStringLiteral("Shimmer caption"),
               new ShimmerText({QStringLiteral("Transcribing the recording…"), QStringLiteral("Finding who spoke…")}, 7s,
                               QHTextStyle::body, QHDynamicColor(QHColor::foregroundTertiary), sheet, clock));
    auto *longClock = new MeetingClockText(nullptr, sheet);
    // 1 hour, 2 minutes and 3 seconds.
    longClock->setSeconds(3723);
    longClock->setColor(QHDynamicColor(QHColor::live));
    sheet->add(QStringLiteral("Clock past an hour"), longClock);
    return sheet;
}

// Names the two speaker identifiers, S1 and S2, that the cited lines below use.
MeetingSpeakerNames sampleNames()
{
    MeetingEdits edits;
    edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Maria"));
    edits.speakerNames.insert(QStringLiteral("S2"), QStringLiteral("Dev"));
    return MeetingSpeakerNames(std::nullopt, edits, std::nullopt, MeetingSpeakerNames::Labels::standard(), {});
}

QWidget *citationPills(ScreenContext &context)
{
    auto *sheet = new Sheet;
    const auto lookup = [](const QString &source) -> std::optional<MeetingCitedLine> {
        // Built on the first lookup and shared by copies of the lambda, which captures nothing and
        // so can outlive this function.
        static const QHash<QString, MeetingCitedLine> lines{
            {QStringLiteral("u1"), {QStringLiteral("S1"), 192, QStringLiteral("We ship on Friday.")}},
            {QStringLiteral("u2"), {QStringLiteral("S2"), 754.5, QStringLiteral("Pricing page first, then the launch post.")}},
            {QStringLiteral("u3"), {QStringLiteral("S1"), 3725, QStringLiteral("Let's check in again next week.")}},
        };
        // An unknown source gives no line, which is how "gone" drops out: of the four sources
        // below three resolve, at 192, 754.5 and 3725 seconds.
        const auto found = lines.constFind(source);
        return found == lines.cend() ? std::nullopt : std::optional(*found);
    };
    sheet->add(QStringLiteral("Three sources, one unresolved"),
               new MeetingCitationPills({QStringLiteral("u1"), QStringLiteral("gone"), QStringLiteral("u2"), QStringLiteral("u3")},
                                        lookup, sampleNames(), sheet, context.clock()));
    auto *hovered = new CitationPillButton(QStringLiteral("03:12"), sheet, context.clock());
    sheet->addRow(QStringLiteral("At rest and hovered"), {new CitationPillButton(QStringLiteral("03:12"), sheet, context.clock()), hovered});
    // The scale animator is ticked by name, after hoverFully() has moved the clock by a second, so
    // the pill is drawn at its full growth. The context is captured by reference and has to live
    // until this has run.
    context.afterShown([hovered, &context] {
        hoverFully(hovered->hoverTracker(), context);
        hovered->scaleAnimator()->tick();
    });
    return sheet;
}

QHChip *askPill(const QString &text, double height, QWidget *sheet, ScreenContext &context)
{
    auto *pill = new QHChip(QHChip::Look::askPill, text, sheet, context.clock());
    pill->setChipHeight(height);
    return pill;
}

QWidget *chips(ScreenContext &context)
{
    auto *sheet = new Sheet;
    auto *withIcon = askPill(QStringLiteral("Recap my week"), 28, sheet, context);
    withIcon->setLeadingIcon(QHIconName::calendar);
    auto *hoveredPill = askPill(QStringLiteral("Coach me"), 28, sheet, context);
    sheet->addRow(QStringLiteral("Ask pills: 26 high, 28 with an icon, hovered"),
                  {askPill(QStringLiteral("Who am I waiting on?"), 26, sheet, context),
                   withIcon, hoveredPill});
    auto *hoveredChip = new QHChip(QHChip::Look::prominentPrompt, QStringLiteral("List the decisions"), sheet, context.clock());
    sheet->addRow(QStringLiteral("Prompt chips: plain, prominent, prominent hovered"),
                  {new QHChip(QHChip::Look::prompt, QStringLiteral("Summarize"), sheet, context.clock()),
                   new QHChip(QHChip::Look::prominentPrompt, QStringLiteral("What did we decide?"), sheet, context.clock()), hoveredChip});
    auto *cut = new QHChip(QHChip::Look::prompt, QStringLiteral("What did we decide about the launch date and the pricing page?"),
                                     sheet, context.clock());
    // Far narrower than the text, which forces the chip to shorten it.
    cut->setFixedWidth(180);
    sheet->add(QStringLiteral("A long prompt is cut"), cut);

    // Put together by hand and not through addRow(): the parts sit 6 apart instead of 12, with a
    // text label before the buttons.
    auto *status = new QWidget(sheet);
    auto *line = new QHBoxLayout(status);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // The label's palette takes a plain colour, so the grey is resolved here, once, for the
    // screen's look; the buttons get the same token as a dynamic colour.
    const QColor grey = QHColor::neutral500.resolve(context.look());
    auto *text = new QLabel(QStringLiteral("The notes couldn’t be written"), status);
    text->setFont(QHTextStyle::caption.font());
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, grey);
    text->setPalette(p);
    line->addWidget(text);
    auto *retry = new InlineRowActionButton(QStringLiteral("Retry"), QHTextStyle::caption, status, context.clock());
    retry->setRestColor(QHDynamicColor(QHColor::neutral500));
    auto *hovered = new InlineRowActionButton(QStringLiteral("Write notes"), QHTextStyle::caption, status, context.clock());
    hovered->setRestColor(QHDynamicColor(QHColor::neutral500));
    auto *disabled = new InlineRowActionButton(QStringLiteral("Retry"), QHTextStyle::caption, status, context.clock());
    disabled->setRestColor(QHDynamicColor(QHColor::neutral500));
    disabled->setEnabled(false);
    line->addWidget(retry);
    line->addWidget(hovered);
    line->addWidget(disabled);
    line->addStretch(1);
    sheet->add(QStringLiteral("Inline row actions: at rest, hovered, disabled"), status);
    // The pointers are copied into the callback, as the locals are gone when it runs. The three
    // hoverFully() calls move the shared clock by three seconds in all; the earlier controls stay
    // hovered, since nothing here sets them back.
    context.afterShown([=, &context] {
        hoverFully(hoveredPill->hoverTracker(), context);
        hoverFully(hoveredChip->hoverTracker(), context);
        hoverFully(hovered->hoverTracker(), context);
        sheet->update();
    });
    return sheet;
}

// Both transcript screens come from here; with `empty` set the content gets no lines and shows
// what it draws without them.
QWidget *liveTranscript(ScreenContext &, bool empty)
{
    auto *sheet = new Sheet;
    auto *content = new LiveTranscriptContent(nullptr, sheet);
    if (!empty) {
        // The second field changes after two lines and again after five, which makes runs of two,
        // three and one; the highlighted line, "d", is the middle one of the second run.
        content->setLines({
            {QStringLiteral("a"), true, 3, QStringLiteral("Morning! Can everyone hear me?")},
            {QStringLiteral("b"), true, 6, QStringLiteral("I'll share the launch checklist in a second.")},
            {QStringLiteral("c"), false, 11, QStringLiteral("Yes, loud and clear.")},
            {QStringLiteral("d"), false, 14, QStringLiteral("Before that: did the pricing page go out?")},
            {QStringLiteral("e"), false, 18, QStringLiteral("Dev said Friday.")},
            {QStringLiteral("f"), true, 22, QStringLiteral("It did, last night.")},
        });
        content->setHighlighted(QStringLiteral("d"));
    }
    sheet->add(empty ? QStringLiteral("Nothing heard yet") : QStringLiteral("Runs of bubbles, one line highlighted"), content);
    return sheet;
}

// Makes a factory for a skeleton with the given leading arguments: with 4 it builds Skeleton(4,
// sheet, clock), with none Skeleton(sheet, clock). Caption and arguments are captured by copy, so
// the factory can run after this call has returned.
template <typename Skeleton, typename... Args>
ScreenFactory skeletonScreen(const QString &caption, Args... args)
{
    return [caption, args...](ScreenContext &context) -> QWidget * {
        auto *sheet = new Sheet;
        sheet->add(caption, new Skeleton(args..., sheet, context.clock()));
        return sheet;
    };
}

} // namespace

void registerMeetingsKitScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meetings-kit-live-indicators"), QSize(460, 330), liveIndicators);
    catalogue.add(QStringLiteral("meetings-kit-citation-pills"), QSize(420, 160), citationPills);
    catalogue.add(QStringLiteral("meetings-kit-chips"), QSize(560, 330), chips);
    // The lambda fixes the extra argument, since a factory takes the context alone.
    catalogue.add(QStringLiteral("meetings-kit-live-transcript"), QSize(480, 440),
                  [](ScreenContext &context) { return liveTranscript(context, false); });
    catalogue.add(QStringLiteral("meetings-kit-live-transcript-empty"), QSize(480, 160),
                  [](ScreenContext &context) { return liveTranscript(context, true); });
    catalogue.add(QStringLiteral("meetings-skeleton-rows"), QSize(520, 340),
                  skeletonScreen<MeetingRowsSkeleton>(QStringLiteral("Meeting rows, 4"), 4));
    catalogue.add(QStringLiteral("meetings-skeleton-past-notes"), QSize(620, 380),
                  skeletonScreen<PastNotesSkeleton>(QStringLiteral("Past notes")));
    catalogue.add(QStringLiteral("meetings-skeleton-upcoming"), QSize(620, 250),
                  skeletonScreen<UpcomingSkeleton>(QStringLiteral("Upcoming")));
    catalogue.add(QStringLiteral("meetings-skeleton-panel"), QSize(360, 260),
                  skeletonScreen<MeetingPanelSkeleton>(QStringLiteral("Side panel")));
    catalogue.add(QStringLiteral("meetings-skeleton-tasks"), QSize(480, 240),
                  skeletonScreen<TaskRowsSkeleton>(QStringLiteral("Task rows, 4"), 4));
    catalogue.add(QStringLiteral("meetings-skeleton-page"), QSize(720, 380),
                  skeletonScreen<MeetingPageSkeleton>(QStringLiteral("Meeting page")));
}

} // namespace qh
