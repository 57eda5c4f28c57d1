#include "ui/main/settings/MouseButtonRow.h"

#include "input/HotkeyManager.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qh {

std::optional<int> x11ButtonOf(Qt::MouseButton button)
{
    if (button == Qt::MiddleButton)
        return 2;
    // Qt numbers the side buttons from ExtraButton1 (back, X11 8) upwards.
    const quint32 bits = quint32(button);
    for (int n = 1; n <= 24; ++n) {
        if (bits == (quint32(Qt::ExtraButton1) << (n - 1)))
            return 7 + n;
    }
    return std::nullopt;
}

MouseButtonRow::MouseButtonRow(HotkeyManager &hotkeys, std::function<bool()> accessibilityTrusted, Clock &clock,
                               QWidget *parent)
    : QWidget(parent)
    , m_hotkeys(hotkeys)
    , m_trusted(std::move(accessibilityTrusted))
    , m_clock(clock)
{
    setObjectName(QStringLiteral("mouseButtonRow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_row = new SettingsRow(tr("Mouse button"), QString());
    layout->addWidget(m_row);
    // The hint turns up while the keyboard waits on Cancel: a reader hears it as it comes, and
    // again should a later recording come to it.
    m_hintHeard = QHNoticeAnnouncement::attach(m_row->detailText(), [this] { return m_showsHint ? statusText() : QString(); });
    connect(&m_hotkeys, &HotkeyManager::mouseButtonChanged, this, &MouseButtonRow::sync);
    sync();
}

MouseButtonRow::~MouseButtonRow()
{
    // The monitor goes with the row; the hotkeys get the bound button back.
    qApp->removeEventFilter(this);
    if (m_recording)
        m_hotkeys.setRecordingMouseButton(false);
}

MouseButtonRow::State MouseButtonRow::state() const
{
    if (m_recording)
        return m_showsHint ? State::recordingWithHint : State::recording;
    return m_hotkeys.mouseButton() ? State::bound : State::idle;
}

QString MouseButtonRow::statusText() const
{
    if (m_showsHint)
        return tr("No mouse button reached Quillhaven. If a mouse utility changes this button, set it back to its default.");
    if (m_recording)
        return tr("Press it with the pointer over this window. Left and right clicks don’t count.");
    const std::optional<MouseButton> button = m_hotkeys.mouseButton();
    // Under Wayland the button reaches us only over X11 apps; the user must not expect more.
    const bool everyWindow = m_hotkeys.mouseMonitor().seesEveryWindow();
    if (!button)
        return everyWindow ? tr("Dictate with a mouse button too, as with your key.")
                           : tr("Dictate with a mouse button too, as with your key (in this Wayland session, over X11 apps only).");
    if (m_trusted && m_trusted())
        return everyWindow ? button->note()
                           : tr("In this Wayland session the button dictates only over X11 apps; over other apps it keeps its usual action.");
    return tr("Allow Accessibility (under Permissions) so the button can dictate.");
}

void MouseButtonRow::sync()
{
    m_row->setDetail(statusText());
    if (m_showsHint)
        m_hintHeard->wordsChanged();
    else
        m_hintHeard->withdrawn();
    // Another button bound from elsewhere changes the keycap's name only: the controls stay,
    // with the keyboard or a press on Remove.
    // The hint that comes while recording changes the text above, not the Cancel beside it.
    const State shown = state() == State::recordingWithHint ? State::recording : state();
    if (m_shown == shown && (shown != State::bound || m_keycap)) {
        if (m_keycap)
            m_keycap->setLabel(m_hotkeys.mouseButton()->name());
        return;
    }
    m_shown = shown;
    m_keycap = nullptr;
    auto *controls = new QWidget;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    if (m_recording) {
        row->addWidget(new ListText(tr("Press a mouse button…"), QHTextStyle::body, QHColor::foregroundSecondary), 0,
                       Qt::AlignVCenter);
        auto *cancel = new QHButton(tr("Cancel"), QHButtonStyle{QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm});
        cancel->setObjectName(QStringLiteral("cancelRecording"));
        connect(cancel, &QAbstractButton::clicked, this, &MouseButtonRow::stopRecording);
        row->addWidget(cancel, 0, Qt::AlignVCenter);
    } else if (const std::optional<MouseButton> button = m_hotkeys.mouseButton()) {
        auto *keycap = new QHKeycap(button->name());
        keycap->setObjectName(QStringLiteral("buttonKeycap"));
        m_keycap = keycap;
        row->addWidget(keycap, 0, Qt::AlignVCenter);
        auto *remove = new QHIconButton(QHIconName::x, tr("Remove the mouse button"),
                                        QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md});
        remove->setObjectName(QStringLiteral("removeButton"));
        TooltipModifier::attach(remove, {tr("Remove"), std::nullopt});
        connect(remove, &QAbstractButton::clicked, this, &MouseButtonRow::removeButton);
        row->addWidget(remove, 0, Qt::AlignVCenter);
    } else {
        auto *record = new SettingsButton(tr("Record a Button…"), QHButtonStyle::Variant::secondary, 164);
        record->setObjectName(QStringLiteral("recordButton"));
        connect(record, &QAbstractButton::clicked, this, &MouseButtonRow::startRecording);
        row->addWidget(record, 0, Qt::AlignVCenter);
    }
    m_row->setTrailing(controls);
}

void MouseButtonRow::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    m_showsHint = false;
    // The bound button must not dictate while another one is being recorded.
    m_hotkeys.setRecordingMouseButton(true);
    qApp->installEventFilter(this);
    m_hintTask = m_clock.callAfter(std::chrono::seconds(10), this, [this] {
        if (m_recording) {
            m_showsHint = true;
            sync();
        }
    });
    sync();
}

void MouseButtonRow::endRecording()
{
    qApp->removeEventFilter(this);
    m_hintTask.reset();
    m_showsHint = false;
    if (m_recording)
        m_hotkeys.setRecordingMouseButton(false);
    m_recording = false;
}

void MouseButtonRow::stopRecording()
{
    endRecording();
    sync();
}

void MouseButtonRow::removeButton()
{
    m_hotkeys.setMouseButton(std::nullopt);
}

bool MouseButtonRow::handleRecordingEvent(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return false;
        stopRecording();
        return true;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
    if (button == Qt::LeftButton || button == Qt::RightButton) {
        stopRecording();
        return false; // the click still acts on what is under the pointer
    }
    const std::optional<int> x11 = x11ButtonOf(button);
    const std::optional<MouseButton> bound = x11 ? MouseButton::fromX11Button(*x11) : std::nullopt;
    if (bound && MouseButton::isValidStoredNumber(bound->number))
        m_hotkeys.setMouseButton(bound);
    stopRecording();
    return true;
}

bool MouseButtonRow::eventFilter(QObject *watched, QEvent *event)
{
    // A press reaches the application's filter for its window too; the widget's copy counts.
    if (m_recording && watched->isWidgetType() && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
        return handleRecordingEvent(event);
    return QWidget::eventFilter(watched, event);
}

void MouseButtonRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Disabled (a dictation started) while recording: a disabled row binds no button.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_recording)
        stopRecording();
}

void MouseButtonRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden (also while the window goes): no rebuilding now, the controls follow later.
    if (m_recording) {
        endRecording();
        QMetaObject::invokeMethod(this, &MouseButtonRow::sync, Qt::QueuedConnection);
    }
}

} // namespace qh

#include "moc_MouseButtonRow.cpp"
