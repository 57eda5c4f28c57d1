/*
 * Builds and runs a modal form card: a title with a close button, the caller's form, and Cancel
 * and primary buttons, stacked in one column layout. Clicks and keys end in two signals,
 * cancelled() and submitted(), and every submission passes through submitIfValid(). The title view
 * and the accessibility classes read the title from the card, which holds the only copy. The
 * shadow lives outside the card as a sibling, so it is rebuilt when the parent changes and deleted
 * by hand.
 */
#include "ui/design/overlays/QHPopupCard.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

// The layout takes whole pixels and these are cut with int(), so a fraction in the padding or the
// gaps would be lost.
constexpr double padding = 24;
constexpr double sectionGap = 24;
constexpr double buttonGap = 12;
constexpr double radius = 12;

// Figtree 18 / 600 / 28.
const QHTextStyle &titleStyle()
{
    // Measuring and painting share this style, so the height the layout reserves fits the lines
    // that are drawn.
    return QHTextStyle::dialogTitle;
}

// The title is painted, not held as widget text, so its name comes from the card. The cast relies
// on the title view staying a direct child of its QHPopupCard.
class QHPopupTitleAccessible : public QAccessibleWidget {
public:
    explicit QHPopupTitleAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QHPopupCard *>(widget()->parentWidget())->title();
        return QAccessibleWidget::text(t);
    }
};

// The card holds its fields and buttons as its own children and is modal.
class QHPopupCardAccessible : public QAccessibleWidget {
public:
    explicit QHPopupCardAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Dialog) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QHPopupCard *>(widget())->title();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

} // namespace

QHPopupTitle::QHPopupTitle(QHPopupCard *card) : QWidget(card), m_card(card)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int QHPopupTitle::heightForWidth(int width) const
{
    // Rounded up, since a height cut to whole pixels could clip the last line.
    return int(std::ceil(QHTextLayout(m_card->title(), titleStyle()).size(width).height()));
}

QSize QHPopupTitle::sizeHint() const
{
    // Rounding up keeps the hint from being narrower than the text: 120.4 becomes 121, where 120
    // could force a wrap.
    const int w = int(std::ceil(QHTextLayout(m_card->title(), titleStyle()).idealWidth()));
    return {w, heightForWidth(w)};
}

QSize QHPopupTitle::minimumSizeHint() const
{
    // One line high and 40 wide, so the layout may squeeze the title and let it wrap instead of
    // widening the card.
    return {40, int(titleStyle().lineBoxHeight())};
}

void QHPopupTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is resolved at each paint, so a change of appearance needs no more than a
    // repaint.
    QHTextLayout(m_card->title(), titleStyle())
        .draw(painter, QPointF(0, 0), width(), QHColor::foreground.resolve(QHDrawContext::of(this).appearance));
}

QHIconButton *makePopupCloseButton(QWidget *parent)
{
    // A free function has no tr() of its own, so the card's translation context is named here.
    const QString close = QCoreApplication::translate("qh::QHPopupCard", "Close");
    auto *button = new QHIconButton(QHIconName::x, close, {QHIconButtonStyle::Variant::dark, QHIconButtonStyle::Size::md},
                                    parent);
    button->setAccessibleName(close);
    TooltipModifier::attach(button, {close, std::nullopt});
    return button;
}

QHPopupCard::QHPopupCard(const QString &title, const QString &primaryTitle, bool valid, double width, QWidget *form,
                         QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_valid(valid)
    , m_width(width)
    , m_form(form)
{
    registerControlAccessible("qh::QHPopupCard", [](QObject *o) -> QAccessibleInterface * {
        return new QHPopupCardAccessible(static_cast<QWidget *>(o));
    });
    registerControlAccessible("qh::QHPopupTitle", [](QObject *o) -> QAccessibleInterface * {
        return new QHPopupTitleAccessible(static_cast<QWidget *>(o));
    });
    // The card can take the keyboard by a click or by setFocus(), which showEvent() uses, but it
    // is no stop for the Tab key.
    setFocusPolicy(Qt::ClickFocus);
    // The card paints its own rounded background, so what lies behind it stays visible at the
    // corners.
    setAttribute(Qt::WA_NoSystemBackground);

    m_titleView = new QHPopupTitle(this);
    m_close = makePopupCloseButton(this);
    const QHButtonStyle secondary{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md,
                                  QHButtonStyle::Shape::rounded, false, false};
    const QHButtonStyle primary{QHButtonStyle::Variant::primary, QHButtonStyle::Size::md, QHButtonStyle::Shape::rounded,
                                false, false};
    m_cancel = new QHButton(tr("Cancel"), secondary, this);
    m_primary = new QHButton(primaryTitle, primary, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(int(padding), int(padding), int(padding), int(padding));
    column->setSpacing(int(sectionGap));
    auto *header = new QHBoxLayout;
    header->setSpacing(int(sectionGap));
    header->addWidget(m_titleView, 1, Qt::AlignTop);
    header->addWidget(m_close, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(header);
    // The form may be null, and then the buttons follow the header. Adding it to the layout makes
    // it a child of the card, which from then on owns it.
    if (form)
        column->addWidget(form);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(buttonGap));
    // The stretch takes up the free width and pushes both buttons to the trailing edge.
    buttons->addStretch(1);
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addWidget(m_primary, 0, Qt::AlignVCenter);
    column->addLayout(buttons);
    setTabOrder(m_cancel, m_primary);

    // The close button and Cancel emit the same signal, so a listener cannot tell them apart.
    connect(m_close, &QAbstractButton::clicked, this, &QHPopupCard::cancelled);
    connect(m_cancel, &QAbstractButton::clicked, this, &QHPopupCard::cancelled);
    connect(m_primary, &QAbstractButton::clicked, this, &QHPopupCard::submitIfValid);

    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFixedWidth(int(std::round(width)));
    // Needs m_primary to exist: this is what carries the initial validity over to the button.
    setValid(valid);
    attachShadow();
}

QHPopupCard::~QHPopupCard()
{
    // Being a sibling, the shadow is not removed with the card's children. If the parent has
    // already deleted it, the QPointer is null and the delete does nothing.
    delete m_shadow.data();
}

void QHPopupCard::setTitle(const QString &title)
{
    m_title = title;
    // A new title may wrap to another number of lines, so the layout must ask for the height
    // again; update() alone would repaint in the old space.
    m_titleView->updateGeometry();
    m_titleView->update();
}

QString QHPopupCard::primaryTitle() const
{
    return m_primary->text();
}

void QHPopupCard::setPrimaryTitle(const QString &title)
{
    m_primary->setText(title);
    m_primary->updateGeometry();
}

void QHPopupCard::setValid(bool valid)
{
    // The disabled button stops clicks, while the stored flag stops Return, which reaches
    // submitIfValid() without the button.
    m_valid = valid;
    m_primary->setEnabled(valid);
}

void QHPopupCard::setCardWidth(double width)
{
    m_width = width;
    setFixedWidth(int(std::round(width)));
}

int QHPopupCard::heightForWidth(int width) const
{
    // Takes the outer width; the layout's margins, 24 on each side, are counted in.
    return layout()->totalHeightForWidth(width);
}

QSize QHPopupCard::sizeHint() const
{
    // Rounded the same way as the fixed width, so the height is worked out for the width the card
    // really has.
    const int w = int(std::round(m_width));
    return {w, heightForWidth(w)};
}

void QHPopupCard::submitIfValid()
{
    if (m_valid)
        Q_EMIT submitted();
}

void QHPopupCard::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused child left alone arrive here: Escape is Cancel's key, Return the primary
    // button's (which does nothing while the form is invalid).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Q_EMIT cancelled();
        return;
    }
    // Enter on the numeric keypad arrives with the keypad modifier, so that one is masked out;
    // with Shift or Ctrl held the key is passed on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Accepted even when the form is invalid, so that the key does not travel on to the card's
        // parent.
        event->accept();
        // The keyboard on one of the card's buttons (tabbed to) presses that one; on a switch or a
        // check box of the form, Return still submits.
        if (pressFocusedButton(this))
            return;
        submitIfValid();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QHPopupCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keys work from the moment the card shows, before the user clicks into it; its window
    // coming back from minimised (a spontaneous show, before it is active) leaves the keyboard be.
    if (event->spontaneous())
        return;
    // Focus already inside the card is kept, for instance on a field the caller chose before
    // showing it.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
}

bool QHPopupCard::event(QEvent *event)
{
    // The shadow must be a sibling of the card, so a new parent needs a new one.
    if (event->type() == QEvent::ParentChange)
        attachShadow();
    else if (event->type() == EnvironmentChangeEvent::eventType() && m_shadow)
        m_shadow->setAppearance(QHDrawContext::of(this).appearance);
    return QWidget::event(event);
}

void QHPopupCard::attachShadow()
{
    // The shadow reaches beyond the card, so a sibling under it draws it.
    delete m_shadow.data();
    if (!parentWidget() || isWindow())
        return;
    m_shadow = new QHShadowBackdrop(this, QHShadow::xl, [](const QRectF &r) { return QHShapeTokens::roundedRect(r, radius); });
    m_shadow->setAppearance(QHDrawContext::of(this).appearance);
}

void QHPopupCard::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.fillPath(QHShapeTokens::roundedRect(box, radius), QHColor::background.resolve(look));
    // A pen 1 wide straddles its path, so the path is drawn in by half a pixel to keep the border
    // inside the widget. The radius shrinks to 11.5 to follow the same corner.
    painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5),
                       QPen(QHColor::border.resolve(look), 1));
}

QHPopupTextField::QHPopupTextField(const QString &label, const QString &placeholder, QWidget *parent)
    : QHTextField(label, placeholder, parent)
{
}

// Listeners are looked up at each key press, so one connected later counts from then on.
void QHPopupTextField::keyPressEvent(QKeyEvent *event)
{
    // The editor has already reported submitted(); a listener owns this Return.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && isSignalConnected(QMetaMethod::fromSignal(&QHTextField::submitted))) {
        // Accepting stops the key here; left alone it would go on to the card and submit a second
        // time.
        event->accept();
        return;
    }
    QHTextField::keyPressEvent(event);
}

} // namespace qh

#include "moc_QHPopupCard.cpp"
