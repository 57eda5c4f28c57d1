#include "ui/meetings/notepad/NotepadRecordPill.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/QHShortcut.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace qh {

namespace {

constexpr double kHeight = 48;
constexpr double kMenuWidth = 180;

const QHTextStyle &labelStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 15, 600, false, {}}, 20};
    return style;
}

// The main button's label: the square (or the resume glyph) and its word, painted flat.
// Not a kit control: one part of the record pill, drawn flat on the pill's surface.
class PillMainButton final : public QAbstractButton {
public:
    explicit PillMainButton(QWidget *parent) : QAbstractButton(parent)
    {
        QHPointerModifier::attach(this);
        // Tab stops here: the keyboard's place shows as the kit's ring.
        setFocusPolicy(Qt::TabFocus);
        QHFocusRing::attach(this);
    }
    void setPaused(bool paused)
    {
        m_paused = paused;
        // The label is drawn, not set as the button's text: a text set tells a screen reader the
        // name again beside the rename below, so each turn was heard twice.
        m_label = paused ? NotepadRecordPill::tr("Resume") : NotepadRecordPill::tr("Stop");
        // Renamed only on a change: each rename is told to a screen reader.
        if (const QString name = paused ? NotepadRecordPill::tr("Resume notes") : NotepadRecordPill::tr("Stop notes");
            accessibleName() != name)
            setAccessibleName(name);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(labelStyle().font());
        const double glyph = m_paused ? QHIcon::defaultSize : 13;
        return QSize(int(std::ceil(16 + glyph + 8 + metrics.horizontalAdvance(m_label) + 6)), int(kHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        const QColor live = QHColor::live.resolve(look);
        double x = 16;
        if (m_paused) {
            const double size = QHIcon::defaultSize;
            QHIcon::paint(p, QRectF(x, (height() - size) / 2, size, size), QHIconName::disc2, live);
            x += size;
        } else {
            const QPainterPath square = QHShapeTokens::roundedRect(QRectF(x, (height() - 13) / 2.0, 13, 13), 2);
            p.fillPath(square, live);
            x += 13;
        }
        x += 8;
        p.setFont(labelStyle().font());
        p.setPen(QHColor::foreground.resolve(look));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(ring, ring.height() / 2));
    }

private:
    bool m_paused = false;
    QString m_label;
};

// Not a kit control: one part of the record pill, drawn flat on the pill's surface.
class PillChevronButton final : public QAbstractButton {
public:
    explicit PillChevronButton(QWidget *parent) : QAbstractButton(parent)
    {
        QHPointerModifier::attach(this);
        setFocusPolicy(Qt::TabFocus);
        QHFocusRing::attach(this);
        setAccessibleName(NotepadRecordPill::tr("Recording options"));
    }
    QSize sizeHint() const override { return QSize(28 + 6, int(kHeight)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(p, QRectF(0, 0, 28, height()), QHIconName::chevronDown,
                      QHColor::neutral500.resolve(AppAppearanceAnchor::appearanceOf(this)), QHIcon::Options{14, 2.25, false});
        QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(2, 8, 24, height() - 16), 8));
    }
};

} // namespace

NotepadRecordPill::NotepadRecordPill(MeetingNotepadStatus status, MeetingNotepadActions actions, QWidget *parent,
                                     const Clock &clock)
    : QWidget(parent)
    , m_status(std::move(status))
    , m_actions(std::move(actions))
{
    setAttribute(Qt::WA_Hover);
    // The fill and the border turn together with the 150 ms ease.
    m_hover = new QHHoverTracker(this, QHHoverMotion::Ease150, clock);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *main = new PillMainButton(this);
    m_main = main;
    m_chevron = new PillChevronButton(this);
    row->addWidget(m_main);
    row->addWidget(m_chevron);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_main, &QAbstractButton::clicked, this, &NotepadRecordPill::pressMain);
    // Ctrl+Return anywhere in the notepad's window, as the main button's own key.
    auto *shortcut = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, this, &NotepadRecordPill::pressMain);
    auto *enter = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(enter, &QShortcut::activated, this, &NotepadRecordPill::pressMain);

    m_menu = new QHPopoverAnchor(m_chevron, QHPopoverAlignment::Leading, kMenuWidth, {});
    m_menu->setAllowsOutsideInteraction(false);
    m_menu->setMenu([this] { return QHPopoverPresentation::Menu{menuItems(), 0, false, std::nullopt}; });
    connect(m_chevron, &QAbstractButton::clicked, this, [this] { setShowsMenu(!showsMenu()); });
    refresh();
}

void NotepadRecordPill::setStatus(const MeetingNotepadStatus &status)
{
    if (status.phase == m_status.phase) {
        m_status = status;
        return;
    }
    m_status = status;
    refresh();
}

void NotepadRecordPill::refresh()
{
    static_cast<PillMainButton *>(m_main)->setPaused(m_status.phase == MeetingNotepadStatus::Phase::Paused);
    adjustSize();
    update();
    // An open menu offers what the recording can do now: its rows are made again and shown
    // under the same menu (the anchor's presentation is the centre's root while it is open).
    if (!showsMenu())
        return;
    QHPopoverCenter *popovers = QHOverlayHost::popoversOf(this);
    if (!popovers || !popovers->current() || !popovers->current()->menu)
        return;
    QHPopoverPresentation shown = *popovers->current();
    shown.menu->items = menuItems();
    popovers->present(std::move(shown));
}

void NotepadRecordPill::pressMain()
{
    if (m_status.phase == MeetingNotepadStatus::Phase::Paused)
        m_actions.resume();
    else
        m_actions.stop();
}

QList<QHMenuItem> NotepadRecordPill::menuItems() const
{
    QList<QHMenuItem> items;
    const bool paused = m_status.phase == MeetingNotepadStatus::Phase::Paused;
    // The actions are read when a row is chosen, so a later setActions still reaches the menu.
    if (paused)
        items << QHMenuItem{QHMenuItem::Action{QStringLiteral("resume"), tr("Resume"), QStringLiteral("disc2"), {}, {}, false, true,
                                               [this] { m_actions.resume(); }}};
    else
        items << QHMenuItem{QHMenuItem::Action{QStringLiteral("pause"), tr("Pause"), QStringLiteral("pause"), {}, {}, false, true,
                                               [this] { m_actions.pause(); }}};
    items << QHMenuItem{QHMenuItem::Action{QStringLiteral("stop"), tr("Stop"), QStringLiteral("square"), {}, {}, false, true,
                                           [this] { m_actions.stop(); }}};
    return items;
}

bool NotepadRecordPill::showsMenu() const { return m_menu->isPresented(); }
void NotepadRecordPill::setShowsMenu(bool shows) { m_menu->setPresented(shows); }

QSize NotepadRecordPill::sizeHint() const
{
    return QSize(m_main->sizeHint().width() + m_chevron->sizeHint().width(), int(kHeight));
}

bool NotepadRecordPill::isHovered() const
{
    return m_hover->isHovered();
}

double NotepadRecordPill::hoverProgress() const
{
    return m_hover->progress();
}

void NotepadRecordPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const double h = hoverProgress();
    p.fillPath(capsule, mixColors(QHColor::shadeWhite.resolve(look), QHColor::backgroundTertiary.resolve(look), h));
    QColor live = QHColor::live.resolve(look);
    live.setAlphaF(live.alphaF() * 0.6);
    p.setPen(QPen(mixColors(QHColor::border.resolve(look), live, h), 1));
    p.drawPath(capsule);
}

} // namespace qh

#include "moc_NotepadRecordPill.cpp"
