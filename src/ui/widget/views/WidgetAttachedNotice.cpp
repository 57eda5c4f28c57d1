/*
 * Builds the notice's texts, the microphone menu's rows and the capsule widget that shows one
 * notice with at most one button. setNotice stores the notice, creates, retitles or deletes the
 * button, then sizes the widget and places the button. paintEvent draws from that stored notice
 * and the button's position, and accessoryPressed picks a callback by the notice's kind. The
 * callbacks are optional, and a press whose callback is unset does nothing.
 */
#include "ui/widget/views/WidgetAttachedNotice.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/widget/model/WidgetNotification.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh {

namespace {

// The context string is part of the lookup key. When no translation is found, Qt returns the
// source text itself.
QString noticeText(const char *text) { return QCoreApplication::translate("RecordingNotice", text); }

using NK = RecordingNotice::Kind;
const QColor amber(255, 212, 103);
const QColor light(252, 252, 251);

QFont noticeFont() { return WidgetNotification::widgetFont(12, 500); }

bool isAmber(NK kind) { return kind == NK::NoAudio || kind == NK::InputMuted || kind == NK::BluetoothMicrophone || kind == NK::LidClosed; }

QHIconName noticeIcon(NK kind)
{
    switch (kind) {
    case NK::NoAudio:
    case NK::InputMuted: return QHIconName::micOff;
    case NK::BluetoothMicrophone: return QHIconName::headphones;
    case NK::UsingMicrophone: return QHIconName::mic;
    case NK::LockHint: return QHIconName::keyboard;
    case NK::SlowProcessing:
    case NK::StillBusy: return QHIconName::timer;
    case NK::LidClosed: return QHIconName::msLaptopMac;
    }
    // Reached only by a value outside the listed kinds. With no default label above, a compiler
    // can warn when a new kind is left out.
    return QHIconName::info;
}

// The accessory: a 22-high capsule with the label, brighter while pressed.
// Not a kit control: a 22-point capsule on the widget's dark notice, brighter while pressed.
class AccessoryButton : public QAbstractButton {
public:
    AccessoryButton(const QString &title, QWidget *parent)
        : QAbstractButton(parent)
    {
        // A click must not pull keyboard focus to the notice.
        setFocusPolicy(Qt::NoFocus);
        setTitle(title);
    }

    void setTitle(const QString &title)
    {
        setText(title);
        setAccessibleName(title);
        // The width follows the title, with 9 px on each side of the text. A retitled button can
        // therefore change size, and its owner has to place it again, as setNotice does.
        setFixedSize(WidgetNotification::textWidth(title, noticeFont()) + 18, 22);
    }

protected:
    // The capsule is the button: the corners of its box, outside the round ends, take no press.
    bool hitButton(const QPoint &pos) const override
    {
        // The half-pixel shift tests the centre of the pixel rather than its top-left corner. The
        // shape has to stay the one paintEvent fills.
        return QHShapeTokens::capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(QHShapeTokens::capsule(QRectF(rect())), isDown() ? WidgetPalette::whiteVeil16 : WidgetPalette::whiteVeil12Alt);
        painter.setFont(noticeFont());
        painter.setPen(light);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

constexpr double noticeMaximumWidth = 400;

} // namespace

QString recordingNoticeTitle(const RecordingNotice &notice)
{
    switch (notice.kind) {
    case NK::NoAudio: return noticeText("No sound from “%1”").arg(notice.device);
    case NK::InputMuted: return noticeText("“%1” is muted").arg(notice.device);
    case NK::BluetoothMicrophone: return noticeText("Using the “%1” microphone").arg(notice.device);
    case NK::UsingMicrophone: return noticeText("Using “%1”").arg(notice.device);
    case NK::LockHint: return noticeText("Press Space to keep going without holding %1").arg(notice.key);
    case NK::SlowProcessing:
        return notice.audioSaved ? noticeText("Taking longer than usual. Your audio is saved.") : noticeText("Taking longer than usual…");
    case NK::LidClosed: return noticeText("Your laptop’s lid is closed");
    case NK::StillBusy: return noticeText("Still working on the previous dictation");
    }
    return {};
}

// An empty result means the notice has no button. The titles here and the branches in
// accessoryPressed must agree: the three "Change" kinds have no case there and reach its default
// branch, which opens the menu.
std::optional<QString> recordingNoticeActionTitle(const RecordingNotice &notice)
{
    switch (notice.kind) {
    case NK::NoAudio:
    case NK::InputMuted:
    case NK::LidClosed: return noticeText("Change");
    case NK::BluetoothMicrophone: return noticeText("Use the Built-in");
    case NK::StillBusy: return noticeText("Cancel");
    default: return std::nullopt;
    }
}

QList<QHMenuItem> microphoneMenuItems(const QList<AudioInputDevice> &devices, const std::optional<AudioInputDevice> &systemDefault,
                                      const MicrophoneChoice &current, const std::function<void(MicrophoneChoice)> &onSelect)
{
    QList<QHMenuItem> items;
    // Each row gets its own copy of the callback and the choice, because it is triggered after
    // this function has returned. An empty callback leaves the rows in place but without effect.
    const auto select = [onSelect](MicrophoneChoice choice) {
        return [onSelect, choice] {
            if (onSelect)
                onSelect(choice);
        };
    };
    // A default device with an empty name counts as having no name, so the title function gets an
    // empty optional instead of a blank string.
    std::optional<QString> defaultName;
    if (systemDefault && !systemDefault->name.isEmpty())
        defaultName = systemDefault->name;
    items.append({QHMenuItem::Action{QStringLiteral("microphone.default"), AudioInputManager::systemDefaultTitle(defaultName), {}, {}, {},
                                     false, true, select(MicrophoneChoice::systemDefault())}});
    items.append({QHMenuItem::Divider{QStringLiteral("microphone.devices")}});
    const auto [main, others] = AudioInputManager::menuSections(devices, current.deviceID);
    for (const AudioInputDevice &device : main)
        items.append({QHMenuItem::Action{QStringLiteral("microphone-%1").arg(device.id), device.menuTitle(), {}, {}, {}, false, true,
                                         select(MicrophoneChoice::device(device.id))}});
    if (!others.isEmpty()) {
        // The submenu's rows carry a different id prefix from the main rows, and the whole submenu
        // is left out when there are no other devices.
        QHMenuItem::Submenu submenu{QStringLiteral("others"), AudioInputManager::otherDevicesTitle(others), {}, true, {}};
        for (const AudioInputDevice &device : others)
            submenu.items.append({QHMenuItem::Action{QStringLiteral("other-%1").arg(device.id), device.name, {}, {}, {}, false, true,
                                                     select(MicrophoneChoice::device(device.id))}});
        items.append({submenu});
    }
    return items;
}

QList<QHMenuItem> microphoneMenuItems(const AudioInputManager &manager, const std::function<void(MicrophoneChoice)> &onSelect)
{
    return microphoneMenuItems(manager.availableDevices(), manager.systemDefaultDevice(), manager.currentChoice(), onSelect);
}

WidgetAttachedNotice::WidgetAttachedNotice(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void WidgetAttachedNotice::setNotice(const RecordingNotice &notice)
{
    m_notice = notice;
    // The notice is set again on every change of the widget's state: the accessory stays while
    // the notice has one, so a press on it outlives the change.
    if (const auto title = recordingNoticeActionTitle(notice)) {
        // The cast holds because setNotice is the only place that fills m_accessory, and it stores
        // nothing but an AccessoryButton.
        if (auto *accessory = static_cast<AccessoryButton *>(m_accessory.data())) {
            accessory->setTitle(*title);
        } else {
            m_accessory = new AccessoryButton(*title, this);
            connect(m_accessory, &QAbstractButton::clicked, this, &WidgetAttachedNotice::accessoryPressed);
        }
    } else {
        // Deleting clears the QPointer too, so sizeHint and paintEvent see at once that there is
        // no button. With none present this does nothing.
        delete m_accessory;
    }
    const QString title = recordingNoticeTitle(notice);
    // The accessory is a button of its own on the bus: naming it here too would read it twice.
    setAccessibleName(title);
    // The order matters: sizeHint reads the button's width, so the button must already have its
    // new title, and the move below needs the widget's new width.
    resize(sizeHint());
    if (m_accessory) {
        // The button is 22 high in a 30-high capsule, so 4 px at the top leaves 4 below, matching
        // the 4 at the right.
        m_accessory->move(width() - 4 - m_accessory->width(), 4);
        m_accessory->show();
    }
    update();
}

QSize WidgetAttachedNotice::sizeHint() const
{
    // Left inset, 11 px icon and gap come to 27. Text 100 wide needs 137 px without a button; with
    // a 60 px button it needs 27 + 100 + 6 + 60 + 4 = 197. The sums must match the positions in
    // paintEvent, or text is cut although there is room.
    double width = 10 + 11 + 6 + WidgetNotification::textWidth(recordingNoticeTitle(m_notice), noticeFont());
    width += m_accessory ? 6 + m_accessory->width() + 4 : 10;
    return QSize(int(std::ceil(std::min(width, noticeMaximumWidth))), 30);
}

void WidgetAttachedNotice::accessoryPressed()
{
    switch (m_notice.kind) {
    case NK::BluetoothMicrophone:
        if (onSelect)
            onSelect(MicrophoneChoice::device(m_notice.builtInId));
        break;
    case NK::StillBusy:
        if (onCancel)
            onCancel();
        break;
    default:
        // The menu is anchored at the button's bottom-left corner, in global coordinates. Only a
        // click on the button leads here, so it exists.
        if (onOpenMicrophoneMenu)
            onOpenMicrophoneMenu(m_accessory->mapToGlobal(QPoint(0, m_accessory->height())));
        break;
    }
}

void WidgetAttachedNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(WidgetPalette::ink);
    painter.drawRoundedRect(capsule, 15, 15);
    painter.setPen(QPen(WidgetPalette::charcoal, 1));
    painter.setBrush(Qt::NoBrush);
    // Moving the 1 px outline in by half a pixel keeps the whole stroke inside the widget; the
    // radius shrinks by the same half so both curves stay concentric.
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), 14.5, 14.5);

    QHIcon::paint(painter, QRectF(10, (height() - 11) / 2.0, 11, 11), noticeIcon(m_notice.kind), isAmber(m_notice.kind) ? amber : light,
                  QHIcon::Options{11.0, 2.5, false});
    const double left = 10 + 11 + 6;
    // At the 400 px limit with a 60 px button, the button sits at 336, the text ends at 330 and
    // has 303 px. A longer title is shortened in its middle, which keeps both its start and its
    // end readable.
    const double right = m_accessory ? m_accessory->x() - 6 : width() - 10;
    const QFont font = noticeFont();
    painter.setFont(font);
    painter.setPen(light);
    const QString text = QFontMetricsF(font).elidedText(recordingNoticeTitle(m_notice), Qt::ElideMiddle, right - left);
    painter.drawText(QRectF(left, 0, right - left, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace qh

#include "moc_WidgetAttachedNotice.cpp"
