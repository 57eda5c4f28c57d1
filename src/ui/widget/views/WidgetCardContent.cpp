/*
 * Shows one notification as a card, either standard (header, optional body, close button and
 * action row) or condensed (one line, optional action and progress line). Setters store their
 * input, and rebuild then creates, keeps or deletes the child buttons and places them by hand, as
 * there is no layout. Icon, texts and progress line are painted directly, partly from the button
 * positions rebuild has set. A tap records which action was confirmed before the callback runs,
 * and that record lasts until a notification with another id arrives.
 */
#include "ui/widget/views/WidgetCardContent.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHIconButton.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {


const QColor &textColor = WidgetPalette::paper;
const QColor &highlight = WidgetPalette::cream;
const QColor &alertColor = WidgetPalette::amber;
const QColor &errorColor = WidgetPalette::coral;
// Opaque: a see-through white would take the card's fill under it and come out darker.
const QColor &secondaryText = WidgetPalette::stone;

QColor white(double alpha)
{
    QColor c = WidgetPalette::white;
    c.setAlphaF(float(alpha));
    return c;
}

QColor severityColor(WidgetNotification::Severity severity)
{
    switch (severity) {
    case WidgetNotification::Severity::neutral: return textColor;
    case WidgetNotification::Severity::success: return highlight;
    case WidgetNotification::Severity::alert: return alertColor;
    case WidgetNotification::Severity::error: return errorColor;
    }
    // Only a value outside the listed severities gets here.
    return textColor;
}

} // namespace

QHIconName widgetNoticeIcon(const QString &symbol)
{
    // Built once, on the first call. A symbol that is not listed falls back to the info icon, so a
    // new one needs an entry here to get its own picture.
    static const QHash<QString, QHIconName> icons = {
        {QStringLiteral("exclamationmark.triangle.fill"), QHIconName::triangleAlert},
        {QStringLiteral("mic.slash.fill"), QHIconName::micOff},
        {QStringLiteral("sparkles"), QHIconName::sparkles},
        {QStringLiteral("xmark.circle"), QHIconName::circleX},
        {QStringLiteral("globe"), QHIconName::globe},
        {QStringLiteral("ear.trianglebadge.exclamationmark"), QHIconName::earOff},
        {QStringLiteral("trophy.fill"), QHIconName::trophy},
        {QStringLiteral("doc.on.clipboard"), QHIconName::clipboardCopy},
        {QStringLiteral("waveform.slash"), QHIconName::audioLines},
        {QStringLiteral("person.2.wave.2"), QHIconName::users},
        {QStringLiteral("bolt.fill"), QHIconName::zap},
        {QStringLiteral("eye.slash"), QHIconName::eyeOff},
        {QStringLiteral("video.circle"), QHIconName::video},
        {QStringLiteral("record.circle"), QHIconName::circleDot},
        {QStringLiteral("phone.down"), QHIconName::phoneOff},
        {QStringLiteral("clock"), QHIconName::clock},
        {QStringLiteral("questionmark.circle"), QHIconName::circleQuestionMark},
        {QStringLiteral("note.text"), QHIconName::fileText},
        {QStringLiteral("calendar"), QHIconName::calendar},
        {QStringLiteral("arrow.down.circle"), QHIconName::circleArrowDown},
        {QStringLiteral("speaker.slash.fill"), QHIconName::volumeX},
        {QStringLiteral("speaker.wave.2.fill"), QHIconName::volume2},
        {QStringLiteral("bell.slash"), QHIconName::bellOff},
    };
    return icons.value(symbol, QHIconName::info);
}

// Returns at most maxLines lines, and none for empty text or a limit below 1. The caller draws
// them one by one and so controls the line height itself.
QStringList widgetCardLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines < 1)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, but splits a single word that is wider than the line
    // instead of letting it run out.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        // An invalid line means the whole text has been laid out, which ends the loop for texts
        // shorter than the limit.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Must come before textLength is read: the width decides how much text the line takes.
        line.setLineWidth(width);
        // With maxLines 2, the first pass adds a wrapped line and the second ends here. With
        // maxLines 1, the first pass does. If the rest fits, elidedText returns it unchanged,
        // without an ellipsis.
        if (lines.size() == maxLines - 1) {
            // The last line that fits takes the rest of the text, cut at its end.
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest.trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// ---- Action button ------------------------------------------------------------------------------

WidgetCardActionButton::WidgetCardActionButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    // Runs before the animators below exist, so setTitle and the sizeHint it calls must not read
    // them.
    setTitle(title);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    m_hover = new QHAnimator(this);
    m_press = new QHAnimator(this);
    m_confirmation = new QHAnimator(this);
    connect(m_confirmation, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, [this] { m_press->animate(1, QHMotion::easeOut80(), QHReducedMotion::Keep); });
    connect(this, &QAbstractButton::released, this, [this] { m_press->animate(0, QHMotion::easeOut80(), QHReducedMotion::Keep); });
}

void WidgetCardActionButton::setTitle(const QString &title)
{
    setText(title);
    // Renamed only on a change: the card is given its notice again at each update, and each
    // rename is told to a screen reader.
    if (accessibleName() != title)
        setAccessibleName(title);
    // No layout sizes the button, so it does so itself. WidgetCardContent::rebuild reads width()
    // right after a title change to place the row.
    resize(sizeHint());
    update();
}

bool WidgetCardActionButton::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter)
        m_hover->animate(1, QHMotion::easeOut120(), QHReducedMotion::Keep);
    else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave)
        m_hover->animate(0, QHMotion::easeOut120(), QHReducedMotion::Keep);
    // The base class still has to see these events; the fades are an addition to its own handling.
    return QAbstractButton::event(event);
}

double WidgetCardActionButton::fillOpacity() const
{
    // The palette's 8, 12 and 16 % white veils, as opacities the fades run between.
    const double rest = 0.08 + (0.12 - 0.08) * m_hover->value();
    // The press runs from wherever the hover fade stands up to 0.16. Hovered and half pressed
    // gives 0.12 + 0.04 * 0.5 = 0.14; fully pressed gives 0.16 with or without hover.
    return rest + (0.16 - rest) * m_press->value();
}

QSize WidgetCardActionButton::sizeHint() const
{
    // 10 px on each side of the title. The font must be the one paintEvent uses, and rebuild
    // counts on the height of 32 when it places buttons.
    return QSize(WidgetNotification::textWidth(text(), WidgetNotification::widgetFont(15, 400)) + 20, 32);
}

bool WidgetCardActionButton::hitButton(const QPoint &pos) const
{
    // Presses in the cut-off corners are refused. The radius of 8 has to match the fill in
    // paintEvent; the half pixel tests the pixel's centre.
    return QHShapeTokens::roundedRect(QRectF(rect()), 8).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

const QHAnimation &WidgetCardActionButton::confirmationMotion()
{
    static const QHAnimation motion = QHAnimation::timingCurve(QHMotion::easeOut, 0.15);
    return motion;
}

void WidgetCardActionButton::setConfirmed(bool confirmed)
{
    // applyConfirmation calls this after each rebuild, so an unchanged state must not start the
    // fade again.
    if (confirmed == m_confirmed)
        return;
    m_confirmed = confirmed;
    // The title and the check cross-fade in place: a fade, so reduced motion keeps it.
    m_confirmation->animateTo(confirmed ? 1 : 0, confirmationMotion(), QHReducedMotion::Keep);
}

void WidgetCardActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), white(fillOpacity()));
    painter.setFont(WidgetNotification::widgetFont(15, 400));
    // Keeps both opacities in range even if the animated value leaves 0 to 1.
    const double confirmation = std::clamp(m_confirmation->value(), 0.0, 1.0);
    // Set after the fill, so only the label fades and the button's background stays. At 0.25 the
    // title is drawn at 0.75 and the check at 0.25.
    painter.setOpacity(1 - confirmation);
    painter.setPen(textColor);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    if (confirmation > 0) {
        painter.setOpacity(confirmation);
        QHIcon::paint(painter, QRectF(rect()), QHIconName::check, textColor, QHIcon::Options{14.0, 3.0, false});
    }
}

// ---- Card ---------------------------------------------------------------------------------------

WidgetCardContent::WidgetCardContent(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // About 30 frames a second. The timer only asks for a repaint; paintEvent works out the
    // progress from the clock, so a late or missed frame does not make the line lag.
    m_progressFrames.setInterval(std::chrono::milliseconds(33));
    connect(&m_progressFrames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void WidgetCardContent::setNotification(const WidgetNotification &notification)
{
    // Compared before the stored notification is overwritten, as the old id is gone afterwards.
    const bool newIdentity = notification.id != m_notification.id;
    m_notification = notification;
    if (newIdentity) {
        // A confirmation belongs to one notice. An update under the same id keeps it, so the check
        // stays visible.
        m_confirmed.reset();
        // Another notice starts with fresh buttons; the same one updated keeps them, so a press
        // or a hover on them outlives the update.
        for (QWidget *child : {static_cast<QWidget *>(m_primary), static_cast<QWidget *>(m_secondary),
                               static_cast<QWidget *>(m_microphone), static_cast<QWidget *>(m_close)})
            delete child;
    }
    resize(notification.cardSize());
    rebuild();
    updateProgressFrames();
    update();
    // The card's name is its announcement, which the floating view's announcer says as it comes.
    // Its priority has no place in what a reader hears: this bridge carries no urgency.
    if (const QString name = notification.announcementText(); accessibleName() != name)
        setAccessibleName(name);
}

// An empty timeline removes the progress line and stops its frames.
void WidgetCardContent::setTimeline(const std::optional<NoticeTimeline> &timeline)
{
    m_timeline = timeline;
    updateProgressFrames();
    update();
}

void WidgetCardContent::updateProgressFrames()
{
    // A card that went (the widget back to its pill, or hidden) draws no line: its frames would
    // wake the application thirty times a second for nothing.
    const bool runs = m_timeline && !m_timeline->pausedProgress
        && m_notification.variant == WidgetNotification::Variant::condensed && isVisible();
    // Starting a running QTimer would begin its interval anew, so frequent updates could keep
    // putting off the next frame.
    if (runs && !m_progressFrames.isActive())
        m_progressFrames.start();
    else if (!runs)
        m_progressFrames.stop();
}

void WidgetCardContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer was held back while the card was hidden, so a timeline set in that time gets its
    // frames from here.
    updateProgressFrames();
}

void WidgetCardContent::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // isVisible() is already false when Qt delivers the hide event, so this stops the timer.
    updateProgressFrames();
}

void WidgetCardContent::setMicrophoneMenu(std::function<void(const QPoint &)> open)
{
    m_openMicrophoneMenu = std::move(open);
    // Whether a menu opener is set decides if the microphone button exists, so the buttons must be
    // worked out again. An empty function takes that button away.
    rebuild();
}

// Brings the child buttons in line with the stored notification: first which ones exist, then
// where they stand, then which are visible. It can run any number of times for the same notice
// without replacing a button that is still wanted.
void WidgetCardContent::rebuild()
{
    const WidgetNotification &n = m_notification;
    const QSize size = n.cardSize();
    const bool standard = n.variant == WidgetNotification::Variant::standard;
    // Each button the card still has stays (retitled); one it no longer has goes.
    const auto place = [this](QPointer<WidgetCardActionButton> &slot, const std::optional<QString> &title, auto tapped) {
        // Deleting through the QPointer leaves the slot null, so later checks see the button as
        // gone, and a slot that was already empty is fine.
        if (!title) {
            delete slot;
            return;
        }
        if (slot) {
            slot->setTitle(*title);
            return;
        }
        slot = new WidgetCardActionButton(*title, this);
        connect(slot, &QAbstractButton::clicked, this, tapped);
    };
    // The microphone button takes the secondary action's place, so at most one of the two exists.
    // It needs a standard card, a primary action, a notice that offers it and an opener.
    const bool microphone = standard && n.actionTitle && n.offersMicrophoneMenu && m_openMicrophoneMenu;
    // The primary button is the only one a condensed card can have; the others are asked for on
    // standard cards alone.
    place(m_primary, n.actionTitle, &WidgetCardContent::primaryTapped);
    place(m_microphone, microphone ? std::optional(WidgetNotification::microphoneMenuTitle()) : std::nullopt, [this] {
        // Checked again at the click, because the opener may have been replaced since the button
        // was made.
        if (m_openMicrophoneMenu)
            m_openMicrophoneMenu(m_microphone->mapToGlobal(QPoint(0, m_microphone->height())));
    });
    place(m_secondary, standard && n.actionTitle && !microphone ? n.secondaryActionTitle : std::nullopt,
          &WidgetCardContent::secondaryTapped);
    if (!standard) {
        delete m_close;
    } else if (!m_close) {
        m_close = new QHIconButton(QHIconName::x, QCoreApplication::translate("WidgetCardContent", "Dismiss"),
                                   {.role = QHIconButtonStyle::Role::closeOnDark}, this);
        connect(m_close, &QAbstractButton::clicked, this, [this] {
            if (onClose)
                onClose();
        });
    }
    if (standard) {
        // Top-aligned with the header row, inside the 16-point padding.
        m_close->move(size.width() - 16 - 24, 16);
        if (n.actionTitle) {
            // The action row sits at the bottom, buttons pushed to the trailing edge, 16 apart.
            int x = size.width() - 16;
            const int y = size.height() - 16 - 32;
            // Placed from right to left, primary first. On a card 400 wide, a primary 100 wide
            // goes to x = 384 - 100 = 284; a second one 120 wide goes to 268 - 120 = 148.
            for (WidgetCardActionButton *button : {m_primary.data(), m_secondary ? m_secondary.data() : m_microphone.data()}) {
                if (!button)
                    continue;
                x -= button->width();
                button->move(x, y);
                x -= 16;
            }
        }
    } else if (m_primary) {
        // Centred by the button's height of 32. paintEvent ends the title 16 px before this
        // position.
        m_primary->move(size.width() - 16 - m_primary->width(), (size.height() - 32) / 2);
    }
    // A child created while its parent is already visible stays hidden until it is shown.
    for (QWidget *child : {static_cast<QWidget *>(m_primary), static_cast<QWidget *>(m_secondary),
                           static_cast<QWidget *>(m_microphone), static_cast<QWidget *>(m_close)})
        if (child)
            child->show();
    // Must follow the loop above, which shows every button, including one that a confirmation has
    // hidden.
    applyConfirmation();
}

void WidgetCardContent::primaryTapped()
{
    // After a confirmation, further taps do nothing, so an action cannot run twice for one notice.
    if (m_confirmed)
        return;
    // A card that stays after its action is never marked as confirmed, so its button can be tapped
    // again.
    if (!m_notification.keepsCardOnAction)
        m_confirmed = ConfirmedAction::primary;
    applyConfirmation();
    // Called last. The callback may set another notice, which clears m_confirmed; recording the
    // confirmation afterwards would mark the new card.
    if (onAction)
        onAction();
}

void WidgetCardContent::secondaryTapped()
{
    if (m_confirmed)
        return;
    // Unlike the primary action, this one confirms regardless of keepsCardOnAction.
    m_confirmed = ConfirmedAction::secondary;
    applyConfirmation();
    if (onSecondaryAction)
        onSecondaryAction();
}

void WidgetCardContent::applyConfirmation()
{
    // The other button keeps its place but goes transparent and takes no more clicks.
    const auto apply = [this](WidgetCardActionButton *button, ConfirmedAction own) {
        if (!button)
            return;
        // An empty optional equals neither action, so with nothing confirmed both buttons show
        // their titles and stay visible.
        button->setConfirmed(m_confirmed == own);
        const bool other = m_confirmed && *m_confirmed != own;
        // Hidden without a layout keeps its place in the row.
        button->setVisible(!other);
    };
    apply(m_primary, ConfirmedAction::primary);
    apply(m_secondary, ConfirmedAction::secondary);
}

void WidgetCardContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const WidgetNotification &n = m_notification;
    const QRectF card(QPointF(0, 0), QSizeF(n.cardSize()));
    const QColor symbolColor = severityColor(n.severity);
    const QHIconName icon = widgetNoticeIcon(n.symbol);

    if (n.variant == WidgetNotification::Variant::standard) {
        QHIcon::paint(painter, QRectF(16, 16 + 1, 18, 18), icon, symbolColor, QHIcon::Options{15.0, 2.25, false});
        // The text starts at 42, which leaves 48 on the right: the 16 margin, the 24 px close
        // button and a gap of 8. On a card 400 wide the text spans 42 to 352 and the close button
        // starts at 360.
        const double column = card.width() - 90;
        const double x = 16 + 18 + 8;
        const QFont titleFont = WidgetNotification::widgetFont(15, 600);
        const QFont bodyFont = WidgetNotification::widgetFont(13, 400);
        const double titleLine = std::ceil(QFontMetricsF(titleFont).lineSpacing());
        const double bodyLine = std::ceil(QFontMetricsF(bodyFont).lineSpacing());
        const QStringList titleLines = widgetCardLines(n.title, titleFont, column, 2);
        painter.setFont(titleFont);
        painter.setPen(textColor);
        double y = 16;
        for (const QString &line : titleLines) {
            painter.drawText(QRectF(x, y, column, titleLine), Qt::AlignLeft | Qt::AlignTop, line);
            // y moves on by the lines really drawn, so the body sits directly under a title of
            // either one or two lines.
            y += titleLine;
        }
        if (n.body) {
            painter.setFont(bodyFont);
            painter.setPen(secondaryText);
            y += 2;
            for (const QString &line : widgetCardLines(*n.body, bodyFont, column, 2)) {
                painter.drawText(QRectF(x, y, column, bodyLine), Qt::AlignLeft | Qt::AlignTop, line);
                y += bodyLine;
            }
        }
        // Standard cards never draw the progress line, which agrees with updateProgressFrames
        // running the timer for condensed cards only.
        return;
    }

    QHIcon::paint(painter, QRectF(16, (card.height() - 16) / 2, 16, 16), icon, symbolColor, QHIcon::Options{13.0, 2.25, false});
    const QFont titleFont = WidgetNotification::widgetFont(15, 500);
    const double right = m_primary ? m_primary->x() - 16 : card.width() - 16;
    // The title begins at 40. On a card 300 wide with an 80 px button, the button is at 204, right
    // is 188 and the title gets 148. The lower bound of 0 covers a button that leaves no room.
    const QRectF titleRect(16 + 16 + 8, 0, std::max(0.0, right - 40), card.height());
    painter.setFont(titleFont);
    painter.setPen(textColor);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(n.title, Qt::ElideRight, titleRect.width()));
    if (m_timeline) {
        const double p = m_timeline->progress(m_clock.wallNow());
        const QRectF track(0, card.height() - 3, card.width(), 3);
        // The clip must not outlast the progress line, so the painter's state is saved here and
        // restored after it.
        painter.save();
        QPainterPath clip;
        // The radius is half the height up to 24: a 40-high card gets 20, a 60-high one 24.
        // Without the clip, the line's square ends would stick out past the rounded corners.
        clip.addRoundedRect(card, std::min(card.height() / 2, 24.0), std::min(card.height() / 2, 24.0));
        painter.setClipPath(clip);
        painter.fillRect(track, WidgetPalette::whiteVeil12);
        // Negative progress draws nothing, and progress above 1 is cut off by the clip. At 0.25 on
        // a card 400 wide the bright part is 100 px.
        painter.fillRect(QRectF(track.topLeft(), QSizeF(std::max(0.0, p) * card.width(), 3)), highlight);
        painter.restore();
    }
}

} // namespace qh

#include "moc_WidgetCardContent.cpp"
