#include "ui/design/overlays/QHDialogLayer.h"
#include "ui/design/overlays/QHModalDialogAccessible.h"

#include "ui/design/overlays/QHModalFocus.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/QHTransitionEffect.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

// The standard card's title and message never wrap wider than this, however wide the card.
constexpr int standardTextWidth = 416;

// Wrapping text in a text style and colour token, cut after `maxLines` when given (the last line
// shown then ends in an ellipsis), and wrapped at most `wrapWidth` wide (0: as wide as it is
// laid out). A title reads as a heading.
class DialogText final : public QWidget {
    Q_OBJECT
public:
    DialogText(QString text, const QHTextStyle &style, const QHColorValue &color, int maxLines, int wrapWidth,
               bool heading, QWidget *parent)
        : QWidget(parent)
        , m_layout(text, style)
        , m_color(color)
        , m_maxLines(maxLines)
        , m_wrapWidth(wrapWidth)
        , m_heading(heading)
    {
        registerControlAccessible("qh::DialogText", [](QObject *o) -> QAccessibleInterface * {
            auto *shown = static_cast<DialogText *>(o);
            return new QAccessibleWidget(shown, shown->m_heading ? QAccessible::Heading : QAccessible::StaticText);
        });
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        if (wrapWidth > 0)
            setMaximumWidth(wrapWidth);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The layout asks with its own width, not the one this widget will be given.
        double h = m_layout.size(wrapped(width)).height();
        if (m_maxLines > 0)
            h = std::min(h, m_maxLines * m_layout.style().lineBoxHeight());
        return int(std::ceil(h));
    }
    QSize sizeHint() const override
    {
        const int w = wrapped(int(std::ceil(std::min(m_layout.idealWidth(), double(standardTextWidth)))));
        return QSize(w, heightForWidth(w));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setClipRect(rect());
        const QColor color = m_color.resolve(QHDrawContext::of(this).appearance);
        if (m_maxLines > 0)
            m_layout.draw(painter, QPointF(0, 0), wrapped(width()), m_maxLines, color);
        else
            m_layout.draw(painter, QPointF(0, 0), wrapped(width()), color);
    }

private:
    int wrapped(int width) const { return m_wrapWidth > 0 ? std::min(width, m_wrapWidth) : width; }

    QHTextLayout m_layout;
    const QHColorValue &m_color;
    int m_maxLines;
    int m_wrapWidth;
    bool m_heading;
};

// The illustration band of a hero card.
// Draws the band with its art inside the card's rounded top corners: child widgets are never
// clipped by their parent's shape, so the band's picture is cut to the corner shape. The cut is
// made on the picture itself and the picture is then drawn where it belongs: a pixmap brush with
// a translation moved the picture by half its offset on a screen of scale 2.
class TopCornerClip final : public QGraphicsEffect {
public:
    TopCornerClip(double radius, QObject *parent)
        : QGraphicsEffect(parent)
        , m_radius(radius)
    {
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (picture.isNull())
            return;
        QPixmap cut(picture.size());
        cut.setDevicePixelRatio(picture.devicePixelRatio());
        cut.fill(Qt::transparent);
        {
            QPainter shaped(&cut);
            shaped.setRenderHint(QPainter::Antialiasing);
            const QRectF area(QPointF(0, 0), picture.deviceIndependentSize());
            shaped.fillPath(QHShapeTokens::roundedRect(area, QHCornerRadii{m_radius, m_radius, 0, 0}), Qt::black);
            shaped.setCompositionMode(QPainter::CompositionMode_SourceIn);
            shaped.drawPixmap(0, 0, picture);
        }
        painter->drawPixmap(offset, cut);
    }

private:
    double m_radius;
};

class ArtBand final : public QWidget {
    Q_OBJECT
public:
    ArtBand(double cornerRadius, QWidget *parent);

    // The caller's picture: decoration, which assistive technologies do not see.
    void setArt(QWidget *art) { m_art = art; }
    QWidget *art() const { return m_art; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
    }

private:
    QPointer<QWidget> m_art;
};

// The band as assistive technologies see it: its Close button, without the art under it.
class ArtBandAccessible final : public QAccessibleWidget {
public:
    explicit ArtBandAccessible(QWidget *band)
        : QAccessibleWidget(band, QAccessible::Pane)
    {
    }
    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = shown();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() && child->object()->isWidgetType()
                   ? int(shown().indexOf(static_cast<QWidget *>(child->object())))
                   : -1;
    }

private:
    QList<QWidget *> shown() const
    {
        const QWidget *art = static_cast<ArtBand *>(widget())->art();
        QList<QWidget *> children;
        for (QWidget *child : widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child != art && !child->isWindow() && !child->isHidden())
                children << child;
        }
        return children;
    }
};

ArtBand::ArtBand(double cornerRadius, QWidget *parent)
    : QWidget(parent)
{
    registerControlAccessible("qh::ArtBand",
                              [](QObject *o) -> QAccessibleInterface * { return new ArtBandAccessible(static_cast<QWidget *>(o)); });
    setFixedHeight(244);
    setGraphicsEffect(new TopCornerClip(cornerRadius, this));
}

QHButtonStyle::Variant variantFor(QHDialogCenter::Action::Role role)
{
    switch (role) {
    case QHDialogCenter::Action::Role::Primary:
        return QHButtonStyle::Variant::primary;
    case QHDialogCenter::Action::Role::Destructive:
        return QHButtonStyle::Variant::destructive;
    case QHDialogCenter::Action::Role::Outline:
        return QHButtonStyle::Variant::outline;
    case QHDialogCenter::Action::Role::Cancel:
    case QHDialogCenter::Action::Role::Secondary:
        return QHButtonStyle::Variant::secondary;
    }
    return QHButtonStyle::Variant::secondary;
}

QHBoxLayout *buttonRow(const QHDialogCenter::Dialog &dialog, QHDialogCenter *center, QWidget *parent, int spacing)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->addStretch(1);
    QPointer<QHDialogCenter> target = center;
    for (const QHDialogCenter::Action &action : dialog.actions) {
        QHButtonStyle style;
        style.variant = variantFor(action.role);
        style.size = QHButtonStyle::Size::md;
        auto *button = new QHButton(action.title, style, parent);
        button->setObjectName(QStringLiteral("action.") + action.id.toString(QUuid::WithoutBraces));
        button->setEnabled(action.isEnabled);
        const std::function<void()> perform = action.perform;
        QObject::connect(button, &QAbstractButton::clicked, parent, [target, perform] {
            if (target)
                target->dismiss();
            if (perform)
                perform();
        });
        row->addWidget(button);
    }
    return row;
}

QAccessibleInterface *dialogCardAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::QHDialogCard") && object && object->isWidgetType())
        return new QHModalDialogAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

QHDialogCard::QHDialogCard(const QHDialogCenter::Dialog &dialog, QHDialogCenter *center, QWidget *parent)
    : QWidget(parent)
    , m_center(center)
    , m_id(dialog.id)
    , m_hero(dialog.isHero())
    , m_width(int(std::round(dialog.width.value_or(dialog.isHero() ? 500 : 460))))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(dialogCardAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(dialog.title);
    auto *outer = new QVBoxLayout(this);
    QPointer<QHDialogCenter> target = center;
    if (!m_hero) {
        outer->setContentsMargins(24, 24, 24, 24);
        outer->setSpacing(24);
        const bool followed = bool(dialog.content) || !dialog.actions.isEmpty();
        if (!dialog.title.isEmpty()) {
            auto *header = new QHBoxLayout;
            header->setSpacing(24);
            header->setContentsMargins(0, 0, 0, followed ? 8 : 0);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(8);
            // Against the leading edge, at most 416 wide.
            texts->addWidget(new DialogText(dialog.title, QHTextStyle::dialogTitle, QHColor::foreground, 0,
                                            standardTextWidth, true, this),
                             0, Qt::AlignLeft);
            if (dialog.message) {
                // A notice may be cut; a question never: its buttons act on all of it.
                const int lines = dialog.actions.isEmpty() ? 4 : 0;
                texts->addWidget(new DialogText(*dialog.message, QHTextStyle::body, QHColor::neutral500, lines,
                                                standardTextWidth, false, this),
                                 0, Qt::AlignLeft);
            }
            header->addLayout(texts, 1);
            if (dialog.showsCloseButton) {
                QHIconButtonStyle style;
                style.variant = QHIconButtonStyle::Variant::dark;
                style.size = QHIconButtonStyle::Size::md;
                auto *close = new QHIconButton(QHIconName::x, QStringLiteral("Close"), style, this);
                close->setObjectName(QStringLiteral("close"));
                connect(close, &QAbstractButton::clicked, this, [target] {
                    if (target)
                        target->cancel();
                });
                header->addWidget(close, 0, Qt::AlignTop);
            }
            outer->addLayout(header);
        }
        if (dialog.content) {
            if (QWidget *content = dialog.content(this)) {
                outer->addWidget(content);
                m_content = content;
                // Content that draws its own heading names the dialog.
                if (dialog.title.isEmpty())
                    setAccessibleName(content->accessibleName());
            }
        }
        if (!dialog.actions.isEmpty())
            outer->addLayout(buttonRow(dialog, center, this, 12));
    } else {
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto *band = new ArtBand(cornerRadius(), this);
        auto *bandLayout = new QGridLayout(band);
        bandLayout->setContentsMargins(0, 0, 0, 0);
        if (const auto *hero = std::get_if<QHDialogCenter::HeroStyle>(&dialog.style); hero && hero->art) {
            if (QWidget *art = hero->art(band)) {
                band->setArt(art);
                bandLayout->addWidget(art, 0, 0);
            }
        }
        QHIconButtonStyle style;
        style.variant = QHIconButtonStyle::Variant::dark;
        style.size = QHIconButtonStyle::Size::lg;
        auto *close = new QHIconButton(QHIconName::x, QStringLiteral("Close"), style, band);
        close->setObjectName(QStringLiteral("close"));
        // Closes whatever the dismissal kind, running nothing.
        connect(close, &QAbstractButton::clicked, this, [target] {
            if (target && target->current())
                target->dismiss();
        });
        auto *corner = new QHBoxLayout;
        corner->setContentsMargins(12, 12, 12, 12);
        corner->addStretch(1);
        corner->addWidget(close, 0, Qt::AlignTop);
        bandLayout->addLayout(corner, 0, 0, Qt::AlignTop);
        outer->addWidget(band);
        outer->addWidget(new QHDivider(this));
        auto *body = new QVBoxLayout;
        // The divider lies along the body's top edge: its point is the first of the body's 32.
        body->setContentsMargins(24, 32 - 1, 24, 24);
        body->setSpacing(24);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(8);
        texts->addWidget(new DialogText(dialog.title, QHTextStyle::pageTitle, QHColor::foreground, 0, 0, true, this));
        if (dialog.message)
            texts->addWidget(
                new DialogText(*dialog.message, QHTextStyle::bodyLarge, QHColor::foreground, 0, 0, false, this));
        body->addLayout(texts);
        body->addLayout(buttonRow(dialog, center, this, 8));
        outer->addLayout(body);
    }
    setFixedWidth(m_width);
}

int QHDialogCard::heightForWidth(int width) const
{
    if (!layout())
        return 0;
    // Without wrapping text inside, the layout has no height for a width of its own.
    const int h = layout()->totalHeightForWidth(width);
    return h >= 0 ? h : layout()->totalSizeHint().height();
}

QSize QHDialogCard::sizeHint() const
{
    return QSize(m_width, heightForWidth(m_width));
}

void QHDialogCard::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(QHShapeTokens::roundedRect(bounds, cornerRadius()), QHColor::background.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    painter.drawPath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius() - 0.5));
}

void QHDialogCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        if (m_center)
            m_center->cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        event->accept();
        // A held key's repeats are no answer: Return held on a menu row that asked the question
        // (or on the dialog before this one) would otherwise confirm it unseen, a Delete too.
        if (event->isAutoRepeat())
            return;
        // The keyboard on one of the card's buttons (tabbed to): Return presses that one, as a
        // button with the focus does on this desktop, not the default beside it.
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (focused && isAncestorOf(focused) && focused->isEnabled()) {
            focused->click();
            return;
        }
        if (m_center)
            m_center->performDefaultAction();
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void QHDialogCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Its window coming back from minimised leaves the keyboard where the user had it.
    if (event->spontaneous())
        return;
    // A field passes Return and Escape on to the card, so its keys still work from there.
    if (m_content) {
        for (QLineEdit *field : m_content->findChildren<QLineEdit *>()) {
            if (field->isEnabled() && !field->isReadOnly() && field->isVisibleTo(this)) {
                field->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    setFocus(Qt::OtherFocusReason);
}

QHDialogLayer::QHDialogLayer(QHDialogCenter *center, QWidget *parent)
    : QWidget(parent)
    , m_center(center)
    , m_scrim(new QHAnimator(this, 0))
    , m_focus(new QHModalFocus(this, [this] { return m_card.data(); }))
{
    setAttribute(Qt::WA_NoSystemBackground);
    // The scrim fades in with the first dialog and out after the last; the layer goes once it
    // has faded.
    connect(m_scrim, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_scrim, &QHAnimator::finished, this, [this] {
        if (!m_card && m_scrim->value() <= 0)
            hide();
    });
    if (center)
        connect(center, &QHDialogCenter::currentChanged, this, &QHDialogLayer::sync);
    sync();
}

void QHDialogLayer::sync()
{
    const std::optional<QHDialogCenter::Dialog> current = m_center ? m_center->current() : std::nullopt;
    if (current && current->id == m_shownId && m_card)
        return;
    if (m_card) {
        animateCard(m_card, m_shadow, false);
    } else {
        delete m_shadow.data();
    }
    m_card = nullptr;
    m_shadow = nullptr;
    m_shownId = current ? current->id : QUuid();
    if (!current) {
        // Clicks reach the content again while the scrim fades.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_scrim->animateTo(0, QHMotion::spring150(), QHReducedMotion::Fade);
        if (!m_scrim->isRunning())
            hide();
        keycover::setCovering(this, false);
        m_focus->cardChanged();
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (const auto *form = std::get_if<QHDialogCenter::FormStyle>(&current->style)) {
        m_card = form->content ? form->content(this) : nullptr;
    } else {
        auto *card = new QHDialogCard(*current, m_center, this);
        m_card = card;
        const double radius = card->cornerRadius();
        // Not pinned to a look: the shadow follows its window's, also while the card is open.
        m_shadow = new QHShadowBackdrop(card, QHShadow::xl, [radius](const QRectF &r) {
            return QHShapeTokens::roundedRect(r, radius);
        });
    }
    show();
    // Over the content, yet under the popovers: a menu opened from the dialog, or one that was
    // already open, stays on top of the scrim.
    if (QHOverlayHost *host = QHOverlayHost::of(this); host && host->dialogLayer() == this)
        host->stackLayers();
    else
        raise();
    // What the scrim lies over takes no keys while the dialog shows.
    keycover::setCovering(this, true);
    if (m_card)
        m_card->installEventFilter(this);
    placeCard();
    m_focus->cardChanged();
    if (m_card) {
        animateCard(m_card, m_shadow, true);
        m_card->show();
        m_card->raise();
    }
    m_scrim->animateTo(1, QHMotion::spring150(), QHReducedMotion::Fade);
}

void QHDialogLayer::animateCard(QWidget *card, QWidget *shadow, bool entering)
{
    const bool reduceMotion = env::value(this, qhReduceMotion);
    // Scaled from 90 % about the centre and faded; under reduce motion only faded.
    QHTransitionState away{0.9, 0, 0};
    if (reduceMotion)
        away.scale = 1;
    QList<QHTransitionEffect *> effects;
    for (QWidget *w : {card, shadow}) {
        // A form view that brings its own effect keeps it and just comes and goes.
        if (!w || (w->graphicsEffect() && !qobject_cast<QHTransitionEffect *>(w->graphicsEffect())))
            continue;
        auto *effect = new QHTransitionEffect(w);
        effect->setState(entering ? away : QHTransitionState{});
        w->setGraphicsEffect(effect);
        effects << effect;
    }
    if (!entering) {
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (card->hasFocus() || card->isAncestorOf(QApplication::focusWidget()))
            card->clearFocus();
    }
    auto *animator = new QHAnimator(card, 0, SystemClock::monotonic());
    const QList<QPointer<QHTransitionEffect>> held(effects.begin(), effects.end());
    connect(animator, &QHAnimator::valueChanged, card, [held, away, entering](double p) {
        const QHTransitionState state = entering ? QHTransitionState::interpolate(away, QHTransitionState{}, p)
                                                 : QHTransitionState::interpolate(QHTransitionState{}, away, p);
        for (const auto &effect : held) {
            if (effect)
                effect->setState(state);
        }
    });
    QPointer<QWidget> shadowHeld = shadow;
    const auto done = [card, shadowHeld, held, entering] {
        if (entering) {
            // At rest the card draws directly, without an effect in between.
            for (const auto &effect : held) {
                if (effect && effect->parent())
                    static_cast<QWidget *>(effect->parent())->setGraphicsEffect(nullptr);
            }
            return;
        }
        delete shadowHeld.data();
        card->hide();
        card->deleteLater();
    };
    connect(animator, &QHAnimator::finished, card, done);
    animator->animateTo(1, QHMotion::spring150(), QHReducedMotion::Fade);
    if (!animator->isRunning())
        done();
}

void QHDialogLayer::placeCard()
{
    if (!m_card)
        return;
    QSize size = m_card->sizeHint();
    if (m_card->hasHeightForWidth())
        size.setHeight(m_card->heightForWidth(size.width()));
    m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void QHDialogLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_scrim->value());
    painter.fillRect(rect(), QHColor::scrim.resolve(QHDrawContext::of(this).appearance));
}

bool QHDialogLayer::focusNextPrevChild(bool next)
{
    return m_focus->focusNextPrevChild(next) || QWidget::focusNextPrevChild(next);
}

void QHDialogLayer::mousePressEvent(QMouseEvent *event)
{
    // Presses the card leaves alone bubble up here: only the scrim's own cancel.
    event->accept();
    if (m_card && m_card->geometry().contains(event->position().toPoint()))
        return;
    // Only a primary click cancels: a right or middle click on the scrim opens nothing, and
    // must not throw away what the dialog holds.
    if (event->button() != Qt::LeftButton)
        return;
    if (m_center)
        m_center->cancel();
}

void QHDialogLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

bool QHDialogLayer::eventFilter(QObject *watched, QEvent *event)
{
    // Content that changes its size (a list filtered down to one row) gets a card that fits it
    // again, once the card's own layout has taken the change.
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &QHDialogLayer::placeCard, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

} // namespace qh

#include "QHDialogLayer.moc"

#include "moc_QHDialogLayer.cpp"
