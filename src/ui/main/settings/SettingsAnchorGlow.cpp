/*
 * Pulses a highlight behind a settings row while the menu-bar manager's settings focus names the
 * row's anchor. follow() turns a focus change into a run through the states, fade() ends a rising
 * one, and the animator's value is copied into the layer, which paints it as opacity. Apart from
 * that, place() decides which ancestor holds the layer and where, and eventFilter() calls it again
 * when the row or a widget between them moves, resizes, shows or is reparented. The constructor
 * calls place() before follow(), so a pulse that starts at once already has a layer.
 */
#include "ui/main/settings/SettingsAnchorGlow.h"

#include "shell/MenuBarManager.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRect>

namespace qh {

namespace {
const char *anchorProperty = "qhSettingsAnchor";

class GlowLayer final : public QWidget {
public:
    explicit GlowLayer(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (opacity <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(std::min(1.0, opacity));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, QHColor::focusGlow.resolve(QHDrawContext::of(this).appearance));
    }
};
} // namespace

SettingsAnchorGlow::SettingsAnchorGlow(QWidget *row, SettingsAnchor anchor, MenuBarManager &focus, Clock &clock)
    : QObject(row), m_row(row), m_anchor(anchor), m_focus(&focus), m_clock(clock)
{
    row->setProperty(anchorProperty, int(anchor));
    m_value = new QHAnimator(row, 0, clock);
    connect(m_value, &QHAnimator::valueChanged, this, [this](double v) {
        if (auto *layer = static_cast<GlowLayer *>(m_layer.data())) {
            layer->opacity = v;
            layer->update();
        }
        // Only a fade ends at zero: a rising glow may report 0 too and must stay Rising.
        if (m_state == State::Fading && v <= 0)
            m_state = State::Idle;
    });
    row->installEventFilter(this);
    connect(&focus, &MenuBarManager::settingsFocusChanged, this, &SettingsAnchorGlow::follow);
    place();
    follow();
}

SettingsAnchorGlow::~SettingsAnchorGlow()
{
    // The layer is a child of an ancestor, not of the row, so it would outlive the row. If that
    // ancestor went first, the pointer is already null and the delete does nothing.
    delete m_layer.data();
}

double SettingsAnchorGlow::glow() const
{
    return m_value->value();
}

double SettingsAnchorGlow::glowTarget() const
{
    return m_value->target();
}

QWidget *SettingsAnchorGlow::rowFor(const QWidget *root, SettingsAnchor anchor)
{
    for (QWidget *child : root->findChildren<QWidget *>()) {
        const QVariant value = child->property(anchorProperty);
        // Without isValid() a widget lacking the property would read as 0 and match an anchor
        // whose value is 0.
        if (value.isValid() && value.toInt() == int(anchor))
            return child;
    }
    return nullptr;
}

void SettingsAnchorGlow::follow()
{
    const bool matches = m_focus && m_focus->settingsFocus() == m_anchor;
    // A repeated signal with the same outcome neither restarts nor cuts a pulse.
    if (matches == m_matches)
        return;
    m_matches = matches;
    m_wait.reset();
    if (!matches) {
        // A run cut short: a rising glow still fades out, a still one goes at once.
        if (m_state == State::Rising)
            fade();
        else if (m_state == State::Still) {
            m_value->setValue(0);
            m_state = State::Idle;
        }
        return;
    }
    const bool reduceMotion = env::value(m_row.data(), qhReduceMotion);
    if (reduceMotion) {
        m_state = State::Still;
        m_value->setValue(1);
        m_wait = m_clock.callAfter(std::chrono::milliseconds(2400), this, [this] {
            m_value->setValue(0);
            m_state = State::Idle;
        });
        return;
    }
    m_state = State::Rising;
    m_value->animate(1, QHMotion::settingsGlowIn(), QHReducedMotion::Instant);
    m_wait = m_clock.callAfter(std::chrono::milliseconds(360), this, [this] { fade(); });
}

void SettingsAnchorGlow::fade()
{
    m_state = State::Fading;
    m_value->animate(0, QHMotion::settingsGlowOut(), QHReducedMotion::Instant);
    // If the value is already 0 here, no later valueChanged need come to end the fade.
    if (m_value->value() <= 0)
        m_state = State::Idle;
}

void SettingsAnchorGlow::place()
{
    if (!m_row)
        return;
    // The highlight reaches beyond the row into the card's padding. A row wrapped in a box of
    // its own (a row with a panel under it) would have it clipped to the box, so it lives in the
    // nearest ancestor with room for it, under the branch that holds the row.
    QWidget *host = m_row->parentWidget();
    QWidget *branch = m_row;
    QRect grown;
    // Example: a 400 × 40 row filling its box needs (-12, -8, 424 × 56), which the box can't hold.
    // With the box at (20, 30) in a 440 × 200 card the rectangle becomes (8, 22, 424 × 56) and
    // fits, so the card is the host and the box the branch. A top-level widget is taken even
    // without room.
    while (host) {
        grown = QRect(m_row->mapTo(host, QPoint(0, 0)), m_row->size()).adjusted(-12, -8, 12, 8);
        if (host->rect().contains(grown) || !host->parentWidget())
            break;
        branch = host;
        host = host->parentWidget();
    }
    // The row moves in the host when any widget between them moves.
    QList<QPointer<QWidget>> chain;
    for (QWidget *w = m_row->parentWidget(); w && w != host; w = w->parentWidget())
        chain.append(w);
    for (const QPointer<QWidget> &w : std::as_const(m_chain))
        if (w && !chain.contains(w))
            w->removeEventFilter(this);
    for (const QPointer<QWidget> &w : std::as_const(chain))
        if (!m_chain.contains(w))
            w->installEventFilter(this);
    m_chain = chain;

    if (m_layer && m_layer->parentWidget() != host) {
        delete m_layer.data();
    }
    if (!m_layer && host) {
        auto *layer = new GlowLayer(host);
        // A layer rebuilt in another host in mid-pulse continues at the current opacity.
        layer->opacity = m_value->value();
        m_layer = layer;
    }
    if (!m_layer)
        return;
    // Asked relative to the host, so a page not yet shown doesn't leave the layer explicitly
    // hidden.
    m_layer->setVisible(m_row->isVisibleTo(host));
    m_layer->setGeometry(grown);
    // stackUnder() works among siblings only, hence the host's direct child rather than the row.
    m_layer->stackUnder(branch);
}

bool SettingsAnchorGlow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_row || m_chain.contains(qobject_cast<QWidget *>(watched))) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ParentChange:
            place();
            break;
        case QEvent::Hide:
            if (watched == m_row && m_layer)
                m_layer->hide();
            else
                place();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_SettingsAnchorGlow.cpp"
