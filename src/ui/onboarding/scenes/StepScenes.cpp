/*
 * Draws the picture that goes with each onboarding step, and supplies the sample texts, labels and
 * symbols shown in it. paint() picks a painter by step; the painters place their pieces with
 * column() and centredX(), then draw through the ScenePaint helpers. No state is kept between
 * calls: time comes in with SceneFrame, the app's real values with OnboardingSceneInputs, and
 * in-between values of running motions with SceneMotion, which take precedence over the real ones.
 * isAnimated() answers separately whether a step's picture changes with time alone, so it has to
 * agree with what the painters read from the frame.
 */
#include "ui/onboarding/scenes/StepScenes.h"

#include "core/Graphemes.h"
#include "input/TripleTapDetector.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QApplication>
#include <QIcon>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qh::StepScenes {

namespace {

using namespace ScenePaint;

// Free functions have no class whose name Qt could use as the translation context, so it is given
// here. The context and the source text together form the lookup key: changing either one loses
// the existing translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("OnboardingScenes", text);
}

// The scenes' rounded rectangles have the kit's continuous corners, as their windows do.
QPainterPath rounded(const QRectF &rect, double radius)
{
    return QHShapeTokens::roundedRect(rect, radius);
}

// Text in a padded shape (12 across, 8 down); wraps within `maxWidth`. Answers the size.
QSizeF bubbleSize(const QString &text, const QFont &font, double maxWidth)
{
    // The 24 is the padding of both sides, taken off before measuring and added again afterwards.
    // Rounding up keeps the inner rectangle from being narrower than the measured text, which
    // could wrap the last word: a text of 100.3 by 15.2 gives 101 + 24 = 125 by 16 + 16 = 32.
    const QSizeF bounds = wrappedTextSize(font, text, maxWidth - 24);
    return {std::ceil(bounds.width()) + 24, std::ceil(bounds.height()) + 16};
}

// Without a radius the shape is a capsule. The rectangle should come from bubbleSize() with the
// same font, because the insets taken off here are the padding added there. An empty text paints
// the shape alone, which paintPractice() uses to draw its own fading text on top.
void paintBubble(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &fg,
                 const QColor &bg, std::optional<double> radius = std::nullopt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (radius)
        p.fillPath(rounded(rect, *radius), bg);
    else
        p.fillPath(QHShapeTokens::capsule(rect), bg);
    drawText(p, rect.adjusted(12, 8, -12, -8), text, font, fg, Qt::AlignLeft | Qt::AlignVCenter);
    p.restore();
}

// A column of pieces of the given heights and spacing, centred in `area`: their top edges.
QList<double> column(const QRectF &area, const QList<double> &heights, double spacing)
{
    double total = 0;
    for (double h : heights)
        total += h;
    // There is one gap fewer than there are pieces; the lower bound keeps an empty list from
    // counting a negative gap.
    total += spacing * std::max<qsizetype>(heights.size() - 1, 0);
    // A column higher than the area sticks out equally above and below. Example: heights 36, 52
    // and 18 with spacing 22 total 150, so in an area centred at 200 the tops are 125, 183 and
    // 257.
    double y = area.center().y() - total / 2;
    QList<double> tops;
    for (double h : heights) {
        tops.append(y);
        y += h + spacing;
    }
    // One top for each height, in the same order; the callers index the list by position, so their
    // heights and their indices have to be changed together.
    return tops;
}

double centredX(const QRectF &area, double width)
{
    return area.center().x() - width / 2;
}

} // namespace

// These texts bypass tr(), so the same four languages show whatever language the interface has.
// The flag marks the user's own messages, which paintLanguages() puts on the right in the accent
// colour.
QList<Bubble> languageBubbles()
{
    return {{QStringLiteral("¿Quedamos a las cuatro?"), false},
            {QStringLiteral("Sure, see you at four!"), true},
            {QStringLiteral("On se voit demain ?"), false},
            {QStringLiteral("Perfetto, a domani."), true}};
}

// Symbol names for drawSymbol(), shown from left to right. Six tiles of 48 with five gaps of 14
// make paintReady()'s row 358 wide, so a longer list needs a wider area: the row neither wraps nor
// shrinks.
QStringList readyApps()
{
    return {QStringLiteral("envelope.fill"), QStringLiteral("message.fill"), QStringLiteral("note.text"),
            QStringLiteral("globe"), QStringLiteral("terminal.fill"), QStringLiteral("doc.text.fill")};
}

// The text depends on the frame's time alone, in a loop of five seconds: three for typing, two
// with the whole sentence standing. A frame that isn't live gets the whole sentence at once. The
// 1e-6 added before rounding down keeps a time that falls a hair short of a frame boundary from
// showing the earlier frame.
QString welcomeTyped(const SceneFrame &frame)
{
    //: Sample dictation typed in the onboarding's welcome scene
    const QString sample = QCoreApplication::translate("OnboardingScenes", "See you tomorrow at four. I’ll bring the slides.",
                                                       "scene.welcome.sample");
    if (!frame.live())
        return sample;
    // The length is taken from the translated sentence, so any language is typed in the same three
    // seconds. Counting graphemes keeps a combined character from being cut in half.
    const int n = int(graphemes::count(sample));
    // The typing is a timeline of its own, at most 15 frames a second (the panel repaints at 30
    // for the pill): a time between two frames shows the earlier one.
    const double t = std::floor(frame.t * 15 + 1e-6) / 15;
    // fmod keeps the sign of its first operand, so a negative time is lifted by one loop below to
    // land between 0 and 5.
    const double phase = std::fmod(t, 5.0);
    const double progress = (phase < 0 ? phase + 5 : phase) / 3.0;
    // Progress runs on to about 1.67 in the two seconds of rest, and the minimum holds the count
    // at the full length. With a sentence of 60 characters, 1.5 seconds gives progress 0.5 and 30
    // characters.
    const int shown = std::min(n, int(std::floor(n * progress)));
    // The bar character stands in for the cursor and is added only while letters are still to
    // come. It is part of the returned text, so it counts when the bubble is measured.
    return shown < n ? graphemes::prefix(sample, shown) + QChar(0x258D) : sample;
}

QString microphoneStatus(MicrophoneLevelMonitor::State state)
{
    using S = MicrophoneLevelMonitor::State;
    switch (state) {
    case S::Idle:
    case S::Listening: return tr("Speak, and the bars light up.");
    // Linux grants the microphone to every application: it is missing while the sound server is.
    case S::NeedsPermission: return tr("The sound server isn’t answering.");
    case S::NoDevice:
    case S::Unavailable: return tr("Choose a microphone.");
    case S::NoSignal: return tr("Nothing is coming from this microphone.");
    }
    // The switch has no default, so a compiler can warn when a new state lacks a text. This line
    // serves only a value outside the listed states.
    return {};
}

// The slashed symbol is for the two states in which no sound gets through although no other choice
// is asked for; the states whose text asks for a microphone keep the plain one.
QString microphoneSymbol(MicrophoneLevelMonitor::State state)
{
    using S = MicrophoneLevelMonitor::State;
    return state == S::NeedsPermission || state == S::NoSignal ? QStringLiteral("mic.slash.fill")
                                                              : QStringLiteral("mic.fill");
}

std::pair<QString, double> keyCap(const std::optional<QString> &label)
{
    // Only a missing label becomes "fn"; a label that is present but empty stays empty. Up to
    // three characters get the large size: "Alt" is set at 30, "Ctrl" at 22.
    const QString text = label.value_or(QStringLiteral("fn"));
    // Characters as the user sees them: a shortcut's description may hold combined marks.
    return {text, graphemes::count(text) > 3 ? 22.0 : 30.0};
}

void paintWelcome(QPainter &p, const QRectF &area, const SceneFrame &frame)
{
    const double windowWidth = std::min(330.0, area.width());
    const double bodyHeight = 110 + 0.0;
    // The 28 is the 14 of padding above and below the body. The height doesn't depend on the typed
    // text, so the window and the pill stay still while the bubble grows.
    const double windowHeight = windowTitleHeight + bodyHeight + 28;
    const auto tops = column(area, {windowHeight, pillSize.height()}, 22);
    const QRectF window(centredX(area, windowWidth), tops[0], windowWidth, windowHeight);
    const QRectF body = paintWindow(p, window, tr("Messages")).adjusted(14, 14, -14, -14);
    const QFont font = systemFont(13);
    const QString text = welcomeTyped(frame);
    const QSizeF size = bubbleSize(text, font, body.width() - 40);
    // The bubble hangs on the body's lower right corner, so typing makes it grow to the left and,
    // once it wraps, upwards.
    const QRectF bubble(body.right() - size.width(), body.bottom() - size.height(), size.width(), size.height());
    // A capsule however many lines the sentence has typed into: it keeps its shape as it wraps.
    paintBubble(p, bubble, text, font, ScenePalette::onAccent, ScenePalette::accent);
    paintPill(p, QPointF(centredX(area, pillSize.width()), tops[1]), true, frame);
}

void paintSpeechModel(QPainter &p, const QRectF &area, std::optional<double> progress, bool isReady,
                      std::optional<double> shownProgress)
{
    const QFont caption = figtree(13, 550);
    // 152 is the ring's diameter and 18 the caption's line. The ring's room is reserved even when
    // no ring is drawn, so nothing shifts when a download begins.
    const auto tops = column(area, {152, 18}, 18);
    const QPointF c(area.center().x(), tops[0] + 76);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(rounded(QRectF(c.x() - 60, c.y() - 60, 120, 120), 26), ScenePalette::black(0.048));
    drawSymbol(p, QRectF(c.x() - 30, c.y() - 30, 60, 60), QStringLiteral("waveform"), ScenePalette::ink, 46);
    // Being ready outranks any progress. The shown progress replaces the real one only while there
    // is a real one, so a leftover motion value can't bring up a ring by itself.
    const double reach = isReady ? 1.0 : progress ? shownProgress.value_or(*progress) : 0.0;
    if (isReady || progress) {
        p.setPen(QPen(ScenePalette::accent, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF ring(c.x() - 76, c.y() - 76, 152, 152);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock: 90 *
        // 16 starts at the top and the minus sign runs clockwise. A reach of 0.25 spans -1440,
        // which ends at three o'clock. A full ring is drawn as an ellipse, so it has no caps
        // meeting at the top, and a reach of 0 draws nothing.
        if (reach >= 1)
            p.drawEllipse(ring);
        else if (reach > 0)
            p.drawArc(ring, 90 * 16, -int(std::lround(std::clamp(reach, 0.0, 1.0) * 360 * 16)));
    }
    if (isReady) {
        // The filled check-in-a-circle badge: the check in the success colour on a white disc
        // (the glyph's disc is about 24 wide at its 28-point size).
        const QPointF badge(c.x() + 52, c.y() + 52);
        // The ring's pen is still set if it was drawn, and would outline the disc.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(badge, 12, 12);
        QHIcon::Options check;
        check.size = 16;
        check.stroke = 3;
        // The colour is resolved for the light appearance because the disc beneath it is white
        // whatever theme the application has.
        QHIcon::paint(p, QRectF(badge.x() - 8, badge.y() - 8, 16, 16), QHIconName::check,
                      QHColor::success.resolve(QHAppearance::light), check, 16);
    }
    p.restore();
    drawText(p, QRectF(area.left(), tops[1], area.width(), 18), tr("Runs on this computer. Your audio never leaves it."),
             caption, ScenePalette::body);
}

// Chooses the texts and the kind of control for one page of the pictured settings window;
// paintPermission() does the drawing. Without a focus the accessibility page is shown.
PermissionScenePage permissionScenePage(std::optional<OnboardingPermissionKind> focus)
{
    // What the desktop really offers: one assistive-technologies switch for everything, the sound
    // settings' input for the microphone, and nothing to switch for posting keys.
    switch (focus.value_or(OnboardingPermissionKind::Accessibility)) {
    case OnboardingPermissionKind::Microphone:
        return {QStringLiteral("mic.fill"), tr("Sound"), tr("Input"), PermissionScenePage::Control::levelMeter};
    case OnboardingPermissionKind::Pasting:
        return {QStringLiteral("doc.on.clipboard"), tr("Keyboard"), tr("Typing from other apps (XTest)"),
                PermissionScenePage::Control::status};
    // Leaves for the return after the switch, which also gives a value outside the enumeration a
    // complete page.
    case OnboardingPermissionKind::Accessibility:
        break;
    }
    return {QStringLiteral("accessibility"), tr("Accessibility"), tr("Assistive technologies"),
            PermissionScenePage::Control::toggle};
}

void paintPermission(QPainter &p, const QRectF &area, std::optional<OnboardingPermissionKind> focus, bool isGranted,
                     const SceneFrame &frame, double pulseStart, std::optional<double> switchOn)
{
    const double width = std::min(380.0, area.width());
    const double height = windowTitleHeight + 210;
    const QRectF window(centredX(area, width), area.center().y() - height / 2, width, height);
    const QRectF body = paintWindow(p, window, tr("Settings"));
    const PermissionScenePage page = permissionScenePage(focus);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A generic settings window: a list of sections, the fifth one chosen.
    const QRectF sidebar(body.left(), body.top(), 92, body.height());
    // The colours and shapes from here on are painted over the window that paintWindow() has
    // drawn, so the window has to come first.
    p.fillRect(sidebar, ScenePalette::black(0.018));
    for (int i = 0; i < 6; ++i) {
        const QRectF row(sidebar.left() + 10, sidebar.top() + 10 + i * 24, 72, 18);
        // The index counts from 0, so the fifth section is number 4.
        const bool chosen = i == permissionSceneChosenSection;
        QColor fill = chosen ? ScenePalette::accent : ScenePalette::black(0.042);
        if (chosen)
            fill.setAlphaF(0.8f);
        p.fillPath(rounded(row, 5), fill);
    }
    const QRectF pane = QRectF(sidebar.right(), body.top(), body.right() - sidebar.right(), body.height()).adjusted(12, 12, -12, -12);
    drawSymbol(p, QRectF(pane.left(), pane.top() + 1, 16, 16), page.symbol, ScenePalette::ink, 14);
    drawText(p, QRectF(pane.left() + 22, pane.top(), pane.width() - 22, 18), page.title, systemFont(13, QFont::DemiBold),
             ScenePalette::ink, Qt::AlignLeft | Qt::AlignVCenter);
    // Three rows of 34 with two separators of 1 between them make 104. The rows below step by 35
    // for that reason, and each separator fills the single unit above its row.
    const QRectF list(pane.left(), pane.top() + 28, pane.width(), 34 * 3 + 2);
    p.fillPath(rounded(list, 8), ScenePalette::black(0.03));
    for (int i = 0; i < 3; ++i) {
        const QRectF row(list.left() + 10, list.top() + i * 35, list.width() - 20, 34);
        if (i > 0)
            p.fillRect(QRectF(list.left(), row.top() - 1, list.width(), 1), ScenePalette::black(0.1 * 0.3));
        const QPointF switchAt(row.right() - switchSize.width(), row.center().y() - switchSize.height() / 2);
        if (i > 0) {
            // The page's other settings, as placeholders.
            p.fillPath(rounded(QRectF(row.left(), row.center().y() - 4, 110, 8), 3), ScenePalette::black(0.06));
            // Only the page with switches gets switches beside its placeholders. They are off and
            // half transparent, so the first row remains the one to look at.
            if (page.control == PermissionScenePage::Control::toggle) {
                p.setOpacity(0.5);
                paintSwitch(p, switchAt, 0);
                p.setOpacity(1);
            }
            continue;
        }
        drawText(p, QRectF(row.left(), row.top(), row.width() - switchSize.width() - 8, 34), page.row,
                 systemFont(12, QFont::Medium), ScenePalette::ink, Qt::AlignLeft | Qt::AlignVCenter);
        switch (page.control) {
        case PermissionScenePage::Control::toggle: {
            const bool pulses = !isGranted && frame.live();
            // The pulse repeats every 1.2 seconds, and -1 stands for no pulse. The lower bound
            // keeps a time before the pulse's start at phase 0. Example: time 4 with a start at 1
            // leaves 0.6 of the third cycle, a phase of 0.5. It runs only until the permission is
            // granted, which is the condition isAnimated() uses for this step.
            const double phase = pulses ? std::fmod(std::max(0.0, frame.t - pulseStart), 1.2) / 1.2 : -1;
            // While the switch is sliding its position comes from the motion; otherwise it stands
            // fully on or off by the real permission.
            paintSwitch(p, switchAt, switchOn.value_or(isGranted ? 1.0 : 0.0), phase);
            break;
        }
        case PermissionScenePage::Control::levelMeter:
            for (int bar = 0; bar < 5; ++bar) {
                const QRectF meter(row.right() - 5 * 7 + bar * 7, row.center().y() - 6, 4, 12);
                // Three lit bars of five stand for a granted microphone. The picture is fixed and
                // doesn't follow any real level; that is what paintMicrophone() is for.
                p.fillPath(rounded(meter, 2), isGranted && bar < 3 ? ScenePalette::accent : ScenePalette::black(0.084));
            }
            break;
        case PermissionScenePage::Control::status: {
            const QRectF dot(row.right() - 10, row.center().y() - 5, 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(isGranted ? QHColor::success.resolve(QHAppearance::light) : ScenePalette::black(0.15));
            p.drawEllipse(dot);
            break;
        }
        }
    }
    p.restore();
}

// Draws the cap and its two captions for any stage between released (0) and fully pressed (1).
// Shadow, scale, offset and colours all follow the one value, so they can't drift apart.
void paintKey(QPainter &p, const QRectF &area, const std::optional<QString> &label, double pressed)
{
    // Values beyond the ends, as a springing motion may give, are cut off so that the blended
    // colours and the shadow's opacity stay in range.
    const double f = std::clamp(pressed, 0.0, 1.0);
    const auto blend = [f](const QColor &from, const QColor &to) {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * f),
                                float(from.greenF() + (to.greenF() - from.greenF()) * f),
                                float(from.blueF() + (to.blueF() - from.blueF()) * f),
                                float(from.alphaF() + (to.alphaF() - from.alphaF()) * f));
    };
    const auto [text, size] = keyCap(label);
    QFont font = keyCapFont(size);
    // The cap is at least square and widens for long labels, with 10 spare on each side of the
    // text. The text is measured in the font it is drawn with.
    const double width = std::max(110.0, textSize(font, text).width() + 20);
    const auto tops = column(area, {110, 18 + 4 + 20}, 22);
    QRectF cap(centredX(area, width), tops[0], width, 110);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The edge shadow fades and closes up as the cap goes down.
    if (f < 1)
        p.fillPath(rounded(cap.translated(0, 5 * (1 - f)), 22), ScenePalette::black(0.18 * (1 - f)));
    const double scale = 1 - 0.04 * f;
    const QPointF c = cap.center();
    // The shadow above needs the released cap, so the rectangle is replaced only now. Fully
    // pressed, the cap has 0.96 of its size and its centre lies 4 lower: a height of 110 becomes
    // 105.6.
    cap = QRectF(c.x() - cap.width() * scale / 2, c.y() - cap.height() * scale / 2 + 4 * f, cap.width() * scale,
                 cap.height() * scale);
    p.fillPath(rounded(cap, 22), blend(ScenePalette::surface, ScenePalette::accent));
    p.setPen(QPen(ScenePalette::black(0.15), 1));
    p.setBrush(Qt::NoBrush);
    // The edge follows the cap's own continuous corners, inside its outline.
    p.drawPath(rounded(cap.adjusted(0.5, 0.5, -0.5, -0.5), 21.5));
    p.restore();
    // The label goes down with the cap, at its scale.
    p.save();
    // Scaling works around the origin, so the cap's centre is moved there and back. Scaling the
    // painter, not the font size, lets the label shrink evenly with the cap and needs no new
    // measuring.
    p.translate(cap.center());
    p.scale(scale, scale);
    p.translate(-cap.center());
    drawText(p, cap, text, font, blend(ScenePalette::ink, ScenePalette::onAccent));
    p.restore();
    drawText(p, QRectF(area.left(), tops[1], area.width(), 18), tr("Hold to talk"), figtree(13, 600), ScenePalette::ink);
    drawText(p, QRectF(area.left(), tops[1] + 22, area.width(), 20), tr("Tap for hands-free"), figtree(12, 400),
             ScenePalette::muted);
}

void paintMicrophone(QPainter &p, const QRectF &area, double litBars, MicrophoneLevelMonitor::State state)
{
    const auto tops = column(area, {36, 52, 18}, 22);
    drawSymbol(p, QRectF(area.center().x() - 18, tops[0], 36, 36), microphoneSymbol(state), ScenePalette::ink, 30);
    // Thirteen bars of 14 and twelve gaps of 7 make 266. The step of 21 below is one bar and one
    // gap, so the three numbers belong together.
    const double rowWidth = 13 * 14 + 12 * 7;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 13; ++i) {
        const QRectF bar(centredX(area, rowWidth) + i * 21, tops[1], 14, 52);
        // The count may be fractional, and the bar at its edge is then partly blended. With 4.3
        // the bars 0 to 3 are fully lit, bar 4 is at 0.3 and the others stay off.
        const double lit = std::clamp(litBars - i, 0.0, 1.0);
        const QColor off = ScenePalette::black(0.084);
        const QColor on = ScenePalette::accent;
        p.fillPath(rounded(bar, 5), QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * lit),
                                                     float(off.greenF() + (on.greenF() - off.greenF()) * lit),
                                                     float(off.blueF() + (on.blueF() - off.blueF()) * lit),
                                                     float(off.alphaF() + (on.alphaF() - off.alphaF()) * lit)));
    }
    p.restore();
    drawText(p, QRectF(area.left(), tops[2], area.width(), 18), microphoneStatus(state), figtree(13, 550), ScenePalette::body);
}

// Each bubble is measured before anything is painted, because the column can be centred only when
// the total height is known.
void paintLanguages(QPainter &p, const QRectF &area, const QList<Bubble> &bubbles)
{
    const double width = std::min(340.0, area.width());
    const double left = centredX(area, width);
    const QFont font = systemFont(13);
    QList<double> heights;
    QList<QSizeF> sizes;
    for (const Bubble &b : bubbles) {
        // The 60 held back keeps even the longest bubble clear of the opposite side, so one can
        // see whose message it is.
        sizes.append(bubbleSize(b.text, font, width - 60));
        heights.append(sizes.last().height());
    }
    // The caption is the last piece: 18 for its line and 12 of extra distance above it, which
    // makes 22 below the last bubble. It also means the list of tops is never empty, so last() is
    // valid even without bubbles.
    heights.append(12 + 18);
    const auto tops = column(area, heights, 10);
    for (qsizetype i = 0; i < bubbles.size(); ++i) {
        const QSizeF s = sizes[i];
        const double x = bubbles[i].own ? left + width - s.width() : left;
        paintBubble(p, QRectF(QPointF(x, tops[i]), s), bubbles[i].text, font,
                    bubbles[i].own ? ScenePalette::onAccent : ScenePalette::ink,
                    bubbles[i].own ? ScenePalette::accent : ScenePalette::black(0.084));
    }
    const QString caption = tr("Several languages, each written in its own");
    const QFont captionFont = figtree(13, 550);
    // 16 for the symbol and 6 for the gap after it, so that symbol and text are centred as one
    // piece.
    const double captionWidth = textSize(captionFont, caption).width() + 22;
    const double y = tops.last() + 12;
    drawSymbol(p, QRectF(centredX(area, captionWidth), y + 1, 16, 16), QStringLiteral("globe"), ScenePalette::body, 14);
    drawText(p, QRectF(centredX(area, captionWidth) + 22, y, captionWidth, 18), caption, captionFont, ScenePalette::body,
             Qt::AlignLeft | Qt::AlignVCenter);
}

namespace {

QString stickerText(PracticeSticker sticker)
{
    return sticker == PracticeSticker::Formatted ? tr("Formatted!") : tr("Fixed!");
}

// The practice scenes' texts that go by a key of their own, each with a word for translators.
QString incomingMessage()
{
    //: Message from Zorur in the onboarding's practice scene
    return QCoreApplication::translate("OnboardingScenes", "Hi! When can we go over the project?", "scene.practice.incoming");
}

// The last argument is Qt's disambiguation and is part of the lookup, so it has to match the
// translation files. The lines beginning with a colon are collected for translators and belong
// directly above the call.
QString noteTitle()
{
    //: The notes app's title in the onboarding's third practice scene
    return QCoreApplication::translate("OnboardingScenes", "Notes", "scene.practice.noteTitle");
}

QString noteHeading()
{
    //: A note's heading in the onboarding's third practice scene
    return QCoreApplication::translate("OnboardingScenes", "Tomorrow", "scene.practice.noteHeading");
}

QString introWindowTitle()
{
    //: Window title in the onboarding scene that explains dictating
    return QCoreApplication::translate("OnboardingScenes", "Any app", "scene.practiceIntro.window");
}

QString introWindowText()
{
    //: Text that appears in the onboarding scene that explains dictating
    return QCoreApplication::translate("OnboardingScenes", "Words land right where you’re typing", "scene.practiceIntro.text");
}

} // namespace

QFont keyCapFont(double size)
{
    return roundedFont(size, 600);
}

QFont stickerFont()
{
    return roundedFont(12, 700);
}

namespace {

// Stacks the stickers downwards, right edges aligned at the given corner. Those before the
// entrance's first index stand at full size, those from it on are coming in, and the leaving ones
// go out with the same progress.
void paintStickers(QPainter &p, const QPointF &topRight, const QList<PracticeSticker> &current,
                   const StickerEntrance &entrance, bool reduceMotion)
{
    QFont font = stickerFont();
    double y = topRight.y();
    // Those that leave stand where they stood, below the stickers that stay.
    const QList<PracticeSticker> stickers = current + entrance.leaving;
    // The index runs over both lists: below current.size() a sticker stays or comes in, from there
    // on it leaves.
    for (qsizetype i = 0; i < stickers.size(); ++i) {
        const QString text = stickerText(stickers[i]);
        const QSizeF size(textSize(font, text).width() + 20, textSize(font, text).height() + 10);
        const QRectF rect(topRight.x() - size.width(), y, size.width(), size.height());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // With the origin at the sticker's centre, scaling and tilting below turn it in place; the
        // local rectangle is therefore centred on zero.
        p.translate(rect.center());
        const bool leaving = i >= current.size();
        if (leaving || i >= entrance.from) {
            // An arriving sticker's progress is not cut off here, so a spring may carry its size
            // past the end while the opacity stays within 1: progress 1.1 gives a scale of 1.04. A
            // leaving one at progress 0.25 has opacity 0.75 and scale 0.9.
            const double shown = leaving ? 1 - std::clamp(entrance.progress, 0.0, 1.0) : entrance.progress;
            // Multiplied with the painter's own opacity, so a fade set by the caller still
            // applies.
            p.setOpacity(p.opacity() * std::clamp(shown, 0.0, 1.0));
            // With reduced motion the stickers still fade, but don't change size.
            if (!reduceMotion) {
                const double scale = 0.6 + 0.4 * shown;
                p.scale(scale, scale);
            }
        }
        p.rotate(i % 2 == 0 ? 6 : -5);
        const QRectF local(-size.width() / 2, -size.height() / 2, size.width(), size.height());
        p.fillPath(QHShapeTokens::capsule(local), QColor::fromRgbF(0.94f, 0.84f, 1.0f));
        drawText(p, local, text, font, Qt::black);
        p.restore();
        // The step uses the untilted height, and a sticker takes its full room while it is still
        // fading, so its neighbours don't move during the motion.
        y += size.height() + 6;
    }
}

} // namespace

// A result outranks listening: as long as the session holds one, its text stays even while the
// user speaks again. A null session counts as having no result.
QString practiceShownText(const PracticeSession *session, PracticeExercise exercise, bool isListening)
{
    const auto result = session ? session->result(exercise) : std::nullopt;
    return result ? result->text : (isListening ? tr("Listening…") : tr("Your words appear here."));
}

void paintPractice(QPainter &p, const QRectF &area, const PracticeSession *session, PracticeExercise exercise,
                   bool isListening, const SceneFrame &frame, StickerEntrance entrance, const PracticeTextChange &change)
{
    const auto result = session ? session->result(exercise) : std::nullopt;
    const QString shown = practiceShownText(session, exercise, isListening);
    const QColor shownColor = result ? ScenePalette::ink : ScenePalette::muted;
    // While the text changes the old one fades out where the new one fades in.
    const double in = std::clamp(change.progress, 0.0, 1.0);
    // A progress of 1 or more means no change is running, and the old text is then neither
    // measured nor drawn.
    const bool changing = change.progress < 1;
    const QColor fromColor = change.fromResult ? ScenePalette::ink : ScenePalette::muted;
    // Draws the old and the new text into the same rectangle with opacities that add up to 1. Both
    // are multiplied with the painter's own opacity, and each is wrapped in save and restore so
    // the second doesn't inherit the first one's.
    const auto drawShown = [&](const QRectF &rect, Qt::Alignment alignment, const QFont &font, const QColor &to,
                               const QColor &from) {
        if (changing) {
            p.save();
            p.setOpacity(p.opacity() * (1 - in));
            drawText(p, rect, change.from, font, from, alignment);
            p.restore();
        }
        p.save();
        p.setOpacity(p.opacity() * (changing ? in : 1.0));
        drawText(p, rect, shown, font, to, alignment);
        p.restore();
    };
    const double width = std::min(360.0, area.width());
    const QFont font = systemFont(13);
    double contentHeight = 0;
    QSizeF incoming, reply;
    // The exercises are handled twice: here for measuring, below for painting. The window's height
    // must be known before the column can be centred, and the sizes used here have to match the
    // insets used there.
    switch (exercise) {
    case PracticeExercise::Message:
        incoming = bubbleSize(incomingMessage(), font, width - 28);
        reply = bubbleSize(shown, font, width - 28);
        if (changing) {
            // The bubble goes from the old text's size to the new one's, along the spring.
            const QSizeF before = bubbleSize(change.from, font, width - 28);
            // Halfway from a text 100 wide to one 200 wide the bubble is 150 wide. Since the
            // window's height follows from the reply, it changes smoothly too.
            reply = QSizeF(before.width() + (reply.width() - before.width()) * change.progress,
                           before.height() + (reply.height() - before.height()) * change.progress);
        }
        contentHeight = std::max(150.0, incoming.height() + 8 + reply.height() + 28);
        break;
    case PracticeExercise::Email: {
        // The body's text is at least 110 high; its padding of 12 comes around that.
        const QSizeF b = wrappedTextSize(font, shown, width - 24);
        // Two header rows of 28 with a line of 1 under each make 58, and the padding adds 24. With
        // a short text the content is therefore 58 + 110 + 24 = 192 high.
        contentHeight = 28 + 1 + 28 + 1 + std::max(110.0, b.height()) + 24;
        break;
    }
    case PracticeExercise::List: {
        const QSizeF b = wrappedTextSize(font, shown, width - 28);
        // 28 of padding, 20 for the heading and 8 below it, then the text; the painting below
        // starts the text at 28 inside the padding for the same heading and gap.
        contentHeight = std::max(160.0, 28 + 20 + 8 + b.height());
        break;
    }
    }
    const double windowHeight = windowTitleHeight + contentHeight;
    const auto tops = column(area, {windowHeight, pillSize.height()}, 18);
    const QRectF window(centredX(area, width), tops[0], width, windowHeight);
    const QString title = exercise == PracticeExercise::Message ? QStringLiteral("Zorur")
        : exercise == PracticeExercise::Email                   ? tr("New Message")
                                                                : noteTitle();
    const QRectF body = paintWindow(p, window, title);
    switch (exercise) {
    case PracticeExercise::Message: {
        const QRectF inner = body.adjusted(14, 14, -14, -14);
        // Placed from the bottom up: the reply sits in the lower right corner and the incoming
        // message 8 above it, so spare height gathers at the top.
        const QRectF replyRect(inner.right() - reply.width(), inner.bottom() - reply.height(), reply.width(), reply.height());
        const QRectF incomingRect(inner.left(), replyRect.top() - 8 - incoming.height(), incoming.width(), incoming.height());
        paintBubble(p, incomingRect, incomingMessage(), font, ScenePalette::ink, ScenePalette::black(0.084), 16.0);
        const QColor fill = result ? ScenePalette::accent : ScenePalette::black(0.048);
        const QColor fromFill = change.fromResult ? ScenePalette::accent : ScenePalette::black(0.048);
        // Only the shape is painted here, with its fill blended between the old and the new state.
        // The text follows separately because its two versions have to cross-fade, inside the same
        // padding as paintBubble() uses.
        paintBubble(p, replyRect, QString(), font, Qt::transparent, changing ? mixColors(fromFill, fill, in) : fill, 16.0);
        // On the accent fill the text needs its own colour, so the general text colours of the
        // other two exercises are not used here.
        drawShown(replyRect.adjusted(12, 8, -12, -8), Qt::AlignLeft | Qt::AlignVCenter, font,
                  result ? ScenePalette::onAccent : ScenePalette::muted,
                  change.fromResult ? ScenePalette::onAccent : ScenePalette::muted);
        break;
    }
    case PracticeExercise::Email: {
        const QFont header = systemFont(12);
        const auto row = [&](double y, const QString &label, const QString &value) {
            const double labelWidth = textSize(header, label).width();
            drawText(p, QRectF(body.left() + 12, y, labelWidth + 1, 28), label, header, ScenePalette::black(0.5), Qt::AlignLeft | Qt::AlignVCenter);
            // The value begins 6 after the label, and the width leaves 12 free on the right: 12 +
            // 6 + 12 make the 30 taken off besides the label.
            drawText(p, QRectF(body.left() + 12 + labelWidth + 6, y, body.width() - 30 - labelWidth, 28), value, header,
                     ScenePalette::ink, Qt::AlignLeft | Qt::AlignVCenter);
            p.fillRect(QRectF(body.left(), y + 28, body.width(), 1), ScenePalette::black(0.1 * 0.3));
        };
        row(body.top(), tr("To:"), QStringLiteral("Dori"));
        row(body.top() + 29, tr("Subject:"), tr("Friday"));
        // 58 is the height of both header rows with their lines, 12 the padding; the second row
        // starts at 29 for the same reason.
        drawShown(QRectF(body.left() + 12, body.top() + 58 + 12, body.width() - 24, body.height() - 58 - 24),
                  Qt::AlignLeft | Qt::AlignTop, font, shownColor, fromColor);
        break;
    }
    case PracticeExercise::List: {
        const QRectF inner = body.adjusted(14, 14, -14, -14);
        drawText(p, QRectF(inner.left(), inner.top(), inner.width(), 20), noteHeading(), systemFont(15, QFont::Bold),
                 ScenePalette::ink, Qt::AlignLeft | Qt::AlignVCenter);
        drawShown(QRectF(inner.left(), inner.top() + 28, inner.width(), inner.height() - 28), Qt::AlignLeft | Qt::AlignTop,
                  font, shownColor, fromColor);
        break;
    }
    }
    // Stickers that are leaving are still painted after the result itself is gone. Coming after
    // the window, they lie over its corner and stick out 14 to the right and above.
    if (result || !entrance.leaving.isEmpty())
        paintStickers(p, QPointF(window.right() + 14, window.top() - 14), result ? result->stickers : QList<PracticeSticker>{},
                      entrance, frame.reduceMotion);
    p.save();
    // The pill keeps its place and is only dimmed while nobody is listening, so the layout is the
    // same in both states.
    p.setOpacity(isListening ? 1.0 : 0.35);
    paintPill(p, QPointF(centredX(area, pillSize.width()), tops[1]), isListening, frame);
    p.restore();
}

void paintPracticeIntro(QPainter &p, const QRectF &area, const std::optional<QString> &keyLabel, const SceneFrame &frame)
{
    // Key frame, gap, arrow, gap and pill, from left to right. The offsets further down are
    // partial sums: the arrow starts at 110 + 18 = 128 and the pill at 128 + 20 + 18 = 166.
    const double rowWidth = 110 + 18 + 20 + 18 + pillSize.width();
    const double windowWidth = std::min(360.0, area.width());
    const double windowHeight = windowTitleHeight + 60;
    const auto tops = column(area, {150, windowHeight}, 26);
    const double left = centredX(area, rowWidth);
    p.save();
    // The pressed key at 0.7 of its size, in its 110 × 150 frame.
    const QRectF keyFrame(left, tops[0], 110, 150);
    // The origin moves to the frame's centre before scaling, and the area given to paintKey() is
    // centred on it. That area is wider than the frame so the captions have room; the key's column
    // of 110 + 22 + 42 = 174 becomes about 122 and fits the 150.
    p.translate(keyFrame.center());
    p.scale(0.7, 0.7);
    paintKey(p, QRectF(-110, -130, 220, 260), keyLabel, 1.0);
    p.restore();
    drawSymbol(p, QRectF(left + 128, tops[0] + 65, 20, 20), QStringLiteral("arrow.right"), ScenePalette::muted, 18);
    paintPill(p, QPointF(left + 166, tops[0] + 75 - pillSize.height() / 2), true, frame);

    const QRectF window(centredX(area, windowWidth), tops[1], windowWidth, windowHeight);
    const QRectF body = paintWindow(p, window, introWindowTitle()).adjusted(14, 14, -14, -14);
    const QString text = introWindowText();
    const QFont font = systemFont(13);
    // The 4 held back are for the cursor, which starts 2 after the text and is 2 wide, so it stays
    // within the body even when the text fills the line.
    const double textWidth = std::min(textSize(font, text).width(), body.width() - 4);
    drawText(p, QRectF(body.left(), body.top(), textWidth + 1, body.height()), text, font, ScenePalette::ink,
             Qt::AlignLeft | Qt::AlignVCenter);
    p.fillRect(QRectF(body.left() + textWidth + 2, body.center().y() - 8, 2, 16), ScenePalette::accent);
}

void paintReady(QPainter &p, const QRectF &area, const QStringList &apps, const SceneFrame &frame)
{
    const auto tops = column(area, {48, pillSize.height(), 18}, 26);
    // Without the check an empty list would give a width of -14. The step of 62 below is one tile
    // and one gap.
    const double rowWidth = apps.isEmpty() ? 0 : apps.size() * 48 + (apps.size() - 1) * 14;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const QRectF tile(centredX(area, rowWidth) + i * 62, tops[0], 48, 48);
        p.fillPath(rounded(tile, 12), ScenePalette::black(0.06));
        drawSymbol(p, tile.adjusted(12, 12, -12, -12), apps[i], ScenePalette::ink, 20);
    }
    p.restore();
    paintPill(p, QPointF(centredX(area, pillSize.width()), tops[1]), true, frame);
    drawText(p, QRectF(area.left(), tops[2], area.width(), 18), tr("Hold your key in any app and talk."), figtree(13, 550),
             ScenePalette::body);
}

// Answers an exercise for exactly the three practice steps. paint() uses the answer without
// checking it, so a step added to its practice cases needs an entry here as well.
std::optional<PracticeExercise> practiceExercise(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::Practice: return PracticeExercise::Message;
    case OnboardingStep::PracticeEmail: return PracticeExercise::Email;
    case OnboardingStep::PracticeList: return PracticeExercise::List;
    default: return std::nullopt;
    }
}

// Tells whether the picture changes through the frame's time alone. Changes that come from inputs
// or from SceneMotion, such as the microphone's bars or the pressed key, don't count, so whoever
// drives those has to ask for repaints itself.
bool isAnimated(OnboardingStep step, const OnboardingSceneInputs &inputs, const SceneFrame &frame)
{
    if (!frame.live())
        return false;
    switch (step) {
    case OnboardingStep::Welcome:
    case OnboardingStep::PracticeIntro:
    case OnboardingStep::Ready: return true;
    // Only the switch's pulse depends on time, and it ends once the permission is granted.
    case OnboardingStep::Permissions: return !inputs.isPermissionGranted;
    case OnboardingStep::Practice:
    case OnboardingStep::PracticeEmail:
    // The pill is what takes the frame here; without a session paint() draws nothing for these
    // steps, so there is nothing to animate either.
    case OnboardingStep::PracticeList: return inputs.isListening && inputs.practice;
    default: return false;
    }
}

// The scene's start time serves as the origin of the permission pulse. Where a motion value is
// absent the real one is used, so a caller without animations can pass an empty motion.
void paint(QPainter &p, const QRectF &area, OnboardingStep step, const OnboardingSceneInputs &inputs,
           const SceneFrame &frame, double sceneStart, const SceneMotion &motion)
{
    switch (step) {
    case OnboardingStep::Welcome: paintWelcome(p, area, frame); break;
    case OnboardingStep::SpeechModel:
        paintSpeechModel(p, area, inputs.downloadProgress, inputs.hasSpeechModel, motion.ring);
        break;
    case OnboardingStep::Permissions:
        paintPermission(p, area, inputs.permissionFocus, inputs.isPermissionGranted, frame, sceneStart, motion.switchOn);
        break;
    case OnboardingStep::DictationKey:
        // The check is needed even when the motion supplies a value: value_or() evaluates its
        // argument in any case, so isPressed() is called every time. Without a key test the scene
        // stays blank.
        if (inputs.keyTest)
            paintKey(p, area, inputs.keyLabel, motion.keyPressed.value_or(inputs.keyTest->isPressed() ? 1.0 : 0.0));
        break;
    case OnboardingStep::Languages: paintLanguages(p, area, languageBubbles()); break;
    case OnboardingStep::Ready: paintReady(p, area, readyApps(), frame); break;
    case OnboardingStep::Microphone:
        // The same holds here: level and state are both read from the monitor, so without one
        // nothing is painted.
        if (inputs.microphone)
            paintMicrophone(p, area, motion.litBars.value_or(inputs.microphone->bars()->lit()), inputs.microphone->state());
        break;
    case OnboardingStep::Practice:
    case OnboardingStep::PracticeEmail:
    case OnboardingStep::PracticeList:
        if (inputs.practice)
            paintPractice(p, area, inputs.practice, *practiceExercise(step), inputs.isListening, frame, motion.stickers,
                          motion.text);
        break;
    case OnboardingStep::PracticeIntro: paintPracticeIntro(p, area, inputs.keyLabel, frame); break;
    }
}

} // namespace qh::StepScenes
