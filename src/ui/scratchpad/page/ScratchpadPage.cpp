#include "ui/scratchpad/page/ScratchpadPage.h"

#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadShortcut.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/controls/TokenLabel.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/scratchpad/page/ScratchpadNoteCard.h"
#include "ui/scratchpad/page/ScratchpadPageLogic.h"
#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

QHTextStyle textStyle(QHFontFamily family, double size, double weight, double lineHeight, double tracking = 0)
{
    QHTextStyle style{QHFontSpec{family, size, weight, false, {}}, lineHeight};
    style.tracking = tracking;
    return style;
}

// "Start new note": a label on a rounded backgroundSecondary fill.
// Not a kit control: QHButton has no label on a backgroundSecondary fill.
class StartButton final : public QAbstractButton {
public:
    explicit StartButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(tr("Start new note"));
        QHPointerModifier::attach(this);
        // Tab reaches it: the kit's ring shows where the keyboard is.
        QHFocusRing::attach(this);
    }
    QSize sizeHint() const override
    {
        return QSize(int(std::ceil(QHTextLayout(text(), textStyle(QHFontFamily::figtree, 15, 600, 20)).idealWidth())) + 32, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::backgroundSecondary.resolve(look));
        QHTextLayout(text(), textStyle(QHFontFamily::figtree, 15, 600, 20)).draw(p, QPointF(16, 8), width() - 32, QHColor::foreground.resolve(look));
        QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
    }
};

// The "i" beside "Add to widget", explaining it in a tooltip.
class WidgetButtonInfo final : public QWidget {
public:
    explicit WidgetButtonInfo(QWidget *parent = nullptr) : QWidget(parent)
    {
        const QString why = tr("Show a Scratchpad button on the widget so you can open notes from anywhere.");
        setAccessibleName(why);
        setFixedSize(16, 16);
        TooltipModifier::attach(this, TooltipContent{why, std::nullopt}, TooltipDelay::immediate, TooltipStyle::standard);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        QHIcon::paint(p, QRectF(0, 0, 16, 16), QHIconName::info, QHColor::foregroundTertiary.resolve(look), QHIcon::Options{16.0, 1.5, false});
    }
};

// The round "Back to top" button: 32 points across, lifted 2 points while hovered (the widget is
// 2 points taller for the lift). Its shadow is a sibling's (ToTopShadow), so the room the
// shadow needs takes no clicks from the list under it.
// Not a kit control: a floating round button over the page's list.
class ToTopButton final : public QAbstractButton {
public:
    explicit ToTopButton(QWidget *parent)
        : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150)), m_lift(new QHAnimator(this, 0))
    {
        setAccessibleName(tr("Back to top"));
        setFixedSize(32, 34);
        QHPointerModifier::attach(this);
        // Tab reaches it once shown: the kit's ring shows where the keyboard is.
        QHFocusRing::attach(this);
        // The lift and the deeper shadow spring in and out with the hover, a short fade of them
        // under reduce motion.
        QObject::connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
            m_lift->animate(hovered ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
            changed();
        });
        QObject::connect(m_lift, &QHAnimator::valueChanged, this, [this] { changed(); });
    }
    std::function<void()> onLookChange;
    bool isHovered() const { return m_hover->isHovered(); }
    // The circle in the button's coordinates, raised by the hover.
    QRectF circle() const { return QRectF(0, 2 - 2 * lift(), 32, 32); }
    // 0 at rest, 1 hovered: how far the circle has risen and its shadow deepened.
    double lift() const { return std::clamp(m_lift->value(), 0.0, 1.0); }

protected:
    bool hitButton(const QPoint &pos) const override
    {
        const QPointF d = QPointF(pos) - QRectF(0, 2, 32, 32).center();
        return d.x() * d.x() + d.y() * d.y() <= 16 * 16;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        const QRectF round = circle();
        p.setPen(Qt::NoPen);
        p.setBrush(QHColor::neutral800.resolve(look));
        p.drawEllipse(round);
        QHIcon::paint(p, round.adjusted(6, 6, -6, -6), QHIconName::arrowUp, QHColor::primaryForeground.resolve(look),
                      QHIcon::Options{20.0, std::nullopt, false});
        QPainterPath ring;
        ring.addEllipse(round.adjusted(1, 1, -1, -1));
        QHFocusRing::paint(p, this, ring);
    }

private:
    void changed()
    {
        update();
        if (onLookChange)
            onLookChange();
    }
    QHHoverTracker *m_hover;
    QHAnimator *m_lift;
};

// The shadow under "Back to top": xs at rest, lg while hovered, following the lift and the fade.
// Takes no clicks.
class ToTopShadow final : public QWidget {
public:
    static constexpr int reach = 30;
    ToTopShadow(ToTopButton *button, QGraphicsOpacityEffect *fade, QWidget *parent)
        : QWidget(parent), m_button(button), m_fade(fade)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void follow()
    {
        setGeometry(m_button->geometry().adjusted(-reach, -reach, reach, reach));
        setVisible(m_button->isVisible());
        stackUnder(m_button);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double shown = m_fade ? m_fade->opacity() : 1;
        QPainterPath shape;
        shape.addEllipse(m_button->circle().translated(reach, reach));
        // The resting shadow gives way to the hovered one as the circle rises.
        const double lift = m_button->lift();
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        if (lift < 1) {
            p.setOpacity(shown * (1 - lift));
            QHShadows::paint(p, shape, QHShadow::xs, look);
        }
        if (lift > 0) {
            p.setOpacity(shown * lift);
            QHShadows::paint(p, shape, QHShadow::lg, look);
        }
    }

private:
    ToTopButton *m_button;
    QPointer<QGraphicsOpacityEffect> m_fade;
};

// The "Recents" bar's background: opaque, with its bottom line.
class RecentsBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        p.fillRect(rect(), QHColor::background.resolve(look));
        p.fillRect(QRectF(0, height() - 1, width(), 1), QHColor::border.resolve(look));
    }
};

// A drawn scratchpad window peeking up from the banner's bottom-right corner: top bar with
// a tab, the note rail and a note. Fixed colours: it looks the same in both appearances.
constexpr QSizeF miniWindowSize(256, 172);

void paintMiniWindow(QPainter &p, const QRectF &frame)
{
    const QColor paper(252, 252, 251), ink(26, 26, 26);
    const QPainterPath shape = QHShapeTokens::roundedRect(frame, 10);
    // Two soft shadows in ink at 0.1: radius 8 lowered 12.8, radius 3.2 lowered 5.1.
    for (const auto &[radius, lowered] : {std::pair{8.0, 12.8}, std::pair{3.2, 5.1}}) {
        const double margin = std::ceil(radius * 2);
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        QImage mask((frame.size() + QSizeF(2 * margin, 2 * margin)).toSize() * dpr, QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        {
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.fillPath(QHShapeTokens::roundedRect(QRectF(QPointF(margin, margin), frame.size()), 10), Qt::black);
        }
        QHShadows::blurAlpha(mask, radius / 2 * dpr);
        p.save();
        p.setOpacity(0.1);
        p.drawImage(frame.topLeft() + QPointF(-margin, lowered - margin), mask);
        p.restore();
    }
    p.save();
    p.fillPath(shape, paper);
    p.setClipPath(shape, Qt::IntersectClip);
    QColor muted = ink;
    muted.setAlphaF(0.7f);
    const auto icon = [&](QHIconName name, double x, double centreY, double size) {
        QHIcon::paint(p, QRectF(x, centreY - size / 2, size, size), name, muted, QHIcon::Options{size, 1.5, false});
    };
    // Top bar, 32 high: ×, rail, the tab, +, and the size button at the far end.
    const double barY = frame.top() + 16;
    double x = frame.left() + 8;
    icon(QHIconName::x, x, barY, 10);
    x += 10 + 8;
    icon(QHIconName::panelLeft, x, barY, 10);
    x += 10 + 8;
    const QHTextStyle tabStyle{QHFontSpec{QHFontFamily::figtree, 9, 600, false, {}}, std::nullopt};
    const QHTextLayout tab(QCoreApplication::translate("qh::ScratchpadBanner", "Untitled"), tabStyle);
    const double tabText = tab.idealWidth();
    tab.draw(p, QPointF(x + 6, barY - tabStyle.lineBoxHeight() / 2), tabText + 1, muted);
    icon(QHIconName::x, x + 6 + tabText + 4, barY, 8);
    x += 6 + tabText + 4 + 8 + 6 + 8;
    icon(QHIconName::plus, x, barY, 10);
    icon(QHIconName::maximize2, frame.right() - 8 - 10, barY, 10);
    // Body: the rail's two tools in a 36-point column, and the note beside them.
    const double bodyY = frame.top() + 32;
    icon(QHIconName::squarePen, frame.left() + (36 - 11) / 2.0, bodyY + 8 + 5.5, 11);
    icon(QHIconName::search, frame.left() + (36 - 11) / 2.0, bodyY + 8 + 11 + 12 + 5.5, 11);
    const QHTextStyle noteStyle{QHFontSpec{QHFontFamily::figtree, 9.62, 550, false, {}}, 12.82};
    QHTextLayout(QCoreApplication::translate("qh::ScratchpadBanner",
                                             "Saturday: tomatoes, basil and the good olive oil. Ask Zorur about the train times "
                                             "before Friday, and book the table for eight."),
                 noteStyle)
        .draw(p, QPointF(frame.left() + 36, bodyY + 8), frame.width() - 36 - 12, ink);
    p.restore();
}

// The fade hanging under the pinned "Recents" bar: the page's background thinning to nothing
// over 48 points. Takes no clicks.
class BarFade final : public QWidget {
public:
    explicit BarFade(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor background = QHColor::background.resolve(AppAppearanceAnchor::appearanceOf(this));
        QColor clear = background;
        clear.setAlpha(0);
        QLinearGradient fade(QPointF(0, 0), QPointF(0, height()));
        fade.setColorAt(0, background);
        fade.setColorAt(1, clear);
        p.fillRect(rect(), fade);
    }
};

} // namespace

// ---- banner -------------------------------------------------------------------------------------

ScratchpadBanner::ScratchpadBanner(std::function<void()> onStart, QWidget *parent) : QWidget(parent), m_onStart(std::move(onStart))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    // The kit's wrapping text: each of its lines stands on the style's line (44, 20), where a
    // plain label would put them the font's own height apart.
    auto *title = new QHMarkdownText(tr("For quick thoughts you want to come back to"),
                                     textStyle(QHFontFamily::garamond, 36, 400, 44, -1.44), 400);
    title->setColor(QHColor::lumen);
    title->setMaximumWidth(700);
    title->setHeading(true);
    auto *body = new QHMarkdownText(tr("A list for later, a message to polish before you send it, an idea to talk through. Your notes stay on this "
                                       "computer, ready when you are."),
                                    textStyle(QHFontFamily::figtree, 15, 400, 20), 400);
    body->setColor(QHColor::lumen);
    body->setMaximumWidth(520);
    texts->addWidget(title);
    texts->addWidget(body);
    column->addLayout(texts);
    auto *start = new StartButton(this);
    connect(start, &QAbstractButton::clicked, this, [this] {
        if (m_onStart)
            m_onStart();
    });
    column->addSpacing(8 - 24 + 24);
    column->addWidget(start, 0, Qt::AlignLeft);
}

void ScratchpadBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const qreal W = width(), H = height();
    const QPainterPath clip = QHShapeTokens::roundedRect(QRectF(rect()), 16);
    p.setClipPath(clip);
    p.fillRect(rect(), QColor(18, 12, 8));
    const struct {
        QColor colour;
        qreal opacity;
        QPointF centre;
        qreal radius;
    } glows[] = {{QColor(138, 90, 43), 0.85, {0.62 * W, 0.35 * H}, 0.5 * W},
                 {QColor(107, 68, 35), 0.8, {0.15 * W, 0.1 * H}, 0.4 * W},
                 {QColor(58, 36, 20), 0.9, {0.9 * W, H}, 0.35 * W}};
    for (const auto &glow : glows) {
        QRadialGradient gradient(glow.centre, glow.radius);
        QColor from = glow.colour;
        from.setAlphaF(float(glow.opacity));
        QColor to = glow.colour;
        to.setAlphaF(0);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        p.fillRect(rect(), gradient);
    }
    for (const ScratchpadPageLogic::BannerNote &note : ScratchpadPageLogic::bannerNotes()) {
        p.save();
        p.translate(note.x * W, note.y * H);
        p.rotate(note.angle);
        const qreal s = note.size;
        QColor paper(243, 217, 168);
        paper.setAlphaF(float(0.07 + 0.1 * note.shade));
        p.fillPath(QHShapeTokens::roundedRect(QRectF(-s / 2, -s / 2, s, s), 4), paper);
        QColor ink(42, 26, 14);
        ink.setAlphaF(0.18f);
        for (int k = 1; k <= 4; ++k)
            p.fillRect(QRectF(-s / 2 + 0.12 * s, -s / 2 + k * s / 5, 0.7 * s, 1), ink);
        p.restore();
    }
    QLinearGradient vignette(QPointF(0, 0.5 * H), QPointF(0.8 * W, 0.5 * H));
    vignette.setColorAt(0, QColor(0, 0, 0, 128));
    vignette.setColorAt(0.5, QColor(0, 0, 0, 38));
    vignette.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), vignette);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor dark(0, 0, 0, 20), light(255, 255, 255, 13);
    for (const ScratchpadPageLogic::Grain &g : ScratchpadPageLogic::bannerGrain(W, H))
        p.fillRect(QRectF(g.x * W, g.y * H, 1, 1), g.dark ? dark : light);
    p.setRenderHint(QPainter::Antialiasing);
    // The miniature shows only on a banner wide enough for it, 45 in from the right edge and
    // lowered 95 so that only its top rises above the bottom edge.
    if (W >= 720)
        paintMiniWindow(p, QRectF(QPointF(W - 45 - miniWindowSize.width(), H - miniWindowSize.height() + 95), miniWindowSize));
    p.setClipping(false);
    if (look == QHAppearance::dark || look == QHAppearance::darkHighContrast) {
        p.setPen(QPen(QHColor::border.resolve(look), 1));
        p.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16));
    }
}

// ---- page ---------------------------------------------------------------------------------------

ScratchpadPage::ScratchpadPage(ScratchpadPageServices services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Scratchpad"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scroll);

    m_content = new QWidget;
    auto *contentLayout = new QHBoxLayout(m_content);
    contentLayout->setContentsMargins(40, 40, 40, 40);
    m_column = new QWidget(m_content);
    contentLayout->addStretch(1);
    contentLayout->addWidget(m_column);
    contentLayout->addStretch(1);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the page's name and "Beta"; then the widget's Scratchpad button and the shortcut
    // that opens the scratchpad, which the pill lets the user change.
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *titleGroup = new QHBoxLayout;
    titleGroup->setSpacing(8);
    // The kit's labels stand on their styles' lines (32, 20), not on the fonts' heights.
    auto *title = new TokenLabel(tr("Scratchpad"), QHColor::foreground);
    title->setTextStyle(textStyle(QHFontFamily::figtree, 24, 600, 32));
    title->setHeading(true);
    titleGroup->addWidget(title);
    titleGroup->addWidget(new QHBadge(tr("Beta"), QHBadge::Variant::dark));
    header->addLayout(titleGroup);
    // At least 16 between the groups and 16 beside the spacer on each side: 48 in all, however
    // narrow the column. The box layout puts its spacing only between the groups, not beside a
    // spacer, so the spacer takes the other 32 itself, and never less.
    header->addSpacerItem(new QSpacerItem(32, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    if (m_services.preferences) {
        auto *controls = new QHBoxLayout;
        controls->setSpacing(8);
        auto *addLabel = new TokenLabel(tr("Add to widget"), QHColor::foregroundSecondary);
        addLabel->setTextStyle(textStyle(QHFontFamily::figtree, 15, 400, 20));
        controls->addWidget(addLabel);
        controls->addWidget(new WidgetButtonInfo);
        auto *toggle = new QHSwitch(QString());
        toggle->setLabelHidden(true);
        toggle->setAccessibleName(tr("Add to widget"));
        toggle->setCheckable(true);
        toggle->setChecked(m_services.preferences->showsWidgetButton());
        ScratchpadPreferences *preferences = m_services.preferences;
        connect(toggle, &QAbstractButton::toggled, this, [preferences](bool on) { preferences->setShowsWidgetButton(on); });
        controls->addWidget(toggle);
        m_pill = new ScratchpadShortcutPill(preferences->shortcutBinding(), m_services.dialogs);
        controls->addWidget(m_pill);
        header->addLayout(controls);
    }
    column->addLayout(header);
    column->addSpacing(24);
    column->addWidget(new ScratchpadBanner([this] {
        if (m_services.toggleScratchpad)
            m_services.toggleScratchpad();
    }));
    column->addSpacing(24);

    // The bar keeps a slot of its height in the column and stands over the page itself, so it
    // can stay at the top edge while the rows scroll under it.
    auto *bar = new RecentsBar(this);
    m_bar = bar;
    auto *barLayout = new QHBoxLayout(bar);
    // The bottom line lies over the title's lower padding: it adds no height.
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(4);
    auto *recents = new TokenLabel(tr("Recents"), QHColor::foreground);
    recents->setTextStyle(textStyle(QHFontFamily::figtree, 15, 600, 20));
    recents->setHeading(true);
    recents->setContentsMargins(0, 12, 0, 12);
    barLayout->addWidget(recents);
    barLayout->addStretch(1);
    m_search = new QHExpandingSearchField(tr("Search your notes"), tr("Search (Ctrl+F)"), 200);
    m_search->setOnMoveDown([this] {
        setFocus(Qt::OtherFocusReason);
        moveCursor(+1);
    });
    connect(m_search, &QHExpandingSearchField::textChanged, this, &ScratchpadPage::setQuery);
    barLayout->addWidget(m_search);
    auto *newNote = new ScratchpadIconButton(QHIconName::plus, tr("New note"), 28, 16);
    TooltipModifier::attach(newNote, {tr("New note (Ctrl+N)"), std::nullopt});
    connect(newNote, &QAbstractButton::clicked, this, [this] {
        if (m_services.toggleScratchpad)
            m_services.toggleScratchpad();
    });
    barLayout->addWidget(newNote);
    m_newNote = newNote;
    m_barSlot = new QWidget;
    m_barSlot->setFixedHeight(bar->sizeHint().height());
    m_barSlot->installEventFilter(this);
    column->addWidget(m_barSlot);
    column->addSpacing(8);
    m_rows = new QVBoxLayout;
    // 16 between rows, 4 between a card and its notices: render() puts the spacing in.
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    column->addStretch(1);
    m_scroll->setWidget(m_content);

    m_barFade = new BarFade(this);
    m_barFade->hide();
    m_content->installEventFilter(this);

    auto *toTop = new ToTopButton(this);
    m_toTop = toTop;
    m_toTop->hide();
    auto *toTopFade = new QGraphicsOpacityEffect(m_toTop);
    toTopFade->setOpacity(0);
    m_toTop->setGraphicsEffect(toTopFade);
    auto *toTopShadow = new ToTopShadow(toTop, toTopFade, this);
    m_toTopShadow = toTopShadow;
    toTop->onLookChange = [toTopShadow] { toTopShadow->follow(); };
    m_toTopOpacity = new QHAnimator(this, 0);
    connect(m_toTopOpacity, &QHAnimator::valueChanged, this, [this, toTopFade, toTopShadow](double opacity) {
        toTopFade->setOpacity(opacity);
        // Pressed from the keyboard it fades out under the keyboard: the page's list, now at its
        // top, takes the focus rather than whatever follows in the window.
        if (opacity <= 0 && holdsFocus(m_toTop))
            setFocus(Qt::OtherFocusReason);
        m_toTop->setVisible(opacity > 0);
        toTopShadow->follow();
    });
    m_scrollMotion = new QHAnimator(this, 0);
    connect(m_scrollMotion, &QHAnimator::valueChanged, this, [this](double value) { m_scroll->verticalScrollBar()->setValue(int(std::lround(value))); });
    connect(static_cast<QAbstractButton *>(m_toTop), &QAbstractButton::clicked, this, [this] { scrollTo(0, 0.18445); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScratchpadPage::scrolled);

    // Ctrl+N from anywhere in the window while the page shows, as its New note button; Ctrl+F is
    // the search field's own.
    auto *newShortcut = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(newShortcut, &QShortcut::activated, this, [this] {
        if (m_services.toggleScratchpad)
            m_services.toggleScratchpad();
    });

    // The keyboard coming to the list or leaving it moves the reader's focus to or off the
    // cursor's card; after the widget's own focus event, so the card is what the reader is left on.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        QMetaObject::invokeMethod(this, &ScratchpadPage::syncReaderFocus, Qt::QueuedConnection);
    });

    if (ScratchpadLibrary *library = m_services.library) {
        for (auto signal : {&ScratchpadLibrary::notesChanged, &ScratchpadLibrary::isLoadedChanged, &ScratchpadLibrary::failedDeletionsChanged,
                            &ScratchpadLibrary::failedMetadataChanged})
            connect(library, signal, this, &ScratchpadPage::render);
        connect(library, &ScratchpadLibrary::loadFailedChanged, this, &ScratchpadPage::render);
        ScratchpadLibrary::startLoading(library);
    }
    render();
}

ScratchpadPage::~ScratchpadPage() = default;

QList<ScratchpadNote> ScratchpadPage::filteredNotes() const
{
    return m_services.library ? ScratchpadPageLogic::filteredNotes(m_services.library->notes(), m_query) : QList<ScratchpadNote>();
}

QList<ScratchpadNoteCard *> ScratchpadPage::cards() const
{
    return m_column->findChildren<ScratchpadNoteCard *>();
}

void ScratchpadPage::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    render();
}

void ScratchpadPage::render()
{
    // A note's card stays while the note is listed: typing in one note publishes the library,
    // and every card keeps a press, the pointer's hover and the focus. So do the notices
    // under them while their failure stands, and the line that says nothing was found.
    QHash<QUuid, ScratchpadNoteCard *> kept;
    QHash<NoticeKey, ScratchpadNoteFailureNotice *> keptNotices = std::exchange(m_notices, {});
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            if (auto *card = qobject_cast<ScratchpadNoteCard *>(w))
                kept.insert(card->note().id, card);
            else if (w != m_loadStatus && w != m_noNotes && !qobject_cast<ScratchpadNoteFailureNotice *>(w))
                w->deleteLater();
        }
        delete item;
    }
    const auto addRow = [this](QWidget *row) {
        if (m_rows->count() > 0)
            m_rows->addSpacing(16);
        m_rows->addWidget(row);
    };
    ScratchpadLibrary *library = m_services.library;
    const bool loaded = library && library->isLoaded();
    if (library && !m_loadStatus)
        m_loadStatus = new ScratchpadLibraryLoadStatus(*library, m_column);
    if (m_loadStatus) {
        // The keyboard on the load status (a Retry pressed, the spinner after it) comes back to
        // the page's list once the notes are in, not along the window as the status hides.
        if (loaded && holdsFocus(m_loadStatus))
            setFocus(Qt::OtherFocusReason);
        m_loadStatus->setVisible(!loaded);
        if (!loaded)
            addRow(m_loadStatus);
    }
    const QList<ScratchpadNote> notes = filteredNotes();
    const bool nothingFound = notes.isEmpty() && loaded;
    if (nothingFound && !m_noNotes) {
        auto *empty = new TokenLabel(tr("No notes found"), QHColor::neutral500);
        empty->setTextStyle(textStyle(QHFontFamily::figtree, 15, 400, 20));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 48, 0, 48);
        m_noNotes = empty;
    }
    if (m_noNotes) {
        if (nothingFound)
            addRow(m_noNotes);
        m_noNotes->setVisible(nothingFound);
    }
    const QSet<QUuid> failedDeletions = library ? library->failedDeletions() : QSet<QUuid>();
    const QSet<QUuid> failedMetadata = library ? library->failedMetadata() : QSet<QUuid>();
    for (const ScratchpadNote &note : notes) {
        // A card whose note changed (pinned, renamed, its text saved) shows it in place and
        // takes its new place in the order, still the same card.
        ScratchpadNoteCard *card = kept.take(note.id);
        if (card)
            card->setNote(note);
        else {
            card = new ScratchpadNoteCard(note, m_services.dialogs);
            // A card the keyboard is on (tabbed to, or clicked) would take Up and Down to move the
            // focus; they move the page's cursor.
            card->installEventFilter(this);
            for (QAbstractButton *button : card->findChildren<QAbstractButton *>())
                button->installEventFilter(this);
        }
        card->setIsCursor(m_cursor == note.id);
        const QUuid id = note.id;
        const bool pinned = note.pinned;
        card->onOpen = [this, id] {
            if (m_services.openNote)
                m_services.openNote(id);
        };
        card->onPin = [this, id, pinned] {
            if (m_services.library)
                m_services.library->setPinned(!pinned, id);
        };
        // Run from the card's confirmation, which can outlast the page (another page shown
        // meanwhile): the deletion the user confirmed goes ahead without it.
        card->onDelete = [deleteNote = m_services.deleteNote, id] {
            if (deleteNote)
                deleteNote(id);
        };
        addRow(card);
        // The window's own notices, 4 under the card, the delete one first.
        const auto notice = [&](ScratchpadNoteFailureNotice::Operation operation, std::function<void()> retry) {
            const NoticeKey key{id, int(operation)};
            ScratchpadNoteFailureNotice *shown = keptNotices.take(key);
            if (!shown)
                shown = new ScratchpadNoteFailureNotice(operation, std::move(retry));
            m_notices.insert(key, shown);
            m_rows->addSpacing(4);
            m_rows->addWidget(shown, 0, Qt::AlignLeft);
            shown->show();
        };
        if (failedDeletions.contains(id))
            notice(ScratchpadNoteFailureNotice::Operation::Delete, [this, id] {
                if (m_services.deleteNote)
                    m_services.deleteNote(id);
            });
        if (failedMetadata.contains(id))
            notice(ScratchpadNoteFailureNotice::Operation::Save, [this, id] {
                if (m_services.library)
                    m_services.library->retryFailedMetadata(id);
            });
    }
    // Tab goes through the rows in the order they show, from New note on: a card that moved
    // (pinned) or came later (a new note) would otherwise keep the place it was made in.
    QWidget *previous = m_newNote;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget *row = m_rows->itemAt(i)->widget();
        if (!row)
            continue;
        QList<QWidget *> stops;
        if (row->focusPolicy() & Qt::TabFocus)
            stops << row;
        for (QWidget *child : row->findChildren<QWidget *>())
            if (child->focusPolicy() & Qt::TabFocus)
                stops << child;
        for (QWidget *stop : std::as_const(stops)) {
            if (previous->nextInFocusChain() != stop) // mostly in place already: a publish per keystroke
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
    // Before a card goes: a reader on it is moved first.
    syncReaderFocus();
    for (ScratchpadNoteCard *gone : std::as_const(kept)) {
        // Possibly the card whose button asked for this: it goes once that is done.
        gone->hide();
        gone->deleteLater();
    }
    for (ScratchpadNoteFailureNotice *gone : std::as_const(keptNotices)) {
        gone->hide();
        gone->deleteLater();
    }
}

void ScratchpadPage::moveCursor(int step)
{
    QList<QUuid> ids;
    for (const ScratchpadNote &note : filteredNotes())
        ids.append(note.id);
    const auto moved = ScratchpadPageLogic::movedCursor(ids, m_cursor, step);
    if (moved == m_cursor)
        return;
    m_cursor = moved;
    for (ScratchpadNoteCard *card : cards())
        card->setIsCursor(m_cursor == card->note().id);
    syncReaderFocus();
    revealCursor();
}

void ScratchpadPage::syncReaderFocus()
{
    // The list is the page itself and its cards with their corner buttons; the search field
    // and the header's controls are not.
    QWidget *const focus = QApplication::focusWidget();
    bool keysInList = focus == this;
    for (QWidget *at = focus; at && at != this && !keysInList; at = at->parentWidget())
        keysInList = qobject_cast<ScratchpadNoteCard *>(at) && isAncestorOf(at);
    ScratchpadNoteCard *on = nullptr;
    if (keysInList && m_cursor)
        for (ScratchpadNoteCard *card : cards())
            if (card->note().id == *m_cursor && m_rows->indexOf(card) >= 0)
                on = card;
    if (on == m_readerFocus)
        return;
    // The card left goes first, so the one the keys are on now is heard last.
    const bool left = m_readerFocus;
    if (m_readerFocus)
        m_readerFocus->setReaderFocus(false);
    m_readerFocus = on;
    if (on) {
        on->setReaderFocus(true);
    } else if (left && keysInList && QAccessible::isActive()) {
        // The cursor's card left the list (a search, a deletion) with the keyboard still in it:
        // the reader goes back to what holds the keyboard, not left on a card that is gone.
        QAccessibleEvent event(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

bool ScratchpadPage::openCursorNote()
{
    if (!m_cursor)
        return false;
    if (m_services.openNote)
        m_services.openNote(*m_cursor);
    return true;
}

void ScratchpadPage::revealCursor()
{
    for (ScratchpadNoteCard *card : cards()) {
        if (m_cursor == card->note().id) {
            // The least scrolling that shows the card, glided to.
            QScrollBar *bar = m_scroll->verticalScrollBar();
            const int from = bar->value();
            m_scroll->ensureWidgetVisible(card, 0, 0);
            int to = bar->value();
            // Scrolled past its place, the "Recents" bar stands over the top edge: a card the
            // cursor goes up to comes to rest below it, not under it.
            const int cardTop = card->mapTo(m_content, QPoint(0, 0)).y();
            const int covered = m_bar ? m_bar->height() : 0;
            if (cardTop - to < covered)
                to = std::max(bar->minimum(), cardTop - covered);
            bar->setValue(from);
            scrollTo(to, 0.07905);
            return;
        }
    }
}

void ScratchpadPage::scrollTo(int value, double response)
{
    // A critically damped spring; under reduce motion the page jumps.
    m_scrollMotion->setValue(m_scroll->verticalScrollBar()->value());
    m_scrollMotion->animate(value, QHAnimation::spring(response, 1), QHReducedMotion::Instant);
}

void ScratchpadPage::placeBar()
{
    if (!m_bar || !m_barSlot || !m_barFade || !m_toTop || !m_toTopShadow)
        return;
    const QPoint slot = m_barSlot->mapTo(this, QPoint(0, 0));
    const int top = m_scroll->mapTo(this, QPoint(0, 0)).y();
    m_barStuck = slot.y() - top <= 0.5;
    m_bar->setGeometry(slot.x(), std::max(slot.y(), top), m_barSlot->width(), m_barSlot->height());
    m_bar->show();
    m_bar->raise();
    m_barFade->setGeometry(slot.x(), m_bar->geometry().bottom() + 1, m_barSlot->width(), m_barFade->height());
    m_barFade->setVisible(m_barStuck);
    m_barFade->raise();
    if (m_toTop->isVisible()) {
        m_toTop->raise();
        static_cast<ToTopShadow *>(m_toTopShadow)->follow();
    }
}

void ScratchpadPage::scrolled()
{
    placeBar();
    const bool shows = ScratchpadPageLogic::showsScrollToTop(m_scroll->verticalScrollBar()->value());
    if (shows == m_toTopShown)
        return;
    m_toTopShown = shows;
    // Comes and goes with a fade; hidden once faded out, so it takes no clicks.
    if (shows) {
        m_toTop->show();
        m_toTop->raise();
        static_cast<ToTopShadow *>(m_toTopShadow)->follow();
    }
    m_toTopOpacity->animate(shows ? 1 : 0, QHMotion::ease150(), QHReducedMotion::Fade);
}

bool ScratchpadPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched != m_barSlot && watched != m_content) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && !(key->modifiers() & ~Qt::KeypadModifier)) {
            moveCursor(key->key() == Qt::Key_Down ? +1 : -1);
            return true;
        }
        return false;
    }
    // The bar follows its slot whenever the column lays out or the content moves.
    if ((watched == m_barSlot || watched == m_content) && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeBar();
    return QWidget::eventFilter(watched, event);
}

void ScratchpadPage::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (isLetterCommand(*event, u'j') || event->key() == Qt::Key_Down)
        moveCursor(+1);
    else if (isLetterCommand(*event, u'k') || event->key() == Qt::Key_Up)
        moveCursor(-1);
    else if (isLetterCommand(*event, u'c')) {
        if (m_services.toggleScratchpad)
            m_services.toggleScratchpad();
    } else if (text == u"/")
        m_search->setSearching(true);
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && openCursorNote())
        ;
    else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ScratchpadPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown, not its window restored from minimised (a spontaneous show): the field the user was
    // in keeps the keyboard.
    if (!event->spontaneous())
        setFocus(Qt::OtherFocusReason);
}

void ScratchpadPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}

void ScratchpadPage::placeColumn()
{
    m_column->setFixedWidth(int(ScratchpadPageLogic::columnWidth(width())));
    placeBar();
    m_toTop->move(width() - 48 - 32, height() - 24 - 34);
    static_cast<ToTopShadow *>(m_toTopShadow)->follow();
}

} // namespace qh

#include "moc_ScratchpadPage.cpp"
