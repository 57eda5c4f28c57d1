#include "ui/main/settings/SettingsModalView.h"

#include "shell/DictationActivity.h"
#include "shell/MenuBarManager.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/settings/SettingsAnchorGlow.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/main/settings/SettingsTabs.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh {

namespace {
QPainterPath cardShape(const QRectF &rect, double radius = SettingsModalView::cornerRadius)
{
    return QHShapeTokens::roundedRect(rect, radius);
}

// The card is one container, labelled "Settings", whose children stay reachable; besides the
// Escape key its own "dismiss" action closes it, for a reader that lists the card's actions.
class SettingsModalAccessible final : public QAccessibleWidget {
public:
    explicit SettingsModalAccessible(SettingsModalView *card)
        : QAccessibleWidget(card, QAccessible::Grouping)
    {
    }
    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << dismissAction();
    }
    QString localizedActionName(const QString &name) const override
    {
        return name == dismissAction() ? SettingsModalView::tr("Dismiss") : QAccessibleWidget::localizedActionName(name);
    }
    void doAction(const QString &name) override
    {
        if (name == dismissAction())
            static_cast<SettingsModalView *>(widget())->dismiss();
        else
            QAccessibleWidget::doAction(name);
    }
    static QString dismissAction() { return QStringLiteral("dismiss"); }
};

QAccessibleInterface *settingsModalAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::SettingsModalView") && object && object->isWidgetType())
        return new SettingsModalAccessible(static_cast<SettingsModalView *>(object));
    return nullptr;
}

// Alt+Up and Alt+Down stay with what takes them itself: the caret of a text field, an open menu
// (they move its highlight), and a widget that grabbed the keyboard, such as the shortcut
// recorder waiting for the chord to record.
bool wantsAltArrows(const QWidget *focus)
{
    if (QWidget::keyboardGrabber())
        return true;
    return qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QTextEdit *>(focus)
           || qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QHMenuPanel *>(focus);
}
} // namespace

SettingsModalView::SettingsModalView(SettingsTab tab, Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_inputs(std::move(inputs))
    , m_clock(m_inputs.clock ? *m_inputs.clock : SystemClock::monotonic())
{
    static const bool factoryInstalled = (QAccessible::installFactory(settingsModalAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("settingsModal"));
    setAccessibleName(tr("Settings"));
    setFixedSize(cardSize);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SettingsSidebar(allSettingsTabs(), m_inputs.attention);
    m_sidebar->setUpdater(m_inputs.updater);
    m_sidebar->setSelectedTab(tab);
    m_sidebar->onSelect = [this](SettingsTab selected) { setSelectedTab(selected); };
    row->addWidget(m_sidebar);

    auto *detail = new QWidget;
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(48, 48, 48, 48);
    m_detail->setSpacing(36);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_title = new ListText(settingsTabTitle(tab), QHTextStyle::serifHeading, QHColor::foreground);
    m_title->setHeading(true);
    m_tourButton = new QHButton(tr("Tour of Meetings"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
    m_tourButton->setObjectName(QStringLiteral("meetingsTour"));
    connect(m_tourButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onStartMeetingsTour)
            m_inputs.onStartMeetingsTour();
    });
    // The heading and the button's label stand on the heading's first baseline: whichever
    // baseline lies higher in its box is moved down to the other.
    const auto baselineIn = [](const QHTextStyle &style, double lineTop) {
        return lineTop + style.textShift() + QFontMetricsF(style.font()).ascent();
    };
    const QHTextStyle &label = m_tourButton->buttonStyle().textStyle();
    const double buttonHeight = m_tourButton->sizeHint().height();
    const int offset = int(std::lround(baselineIn(QHTextStyle::serifHeading, 0)
                                       - baselineIn(label, buttonHeight / 2 - label.lineBoxHeight() / 2)));
    auto *titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(0, std::max(0, -offset), 0, 0);
    titleBox->addWidget(m_title);
    auto *tourBox = new QVBoxLayout;
    tourBox->setContentsMargins(0, std::max(0, offset), 0, 0);
    tourBox->addWidget(m_tourButton);
    titleRow->addLayout(titleBox, 1);
    titleRow->addLayout(tourBox);
    titleRow->setAlignment(titleBox, Qt::AlignTop);
    titleRow->setAlignment(tourBox, Qt::AlignTop);
    heading->addLayout(titleRow);
    m_dictating = new QHCallout(QHCallout::Tone::info, QHIconName::mic,
                                tr("You’re dictating. Some settings are unavailable until it finishes."));
    m_dictating->setObjectName(QStringLiteral("dictatingNotice"));
    // The notice fades in and out while the pane below moves to make room, on one spring; its
    // gap under the title comes and goes with it.
    auto *notice = new QWidget;
    auto *noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(0, 12, 0, 0);
    noticeLayout->addWidget(m_dictating);
    m_dictatingReveal = new QHCollapsible(notice, false, QHCollapsible::Style::accordion, nullptr, m_clock);
    m_dictatingReveal->setObjectName(QStringLiteral("dictatingReveal"));
    m_dictatingReveal->setMotion({QHMotion::spring150(), QHReducedMotion::Fade, QHMotion::spring150(), QHReducedMotion::Fade});
    heading->addWidget(m_dictatingReveal);
    m_detail->addLayout(heading);
    row->addWidget(detail, 1);

    m_scrollPosition = new QHAnimator(this, 0, m_clock);
    connect(m_scrollPosition, &QHAnimator::valueChanged, this, [this](double v) {
        if (m_scroll)
            m_scroll->verticalScrollBar()->setValue(int(std::lround(v)));
    });
    if (m_inputs.menuBar)
        connect(m_inputs.menuBar, &MenuBarManager::settingsFocusChanged, this, [this] {
            // Keyed on the value: the same focus again starts nothing new. A focus replaced
            // before its scroll still brings its own row into view, at once; its clearing would
            // find the newer focus, which it leaves alone, so it is dropped.
            if (m_inputs.menuBar->settingsFocus() != m_revealedFocus) {
                if (const std::optional<SettingsAnchor> replaced = std::exchange(m_pendingScroll, std::nullopt))
                    scrollToAnchor(*replaced);
                revealFocus();
            }
        });
    if (m_inputs.dictation)
        connect(m_inputs.dictation, &DictationActivity::phaseChanged, this, &SettingsModalView::updateDictating);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            refreshPermissions();
    });
    // The modal layer draws the xl shadow behind a card of this radius.
    setProperty("qhModalShadowRadius", cornerRadius);
    updateDictating();
    buildPane();
    raiseBorder();
}

SettingsModalView::~SettingsModalView()
{
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

void SettingsModalView::setSelectedTab(SettingsTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_sidebar->setSelectedTab(tab);
    m_title->setText(settingsTabTitle(tab));
    buildPane();
    Q_EMIT tabChanged(tab);
}

void SettingsModalView::dismiss()
{
    if (m_inputs.onDismiss)
        m_inputs.onDismiss();
}

bool SettingsModalView::showsDictatingNotice() const
{
    return m_dictatingReveal->isExpanded();
}

void SettingsModalView::updateDictating()
{
    const bool dictating = m_inputs.dictation && m_inputs.dictation->phase() != DictationPhase::Idle;
    m_dictatingReveal->setExpanded(dictating);
}

void SettingsModalView::buildPane()
{
    // Only where a meetings tour can start.
    m_tourButton->setVisible(m_tab == SettingsTab::Meetings && m_inputs.onStartMeetingsTour);
    // Each tab gets a new scroll view that starts at the top, with a fresh pane.
    if (m_scroll) {
        // The keyboard in the leaving pane (Alt+Down from one of its controls, a pane's button
        // that shows another tab) goes to the tab now shown, rather than wherever Qt sends a
        // hidden widget's focus; Alt+Up and Alt+Down go on stepping from there. So does the
        // keyboard on another tab's row: left there, a reader would hear nothing of the step.
        auto *onARow = qobject_cast<SettingsSidebarRow *>(windowFocus(this));
        if (onARow && !holdsFocus(m_sidebar))
            onARow = nullptr;
        // A ring the keyboard put on the row goes on with it.
        const Qt::FocusReason reason = onARow && QHFocusRing::shows(onARow) ? Qt::TabFocusReason : Qt::OtherFocusReason;
        if (SettingsSidebarRow *row = m_sidebar->row(m_tab); row && (holdsFocus(m_scroll) || onARow))
            row->setFocus(reason);
        m_scroll->hide();
        m_scroll->deleteLater();
    }
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    QWidget *pane = m_inputs.panes ? m_inputs.panes(m_tab) : nullptr;
    if (!pane)
        pane = new QWidget;
    m_pane = pane;
    m_scroll->setWidget(pane);
    pane->setAutoFillBackground(false);
    m_detail->addWidget(m_scroll, 1);
    m_scrollPosition->setValue(0);
    if (m_border)
        m_border->raise();
    revealFocus();
}

void SettingsModalView::revealFocus()
{
    m_revealStep.reset();
    m_clearStep.reset();
    m_pendingScroll.reset();
    if (!m_inputs.menuBar || m_left)
        return;
    const std::optional<SettingsAnchor> anchor = m_inputs.menuBar->settingsFocus();
    m_revealedFocus = anchor;
    if (!anchor)
        return;
    m_pendingScroll = anchor;
    m_revealStep = m_clock.callAfter(std::chrono::milliseconds(150), this, [this, anchor = *anchor] {
        m_pendingScroll.reset();
        scrollToAnchor(anchor);
        m_clearStep = m_clock.callAfter(std::chrono::seconds(3), this, [this, anchor] {
            if (m_inputs.menuBar && m_inputs.menuBar->settingsFocus() == anchor)
                m_inputs.menuBar->setSettingsFocus(std::nullopt);
        });
    });
}

void SettingsModalView::leave()
{
    const bool pending = m_revealStep || m_clearStep;
    m_left = true;
    m_pendingScroll.reset();
    m_revealStep.reset();
    m_clearStep.reset();
    if (pending && m_revealedFocus && m_inputs.menuBar && m_inputs.menuBar->settingsFocus() == m_revealedFocus)
        m_inputs.menuBar->setSettingsFocus(std::nullopt);
}

void SettingsModalView::scrollToAnchor(SettingsAnchor anchor)
{
    if (!m_scroll || !m_pane)
        return;
    QWidget *row = SettingsAnchorGlow::rowFor(m_pane, anchor);
    if (!row)
        return; // a setting of another pane: nothing to scroll to
    const int middle = row->mapTo(m_pane, QPoint(0, row->height() / 2)).y();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int target = std::clamp(middle - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
    m_scrollPosition->setValue(bar->value());
    m_scrollPosition->animate(target, QHMotion::spring350(), QHReducedMotion::Instant);
}

void SettingsModalView::refreshPermissions()
{
    ++m_refreshes;
    if (m_inputs.refreshPermissions)
        m_inputs.refreshPermissions();
}

void SettingsModalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshPermissions();
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void SettingsModalView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
}

bool SettingsModalView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_monitoring)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Each key press once, at its first receiver, and only in this window.
    QWidget *focus = QApplication::focusWidget();
    QWidget *receiver = focus ? focus : window();
    if (watched != receiver || receiver->window() != window())
        return QWidget::eventFilter(watched, event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::AltModifier)
        return QWidget::eventFilter(watched, event);
    int step = 0;
    if (key->key() == Qt::Key_Up)
        step = -1;
    else if (key->key() == Qt::Key_Down)
        step = 1;
    // A dialog or menu over the card has the keyboard: the tabs must not change under it.
    if (step == 0 || wantsAltArrows(QApplication::focusWidget()) || keycover::isCovered(this))
        return QWidget::eventFilter(watched, event);
    setSelectedTab(steppedSettingsTab(m_tab, step));
    return true;
}

void SettingsModalView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QPainterPath shape = cardShape(QRectF(rect()));
    p.fillPath(shape, QHColor::shadeWhite.resolve(look));
}

namespace {
// The card's 1-point border, drawn over the sidebar and the content.
class CardBorder final : public QWidget {
public:
    explicit CardBorder(QWidget *card) : QWidget(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(card->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QHColor::border.resolve(QHDrawContext::of(this).appearance), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(cardShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), SettingsModalView::cornerRadius - 0.5));
    }
};
} // namespace

void SettingsModalView::raiseBorder()
{
    if (!m_border)
        m_border = new CardBorder(this);
    m_border->setGeometry(rect());
    m_border->raise();
}

} // namespace qh

#include "moc_SettingsModalView.cpp"
