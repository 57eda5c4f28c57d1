#include "ui/main/settings/FnHotkeyStatusView.h"

#include "input/InputPermissions.h"
#include "input/HotkeyManager.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("FnHotkeyStatusView", text);
}

class StatusIcon final : public QWidget {
public:
    StatusIcon(QHIconName icon, const QHColorValue &tint) : m_icon(icon), m_tint(&tint)
    {
        // 20 wide for the column, as tall as the 18-point glyph: on the card, whose row is
        // top-aligned, a taller frame would set the glyph lower than its point of padding.
        setFixedSize(20, 18);
        // The title beside it says the same: no element of a reader's tree.
        qhLeaveOutOfAccessibleTree(this);
    }
    void setIcon(QHIconName icon, const QHColorValue &tint)
    {
        if (icon == m_icon && &tint == m_tint)
            return;
        m_icon = icon;
        m_tint = &tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QHDrawContext context = QHDrawContext::of(this);
        QHIcon::paint(painter, QRectF(rect()), m_icon, m_tint->resolve(context.appearance),
                      QHIcon::Options{18, std::nullopt, false}, context.iconSize, context.iconStroke);
    }

private:
    QHIconName m_icon;
    const QHColorValue *m_tint;
};
class FnStatusTextsAccessible final : public QAccessibleWidget {
public:
    explicit FnStatusTextsAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? widget()->accessibleName() : QAccessibleWidget::text(t);
    }
};
} // namespace

FnStatusTexts::FnStatusTexts(QWidget *parent) : QWidget(parent)
{
    if (!hasControlAccessible("qh::FnStatusTexts"))
        registerControlAccessible("qh::FnStatusTexts", [](QObject *o) -> QAccessibleInterface * {
            return new FnStatusTextsAccessible(static_cast<QWidget *>(o));
        });
}

FnStatusPresentation fnStatusPresentation(const FnHotkeyMonitoringStatus &status)
{
    using B = FnStatusPresentation::Button;
    using K = FnHotkeyMonitoringStatus::Kind;
    FnStatusPresentation p{QHIconName::triangleAlert, &QHColor::warning, {}, {}, {}};
    const QString couldntSetUp = tr("Fn couldn’t be set up");
    // Linux has no system setting for what Fn does: the one leased here is Quillhaven's own, a
    // file in its data folder. Its failures are mended there, so they offer no Keyboard Settings.
    const QString notAccepted = tr("Quillhaven couldn’t change its Fn setting. Try again, or check that Quillhaven’s data "
                                   "folder can be written.");
    switch (status.kind) {
    case K::Failed:
        switch (status.reason) {
        case FnHotkeyFailureReason::EventTapUnavailable:
            p.title = couldntSetUp;
            p.explanation = tr("Quillhaven couldn’t watch the Fn key on this keyboard. Try again, or choose another dictation key.");
            p.buttons = {B::tryAgain};
            break;
        case FnHotkeyFailureReason::SystemActionReadFailed:
        case FnHotkeyFailureReason::SystemActionWriteFailed:
            p.title = couldntSetUp;
            p.explanation = notAccepted;
            p.buttons = {B::tryAgain};
            break;
        case FnHotkeyFailureReason::InvalidSystemPreference:
            p.title = couldntSetUp;
            p.explanation = tr("Quillhaven’s Fn setting couldn’t be read. Remove Keyboard/FnUsage.json from Quillhaven’s "
                               "data folder, then try again.");
            p.buttons = {B::tryAgain};
            break;
        case FnHotkeyFailureReason::JournalUnavailable:
            p.title = couldntSetUp;
            p.explanation = tr("Quillhaven couldn’t save a copy of your Fn setting to restore later, so it left it unchanged. "
                               "Try again, or check that Quillhaven’s data folder can be written.");
            p.buttons = {B::tryAgain};
            break;
        case FnHotkeyFailureReason::SystemActionRestoreFailed:
            p.title = tr("Fn’s previous setting couldn’t be restored");
            p.explanation = tr("Quillhaven couldn’t put its Fn setting back. Check that Quillhaven’s data folder can be "
                               "written, then try again.");
            p.buttons = {B::tryAgain};
            break;
        case FnHotkeyFailureReason::LeaseOwnedByAnotherProcess:
            p.title = tr("Another Quillhaven is using Fn");
            p.explanation = tr("Quit the other copy of Quillhaven, then try again. Your Fn setting was kept.");
            p.buttons = {B::tryAgain};
            break;
        case FnHotkeyFailureReason::LeaseOwnerUnverifiable:
            p.title = tr("Fn’s reservation couldn’t be verified");
            p.explanation = tr("Quillhaven couldn’t check which app reserved Fn, so it left your setting unchanged. Try again.");
            p.buttons = {B::tryAgain};
            break;
        case FnHotkeyFailureReason::SystemSettingsUnavailable:
            p.title = tr("The system isn’t saving settings right now");
            // Quillhaven's own Fn setting could not be read: a restart mends nothing, as with the
            // settings Home says can't be saved.
            p.explanation = tr("Pressing Fn would still do what it did before, so Fn is paused. Check that the disk has "
                               "free space and that Keyboard/FnUsage.json in Quillhaven’s data folder can be read; "
                               "Quillhaven tries again on its own.");
            p.buttons = {B::tryAgain};
            break;
        }
        break;
    case K::Inactive:
        p.title = tr("Fn isn’t set up");
        p.buttons = {B::tryAgain};
        break;
    case K::PermissionRequired:
        p.title = tr("Fn needs keyboard access");
        // Nothing in this session grants it, so there is nothing to press here.
        p.explanation = tr("This session doesn’t let apps watch and type keys, so Fn can’t start dictation here. Sign in "
                           "to an X11 session to use it, or choose another key.");
        break;
    case K::SystemActionRequired:
        p.title = tr("Set up Fn for dictation");
        // Fn's setting is Quillhaven's own on Linux: no desktop panel holds it.
        p.explanation = tr("While Quillhaven uses Fn, pressing it does nothing else. Your current Fn setting comes back "
                           "afterward.");
        p.buttons = {B::setUpFn};
        break;
    case K::Preparing:
    case K::Installing:
        p.icon = QHIconName::refreshCw;
        p.tint = &QHColor::foregroundTertiary;
        p.title = tr("Setting up Fn…");
        break;
    case K::Active:
        p.icon = QHIconName::badgeCheck;
        p.tint = &QHColor::success;
        p.title = tr("Fn is ready");
        p.explanation = tr("While Quillhaven uses Fn, pressing it does nothing else. Your previous Fn setting comes back "
                           "when you choose another key or quit.");
        break;
    case K::Recovering:
        p.icon = QHIconName::refreshCw;
        p.tint = &QHColor::foregroundTertiary;
        p.title = tr("Reconnecting Fn…");
        break;
    case K::Conflict:
        p.title = tr("Fn’s setting changed in the system");
        p.explanation = tr("Your new setting was kept. Set up Fn again to dictate with it.");
        p.buttons = {B::setUpFn};
        break;
    }
    return p;
}

QString fnStatusButtonTitle(FnStatusPresentation::Button button)
{
    switch (button) {
    case FnStatusPresentation::Button::tryAgain: return tr("Try Again");
    case FnStatusPresentation::Button::keyboardSettings: return tr("Keyboard Settings…");
    case FnStatusPresentation::Button::setUpFn: return tr("Set Up Fn");
    case FnStatusPresentation::Button::openSettings: return tr("Open Settings…");
    case FnStatusPresentation::Button::allow: return tr("Allow…");
    }
    return {};
}

bool fnStatusPanelExpanded(HotkeyOption selected, const FnHotkeyMonitoringStatus &status)
{
    if (selected == HotkeyOption::Fn)
        return !status.is(FnHotkeyMonitoringStatus::Kind::Active);
    return status.isFailed(FnHotkeyFailureReason::SystemActionRestoreFailed);
}

FnHotkeyStatusView::FnHotkeyStatusView(HotkeyManager &hotkeys, bool isEmbedded, Actions actions, Clock &clock,
                                       QWidget *parent)
    : QWidget(parent)
    , m_hotkeys(hotkeys)
    , m_embedded(isEmbedded)
    , m_actions(std::move(actions))
    , m_clock(clock)
{
    setObjectName(QStringLiteral("fnStatus"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(isEmbedded ? QMargins() : QMargins(12, 12, 12, 12));
    connect(&m_hotkeys, &HotkeyManager::fnMonitoringStatusChanged, this, &FnHotkeyStatusView::refresh);
    if (!isEmbedded)
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationActivated();
        });
    build();
}

QString FnHotkeyStatusView::title() const
{
    return fnStatusPresentation(m_hotkeys.fnMonitoringStatus()).title;
}

QString FnHotkeyStatusView::explanation() const
{
    return fnStatusPresentation(m_hotkeys.fnMonitoringStatus()).explanation;
}

QStringList FnHotkeyStatusView::buttonTitles() const
{
    QStringList titles;
    for (const auto button : fnStatusPresentation(m_hotkeys.fnMonitoringStatus()).buttons)
        titles << fnStatusButtonTitle(button);
    if (m_offer && !m_offer->isHidden())
        titles << tr("Restart Quillhaven");
    return titles;
}

void FnHotkeyStatusView::press(FnStatusPresentation::Button button)
{
    const bool trusted = m_actions.accessibilityEnabled ? m_actions.accessibilityEnabled() : false;
    switch (button) {
    case FnStatusPresentation::Button::tryAgain: m_hotkeys.ensureFnMonitoring(); break;
    case FnStatusPresentation::Button::keyboardSettings: InputPermissions::openKeyboardSettings(); break;
    case FnStatusPresentation::Button::setUpFn: m_hotkeys.authorizeFnSystemAction(); break;
    case FnStatusPresentation::Button::openSettings:
        if (trusted)
            InputPermissions::openInputMonitoringSettings();
        else
            InputPermissions::openAccessibilitySettings();
        break;
    case FnStatusPresentation::Button::allow:
        m_hotkeys.requestInputPermissions();
        // Only a press with accessibility already on can lead to the restart offer.
        if (trusted)
            m_requestedInputAccess = true;
        break;
    }
}

void FnHotkeyStatusView::applicationActivated()
{
    if (m_embedded || !m_requestedInputAccess
        || !m_hotkeys.fnMonitoringStatus().is(FnHotkeyMonitoringStatus::Kind::PermissionRequired))
        return;
    // Each activation starts its own check; the last one to run decides.
    m_restartChecks.push_back(m_clock.callAfter(std::chrono::seconds(3), this, [this] {
        const bool trusted = m_actions.accessibilityEnabled && m_actions.accessibilityEnabled();
        m_offersRestart = m_hotkeys.fnMonitoringStatus().is(FnHotkeyMonitoringStatus::Kind::PermissionRequired) && trusted;
        refresh();
    }));
}

void FnHotkeyStatusView::build()
{
    auto *content = new QWidget(this);
    m_content = content;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const FnStatusPresentation p = fnStatusPresentation(m_hotkeys.fnMonitoringStatus());
    m_icon = new StatusIcon(p.icon, *p.tint);
    if (m_embedded) {
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    } else {
        // On the card the icon sits a point lower than the title's top, level with its line.
        auto *iconColumn = new QVBoxLayout;
        iconColumn->setContentsMargins(0, 1, 0, 0);
        iconColumn->addWidget(m_icon);
        iconColumn->addStretch(1);
        row->addLayout(iconColumn);
    }

    auto *texts = new FnStatusTexts;
    m_texts = texts;
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(m_embedded ? 6 : 2);
    auto *titleText = new ListText(QString(), m_embedded ? QHTextStyle::bodyMedium : QHTextStyle::captionSemibold,
                                   QHColor::foreground);
    titleText->setObjectName(QStringLiteral("fnTitle"));
    textColumn->addWidget(titleText);
    m_explanation = new ListText(QString(), m_embedded ? QHTextStyle::body : QHTextStyle::caption, QHColor::neutral600);
    textColumn->addWidget(m_explanation);

    auto *buttonRow = new QWidget;
    m_buttonLayout = new QHBoxLayout(buttonRow);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->setSpacing(8);
    m_buttons = buttonRow;
    m_title = titleText;

    if (m_embedded) {
        row->addWidget(texts, 1, Qt::AlignVCenter);
        row->addWidget(buttonRow, 0, Qt::AlignVCenter);
        // Beside the texts: the row's 12, then a space of at least 12 and the row's 12 again.
        m_buttonLayout->setContentsMargins(24, 0, 0, 0);
        m_row = row;
        m_textColumn = textColumn;
    } else {
        auto *column = new QVBoxLayout;
        column->setSpacing(10);
        column->addWidget(texts);
        m_buttonLayout->addStretch(1);
        column->addWidget(buttonRow);
        auto *offer = new QWidget;
        offer->setObjectName(QStringLiteral("restartOffer"));
        auto *offerColumn = new QVBoxLayout(offer);
        offerColumn->setContentsMargins(0, 0, 0, 0);
        offerColumn->setSpacing(6);
        offerColumn->addWidget(new ListText(tr("Turned it on? Restart Quillhaven to finish. Setup continues here."),
                                            QHTextStyle::caption, QHColor::neutral600));
        auto *restart = new QHButton(tr("Restart Quillhaven"),
                                     QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
        restart->setObjectName(QStringLiteral("restart"));
        connect(restart, &QAbstractButton::clicked, this, [this] {
            if (m_actions.restart)
                m_actions.restart();
        });
        offerColumn->addWidget(restart, 0, Qt::AlignLeft);
        column->addWidget(offer);
        m_offer = offer;
        row->addLayout(column, 1);
        // The row's 12 before the space of at least nothing that ends it.
        row->addSpacing(12);
    }
    layout()->addWidget(content);
    refresh();
}

// Follows the status in place: a button whose action stays keeps its widget (a press on it, its
// focus), only the buttons the new status drops go, and new ones take their place in the order.
void FnHotkeyStatusView::refresh()
{
    const FnStatusPresentation p = fnStatusPresentation(m_hotkeys.fnMonitoringStatus());
    static_cast<StatusIcon *>(m_icon.data())->setIcon(p.icon, *p.tint);
    m_title->setText(p.title);
    m_explanation->setText(p.explanation);
    m_explanation->setVisible(!p.explanation.isEmpty());
    // Each rename is told to a reader: a refresh with the same status tells nothing new.
    if (const QString name = p.explanation.isEmpty() ? p.title : p.title + QLatin1Char(' ') + p.explanation; name != m_texts->accessibleName())
        m_texts->setAccessibleName(name);
    // The status changes while the keyboard is elsewhere (on the key menu that chose Fn, or passed
    // on from a button the change took away): a reader hears it as a notice. Not once another key
    // is chosen: Fn let go then ("Fn isn't set up") is no news, and its panel is folding away.
    if (!m_heard)
        m_heard = QHNoticeAnnouncement::attach(m_texts, [this] {
            const FnHotkeyMonitoringStatus status = m_hotkeys.fnMonitoringStatus();
            const bool concernsTheUser = m_hotkeys.selectedHotkey() == HotkeyOption::Fn
                || status.isFailed(FnHotkeyFailureReason::SystemActionRestoreFailed);
            return concernsTheUser && m_texts ? m_texts->accessibleName() : QString();
        });
    m_heard->wordsChanged();

    // A button the new status drops may be the one whose press brought it (Set Up Fn answered at
    // once with "Setting up Fn…"): it goes once that press is done, and hands the keyboard on first.
    QList<QPointer<QHButton>> leaving;
    for (auto it = m_buttonFor.begin(); it != m_buttonFor.end();) {
        if (!p.buttons.contains(it->first) || !it->second) {
            if (it->second)
                leaving << it->second;
            it = m_buttonFor.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < p.buttons.size(); ++i) {
        const FnStatusPresentation::Button button = p.buttons[i];
        QPointer<QHButton> &b = m_buttonFor[button];
        if (!b) {
            const bool primary = button == FnStatusPresentation::Button::allow || button == FnStatusPresentation::Button::setUpFn;
            b = new QHButton(fnStatusButtonTitle(button),
                             QHButtonStyle{primary ? QHButtonStyle::Variant::primary : QHButtonStyle::Variant::secondary,
                                           QHButtonStyle::Size::sm});
            connect(b, &QAbstractButton::clicked, this, [this, button] { press(button); });
        }
        if (m_buttonLayout->indexOf(b) != i) {
            m_buttonLayout->removeWidget(b);
            m_buttonLayout->insertWidget(i, b, 0, Qt::AlignVCenter);
        }
        // Shown now, not a turn later as a layout would: the keyboard may come to it below.
        b->show();
    }
    // A button made now would be Tabbed to after the window's last control: it takes the row's place.
    followTabOrder({m_buttons, m_offer});
    for (const QPointer<QHButton> &gone : std::as_const(leaving)) {
        if (holdsFocus(gone)) {
            QWidget *successor = p.buttons.isEmpty() ? nullptr : m_buttonFor[p.buttons.first()].data();
            // With nothing to go on to, the keyboard leaves it rather than stay on a hidden button.
            if ((!successor || !handFocusOver(gone, successor, handOverReason(gone))) && !handFocusToNext(gone))
                gone->clearFocus();
        }
        m_buttonLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_buttons->setVisible(!p.buttons.isEmpty());
    if (m_offer)
        m_offer->setVisible(m_offersRestart
                            && m_hotkeys.fnMonitoringStatus().is(FnHotkeyMonitoringStatus::Kind::PermissionRequired));
    placeButtons();
    update();
}

void FnHotkeyStatusView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void FnHotkeyStatusView::placeButtons()
{
    if (!m_embedded || !m_buttons || !m_title || m_buttons->isHidden())
        return;
    // The icon and the row's two gaps, then the buttons with their 24 of lead beside the texts,
    // whichever place they stand in now.
    constexpr int iconAndGaps = 20 + 12 + 12;
    const int buttons = m_buttons->sizeHint().width() - m_buttons->layout()->contentsMargins().left() + 24;
    const bool fits = width() - iconAndGaps - buttons >= m_title->sizeHint().width();
    const bool beside = m_row->indexOf(m_buttons) >= 0;
    if (fits == beside)
        return;
    if (fits) {
        m_textColumn->removeWidget(m_buttons);
        m_row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    } else {
        m_row->removeWidget(m_buttons);
        m_textColumn->addWidget(m_buttons, 0, Qt::AlignLeft);
    }
    // Beside the texts the buttons keep 36 points from them (the row's 12 comes on top).
    m_buttons->layout()->setContentsMargins(fits ? 24 : 0, fits ? 0 : 4, 0, 0);
}

void FnHotkeyStatusView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_embedded)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = fnStatusPresentation(m_hotkeys.fnMonitoringStatus()).tint->resolve(QHDrawContext::of(this).appearance);
    fill.setAlphaF(0.1);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), fill);
}

} // namespace qh

#include "moc_FnHotkeyStatusView.cpp"
