/*
 * Builds pictures of the floating widget in fixed states and registers each in the screen
 * catalogue with a name, a size and a factory. Most factories make a sheet whose constructor
 * creates the real widget views, gives them fixed content and places them by hand; its
 * paintEvent() then adds the background, outlines and captions behind those children. RootSheet
 * goes a step further and drives whole panels through a dictation double and manual clocks. The
 * context menu screen finishes its work in a callback after it is shown, because it has to click
 * through a live menu. Positions are plain numbers, so a change of cell size, spacing or item
 * count usually needs a new size in registerWidgetScreens() too.
 */
#include "ui/widget/views/WidgetScreens.h"

#include "doubles/FixedDictation.h"

#include "shell/DictationActivity.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/screens/ScreenCatalogue.h"
#include "ui/widget/views/FloatingWidgetView.h"
#include "ui/widget/views/WidgetAttachedNotice.h"
#include "ui/widget/views/WidgetCardContent.h"
#include "ui/widget/views/WidgetMeetingPill.h"
#include "ui/widget/views/WidgetPillViews.h"
#include "ui/widget/views/WidgetScratchpadButton.h"
#include "ui/widget/views/WidgetTooltip.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/widget/control/FloatingWidgetDrag.h"
#include "ui/widget/control/WidgetContextMenu.h"
#include "ui/widget/control/WidgetNotepadPreview.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>

#include <tuple>

namespace qh {

namespace {

using SKind = WidgetPresentationState::Kind;
using PillKind = FloatingWidgetMetrics::PillKind;

// A pill of a sheet, as the widget holds it: the picture under its interaction surface, which
// the sheets leave out, so it is no button of its own.
WidgetPillView *sheetPill(QWidget *parent)
{
    auto *pill = new WidgetPillView(parent);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    return pill;
}

// A sheet on the look's background with a caption under each of its cells.
class LabelledSheet : public QWidget {
protected:
    // Background and captions are separate steps so that a subclass can draw between them:
    // RootSheet and ShellMorphSheet override this and put their panel outlines after the one and
    // before the other. A subclass that adds no labels gets the plain background.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintBackground(painter);
        paintLabels(painter);
    }
    void paintBackground(QPainter &painter) const
    {
        painter.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
    }
    void paintLabels(QPainter &painter) const
    {
        painter.setFont(QHTextStyle::caption.font());
        // Colours are resolved at each paint from the draw context of this widget, not stored in
        // the constructor, so the sheet takes the look that holds when it is drawn.
        painter.setPen(QHColor::foregroundTertiary.resolve(QHDrawContext::of(this).appearance));
        for (const auto &[frame, text] : m_labels)
            painter.drawText(frame, Qt::AlignHCenter | Qt::AlignTop, text);
    }

    // Caption frames in sheet coordinates with their texts, filled by the subclass constructors.
    // The text is centred across the frame and starts at its top, so a frame has to be as wide as
    // the cell it names.
    std::vector<std::pair<QRect, QString>> m_labels;
};

// A sheet on the look's background: one cell per pill form, each named, the pill centred in a
// cell as large as the widest form.
class PillSheet : public LabelledSheet {
public:
    PillSheet(WidgetEdge edge, bool reduceTransparency)
    {
        const bool vertical = edge != WidgetEdge::bottom;
        // Pills on a side edge stand upright, so their cells are narrower and taller. The
        // registered sizes follow from these numbers with four cells in a row, two rows and a
        // 24-px margin: 4 * 170 + 48 = 728 by 2 * 90 + 48 = 228 for the bottom edge, and 528 by
        // 348 for the sides.
        const QSize cell = vertical ? QSize(120, 150) : QSize(170, 90);
        int index = 0;
        for (PillKind kind : FloatingWidgetMetrics::allPillKinds) {
            auto *pill = sheetPill(this);
            pill->setEdge(edge);
            pill->setReduceTransparency(reduceTransparency);
            pill->setState(stateFor(kind));
            std::array<double, FlowBars::barCount> scales = FlowBars::scales(0.6, true, 0.4, false);
            pill->setBarScales(scales);
            // The size is taken after the edge and the state are set, so the hint is the one for
            // this form; the centring below then uses the final width and height.
            pill->resize(pill->sizeHint());
            // Cells fill row by row, four to a row. On the bottom edge, index 5 is column 1 of row
            // 1, so its origin is (24 + 170, 24 + 90) = (194, 114).
            const QPoint origin(24 + (index % 4) * cell.width(), 24 + (index / 4) * cell.height());
            // The pill is centred in the cell less the 30 px at its foot that belong to the
            // caption. In a 90-px cell a pill 30 px high starts 15 px down and ends at 45, and the
            // caption begins at 62.
            pill->move(origin + QPoint((cell.width() - pill->width()) / 2, (cell.height() - 30 - pill->height()) / 2));
            m_labels.push_back({QRect(origin.x(), origin.y() + cell.height() - 28, cell.width(), 18), FloatingWidgetMetrics::pillKindName(kind)});
            ++index;
        }
    }

    static WidgetPresentationState stateFor(PillKind kind)
    {
        // There is no default case, so a compiler can warn when a new kind is not handled. Such a
        // kind would fall through to the return below and show a default-constructed state under
        // its own caption.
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

};

// The meeting pill in each phase and look, and its tooltip bubbles.
class MeetingSheet : public LabelledSheet {
public:
    MeetingSheet()
    {
        using Phase = WidgetMeetingPillState::Phase;
        struct Case {
            const char *name;
            WidgetMeetingPillState state;
            bool hovering;
        };
        // The last value inside each state is the flag for the notepad being in front; the value
        // after the state is the hover flag, which is handed to meetingPill() separately. Each row
        // differs from the first in one of these or in the phase.
        const Case cases[] = {
            {"recording", {Phase::recording, QStringLiteral("Standup"), 120, false}, false},
            {"paused", {Phase::paused, QStringLiteral("Standup"), 120, false}, false},
            {"finishing", {Phase::finishing, QStringLiteral("Standup"), 120, false}, false},
            {"hovered", {Phase::recording, QStringLiteral("Standup"), 120, false}, true},
            {"notepad in front", {Phase::recording, QStringLiteral("Standup"), 120, true}, false},
        };
        int index = 0;
        for (const Case &c : cases) {
            // Each case is drawn twice in one column, for the bottom edge at y 24 and for the left
            // edge at y 84, and the two share the caption at y 168 that is added after this loop.
            for (WidgetEdge edge : {WidgetEdge::bottom, WidgetEdge::left}) {
                auto *pill = sheetPill(this);
                pill->setEdge(edge);
                // A fixed time and a level source that returns -20 on every call keep live values
                // out of the picture, so the pill does not depend on when it is painted or on a
                // microphone.
                pill->setFixedTime(0.4);
                pill->setMeetingLevelSource([] { return -20.0f; });
                pill->setState(WidgetPresentationState::meetingPill(c.state, c.hovering));
                pill->resize(pill->sizeHint());
                // Columns are 130 px apart and 110 px wide, which leaves a 20-px gap. The third
                // case has index 2 and starts at x 284; the pill is centred in its 110 px, as is
                // the caption below.
                const QPoint cell(24 + index * 130, edge == WidgetEdge::bottom ? 24 : 84);
                pill->move(cell + QPoint((110 - pill->width()) / 2, 0));
            }
            m_labels.push_back({QRect(24 + index * 130, 168, 110, 18), QString::fromLatin1(c.name)});
            ++index;
        }
        // The bubbles are tried with titles and counts of different lengths, the last with a title
        // long enough to show what the bubble does when its text does not fit a short line.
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
            // The height is read after setState(), so the next bubble starts 12 px below this one
            // whatever its content made of it.
            y += bubble->height() + 12;
        }
    }

};

// Every card of one catalogue on the card surface, in two columns.
class CardSheet : public QWidget {
public:
    // Lays the cards out in two columns of uneven height. Each card goes to the column that is
    // shorter so far, with ties going to the left one, so the order reads roughly from top to
    // bottom across both columns and neither runs far ahead.
    CardSheet(ScreenContext &context, const std::vector<WidgetNotification> &cards, int columnWidth)
    {
        int column = 0;
        std::array<int, 2> y = {24, 24};
        for (const WidgetNotification &n : cards) {
            auto *card = new WidgetCardContent(context.clock(), this);
            card->setNotification(n);
            // The handler does nothing when called; it is there because these cards offer a
            // microphone menu. Cards that do not offer one are left without a handler.
            if (n.offersMicrophoneMenu)
                card->setMicrophoneMenu([](const QPoint &) {});
            if (n.variant == WidgetNotification::Variant::condensed) {
                NoticeTimeline timeline;
                // The start lies 2 s before the fixed now, and 2 of 6 s is one third, the same
                // share as pausedProgress. The two have to agree, or the card would show one
                // progress running and another when paused. Using the fixed time instead of the
                // system clock keeps the picture the same on any day.
                timeline.startDate = ScreenContext::fixedNow().addSecs(-2);
                timeline.duration = 6;
                timeline.pausedProgress = 1.0 / 3.0;
                card->setTimeline(timeline);
            }
            // With both columns at 24, the first card goes left. If it is 100 px high, the left
            // column moves to 24 + 100 + 16 = 140, so the second card goes right, and the third
            // goes wherever the lower number then is.
            column = y[0] <= y[1] ? 0 : 1;
            card->move(24 + column * columnWidth, y[size_t(column)]);
            // The frame is recorded after the card has its content and its place, because
            // paintEvent() draws the surface from this copy. A card moved or resized later would
            // leave its surface behind.
            m_frames.push_back(QRectF(card->geometry()));
            y[size_t(column)] += card->height() + 16;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QHColor::background.resolve(look));
        // The card surface the root view draws: fill, a 1-px border inside, its shadow.
        const WidgetSurfaceStyle style = widgetSurfaceStyle({WidgetPresentationState::of(WidgetPresentationState::Kind::card), true});
        for (const QRectF &frame : m_frames) {
            // The shadow is the card's own shape moved 3 px down in faint black. It has to come
            // before the fill, which then covers it except for a strip along the lower edge.
            painter.fillPath(WidgetMorphShape{}.path(frame.translated(0, 3)), QColor(0, 0, 0, 40));
            painter.fillPath(WidgetMorphShape{}.path(frame), style.fill);
            painter.setPen(QPen(style.border, style.borderWidth));
            // The path is made for half the border width, 0.5 for a 1-px border, so that the
            // stroke stays inside the frame. No brush is set on this painter, so drawPath()
            // strokes the outline and leaves the fill as it is.
            painter.drawPath(WidgetMorphShape{style.borderWidth / 2}.path(frame));
        }
    }

private:
    std::vector<QRectF> m_frames;
};

// The recording pill with each notice attached above it.
class AttachedNoticeSheet : public LabelledSheet {
public:
    AttachedNoticeSheet()
    {
        using NK = RecordingNotice::Kind;
        int y = 24;
        for (NK kind : {NK::NoAudio, NK::InputMuted, NK::BluetoothMicrophone, NK::UsingMicrophone, NK::LockHint, NK::SlowProcessing,
                        NK::LidClosed, NK::StillBusy}) {
            // Device, key and audioSaved are filled in for every kind, so each notice finds the
            // values its text may need without a case of its own here.
            RecordingNotice notice;
            notice.kind = kind;
            notice.device = kind == NK::UsingMicrophone ? QStringLiteral("Built-in Audio Analog Stereo") : QStringLiteral("USB Headset");
            notice.key = QStringLiteral("Right Ctrl");
            notice.audioSaved = true;
            auto *attached = new WidgetAttachedNotice(this);
            attached->setNotice(notice);
            attached->move(24 + (420 - attached->width()) / 2, y);
            auto *pill = sheetPill(this);
            // The two notices about processing are shown over the held form of the pill, the other
            // six over the form with buttons.
            pill->setState(WidgetPresentationState::of(kind == NK::SlowProcessing || kind == NK::StillBusy
                                                           ? WidgetPresentationState::Kind::recordingHeld
                                                           : WidgetPresentationState::Kind::recordingButtoned));
            pill->setBarScales(FlowBars::scales(0.5, true, 0.7, false));
            pill->resize(pill->sizeHint());
            // The notice and the pill are both taken to be 30 px high, with 6 px between them and
            // 20 px below: a row is 30 + 6 + 30 + 20 = 86 px. These numbers are not read from the
            // widgets, so a notice more than 36 px high would run into its pill.
            pill->move(24 + (420 - pill->width()) / 2, y + 30 + 6);
            y += 30 + 6 + 30 + 20;
        }
        // One more notice stands alone, with no pill, to show a very long device name. Eight rows
        // of 86 px from y 24 put it at y 712, within the registered height of 780.
        auto *longName = new WidgetAttachedNotice(this);
        RecordingNotice muted;
        muted.kind = NK::NoAudio;
        muted.device = QStringLiteral("Family 17h/19h HD Audio Controller Analog Stereo Microphone Input");
        longName->setNotice(muted);
        longName->move(24 + (420 - longName->width()) / 2, y);
    }

};

// The widget's tooltip bubbles: plain, with a shortcut, with a hint, and the control tooltips.
class TooltipSheet : public LabelledSheet {
public:
    TooltipSheet()
    {
        struct Tip {
            QString text;
            std::optional<QString> shortcut;
            std::optional<QString> hint;
        };
        // The empty braces make an empty optional, so those bubbles have no shortcut and no hint
        // at all, which is different from passing an empty string.
        const Tip tips[] = {
            {QStringLiteral("Cancel"), {}, {}},
            {QStringLiteral("Finish and paste"), {}, {}},
            {QStringLiteral("Stop Notes"), {}, {}},
            {QStringLiteral("Click or hold"), QStringLiteral("Right Ctrl"), QStringLiteral("to start dictating")},
            {QStringLiteral("Drag to move the widget to another edge of the screen"), {}, {}},
        };
        int y = 24;
        for (const Tip &tip : tips) {
            auto *bubble = new WidgetTooltip(this);
            // The content goes in before the height is read below, so each bubble pushes the next
            // one down by its real height plus 12 px.
            bubble->setContent(tip.text, tip.shortcut, tip.hint);
            bubble->move(24, y);
            y += bubble->height() + 12;
        }
    }

};

// The scratchpad button at rest and hovered, beside the hovered idle pill on each edge.
class ScratchpadSheet : public LabelledSheet {
public:
    ScratchpadSheet()
    {
        int x = 24;
        WidgetScratchpadButton *hoveredButton = nullptr;
        // The second pass is the hovered one and sets hoveredButton, so the pointer is valid when
        // the bubble is placed after the loop. Without a true in this list it would still be null
        // there.
        for (bool hovered : {false, true}) {
            auto *pill = sheetPill(this);
            pill->setState(WidgetPresentationState::of(SKind::idleHover));
            pill->resize(pill->sizeHint());
            pill->move(x + 30 + 2, 70);
            auto *button = new WidgetScratchpadButton(this);
            // The sheet is not visible while it is being constructed, so setHovered() takes its
            // branch without animation and the button has its full hovered colours from the first
            // paint.
            button->setHovered(hovered);
            // QRect::right() is the last pixel inside, so the 1 steps out of the pill and the 2 is
            // the gap. QRect::center() rounds down, which the other 1 makes up for: a pill 30 px
            // high at y 70 has its centre at 84, and 84 - 15 + 1 puts the 30-px button at y 70 as
            // well.
            button->move(pill->geometry().right() + 1 + 2, pill->geometry().center().y() - 15 + 1);
            m_labels.emplace_back(QRect(x, 112, 220, 20), hovered ? QStringLiteral("hovered") : QStringLiteral("at rest"));
            if (hovered)
                hoveredButton = button;
            x += 220;
        }
        // The bubble 4 px above the hovered button.
        auto *tip = new WidgetTooltip(this);
        tip->setContent(QStringLiteral("Scratchpad"), QStringLiteral("Ctrl+Shift+Space"));
        // The bubble gets its size first, because its width centres it over the button and its
        // height decides how far up it starts.
        tip->resize(tip->sizeHint());
        tip->move(hoveredButton->geometry().center().x() - tip->width() / 2, hoveredButton->y() - 4 - tip->height());
        auto *pill = sheetPill(this);
        pill->setEdge(WidgetEdge::left);
        pill->setState(WidgetPresentationState::of(SKind::idleHover));
        pill->resize(pill->sizeHint());
        pill->move(24 + 2 * 220 + 40, 24 + 30 + 2);
        auto *button = new WidgetScratchpadButton(this);
        // On a side edge the button goes under the pill instead of beside it, with the same 2-px
        // gap. The two 1s correct for the integer bottom() and center() of QRect as in the row
        // above.
        button->move(pill->geometry().center().x() - 15 + 1, pill->geometry().bottom() + 1 + 2);
        m_labels.emplace_back(QRect(24 + 2 * 220, 150, 120, 20), QStringLiteral("left edge"));
    }
};

// A stand-in desktop: a few windows on a wallpaper, for what lies under translucent overlays.
void paintDesktop(QPainter &p, const QRect &frame)
{
    // Everything is placed relative to the frame, so the same desktop can be drawn in a widget or
    // in a pixmap. The dark window comes after the light one and overlaps it. The painter's pen
    // and brush are left changed, so a caller that goes on drawing has to set its own.
    QLinearGradient wallpaper(frame.topLeft(), frame.bottomRight());
    wallpaper.setColorAt(0, QColor(58, 96, 140));
    wallpaper.setColorAt(1, QColor(120, 84, 150));
    p.fillRect(frame, wallpaper);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 250, 248));
    p.drawRoundedRect(QRectF(frame.x() + 40, frame.y() + 40, frame.width() * 0.45, frame.height() * 0.55), 8, 8);
    p.setBrush(QColor(36, 36, 38));
    p.drawRoundedRect(QRectF(frame.x() + frame.width() * 0.4, frame.y() + 90, frame.width() * 0.5, frame.height() * 0.5), 8, 8);
    p.setBrush(QColor(20, 20, 22, 230));
    // QRect::bottom() is the last row inside the frame, so minus 31 gives a bar of exactly 32 px:
    // in a frame 400 px high at y 0 it runs from 368 to 400. DragOverlaySheet keeps the same 32 px
    // out of its usable area.
    p.drawRect(QRectF(frame.x(), frame.bottom() - 31, frame.width(), 32)); // the taskbar
}

class DesktopBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintDesktop(p, rect());
    }
};

// The notepad preview's outline over the area the notepad will take, on a desktop.
class NotepadPreviewSheet : public DesktopBackground {
public:
    NotepadPreviewSheet()
    {
        const int m = widget::NotepadPreviewOutline::margin;
        auto *outline = new widget::NotepadPreviewOutline(true, this);
        // The outline widget is larger than the area it marks by its margin on each side. With a
        // margin of 8, the 260 by 300 area at (420, 24) would give a widget of 276 by 316 at (412,
        // 16), and the area itself would stay where it is.
        outline->setGeometry(QRect(QPoint(420, 24), QSize(260, 300)).adjusted(-m, -m, m, m));
    }
};

// The drag overlay over a desktop: translucent (a compositor), and over the picture taken when
// the drag began (none); the pointer near the left edge, which is the nearest.
class DragOverlaySheet : public QWidget {
public:
    DragOverlaySheet()
    {
        const QSize display(640, 400);
        // The first rectangle is the whole display, the second the part above the taskbar. In this
        // space y points up, so the 32 px cut off at the bottom are the rows from 0 to 32, and the
        // usable area reaches from 32 to 400.
        const widget::FloatingWidgetDragGeometry geometry{QRectF(QPointF(0, 0), QSizeF(display)),
                                                           QRectF(0, 32, display.width(), display.height() - 32)};
        for (int i = 0; i < 2; ++i) {
            const bool picture = i == 1;
            auto *session = new widget::FloatingWidgetDragSession(geometry, widget::WidgetEdge::Bottom, QPointF(320, 380));
            session->setParent(this);
            // At (90, 220) the pointer is 90 px from the left edge, 550 from the right, 180 from
            // the top and 188 from the taskbar, so the left edge wins clearly. A new point has to
            // keep such a margin for the sheet to show what its comment says.
            session->moveTo(QPointF(90, 220)); // desktop space, y up
            session->setShown(true);
            // Stays a null pixmap in the first pass, where a real desktop widget lies under the
            // overlay. In the second pass the desktop is painted into this picture and no widget
            // is put beneath.
            QPixmap background;
            if (picture) {
                background = QPixmap(display);
                // The painter ends with this block, before the pixmap is handed to the overlay.
                // The picture has its own origin, so the desktop is drawn at (0, 0) and not at the
                // place of the frame on the sheet.
                QPainter p(&background);
                paintDesktop(p, QRect(QPoint(), display));
            }
            const QRect frame(QPoint(24 + i * (display.width() + 24), 24), display);
            if (!picture) {
                // Created before the overlay becomes a child of the sheet, so it lies below it:
                // among siblings, Qt stacks the later child on top.
                auto *desktop = new DesktopBackground(this);
                desktop->setGeometry(frame);
            }
            auto *overlay = new widget::FloatingWidgetDragOverlay(*session, frame, background, false);
            // The flags are replaced along with the parent, which makes the overlay an ordinary
            // child of the sheet even if it was built as a window. The geometry is set again
            // afterwards, as it now counts from the sheet's corner.
            overlay->setParent(this, Qt::Widget);
            overlay->setGeometry(frame);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
    }
};

// One device of each of four transports, shared by both menu screens. The first entry is passed to
// the menus on its own as well, and MicrophoneChoice::device(2) refers to the second.
// contextMenuScreen() reports a failure if the microphone submenu has no "others" row, so the list
// must go on producing one.
QList<AudioInputDevice> menuDevices()
{
    using K = AudioDeviceTransport::Kind;
    return {AudioInputDevice{1, QStringLiteral("builtin"), QStringLiteral("Built-in Audio Analog Stereo"), {K::BuiltIn, {}}},
            AudioInputDevice{2, QStringLiteral("usb"), QStringLiteral("USB Headset"), {K::Usb, {}}},
            AudioInputDevice{3, QStringLiteral("loop"), QStringLiteral("Loopback"), {K::Virtual, {}}},
            AudioInputDevice{4, QStringLiteral("combined"), QStringLiteral("Combined Input"), {K::Aggregate, {}}}};
}

// The widget's context menu at the pointer over a desktop, as the shared menu window shows it;
// with a meeting its rows for the notes. Without one the microphone submenu and "Other Devices"
// are opened the way a person does.
QWidget *contextMenuScreen(ScreenContext &context, bool withMeeting)
{
    auto *content = new DesktopBackground();
    auto *host = new QHOverlayHost(content, context.clock());
    std::optional<WidgetMeetingPillState> meeting;
    if (withMeeting)
        meeting = WidgetMeetingPillState{WidgetMeetingPillState::Phase::paused, QStringLiteral("Weekly design review"), 812, false};
    const auto devices = menuDevices();
    const auto model = widget::FloatingWidgetMenuModel::make(true, false, devices, devices.first(), MicrophoneChoice::device(2), true,
                                                             meeting);
    QHMenuPresentation menu;
    // The id is new on each run and does not show in the picture; it is what the callback below
    // uses to find the panel of this menu again.
    menu.id = QUuid::createUuid();
    menu.point = QPointF(withMeeting ? 380 : 200, 120);
    menu.items = widget::menuItems(model, {});
    host->popovers()->presentMenu(menu);
    // With a meeting the menu itself is the whole picture, so no submenu is opened and no callback
    // is needed.
    if (withMeeting)
        return content;
    // Gives null both when no panel is open for the id and when the open panel holds something
    // other than a menu, so callers have a single case to check.
    const auto panelOf = [host](const QUuid &id) -> QHMenuPanel * {
        QHPopoverPanelFrame *frame = host->popoverLayer()->panel(id);
        return frame ? qobject_cast<QHMenuPanel *>(frame->content()) : nullptr;
    };
    // Finds a row by its id and not by its position, so the screen survives rows being added or
    // moved. The result is -1 when there is no such row, the same value the callers use for a
    // missing panel.
    const auto rowOf = [](const QHMenuPanel *panel, const QString &id) {
        for (int i = 0; i < panel->items().size(); ++i) {
            if (panel->items().at(i).id() == id)
                return i;
        }
        return -1;
    };
    // The clicks need a menu that is on screen, so they wait until the widget is shown. By then
    // this function has returned, which is why host, the two helpers and the menu's id are
    // captured by value; the context is captured by reference and has to live until the callback
    // runs.
    context.afterShown([&context, host, panelOf, rowOf, id = menu.id] {
        QHMenuPanel *root = panelOf(id);
        const int row = root ? rowOf(root, QStringLiteral("microphone")) : -1;
        if (row < 0) {
            context.fail(QStringLiteral("the widget's menu did not show"));
            return;
        }
        const QPoint rowCentre = root->rowRect(row).center().toPoint();
        // The pointer is moved onto the row before the click, as a person would do it, so the row
        // gets its move event first. The point is in the panel's own coordinates, as is rowRect().
        QTest::mouseMove(root, rowCentre);
        QTest::mouseClick(root, Qt::LeftButton, {}, rowCentre);
        // The submenu is looked up straight after the click, with no turn of the event loop
        // between, so it has to open while the click is being handled. If it does not, the pointer
        // is null and the failure below is reported.
        const QHPopoverPresentation *sub = host->popovers()->submenu(1);
        QHMenuPanel *microphones = sub ? panelOf(sub->id) : nullptr;
        const int others = microphones ? rowOf(microphones, QStringLiteral("others")) : -1;
        if (others < 0) {
            context.fail(QStringLiteral("the microphone submenu with \"Other Devices\" did not open"));
            return;
        }
        const QPoint othersCentre = microphones->rowRect(others).center().toPoint();
        QTest::mouseMove(microphones, othersCentre);
        QTest::mouseClick(microphones, Qt::LeftButton, {}, othersCentre);
        // Events that the last click posted are handled here, so the opened rows are in place
        // before the callback returns.
        QCoreApplication::processEvents();
    });
    return content;
}

// The recording pill with its "No sound" notice, and the microphone menu its "Change" opens.
QWidget *noticeMicrophoneMenuScreen(ScreenContext &context)
{
    auto *content = new DesktopBackground();
    auto *host = new QHOverlayHost(content, context.clock());
    auto *pill = sheetPill(content);
    pill->setState(WidgetPresentationState::of(SKind::recordingButtoned));
    pill->setBarScales(FlowBars::scales(0.5, true, 0.7, false));
    pill->resize(pill->sizeHint());
    // The 560 here and below is the registered width of this screen, so pill and notice are
    // centred on the sheet as long as the two numbers agree.
    pill->move((560 - pill->width()) / 2, 420);
    RecordingNotice notice;
    notice.kind = RecordingNotice::Kind::NoAudio;
    notice.device = QStringLiteral("USB Headset");
    auto *attached = new WidgetAttachedNotice(content);
    attached->setNotice(notice);
    // The notice's lower edge is 6 px above the pill at y 420. A notice 30 px high starts at 420 -
    // 6 - 30 = 384. It needs its content first, because its width and height are used here.
    attached->move((560 - attached->width()) / 2, 420 - 6 - attached->height());
    const auto devices = menuDevices();
    QHMenuPresentation menu;
    menu.id = QUuid::createUuid();
    const QAbstractButton *change = attached->accessoryButton();
    // The button's position counts from the notice, so the notice's own position is added to get a
    // point in the content widget. The button's height moves it to the lower left corner, so the
    // menu hangs from the button: a notice at (100, 384) with a button at (200, 3), 24 px high,
    // gives (300, 411). This needs a kind of notice that has an accessory button.
    menu.point = QPointF(attached->pos() + change->pos() + QPoint(0, change->height()));
    menu.items = microphoneMenuItems(devices, devices.first(), MicrophoneChoice::device(2), {});
    host->popovers()->presentMenu(menu);
    return content;
}

std::vector<WidgetNotification> dictationCards()
{
    using Feedback = InsertionFeedback;
    using K = Feedback::Kind;
    // A fixed id for the feedbacks that refer to a stored entry. microphoneLost() appears both
    // with it and without one, as the two can lead to different cards.
    const QUuid id = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    std::vector<Feedback> feedbacks = {
        Feedback::recordingError(QStringLiteral("The speech model could not be loaded.")),
        Feedback::failedKeptForRetry(QStringLiteral("Transcription took too long."), id),
        Feedback::microphoneLost(id),
        Feedback::microphoneLost(std::nullopt),
        Feedback::cancelled(id),
        Feedback::of(K::PermissionRequired),
        Feedback::of(K::CopiedToClipboard),
        Feedback::of(K::CopiedRest),
        Feedback::of(K::NoSpeech),
        Feedback::of(K::FirstDictation),
        Feedback::of(K::MeetingsSuggestion),
        Feedback::of(K::InstantIntroduction),
    };
    // Kinds whose text depends on a further field are built one by one from here on, with that
    // field set before the copy goes into the list.
    Feedback learned = Feedback::of(K::LearnedWord);
    learned.term = QStringLiteral("Kubernetes");
    learned.eventId = id;
    feedbacks.push_back(learned);
    Feedback language = Feedback::of(K::LanguageSuggestion);
    language.code = QStringLiteral("de");
    feedbacks.push_back(language);
    for (auto problem : {AudioQualityProblem::Quiet, AudioQualityProblem::Noisy, AudioQualityProblem::Unclear}) {
        Feedback quality = Feedback::of(K::AudioQuality);
        quality.problem = problem;
        feedbacks.push_back(quality);
    }
    Feedback milestone = Feedback::of(K::Milestone);
    milestone.milestoneValue = 10000;
    feedbacks.push_back(milestone);
    // The dictation's own text pasted because the AI's answer was refused.
    Feedback refused = Feedback::of(K::LocalCleanFallback);
    refused.message = QStringLiteral("Pasted without AI Enhancement: the AI’s answer wasn’t usable.");
    feedbacks.push_back(refused);
    std::vector<WidgetNotification> cards;
    // A feedback that has no card gives an empty optional and is skipped, so there can be fewer
    // cards than feedbacks.
    for (const Feedback &f : feedbacks)
        if (auto n = WidgetNotification::fromFeedback(f))
            cards.push_back(*n);
    // Added without a condition, so the list is never empty. ShellMorphSheet takes front() of it
    // and relies on that; it also means that a new first feedback above changes the card drawn in
    // the morph.
    cards.push_back(WidgetNotification::hiddenForAnHour());
    return cards;
}

std::vector<WidgetNotification> meetingCards()
{
    using MK = meetings::MeetingNotice::Kind;
    const QDateTime now = ScreenContext::fixedNow();
    std::vector<meetings::MeetingNotice> notices;
    // The order of this list matters: the lines after the loop fill in details by index. A kind
    // inserted in the middle would shift them onto the wrong notices, so a new kind goes at the
    // end or the indexes change with it.
    for (MK kind : {MK::Detected,
                    MK::Introduction,
                    MK::Countdown,
                    MK::Finishing,
                    MK::UncertainEnd,
                    MK::DifferentCall,
                    MK::MaximumLengthWarning,
                    MK::StartedByMistake,
                    MK::NotesReady,
                    MK::CalendarReminder,
                    MK::ModelsNeeded,
                    MK::AutoStarted,
                    MK::HourlyCheckIn,
                    MK::SystemAudioMissing,
                    MK::SystemAudioCheck,
                    MK::OfferTurnOff,
                    MK::SuggestionsTurnedOff,
                    MK::ModelsDownloading,
                    MK::SetupInvitation,
                    MK::LinkNotOpened})
        notices.push_back(meetings::MeetingNotice::of(kind));
    // Index 4 is UncertainEnd, 5 DifferentCall, 6 MaximumLengthWarning, 8 NotesReady, 9
    // CalendarReminder, 10 ModelsNeeded and 19 LinkNotOpened. The other notices keep what of()
    // gave them.
    notices[4].reason = MeetingEndUncertainty::Silence;
    notices[5].title = QStringLiteral("Design review");
    notices[6].seconds = 300;
    notices[8].title = QStringLiteral("Weekly planning with the product and engineering teams");
    notices[9].title = QStringLiteral("Design review");
    // Counted from the same now that meetingNoticeCard() receives below, so the meeting is 300 s,
    // or five minutes, ahead whenever the screen is made.
    notices[9].startsAt = now.addSecs(300);
    notices[9].openTasks = 2;
    notices[9].link = QUrl(QStringLiteral("https://meet.example.org/design"));
    notices[9].takesNotes = true;
    notices[10].bytes = 1'500'000'000;
    notices[19].link = QUrl(QStringLiteral("https://meet.example.org/design"));
    std::vector<WidgetNotification> cards;
    for (const meetings::MeetingNotice &notice : notices)
        cards.push_back(meetingNoticeCard(notice, now));
    return cards;
}

} // namespace

// The root view as the panel shows it, one cell per moment of a dictation and per edge: each
// cell is a whole panel with its own state, dictation and root view.
class RootSheet : public LabelledSheet {
public:
    // What one cell shows. dictationMoments() and edgeMoments() fill this by position up to
    // flashDone, so new fields belong at the end with a default, where meeting already is.
    struct Moment {
        QString name;
        WidgetEdge edge = WidgetEdge::bottom;
        DictationPhase phase = DictationPhase::Idle;
        std::optional<InsertionFeedback> feedback;
        std::optional<RecordingNotice> notice;
        bool flashDone = false; // the error form has given way to its card
        std::optional<WidgetMeetingPillState> meeting = {};
    };

    RootSheet(ScreenContext &context, const std::vector<Moment> &moments)
    {
        constexpr int columns = 2;
        // The 24 px under each panel hold its caption. Two cells and three gaps of 16 px make up
        // the width, which is the 48 added in the registered sizes; those spell the panel's
        // measures out as numbers and have to follow if the panel changes.
        const QSize cell(FloatingWidgetView::panelWidth, FloatingWidgetView::panelHeight + 24);
        int index = 0;
        for (const Moment &m : moments) {
            auto *dictation = new FixedDictation;
            dictation->setParent(this);
            // Phase and notice are in place before bind() connects the activity, and a meeting
            // pill before the root view is built, so the view starts in its state instead of
            // changing into it.
            dictation->phaseValue = m.phase;
            dictation->notice = m.notice;
            auto *state = new widget::FloatingWidgetState(m.edge, this);
            if (m.meeting)
                state->setMeetingPill(*m.meeting);
            // Each panel runs on a fixed clock of its own, so one can be past its error form
            // while another still shows it.
            auto &clock = *m_clocks.emplace_back(std::make_unique<ManualClock>(context.clock().wallNow()));
            auto *activity = new DictationActivity(clock, this);
            activity->bind(dictation);
            auto *root = new FloatingWidgetView(*state, *activity, clock, this);
            if (m.feedback) {
                // The feedback is published once the activity is bound and the view exists,
                // because a signal reaches only what is already connected. The field is set first,
                // so anyone who reads it while handling the signal finds the same value.
                dictation->delivery = DeliveryState::showing(*m.feedback);
                Q_EMIT dictation->deliveryStatePublished(dictation->delivery);
            }
            // Moves this cell's clock past the time of the error form. It has to follow the
            // feedback, as that is what the time counts from. The moments "error" and "error card"
            // have the same feedback and differ in this flag alone.
            if (m.flashDone)
                clock.advance(WidgetFlashTimers::errorDuration);
            // Comes after the last change of state and time, so that the cell shows the end of a
            // card's transition and not a moment within it.
            root->settleCardTransitions();
            const QPoint origin(16 + (index % columns) * (cell.width() + 16), 16 + (index / columns) * cell.height());
            root->move(origin);
            m_panels.push_back(QRect(origin, QSize(FloatingWidgetView::panelWidth, FloatingWidgetView::panelHeight)));
            m_labels.push_back({QRect(origin.x(), origin.y() + FloatingWidgetView::panelHeight + 2, cell.width(), 18), m.name});
            ++index;
        }
    }
    // The views hold on to the clocks: they go first.
    ~RootSheet() override
    {
        // A copy of the list is needed, since each deleted child removes itself from children().
        // Left to the base class, the children would be deleted only after m_clocks, a member of
        // this class, was already gone.
        const auto children = this->children();
        for (QObject *child : children)
            delete child;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintBackground(painter);
        // The panel's bounds, faintly, so the placement on its edge shows.
        painter.setPen(QPen(QHColor::border.resolve(QHDrawContext::of(this).appearance), 1, Qt::DashLine));
        // The half pixel puts the 1-px line on the middle of the outermost pixels, so it stays
        // sharp and inside the panel's bounds.
        for (const QRect &panel : m_panels)
            painter.drawRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5));
        paintLabels(painter);
    }

private:
    std::vector<QRect> m_panels;
    // Held by pointer because the views keep references to their clocks: the vector may move its
    // elements as it grows, but each clock stays at its address.
    std::vector<std::unique_ptr<ManualClock>> m_clocks;
};

// The card's shell on its way: growing out of the idle pill into a card, and shrinking from the
// card into the recording pill, at moments of the 0.22 s morph (the widget's own outline and
// paint, at 0.6 of the panel's size so a row fits).
class ShellMorphSheet : public LabelledSheet {
public:
    static constexpr double scale = 0.6;
    static constexpr int columns = 5;
    // The panel's size at 0.6, cut to whole pixels, with 22 px below for the caption. A panel 460
    // px wide would give a cell 276 px wide. The registered size comes from sheetSize(), so it
    // follows a change of the cell by itself.
    static QSize cell() { return QSize(int(FloatingWidgetView::panelWidth * scale), int(FloatingWidgetView::panelHeight * scale) + 22); }
    static QSize sheetSize() { return QSize(16 + columns * (cell().width() + 16), 16 + 2 * cell().height()); }

    ShellMorphSheet()
    {
        // The first card of the dictation list stands for any card here; only its size is used,
        // not its content.
        const WidgetNotification card = dictationCards().front();
        const QRectF cardFrame = FloatingWidgetView::cardRect(QSizeF(card.cardSize()), WidgetEdge::bottom);
        const auto pillFrame = [](PillKind kind) {
            return FloatingWidgetView::pillRect(FloatingWidgetMetrics::size(kind, WidgetEdge::bottom), WidgetEdge::bottom);
        };
        const WidgetOutlineFrame cardOutline{cardFrame, widgetSurfaceStyle({WidgetPresentationState::of(SKind::card), true}), 1};
        const WidgetOutlineFrame idle{pillFrame(PillKind::idle), widgetSurfaceStyle({WidgetPresentationState::of(SKind::idle)}), 0};
        const WidgetOutlineFrame recording{pillFrame(PillKind::recordingButtoned),
                                           widgetSurfaceStyle({WidgetPresentationState::of(SKind::recordingButtoned)}), 0};
        const WidgetMotionValue &motion = WidgetMotion::snapSpring();
        // Moments in milliseconds, one per column and closer together at the start. The last has
        // to equal the duration of the motion for the row to end on the finished form.
        const int times[columns] = {0, 30, 60, 110, 220};
        int row = 0;
        // One row per morph: the first grows from the idle pill to the card, the second shrinks
        // from the card to the recording pill.
        for (const auto &[name, morph] : {std::pair{QStringLiteral("appear"), WidgetOutlineMorph{idle, cardOutline}},
                                          std::pair{QStringLiteral("collapse"), WidgetOutlineMorph{cardOutline, recording}}}) {
            for (int column = 0; column < columns; ++column) {
                // The share of the time that has passed, before easing: 110 of 220 ms is 0.5. Both
                // numbers are made double first, as a division of integers would give 0 for every
                // column before the last. The curve then turns this share into the morph's
                // progress.
                const double linear = double(times[column]) / double(motion.duration.count());
                const QPoint origin(16 + column * (cell().width() + 16), 16 + row * cell().height());
                m_frames.push_back({origin, morph.at(motion.curve.valueForProgress(linear))});
                m_labels.push_back({QRect(origin.x(), origin.y() + cell().height() - 20, cell().width(), 18),
                                    QStringLiteral("%1, %2 ms").arg(name).arg(times[column])});
            }
            ++row;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintBackground(painter);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto &[origin, frame] : m_frames) {
            // Each cell has its own offset and scale. Without save() and restore() they would add
            // up from cell to cell, and the captions at the end would be drawn small and out of
            // place.
            painter.save();
            // The move comes before the scaling, so the origin counts in pixels of the sheet. The
            // other way round, an origin of 100 would end up at 60.
            painter.translate(origin);
            painter.scale(scale, scale);
            // The panel's bounds, faintly, so the outline's place on its edge shows.
            painter.setPen(QPen(QHColor::border.resolve(QHDrawContext::of(this).appearance), 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(0.5, 0.5, FloatingWidgetView::panelWidth - 1, FloatingWidgetView::panelHeight - 1));
            paintWidgetOutline(painter, frame);
            painter.restore();
        }
        paintLabels(painter);
    }

private:
    std::vector<std::pair<QPoint, WidgetOutlineFrame>> m_frames;
};

std::vector<RootSheet::Moment> dictationMoments()
{
    using Feedback = InsertionFeedback::Kind;
    const RecordingNotice noAudio{RecordingNotice::Kind::NoAudio, QStringLiteral("USB Microphone")};
    return {
        {QStringLiteral("idle"), WidgetEdge::bottom, DictationPhase::Idle, {}, {}, false},
        {QStringLiteral("recording, notice attached"), WidgetEdge::bottom, DictationPhase::Recording, {}, noAudio, false},
        {QStringLiteral("transcribing"), WidgetEdge::bottom, DictationPhase::Transcribing, {}, {}, false},
        {QStringLiteral("pasted"), WidgetEdge::bottom, DictationPhase::Idle, InsertionFeedback{Feedback::Inserted, {}}, {}, false},
        {QStringLiteral("error"), WidgetEdge::bottom, DictationPhase::Idle,
         InsertionFeedback{Feedback::RecordingError, QStringLiteral("The microphone stopped.")}, {}, false},
        {QStringLiteral("error card"), WidgetEdge::bottom, DictationPhase::Idle,
         InsertionFeedback{Feedback::RecordingError, QStringLiteral("The microphone stopped.")}, {}, true},
    };
}

std::vector<RootSheet::Moment> edgeMoments()
{
    using Feedback = InsertionFeedback::Kind;
    // Both sides use the same notice, and both cards the same feedback, so the left and right
    // cells differ in nothing but the edge.
    const RecordingNotice noAudio{RecordingNotice::Kind::NoAudio, QStringLiteral("USB Microphone")};
    InsertionFeedback learned = InsertionFeedback::of(Feedback::LearnedWord);
    learned.term = QStringLiteral("Kubernetes");
    return {
        {QStringLiteral("left, recording, notice attached"), WidgetEdge::left, DictationPhase::Recording, {}, noAudio, false},
        {QStringLiteral("right, recording, notice attached"), WidgetEdge::right, DictationPhase::Recording, {}, noAudio, false},
        {QStringLiteral("left, card"), WidgetEdge::left, DictationPhase::Idle, learned, {}, false},
        {QStringLiteral("right, card"), WidgetEdge::right, DictationPhase::Idle, learned, {}, false},
    };
}

// The meeting pill in the root: live, paused, and held back (grey, half transparent) while
// the notepad is in front.
std::vector<RootSheet::Moment> meetingMoments()
{
    using Phase = WidgetMeetingPillState::Phase;
    const WidgetMeetingPillState live{Phase::recording, QStringLiteral("Standup"), 120, false};
    const WidgetMeetingPillState paused{Phase::paused, QStringLiteral("Standup"), 120, false};
    const WidgetMeetingPillState behind{Phase::recording, QStringLiteral("Standup"), 120, true};
    const WidgetMeetingPillState finishing{Phase::finishing, QStringLiteral("Standup"), 120, false};
    std::vector<RootSheet::Moment> moments;
    // The tuples keep their names as const char pointers, so names of different length still give
    // one tuple type, which a braced list in a loop needs. They become a QString further down.
    for (const auto &[name, edge, pill] : {std::tuple{"meeting", WidgetEdge::bottom, live},
                                            std::tuple{"meeting, paused", WidgetEdge::bottom, paused},
                                            std::tuple{"meeting, finishing", WidgetEdge::bottom, finishing},
                                            std::tuple{"meeting, notepad in front", WidgetEdge::bottom, behind},
                                            std::tuple{"left, meeting, notepad in front", WidgetEdge::left, behind}}) {
        // Phase, feedback and notice keep their defaults, so the pill comes from the meeting alone
        // and not from a dictation.
        RootSheet::Moment m;
        m.name = QString::fromLatin1(name);
        m.edge = edge;
        m.meeting = pill;
        moments.push_back(m);
    }
    return moments;
}

// The factories capture nothing and build a new widget on each call, so the screens do not affect
// one another and can be made in any order. The size has to hold the sheet's whole layout, which
// does not adapt to it.
void registerWidgetScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("widget-pills-bottom"), {728, 228}, [](ScreenContext &) { return new PillSheet(WidgetEdge::bottom, false); });
    catalogue.add(QStringLiteral("widget-pills-left"), {528, 348}, [](ScreenContext &) { return new PillSheet(WidgetEdge::left, false); });
    catalogue.add(QStringLiteral("widget-pills-right"), {528, 348}, [](ScreenContext &) { return new PillSheet(WidgetEdge::right, false); });
    catalogue.add(QStringLiteral("widget-pills-reduce-transparency"), {728, 228},
                  [](ScreenContext &) { return new PillSheet(WidgetEdge::bottom, true); });
    // Rows of 188 px for two cells each: six moments need three rows, the four edge moments two,
    // and the five meeting moments three, with the last half empty.
    catalogue.add(QStringLiteral("widget-root-dictation"), {2 * 460 + 48, 3 * 188 + 24},
                  [](ScreenContext &c) { return new RootSheet(c, dictationMoments()); });
    catalogue.add(QStringLiteral("widget-root-edges"), {2 * 460 + 48, 2 * 188 + 24},
                  [](ScreenContext &c) { return new RootSheet(c, edgeMoments()); });
    catalogue.add(QStringLiteral("widget-root-meeting"), {2 * 460 + 48, 3 * 188 + 24},
                  [](ScreenContext &c) { return new RootSheet(c, meetingMoments()); });
    catalogue.add(QStringLiteral("widget-card-morph"), ShellMorphSheet::sheetSize(), [](ScreenContext &) { return new ShellMorphSheet(); });
    catalogue.add(QStringLiteral("widget-meeting-pill"), {700, 390}, [](ScreenContext &) { return new MeetingSheet(); });
    catalogue.add(QStringLiteral("widget-attached-notices"), {468, 780}, [](ScreenContext &) { return new AttachedNoticeSheet(); });
    catalogue.add(QStringLiteral("widget-tooltips"), {480, 280}, [](ScreenContext &) { return new TooltipSheet(); });
    // The 460 is the distance between the two columns: they start at x 24 and x 484. The height
    // has to hold the longer column, so more cards may need a larger one.
    catalogue.add(QStringLiteral("widget-dictation-cards"), {960, 1040},
                  [](ScreenContext &c) { return new CardSheet(c, dictationCards(), 460); });
    catalogue.add(QStringLiteral("widget-meeting-cards"), {960, 1200},
                  [](ScreenContext &c) { return new CardSheet(c, meetingCards(), 460); });
    catalogue.add(QStringLiteral("widget-scratchpad-button"), {640, 180}, [](ScreenContext &) { return new ScratchpadSheet(); });
    catalogue.add(QStringLiteral("widget-notepad-preview"), {760, 380}, [](ScreenContext &) { return new NotepadPreviewSheet(); });
    // Two displays of 640 px with 24 px before, between and after them make 1352 px; one of 400 px
    // with 24 px above and below makes 448.
    catalogue.add(QStringLiteral("widget-drag-overlay"), {2 * 640 + 72, 448}, [](ScreenContext &) { return new DragOverlaySheet(); });
    catalogue.add(QStringLiteral("widget-context-menu"), {760, 520}, [](ScreenContext &c) { return contextMenuScreen(c, false); });
    catalogue.add(QStringLiteral("widget-notice-microphone-menu"), {560, 480},
                  [](ScreenContext &c) { return noticeMicrophoneMenuScreen(c); });
    catalogue.add(QStringLiteral("widget-context-menu-meeting"), {760, 520},
                  [](ScreenContext &c) { return contextMenuScreen(c, true); });
}

} // namespace qh
