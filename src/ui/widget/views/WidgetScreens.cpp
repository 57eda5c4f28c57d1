#include "ui/widget/views/WidgetScreens.h"

#include "ui/design/QHColor.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHTextStyle.h"
#include "ui/screens/ScreenCatalogue.h"
#include "ui/widget/views/WidgetMeetingPill.h"
#include "ui/widget/views/WidgetPillViews.h"

#include <QPainter>

namespace qh {

namespace {

using SKind = WidgetPresentationState::Kind;
using PillKind = FloatingWidgetMetrics::PillKind;

// A sheet on the look's background: one cell per pill form, each named, the pill centred in a
// cell as large as the widest form.
class PillSheet : public QWidget {
public:
    PillSheet(WidgetEdge edge, bool reduceTransparency)
    {
        const bool vertical = edge != WidgetEdge::bottom;
        const QSize cell = vertical ? QSize(120, 150) : QSize(170, 90);
        int index = 0;
        for (PillKind kind : FloatingWidgetMetrics::allPillKinds) {
            auto *pill = new WidgetPillView(this);
            pill->setEdge(edge);
            pill->setReduceTransparency(reduceTransparency);
            pill->setState(stateFor(kind));
            std::array<double, FlowBars::barCount> scales = FlowBars::scales(0.6, true, 0.4, false);
            pill->setBarScales(scales);
            pill->resize(pill->sizeHint());
            const QPoint origin(24 + (index % 4) * cell.width(), 24 + (index / 4) * cell.height());
            pill->move(origin + QPoint((cell.width() - pill->width()) / 2, (cell.height() - 30 - pill->height()) / 2));
            m_labels.push_back({QRect(origin.x(), origin.y() + cell.height() - 28, cell.width(), 18), FloatingWidgetMetrics::pillKindName(kind)});
            ++index;
        }
    }

    static WidgetPresentationState stateFor(PillKind kind)
    {
        switch (kind) {
        case PillKind::idle: return WidgetPresentationState::of(SKind::idle);
        case PillKind::idleHover: return WidgetPresentationState::of(SKind::idleHover);
        case PillKind::recordingHeld: return WidgetPresentationState::of(SKind::recordingHeld);
        case PillKind::recordingButtoned: return WidgetPresentationState::of(SKind::recordingButtoned);
        case PillKind::processing: return WidgetPresentationState::processing(QStringLiteral("Transcribing"));
        case PillKind::success: return WidgetPresentationState::of(SKind::success);
        case PillKind::error: return WidgetPresentationState::of(SKind::error);
        case PillKind::meeting:
            return WidgetPresentationState::meetingPill({WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 120, false}, false);
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.fillRect(rect(), QHColor::background.resolve(look));
        painter.setFont(QHTextStyle::caption.font());
        painter.setPen(QHColor::foregroundTertiary.resolve(look));
        for (const auto &[frame, text] : m_labels)
            painter.drawText(frame, Qt::AlignHCenter | Qt::AlignTop, text);
    }

private:
    std::vector<std::pair<QRect, QString>> m_labels;
};

// The meeting pill in each phase and look, and its tooltip bubbles.
class MeetingSheet : public QWidget {
public:
    MeetingSheet()
    {
        using Phase = WidgetMeetingPillState::Phase;
        struct Case {
            const char *name;
            WidgetMeetingPillState state;
            bool hovering;
        };
        const Case cases[] = {
            {"recording", {Phase::recording, QStringLiteral("Standup"), 120, false}, false},
            {"paused", {Phase::paused, QStringLiteral("Standup"), 120, false}, false},
            {"finishing", {Phase::finishing, QStringLiteral("Standup"), 120, false}, false},
            {"hovered", {Phase::recording, QStringLiteral("Standup"), 120, false}, true},
            {"notepad in front", {Phase::recording, QStringLiteral("Standup"), 120, true}, false},
        };
        int index = 0;
        for (const Case &c : cases) {
            for (WidgetEdge edge : {WidgetEdge::bottom, WidgetEdge::left}) {
                auto *pill = new WidgetPillView(this);
                pill->setEdge(edge);
                pill->setFixedTime(0.4);
                pill->setMeetingLevelSource([] { return -20.0f; });
                pill->setState(WidgetPresentationState::meetingPill(c.state, c.hovering));
                pill->resize(pill->sizeHint());
                const QPoint cell(24 + index * 130, edge == WidgetEdge::bottom ? 24 : 84);
                pill->move(cell + QPoint((110 - pill->width()) / 2, 0));
            }
            m_labels.push_back({QRect(24 + index * 130, 168, 110, 18), QString::fromLatin1(c.name)});
            ++index;
        }
        const WidgetMeetingPillState tips[] = {
            {Phase::recording, QStringLiteral("Standup"), 1, false},
            {Phase::paused, QStringLiteral("Standup"), 342, false},
            {Phase::recording, QString(), 0, false},
            {Phase::recording, QStringLiteral("Quarterly planning with the whole design and engineering group, part two"), 1280, false},
        };
        int y = 204;
        for (const WidgetMeetingPillState &tip : tips) {
            auto *bubble = new WidgetMeetingTooltip(this);
            bubble->setState(tip);
            bubble->move(24, y);
            y += bubble->height() + 12;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.fillRect(rect(), QHColor::background.resolve(look));
        painter.setFont(QHTextStyle::caption.font());
        painter.setPen(QHColor::foregroundTertiary.resolve(look));
        for (const auto &[frame, text] : m_labels)
            painter.drawText(frame, Qt::AlignHCenter | Qt::AlignTop, text);
    }

private:
    std::vector<std::pair<QRect, QString>> m_labels;
};

} // namespace

void registerWidgetScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("widget-pills-bottom"), {728, 228}, [](ScreenContext &) { return new PillSheet(WidgetEdge::bottom, false); });
    catalogue.add(QStringLiteral("widget-pills-left"), {528, 348}, [](ScreenContext &) { return new PillSheet(WidgetEdge::left, false); });
    catalogue.add(QStringLiteral("widget-pills-right"), {528, 348}, [](ScreenContext &) { return new PillSheet(WidgetEdge::right, false); });
    catalogue.add(QStringLiteral("widget-pills-reduce-transparency"), {728, 228},
                  [](ScreenContext &) { return new PillSheet(WidgetEdge::bottom, true); });
    catalogue.add(QStringLiteral("widget-meeting-pill"), {700, 390}, [](ScreenContext &) { return new MeetingSheet(); });
}

} // namespace qh
