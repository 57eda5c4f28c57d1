#include "ui/main/shell/ModalOverlay.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/overlays/QHModalFocus.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/QHTransitionEffect.h"
#include "ui/design/tokens/Environment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace qh {

std::optional<AppModal::Kind> appModalKindFromRaw(const QString &raw)
{
    using K = AppModal::Kind;
    for (K kind : {K::dictionaryAdd, K::dictionaryEdit, K::replacementAdd, K::replacementEdit, K::listImport, K::announcement,
                   K::meetingSearch, K::meetingFolderEditor, K::settings, K::whatsNewLibrary, K::shortcuts, K::voiceCommands}) {
        if (toRawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString toRawValue(AppModal::Kind kind)
{
    using K = AppModal::Kind;
    switch (kind) {
    case K::dictionaryAdd: return QStringLiteral("dictionaryAdd");
    case K::dictionaryEdit: return QStringLiteral("dictionaryEdit");
    case K::replacementAdd: return QStringLiteral("replacementAdd");
    case K::replacementEdit: return QStringLiteral("replacementEdit");
    case K::listImport: return QStringLiteral("listImport");
    case K::announcement: return QStringLiteral("announcement");
    case K::meetingSearch: return QStringLiteral("meetingSearch");
    case K::meetingFolderEditor: return QStringLiteral("meetingFolderEditor");
    case K::settings: return QStringLiteral("settings");
    case K::whatsNewLibrary: return QStringLiteral("whatsNewLibrary");
    case K::shortcuts: return QStringLiteral("shortcuts");
    case K::voiceCommands: return QStringLiteral("voiceCommands");
    }
    return {};
}

ModalOverlayController::ModalOverlayController(std::optional<AppModal> activeModal, QObject *parent)
    : QObject(parent), m_active(std::move(activeModal))
{
}

bool ModalOverlayController::present(const AppModal &modal)
{
    if (m_active)
        return false;
    setActiveModal(modal);
    return true;
}

void ModalOverlayController::setActiveModal(const std::optional<AppModal> &modal)
{
    if (modal == m_active)
        return;
    m_active = modal;
    Q_EMIT activeModalChanged();
}

ModalLayer::ModalLayer(QWidget *content, const Clock &clock)
    : QWidget(content)
    , m_content(content)
    , m_scrim(new QHAnimator(this, 0, clock))
    , m_appear(new QHAnimator(this, 0, clock))
    , m_leave(new QHAnimator(this, 0, clock))
    , m_focus(new QHModalFocus(this, [this] { return m_card.data(); }))
{
    setObjectName(QStringLiteral("modalLayer"));
    setFocusPolicy(Qt::NoFocus);
    // While a card shows, the dimmed page behind it opens no context menus; the card's own
    // regions stand on the same layer and, being smaller, still win.
    env::set(this, qhContextMenuLayer, 1);
    QHContextMenuRegion::attachOccluder(this);
    hide();
    content->installEventFilter(this);
    connect(m_scrim, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_appear, &QHAnimator::valueChanged, this, [this](double v) { applyAppearance(m_card, v, m_appearInPlace); });
    // Once in place the card draws itself again, without the effect.
    connect(m_appear, &QHAnimator::finished, this, [this] {
        if (m_card && m_appear->value() >= 1)
            m_card->setGraphicsEffect(nullptr);
    });
    connect(m_leave, &QHAnimator::valueChanged, this, [this](double v) { applyAppearance(m_leaving, v, m_leaveInPlace); });
    connect(m_leave, &QHAnimator::finished, this, &ModalLayer::finishLeaving);
    place();
}

void ModalLayer::setCard(QWidget *card)
{
    if (card == m_card)
        return;
    // A card that takes another's place changes what the layer shows in place: no scale.
    const bool inPlace = m_card && card;
    beginLeaving(inPlace);
    m_card = card;
    if (!card) {
        // Clicks and keys reach the page at once; the layer stays until its card is out.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        keycover::setCovering(this, false);
        m_focus->cardChanged();
        if (QWidget *focus = QApplication::focusWidget(); focus && m_leaving && m_leaving->isAncestorOf(focus))
            focus->clearFocus();
        if (m_leaving)
            m_scrim->animateTo(0, QHMotion::spring150(), QHReducedMotion::Fade);
        if (!m_leaving || !m_scrim->isRunning()) {
            m_leave->setValue(0);
            finishLeaving();
        }
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    card->setParent(this);
    card->installEventFilter(this);
    // Cards that ask for one get the xl shadow, made once the card stands in the layer; it
    // follows the window's look, also while the card is up.
    const QVariant radius = card->property(shadowRadiusProperty);
    if (radius.isValid()) {
        // The kit's continuous corners, as the cards draw theirs: the stack's filled shapes
        // stay inside the card's own corners.
        auto *shadow = new QHShadowBackdrop(card, QHShadow::xl, [r = radius.toDouble()](const QRectF &rect) {
            return QHShapeTokens::roundedRect(rect, r);
        });
        connect(card, &QObject::destroyed, shadow, &QObject::deleteLater);
    }
    place();
    show();
    raise();
    // Over the page, yet under the toasts, popovers, dialogs and effects of the window, which
    // draw over an open card as they do over the page.
    if (m_content) {
        if (auto *toasts = m_content->findChild<ToastHost *>(QString(), Qt::FindDirectChildrenOnly)) {
            // The card's shadow is its sibling just under it.
            if (QWidget *shadow = toasts->shadow())
                shadow->raise();
            if (QWidget *toast = toasts->view())
                toast->raise();
        }
        if (QHOverlayHost *overlays = QHOverlayHost::of(m_content))
            overlays->stackLayers();
    }
    // The page and the window's chrome under the scrim take no keys while the card shows.
    keycover::setCovering(this, true);
    card->show();
    card->raise();
    m_focus->cardChanged();
    // The card grows from 0.9 as it fades in to an empty layer, and only fades in where it
    // replaces another; the scrim comes with the first card and stays while cards replace each
    // other. Under reduce motion the card only fades.
    card->setGraphicsEffect(new QHTransitionEffect(card));
    m_appearInPlace = inPlace;
    m_appear->setValue(0);
    applyAppearance(card, 0, inPlace);
    m_appear->animateTo(1, QHMotion::spring150(), QHReducedMotion::Fade);
    if (!m_appear->isRunning())
        card->setGraphicsEffect(nullptr);
    m_scrim->animateTo(1, QHMotion::spring150(), QHReducedMotion::Fade);
    card->setFocus(Qt::OtherFocusReason);
}

void ModalLayer::clear()
{
    setCard(nullptr);
    if (m_leaving) {
        m_leave->setValue(0);
        finishLeaving();
    }
}

void ModalLayer::beginLeaving(bool inPlace)
{
    // A card still leaving from an earlier change goes at once.
    if (QWidget *earlier = m_leaving.data()) {
        m_leaving = nullptr;
        earlier->hide();
        earlier->deleteLater();
    }
    QWidget *card = m_card.data();
    if (!card)
        return;
    m_card = nullptr;
    card->removeEventFilter(this);
    // A leaving card takes no more clicks; what lies under it gets them.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_leaving = card;
    const double from = m_appear->isRunning() || card->graphicsEffect() ? m_appear->value() : 1.0;
    if (!qobject_cast<QHTransitionEffect *>(card->graphicsEffect()))
        card->setGraphicsEffect(new QHTransitionEffect(card));
    m_appear->setValue(0);
    m_leaveInPlace = inPlace;
    m_leave->setValue(from);
    applyAppearance(card, from, inPlace);
    m_leave->animateTo(0, QHMotion::spring150(), QHReducedMotion::Fade);
    if (!m_leave->isRunning()) {
        m_leaving = nullptr;
        card->hide();
        card->deleteLater();
    }
}

void ModalLayer::finishLeaving()
{
    if (QWidget *card = m_leaving.data()) {
        m_leaving = nullptr;
        card->hide();
        card->deleteLater();
    }
    if (!m_card) {
        m_scrim->setValue(0);
        hide();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
}

void ModalLayer::applyAppearance(QWidget *card, double v, bool inPlace)
{
    if (!card)
        return;
    if (auto *effect = qobject_cast<QHTransitionEffect *>(card->graphicsEffect())) {
        const bool scales = !inPlace && !env::value(this, qhReduceMotion);
        effect->setState(QHTransitionState{scales ? 0.9 + 0.1 * v : 1.0, 0, std::clamp(v, 0.0, 1.0)});
    }
}

void ModalLayer::place()
{
    if (m_content)
        setGeometry(m_content->rect());
    if (m_card) {
        // The card takes the size its content asks for, again whenever its layout changes (a
        // warning line that comes and goes), within its own limits.
        QSize size = m_card->sizeHint();
        if (!size.isValid())
            size = m_card->size();
        else if (m_card->hasHeightForWidth())
            size.setHeight(m_card->heightForWidth(size.width()));
        size = size.expandedTo(m_card->minimumSize()).boundedTo(m_card->maximumSize());
        m_card->resize(size);
        m_card->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    }
}

void ModalLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor scrim = QHColor::scrim.resolve(QHDrawContext::of(this).appearance);
    scrim.setAlphaF(scrim.alphaF() * std::clamp(m_scrim->value(), 0.0, 1.0));
    p.fillRect(rect(), scrim);
}

bool ModalLayer::isOnScrim(const QPointF &position) const
{
    return rect().contains(position.toPoint()) && !(m_card && m_card->geometry().contains(position.toPoint()));
}

void ModalLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Only a primary click on the scrim closes the card: a right click there opens nothing, and
    // must not throw away what the card holds.
    m_pressedOnScrim = event->button() == Qt::LeftButton && isOnScrim(event->position());
    m_closedByClick = false;
}

void ModalLayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click whose first click closed a card is no click of its
    // own: it must not close the card that took the closed one's place (a due announcement).
    if (std::exchange(m_closedByClick, false)) {
        event->accept();
        m_pressedOnScrim = false;
        return;
    }
    mousePressEvent(event);
}

void ModalLayer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The click closes it, once let go on the scrim: a press carried onto the card and let go
    // there keeps what the card holds.
    const bool clicked = event->button() == Qt::LeftButton && std::exchange(m_pressedOnScrim, false)
        && isOnScrim(event->position());
    if (clicked && onDismiss) {
        m_closedByClick = true;
        onDismiss();
    }
}

void ModalLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && onDismiss) {
        onDismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalLayer::focusNextPrevChild(bool next)
{
    return m_focus->focusNextPrevChild(next) || QWidget::focusNextPrevChild(next);
}

bool ModalLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        place();
    if (watched == m_card && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace qh

#include "moc_ModalOverlay.cpp"
