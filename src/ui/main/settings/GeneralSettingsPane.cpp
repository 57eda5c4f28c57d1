/*
 * Builds the general settings page and its parts: the dictation-key section, the microphone list,
 * the paused-apps section and the permissions section. Widgets hold little state of their own: a
 * click writes to a service, the service's change signal comes back, and a sync or rebuild method
 * reads the state afresh and shows it. Most services are optional pointers, and a missing one
 * leaves its rows out of the page. Constructors therefore make the widgets first and call their
 * sync or rebuild last, and those methods test which widgets exist. Controls that choose a key or
 * a microphone are disabled while a dictation records or is being processed.
 */
#include "ui/main/settings/GeneralSettingsPane.h"

#include "dictation/controller/DictationTypes.h"
#include "ai/EnhancementService.h"
#include "shell/DictationActivity.h"
#include "shell/PausedApps.h"
#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"
#include "input/HotkeyManager.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHLanguageSelectionList.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/settings/DictationKeyLayerNote.h"
#include "ui/main/settings/FnHotkeyStatusView.h"
#include "ui/main/settings/MouseButtonRow.h"
#include "ui/main/settings/ScratchpadSettingsSection.h"
#include "ui/main/settings/SettingsAnchorGlow.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsPanes.h"
#include "ui/main/settings/SettingsPermissions.h"
#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/settings/ShortcutRecorder.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qh {

namespace {
// Gives the free functions here a fixed translation context. Inside the widget classes the
// unqualified name finds the class's own static tr first, so a text moved between a free function
// and a method can change context and lose its translation.
QString tr(const char *text)
{
    return QCoreApplication::translate("GeneralSettingsPane", text);
}

// These strings are the names under which the switches are stored. Changing one makes an earlier
// choice unreadable under the new name, and its row then shows the fallback: on for sounds and the
// pointer, off for muting.
const QString soundEffectsKey = QStringLiteral("Quillhaven.DictationSoundEffects");
const QString muteKey = QStringLiteral("Quillhaven.MuteSystemAudioWhileDictating");
const QString pointerKey = QStringLiteral("Quillhaven.PointerCursor");

// Tells a value never stored from a stored false. With a fallback of true, an absent key gives
// true, while a key stored as false still gives false.
bool storedBool(const AppDefaults &defaults, const QString &key, bool fallback)
{
    return defaults.contains(key) ? defaults.boolValue(key) : fallback;
}

// A switch row bound to a stored Boolean.
SettingsToggleRow *defaultsToggle(AppDefaults &defaults, const QString &key, bool fallback, const QString &title,
                                  const std::optional<QString> &detail, QWidget *owner)
{
    auto *row = new SettingsToggleRow(title, detail);
    // The first state is set before onToggled is assigned, so filling the row cannot write a
    // fallback into the defaults as if the user had chosen it.
    row->setOn(storedBool(defaults, key, fallback));
    row->onToggled = [&defaults, key](bool on) { defaults.setValue(key, on); };
    // The row also follows writes made elsewhere to the same key. The connection ends with owner,
    // not with the row it captures, so owner has to be a widget that the row does not die before;
    // the pane passes itself.
    QObject::connect(&defaults, &AppDefaults::changed, owner, [row, &defaults, key, fallback](const QString &changed) {
        if (changed == key)
            row->setOn(storedBool(defaults, key, fallback));
    });
    return row;
}

// Puts the widgets in one box, first on top, and the box becomes their parent. The result always
// has a layout, which rowWithPanel() and the standalone Fn panel use to set margins on a panel's
// content.
QWidget *stack(const QList<QWidget *> &widgets, int spacing = 20)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return box;
}

// A row of the onboarding key step's card: the label, padded 12 with the card, and its control
// at the trailing end.
QWidget *stepCardRow(const QString &label, QWidget *control)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 12, 12, 12);
    line->addWidget(new ListText(label, QHTextStyle::bodySemibold, QHColor::foreground), 0, Qt::AlignVCenter);
    line->addStretch(1);
    // A null control leaves a row with its label alone, as happens to the Shortcut row when there
    // is no shortcut store and so no recorder.
    if (control)
        line->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// A card row with a panel that opens under it. They share one slot of the card, so a closed panel
// adds no gap; the open panel keeps the card's gap above its content.
QWidget *rowWithPanel(QWidget *row, QHCollapsible *panel)
{
    // The gap of 20 is a margin inside the panel's content rather than spacing in the box, so it
    // folds away with the panel. Spacing between row and panel would still show while the panel is
    // closed.
    if (QLayout *content = panel->content()->layout())
        content->setContentsMargins(0, 20, 0, 0);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(row);
    layout->addWidget(panel);
    return box;
}

// Needs services.hotkeys to be set, since it is dereferenced here. The clock may be null, and then
// the system's monotonic one is used. The embedded form goes inside a card, the other under it.
FnHotkeyStatusView *fnStatus(const GeneralSettingsServices &services, bool embedded = true)
{
    FnHotkeyStatusView::Actions actions;
    actions.restart = services.restart;
    // A fresh read, kept where every view of the permissions sees it.
    const QPointer<SettingsPermissions> permissions = services.permissions;
    // The permissions are held by a guarded pointer, because the view keeps this function and may
    // call it after they are gone; the answer is then false.
    actions.accessibilityEnabled = [permissions] {
        if (!permissions)
            return false;
        permissions->refresh();
        return permissions->snapshot().accessibilityTrusted;
    };
    return new FnHotkeyStatusView(*services.hotkeys, embedded, actions,
                                  services.clock ? *services.clock : SystemClock::monotonic());
}

std::function<bool()> trustedCheck(const GeneralSettingsServices &services)
{
    // Unlike the check given to the Fn status, this one does not trigger a new read: it answers
    // from the snapshot already held. Without the settings' permissions it uses the last snapshot
    // known to InputPermissions, and with none at all it answers false.
    const QPointer<SettingsPermissions> permissions = services.permissions;
    return [permissions] {
        if (permissions)
            return permissions->snapshot().accessibilityTrusted;
        const auto last = InputPermissions::lastSnapshot();
        return last && last->accessibilityTrusted;
    };
}

// The mouse-button row over the settings' permission snapshot: its status follows every new
// read, so it never asks to allow Accessibility once the Permissions section shows it allowed.
MouseButtonRow *makeMouseButtonRow(HotkeyManager &hotkeys, const GeneralSettingsServices &services, Clock &clock)
{
    auto *row = new MouseButtonRow(hotkeys, trustedCheck(services), clock);
    if (services.permissions)
        QObject::connect(services.permissions, &SettingsPermissions::changed, row, &MouseButtonRow::refreshStatus);
    return row;
}
} // namespace

bool dictationRuns(const DictationActivity *dictation)
{
    // Without a dictation service nothing counts as running, so controls stay enabled. Processing
    // counts as well as recording, so a key or microphone cannot be changed here between the end
    // of speech and the end of the work on it.
    return dictation && (dictation->phase() == DictationPhase::Recording || dictation->isProcessing());
}

QString microphoneDetail(const AudioInputManager &audio)
{
    const QList<AudioInputDevice> devices = audio.availableDevices();
    if (devices.isEmpty())
        return tr("No microphone available");
    // A chosen device is named only while it is listed. If device 7 is chosen but only 3 and 5 are
    // present, the loop finds no match and the text falls through to the system default's title,
    // with that device's name when there is one.
    if (const auto id = audio.currentChoice().deviceID) {
        for (const AudioInputDevice &device : devices)
            if (device.id == *id)
                return device.menuTitle();
    }
    const auto fallback = audio.systemDefaultDevice();
    return AudioInputManager::systemDefaultTitle(fallback ? std::optional<QString>(fallback->name) : std::nullopt);
}

// --- Dictation-key section ---

ShortcutSettingsSection::ShortcutSettingsSection(const GeneralSettingsServices &services, const QString &title, QWidget *parent,
                                                 FnStatusLayout fnLayout)
    : QWidget(parent)
    , m_services(services)
    , m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    HotkeyManager *hotkeys = m_services.hotkeys;
    // An empty title also means no footnote. The dialog passes an empty title because it shows the
    // title and the same sentence itself, so neither appears twice.
    m_section = new SettingsSection(title, std::nullopt,
                                    title.isEmpty() ? std::nullopt
                                                    : std::optional<QString>(tr("Hold the key to talk, or tap it to start and tap again to stop.")));
    QList<QHMenuSelect::Option> options;
    // Each option carries its enum value as an int. The selection handler converts it back to a
    // HotkeyOption and sync() selects by the same int, so the three places have to agree on that
    // form.
    for (HotkeyOption option : allHotkeyOptions())
        options.append({int(option), hotkeyOptionDisplayName(option), {}});
    m_keys = new QHMenuSelect(tr("Dictation key"), options, 220, std::nullopt, QHPopoverAlignment::Trailing);
    m_keys->setObjectName(QStringLiteral("dictationKeySelect"));
    // The choice goes only to the hotkey manager. Panels and footnote move when
    // selectedHotkeyChanged leads back to sync(), so a key chosen elsewhere is shown by the same
    // path.
    connect(m_keys, &QHMenuSelect::selectionChosen, this,
            [hotkeys](const QVariant &value) { hotkeys->setSelectedHotkey(HotkeyOption(value.toInt())); });
    ShortcutRecorder *recorder = nullptr;
    if (m_services.shortcuts) {
        recorder = new ShortcutRecorder(*m_services.shortcuts, QString::fromLatin1(HotkeyManager::toggleShortcutName));
        // The manager is told when the recorder starts and stops listening, so that it knows that
        // the keys pressed in between are meant for the recorder.
        recorder->onCapturing = [hotkeys](bool capturing) { hotkeys->setCapturingShortcut(capturing); };
    }
    // The onboarding's key step asks for the key alone: no mouse button there, and the Fn status
    // stands under the key's card, not in it.
    const bool standalone = fnLayout == FnStatusLayout::standalone;
    // Kept for sync(), which opens the Fn panel by a different rule in each layout. It has to be
    // set before the sync() at the end of this constructor.
    m_standaloneFn = standalone;
    if (standalone) {
        // The step's own card: its rows carry their 12 of padding, the card none, and the
        // divider starts where the labels do.
        m_section->card()->rows()->setContentsMargins(0, 0, 0, 0);
        m_section->card()->rows()->setSpacing(0);
        m_section->addRow(stepCardRow(tr("Dictation key"), m_keys));
        auto *divider = new QWidget;
        auto *inset = new QHBoxLayout(divider);
        inset->setContentsMargins(12, 0, 0, 0);
        inset->addWidget(new QHDivider);
        m_custom = new QHCollapsible(stack({divider, stepCardRow(tr("Shortcut"), recorder)}, 0), false);
        m_section->addRow(m_custom);
        m_fn = new QHCollapsible(stack({fnStatus(m_services, false)}), false);
        // The step's gap above the status, only while it is open.
        m_fn->content()->layout()->setContentsMargins(0, 14, 0, 0);
    } else {
        auto *keyRow = new SettingsRow(tr("Dictation key"));
        keyRow->setControlWidth(SettingsControlWidth::wide);
        keyRow->setTrailing(m_keys);
        auto *shortcutRow = new SettingsRow(tr("Shortcut"));
        if (recorder) {
            shortcutRow->setControlWidth(SettingsControlWidth::fitting);
            shortcutRow->setTrailing(recorder);
        }
        // The shortcut panel opens under the key row and the Fn panel under the mouse-button row.
        // Each panel brings its own divider, so the line above its content comes and goes with it.
        m_custom = new QHCollapsible(stack({new QHDivider, shortcutRow}), false);
        m_section->addRow(rowWithPanel(keyRow, m_custom));
        m_section->addDivider();
        m_mouse = makeMouseButtonRow(*hotkeys, m_services, m_services.clock ? *m_services.clock : SystemClock::monotonic());
        m_fn = new QHCollapsible(stack({new QHDivider, fnStatus(m_services, true)}), false);
        m_section->addRow(rowWithPanel(m_mouse, m_fn));
    }
    m_custom->setObjectName(QStringLiteral("customShortcutPanel"));
    m_fn->setObjectName(QStringLiteral("fnPanel"));
    // The layer function may be empty, so it is tested before it is called. On X11 no note is made
    // and m_layerNote stays unset, which sync() checks for.
    if (m_services.keyLayer && m_services.keyLayer().layer != DictationKeyLayer::X11) {
        m_section->addDivider();
        m_layerNote = new DictationKeyLayerNote(m_services.keyLayer);
        if (standalone)
            m_layerNote->layout()->setContentsMargins(12, 12, 12, 12);
        m_section->addRow(m_layerNote);
    }
    layout->setSpacing(0);
    // In the standalone layout the Fn panel is added after the section and so stands outside the
    // card. In the other layout it already sits in a card row, and adding it here would pull it
    // out of that row.
    layout->addWidget(m_section);
    if (standalone)
        layout->addWidget(m_fn);

    connect(hotkeys, &HotkeyManager::selectedHotkeyChanged, this, &ShortcutSettingsSection::sync);
    connect(hotkeys, &HotkeyManager::fnMonitoringStatusChanged, this, &ShortcutSettingsSection::sync);
    if (m_services.dictation)
        connect(m_services.dictation, &DictationActivity::phaseChanged, this, &ShortcutSettingsSection::sync);
    // Comes after every panel and the note are made, since sync() uses the key menu, both panels
    // and the section without testing them.
    sync();
}

void ShortcutSettingsSection::sync()
{
    // Everything is read from the manager on each call and nothing depends on which signal
    // arrived, so repeated calls are harmless. With Custom selected, for example, the shortcut
    // panel opens, and with any other key it closes.
    HotkeyManager *hotkeys = m_services.hotkeys;
    const HotkeyOption selected = hotkeys->selectedHotkey();
    m_keys->setSelection(int(selected));
    m_custom->setExpanded(selected == HotkeyOption::Custom);
    if (m_layerNote)
        m_layerNote->refresh();
    // On the onboarding's key step the status speaks for Fn alone, "Fn is ready" included: it is
    // how the user who chose Fn there learns that it works. The settings keep the card's rule.
    m_fn->setExpanded(m_standaloneFn ? selected == HotkeyOption::Fn
                                     : fnStatusPanelExpanded(selected, hotkeys->fnMonitoringStatus()));
    // The footnote explains holding and tapping a key, which says nothing useful when no key is
    // chosen. It is absent altogether when the section was made without a title.
    if (m_section->footnote())
        m_section->footnote()->setVisible(selected != HotkeyOption::None);
    // Disabling the section covers the key menu, the recorder and, where it exists, the
    // mouse-button row. The standalone Fn status lies outside the section and stays usable during
    // a dictation.
    m_section->setEnabled(!dictationRuns(m_services.dictation));
}

// --- Microphone picker ---

namespace {
// Not a kit control: a whole device row pressed as one.
class MicrophoneRow final : public QAbstractButton {
    Q_OBJECT
public:
    MicrophoneRow()
    {
        registerControlAccessible("qh::MicrophoneRow", [](QObject *o) -> QAccessibleInterface * {
            return new MicrophoneRowAccessible(static_cast<QWidget *>(o));
        });
        // A click does not mark the row by itself. It calls onPress, which changes the audio
        // manager's choice, and the mark arrives through present() when the list is rebuilt, so
        // the rows show the manager's choice and not merely the last click.
        setCheckable(false);
        QHPointerModifier::attach(this);
        QHFocusRing::attach(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(4);
        m_title = new ListText(QString(), QHTextStyle::body, QHColor::foreground);
        layout->addWidget(m_title);
        m_detail = new ListText(QString(), QHTextStyle::caption, QHColor::neutral500);
        m_detail->hide();
        layout->addWidget(m_detail);
        // Makes Qt repaint the row when the pointer enters or leaves. The fill in paintEvent()
        // depends on underMouse(), and would otherwise stay stale until some other repaint.
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (onPress)
                onPress();
        });
    }
    // What the row says now; the row itself stays while its device is listed.
    void present(const QString &title, const std::optional<QString> &detail, bool selected)
    {
        // Each device refresh presents every row again; Qt tells the bus of every name and
        // description set, the same or not.
        if (accessibleName() != title)
            setAccessibleName(title);
        // The detail is drawn inside the button, where a reader on the row never goes: the
        // "System Default" row tells which microphone that is as its description.
        if (const QString description = detail.value_or(QString()); accessibleDescription() != description)
            setAccessibleDescription(description);
        m_title->setText(title);
        m_detail->setText(detail.value_or(QString()));
        m_detail->setVisible(detail.has_value());
        // A one-line record of what the row shows, as title, detail and mark, which rowSummaries()
        // returns. A chosen default row reads "System Default|Desk mic|selected", and a plain
        // unselected device reads "Desk mic||".
        setProperty("summary", QString(title + QLatin1Char('|') + detail.value_or(QString()) + QLatin1Char('|')
                                       + (selected ? QStringLiteral("selected") : QString())));
        // The new value is stored before assistive technology is told, because a reader asking for
        // the state in reply gets it from isSelected(). An unchanged selection is neither
        // announced nor repainted.
        if (selected != m_selected) {
            m_selected = selected;
            qhTellSelectionChanged(this);
            update();
        }
    }
    bool isSelected() const { return m_selected; }
    std::function<void()> onPress;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        // The kit's continuous corners, as its focus ring below follows.
        const QPainterPath path = QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6);
        // Selection wins over hover, so the chosen row looks the same with the pointer over it.
        const QColor fill = m_selected ? QHColor::backgroundSecondary.resolve(look)
                            : underMouse() ? QHColor::backgroundTertiary.resolve(look)
                                           : QColor(Qt::transparent);
        painter.fillPath(path, fill);
        if (m_selected) {
            painter.setPen(QPen(QHColor::foreground.resolve(look), 1));
            painter.drawPath(path);
        }
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6));
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

private:
    // The chosen microphone reads as selected to assistive technology.
    class MicrophoneRowAccessible final : public QHButtonAccessible {
    public:
        using QHButtonAccessible::QHButtonAccessible;
        QAccessible::State state() const override
        {
            QAccessible::State s = QHButtonAccessible::state();
            s.selectable = true;
            // The cast holds because this interface is made only by the factory that MicrophoneRow
            // registers under its own class name.
            s.selected = static_cast<MicrophoneRow *>(widget())->isSelected();
            return s;
        }
    };

    ListText *m_title;
    ListText *m_detail;
    bool m_selected = false;
};

QString rowKey(const AudioInputDevice &device)
{
    // The uid is preferred as a row's identity, and the numeric id stands in when there is none: a
    // device with id 42 and an empty uid gets the key "42". Such a row is replaced by a new one if
    // the device returns under another id.
    return device.uid.isEmpty() ? QString::number(device.id) : device.uid;
}
} // namespace

MicrophonePickerList::MicrophonePickerList(AudioInputManager &audio, QWidget *parent) : QWidget(parent), m_audio(audio)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars stay hidden, so a list taller than the 320 limit is moved by wheel,
    // touchpad or focus and shows no bar.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(320);
    m_rows = new QWidget;
    // The layout is installed before the widget is handed to the scroll area, as QScrollArea
    // requires for the content to be sized and shown properly.
    new QVBoxLayout(m_rows);
    m_rows->layout()->setContentsMargins(0, 0, 0, 0);
    m_rows->layout()->setSpacing(8);
    scroll->setWidget(m_rows);
    layout->addWidget(scroll);
    // Any of the four signals leads to the same full rebuild, which reads the devices, the choice
    // and the default again. One user action may raise several of them; keeping the rows makes the
    // extra passes cheap and invisible.
    connect(&m_audio, &AudioInputManager::availableDevicesChanged, this, &MicrophonePickerList::rebuild);
    connect(&m_audio, &AudioInputManager::selectedDeviceIDChanged, this, &MicrophonePickerList::rebuild);
    connect(&m_audio, &AudioInputManager::selectionModeChanged, this, &MicrophonePickerList::rebuild);
    connect(&m_audio, &AudioInputManager::systemDefaultDeviceChanged, this, &MicrophonePickerList::rebuild);
    rebuild();
}

void MicrophonePickerList::showEvent(QShowEvent *event)
{
    // The refresh has no result to handle here: a changed device list comes back through
    // availableDevicesChanged and rebuild().
    QWidget::showEvent(event);
    // A microphone plugged in since the last look shows without waiting for a hardware notice.
    m_audio.refreshDevices();
}

void MicrophonePickerList::rebuild()
{
    // Rows are kept by device while it is listed: a device plugged in or out, or another choice,
    // leaves the other rows (their press, focus and what a screen reader holds) alone.
    QLayout *layout = m_rows->layout();
    // Emptying the layout lets the rows be added again in their new order. A layout item does not
    // own its widget, so the rows remain children of m_rows and can still be found in m_rowByKey.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item; // the layout's item, not the row
    const MicrophoneChoice choice = m_audio.currentChoice();
    const auto fallback = m_audio.systemDefaultDevice();
    // Rows in use move from m_rowByKey into this map one by one. Whatever remains in the old map
    // after the last add() therefore belongs to no listed device.
    QHash<QString, QAbstractButton *> kept;
    // Takes the existing row for a key or makes one, then sets its text, selection and press
    // action anew. The press action carries the device's current id, which may differ from before
    // although the uid, and so the row, is the same.
    const auto add = [&](QString key, const QString &title, const std::optional<QString> &detail, bool selected,
                         std::function<void()> press) {
        // Two devices with the uid "usb" get the keys "usb" and "usb+", a third gets "usb++". The
        // suffix follows list order, so such twins keep separate rows but may trade them if the
        // order changes.
        while (kept.contains(key)) // two devices the server names alike
            key += QLatin1Char('+');
        auto *row = static_cast<MicrophoneRow *>(m_rowByKey.take(key));
        if (!row) {
            row = new MicrophoneRow;
            row->setParent(m_rows);
            row->setObjectName(QStringLiteral("microphone.") + key);
        }
        row->onPress = std::move(press);
        row->present(title, detail, selected);
        // Showing the row explicitly clears its hidden flag even while the list itself is not yet
        // on screen. rowSummaries() skips hidden rows and would otherwise leave new ones out at
        // that point.
        row->setVisible(true);
        layout->addWidget(row);
        kept.insert(key, row);
    };
    // A source the sound server gives no description has no name to show under the title.
    const std::optional<QString> defaultName =
        fallback && !fallback->name.isEmpty() ? std::optional<QString>(fallback->name) : std::nullopt;
    // The default row comes first and is present even with no devices. It is selected when no
    // particular device is chosen, and its key shares the map with the device keys.
    add(QStringLiteral("default"), tr("System Default"), defaultName, !choice.deviceID, [this] { m_audio.useSystemDefault(); });
    const auto [main, other] = AudioInputManager::menuSections(m_audio.availableDevices(), choice.deviceID);
    for (const AudioInputDevice &device : main)
        add(rowKey(device), device.menuTitle(), std::nullopt, choice.deviceID == device.id,
            [this, id = device.id] { m_audio.selectDevice(id); });
    // The caption is made once, on the first rebuild, and kept out of m_rowByKey, so the removal
    // of unplugged rows below does not touch it. It is put back into the layout only when there
    // are other devices to stand above.
    if (!m_caption) {
        m_caption = new ListText(QString(), QHTextStyle::captionSemibold, QHColor::neutral500, m_rows);
        m_caption->setContentsMargins(0, 8, 0, 0);
    }
    m_caption->setVisible(!other.isEmpty());
    if (!other.isEmpty()) {
        m_caption->setText(AudioInputManager::otherDevicesTitle(other));
        m_caption->setProperty("summary", QString(QStringLiteral("caption:") + m_caption->text()));
        layout->addWidget(m_caption);
        for (const AudioInputDevice &device : other)
            add(rowKey(device), device.name, std::nullopt, choice.deviceID == device.id,
                [this, id = device.id] { m_audio.selectDevice(id); });
    }
    // What is left was unplugged.
    for (QAbstractButton *gone : std::as_const(m_rowByKey)) {
        // The row disappears at once but is destroyed later, because a rebuild can be started from
        // within a row's own click, and deleting that button on the spot would pull it from under
        // the running handler.
        gone->hide();
        gone->deleteLater();
    }
    m_rowByKey = kept;
}

QStringList MicrophonePickerList::rowSummaries() const
{
    QStringList rows;
    QLayout *layout = m_rows->layout();
    // Reads the layout rather than the key map, which has no order, so the result runs from top to
    // bottom and includes the caption. Testing isHidden() instead of isVisible() makes it work
    // before the window is shown.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget(); w && !w->isHidden())
            rows << w->property("summary").toString();
    return rows;
}

// --- Paused applications ---

PausedAppsSettingsSection::PausedAppsSettingsSection(PausedApps &pausedApps, AddAppButton::Sources sources,
                                                     ApplicationInfoCache *cache, QWidget *parent)
    : QWidget(parent)
    , m_paused(pausedApps)
    , m_cache(cache)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new SettingsSection(tr("Paused in These Apps"),
                                    tr("Here the dictation key and mouse button go to the app, and the widget hides. Useful for games."));
    auto *addRow = new SettingsRow(tr("Pause Quillhaven in"));
    // A cache that the caller already put into sources is kept; only an empty one is filled. This
    // has to happen before sources is moved into the button below.
    if (!sources.cache)
        sources.cache = cache;
    m_add = new AddAppButton(tr("Pause"), m_paused.applicationIds(), [this](const QString &id) { m_paused.add(id); },
                             std::move(sources));
    addRow->setTrailing(m_add);
    m_section->addRow(addRow);
    layout->addWidget(m_section);
    // Adding and removing both only change the paused-apps list. The rows and the button follow
    // through applicationIdsChanged, so a change made elsewhere looks the same as one made here.
    m_list = new SettingsAppList(*m_section, tr("Use Quillhaven in this app again"),
                                 [this](const QString &id) { m_paused.remove(id); }, m_cache, this);
    connect(&m_paused, &PausedApps::applicationIdsChanged, this, &PausedAppsSettingsSection::rebuild);
    rebuild();
}

void PausedAppsSettingsSection::rebuild()
{
    const QStringList ids = m_paused.applicationIds();
    // The button and the list get the same ids in one pass, so what the button treats as already
    // listed matches the rows shown.
    m_add->setListed(ids);
    m_list->setIds(ids);
}

QList<SettingsAppRow *> PausedAppsSettingsSection::appRows() const
{
    return m_list->rows();
}

// --- Permissions ---

PermissionsSettingsSection::PermissionsSettingsSection(const GeneralSettingsServices &services,
                                                       InputPermissions::Snapshot snapshot, std::function<void()> onRefresh,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_snapshot(std::move(snapshot))
    , m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("permissionsSection"));
    // The layout has to exist before rebuild(), which adds the section and the callout to it. It
    // is also what makes the cast to QVBoxLayout below correct.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QVBoxLayout *>(layout())->setSpacing(12);
    rebuild();
}

void PermissionsSettingsSection::setSnapshot(const InputPermissions::Snapshot &snapshot)
{
    // An equal snapshot changes nothing, so repeated reads cost no rebuild. A different one
    // updates the rows but leaves any guidance in place; that is changed only by the row buttons.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    rebuild();
}

QStringList PermissionsSettingsSection::rowTitles() const
{
    return m_titles;
}

void PermissionsSettingsSection::allowAccessibility()
{
    // Without a request function, or when the request returns no text, any earlier guidance is
    // cleared. The rebuild shows the result at once, and the refresh afterwards hides the row if
    // the permission turns out to be granted.
    m_guidance = m_services.requestAccessibility ? m_services.requestAccessibility() : std::nullopt;
    rebuild();
    if (m_onRefresh)
        m_onRefresh();
}

void PermissionsSettingsSection::allowPasting()
{
    // Pasting needs the X server's XTest extension, which no setting of ours can add: a fresh read
    // is the attempt, and the guidance stands only while it still finds no way to type.
    if (m_onRefresh)
        m_onRefresh();
    // Has to come after the refresh. The pane's callback reads the permissions again and their
    // changed signal delivers the result through setSnapshot(), so m_snapshot is current here;
    // tested earlier, it would judge by the old read.
    if (m_snapshot.postEventTrusted)
        m_guidance.reset();
    else
        m_guidance = dictation::pasteUnavailableGuidance();
    rebuild();
}

void PermissionsSettingsSection::openMicrophoneSettings()
{
    // Opened, the guidance is left as it stands; nothing opened, the row says so rather than
    // nothing at all.
    if (m_services.openMicrophoneSettings && m_services.openMicrophoneSettings())
        return;
    // Reached both when there is no function to open the settings and when it reports failure. The
    // text replaces whatever guidance another row had left.
    m_guidance = tr("Quillhaven couldn’t open your sound settings. Check that your desktop’s sound server is "
                    "running, then come back.");
    rebuild();
}

void PermissionsSettingsSection::rebuild()
{
    // The rows are made once and shown while their permission is missing: a permission granted
    // elsewhere hides its row and leaves the others' press, focus and readers alone.
    if (!m_section) {
        QLayout *layout = this->layout();
        m_section = new SettingsSection(tr("Permissions"), tr("Dictation needs these to hear you and to type into other apps."));
        // Rows are recorded in the order of these calls, and the visibility list further down is
        // matched to them by position. Only the second and later rows get a divider, so the first
        // one's stays null.
        const auto addRow = [&](const QString &title, const QString &detail, const QString &button, const char *name,
                                void (PermissionsSettingsSection::*action)()) {
            Row row;
            if (!m_rows.isEmpty())
                row.divider = m_section->addDivider();
            auto *settingsRow = new SettingsRow(title, detail);
            settingsRow->setIcon(QHIconName::triangleAlert, QHColor::warning);
            auto *b = new SettingsButton(button, QHButtonStyle::Variant::secondary, 164);
            b->setObjectName(QLatin1String(name));
            connect(b, &QAbstractButton::clicked, this, action);
            settingsRow->setTrailing(b);
            m_section->addRow(settingsRow);
            row.row = settingsRow;
            row.title = title;
            m_rows << row;
        };
        addRow(tr("Microphone"), tr("So Quillhaven can hear you while you dictate."), tr("Open Settings…"),
               "allowMicrophone", &PermissionsSettingsSection::openMicrophoneSettings);
        addRow(tr("Accessibility"), tr("So your shortcut works in every app and your text lands in the right field."),
               tr("Allow…"), "allowAccessibility", &PermissionsSettingsSection::allowAccessibility);
        addRow(tr("Paste into apps"), tr("So Quillhaven can paste your text where you’re typing."), tr("Allow…"),
               "allowPasting", &PermissionsSettingsSection::allowPasting);
        layout->addWidget(m_section);
        // One callout serves all three rows and shows the latest guidance. It is a sibling of the
        // section, not a part of it, so it can stay visible after the last missing permission is
        // granted and the section is hidden.
        m_callout = new QHCallout(QHCallout::Tone::warning, QHIconName::info, QString());
        layout->addWidget(m_callout);
    }
    // The order must be that of the addRow calls above: microphone, accessibility, pasting. A new
    // row needs its entry here at the same position, or the loop reads past the end of this list.
    const QList<bool> missing{!m_snapshot.audioServerReachable, !m_snapshot.accessibilityTrusted,
                              !m_snapshot.postEventTrusted};
    m_titles.clear();
    bool anyAbove = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i].row->setVisible(missing[i]);
        // A divider is shown only between two visible rows. With the microphone granted and the
        // other two missing, the list is false, true, true: accessibility finds nothing above it
        // and hides its divider, and pasting shows its own.
        if (m_rows[i].divider)
            m_rows[i].divider->setVisible(missing[i] && anyAbove);
        if (missing[i])
            m_titles << m_rows[i].title;
        anyAbove = anyAbove || missing[i];
    }
    const bool complete = m_titles.isEmpty();
    // The rows' section goes when nothing is missing, while the whole widget stays as long as
    // there is guidance to read.
    m_section->setVisible(!complete);
    if (m_guidance)
        m_callout->setText(*m_guidance);
    m_callout->setVisible(m_guidance.has_value());
    // Shown only inside its pane: showing a section that has no parent yet would open it as a window.
    const bool shown = !complete || m_guidance;
    if (!shown || parentWidget())
        setVisible(shown);
}

// --- The pane ---

GeneralSettingsPane::GeneralSettingsPane(GeneralSettingsServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    // The clock is optional. The anchor glows and the mouse-button row made below share this one,
    // so a clock supplied by the caller drives them together.
    Clock &clock = m_services.clock ? *m_services.clock : SystemClock::monotonic();

    // The section shows the settings' one snapshot, and follows it whoever reads it again.
    SettingsPermissions *permissions = m_services.permissions;
    // Without the settings' permissions the section starts from the last known snapshot, or from a
    // default one if there was no read yet. No signal is connected in that case, so the section
    // then keeps what it was given here.
    const InputPermissions::Snapshot snapshot =
        permissions ? permissions->snapshot() : InputPermissions::lastSnapshot().value_or(InputPermissions::Snapshot{});
    m_permissions = new PermissionsSettingsSection(m_services, snapshot, [this] { refreshPermissions(); });
    layout->addWidget(m_permissions);
    if (permissions)
        connect(permissions, &SettingsPermissions::changed, this,
                [this, permissions] { m_permissions->setSnapshot(permissions->snapshot()); });

    auto *card = new SettingsSection(QString());
    if (HotkeyManager *hotkeys = m_services.hotkeys) {
        m_keyRow = new SettingsRow(tr("Dictation key"));
        m_keyRow->setObjectName(toRawValue(SettingsAnchor::DictationKey));
        // Only an empty container at this point. The first sync() puts the hint's words and keycap
        // into it.
        m_hint = new QWidget;
        new QHBoxLayout(m_hint);
        m_hint->layout()->setContentsMargins(0, 0, 0, 0);
        static_cast<QHBoxLayout *>(m_hint->layout())->setSpacing(6);
        m_keyRow->setDetailView(m_hint);
        m_keyButton = new SettingsButton(tr("Change"), QHButtonStyle::Variant::secondary, 164);
        m_keyButton->setObjectName(QStringLiteral("changeDictationKey"));
        connect(m_keyButton, &QAbstractButton::clicked, this, &GeneralSettingsPane::openDictationKeyDialog);
        m_keyRow->setTrailing(m_keyButton);
        if (m_services.focus)
            new SettingsAnchorGlow(m_keyRow, SettingsAnchor::DictationKey, *m_services.focus, clock);
        m_fn = new QHCollapsible(stack({fnStatus(m_services)}), false);
        m_fn->setObjectName(QStringLiteral("fnPanel"));
        card->addRow(rowWithPanel(m_keyRow, m_fn));
        if (m_services.keyLayer && m_services.keyLayer().layer != DictationKeyLayer::X11) {
            m_layerNote = new DictationKeyLayerNote(m_services.keyLayer);
            card->addRow(m_layerNote);
        }
        card->addDivider();
        m_mouse = makeMouseButtonRow(*hotkeys, m_services, clock);
        card->addRow(m_mouse);
        connect(hotkeys, &HotkeyManager::selectedHotkeyChanged, this, &GeneralSettingsPane::sync);
        connect(hotkeys, &HotkeyManager::fnMonitoringStatusChanged, this, &GeneralSettingsPane::sync);
        if (m_services.shortcuts)
            connect(m_services.shortcuts, &NamedShortcuts::changed, this, &GeneralSettingsPane::sync);
    }
    if (AudioInputManager *audio = m_services.audio) {
        // The divider separates this row from the key rows and is left out when there are none, so
        // that the card does not open with a line.
        if (m_keyRow)
            card->addDivider();
        m_micRow = new SettingsRow(tr("Microphone"), QString());
        m_micRow->setObjectName(toRawValue(SettingsAnchor::Microphone));
        m_micButton = new SettingsButton(tr("Change"), QHButtonStyle::Variant::secondary, 164);
        m_micButton->setObjectName(QStringLiteral("changeMicrophone"));
        connect(m_micButton, &QAbstractButton::clicked, this, &GeneralSettingsPane::openMicrophoneDialog);
        m_micRow->setTrailing(m_micButton);
        card->addRow(m_micRow);
        if (m_services.focus)
            new SettingsAnchorGlow(m_micRow, SettingsAnchor::Microphone, *m_services.focus, clock);
        connect(audio, &AudioInputManager::availableDevicesChanged, this, &GeneralSettingsPane::sync);
        connect(audio, &AudioInputManager::selectedDeviceIDChanged, this, &GeneralSettingsPane::sync);
        connect(audio, &AudioInputManager::selectionModeChanged, this, &GeneralSettingsPane::sync);
        connect(audio, &AudioInputManager::systemDefaultDeviceChanged, this, &GeneralSettingsPane::sync);
    }
    if (EnhancementService *enhancement = m_services.enhancement) {
        card->addDivider();
        m_langRow = new SettingsRow(tr("Languages"), QString());
        m_langRow->setObjectName(toRawValue(SettingsAnchor::Languages));
        auto *change = new SettingsButton(tr("Change"), QHButtonStyle::Variant::secondary, 164);
        change->setObjectName(QStringLiteral("changeLanguages"));
        connect(change, &QAbstractButton::clicked, this, &GeneralSettingsPane::openLanguagesDialog);
        m_langRow->setTrailing(change);
        card->addRow(m_langRow);
        if (m_services.focus)
            new SettingsAnchorGlow(m_langRow, SettingsAnchor::Languages, *m_services.focus, clock);
        connect(enhancement, &EnhancementService::selectedLanguagesChanged, this, &GeneralSettingsPane::sync);
    }
    if (AppDefaults *defaults = m_services.defaults) {
        card->addDivider();
        auto *themeRow = new SettingsRow(tr("Theme"));
        // "Light" is looked up in the translation context "appearance", apart from the other two
        // names, so its translation can differ from that of the same word elsewhere. Values are
        // the enum's ints, as sync() selects them.
        m_theme = new QHMenuSelect(tr("Theme"),
                                   {{int(AppAppearance::light), QCoreApplication::translate("appearance", "Light"), QHIconName::sun},
                                    {int(AppAppearance::dark), tr("Dark"), QHIconName::moon},
                                    {int(AppAppearance::system), tr("System"), QHIconName::monitor}},
                                   164, std::nullopt, QHPopoverAlignment::Trailing);
        m_theme->setObjectName(QStringLiteral("theme"));
        // Stores the theme's raw value, not the menu's int. The write raises AppDefaults::changed,
        // and the connection below brings the menu back in line through sync().
        connect(m_theme, &QHMenuSelect::selectionChosen, this, [defaults](const QVariant &value) {
            defaults->setValue(QLatin1String(AppAppearances::settingKey), AppAppearances::rawValue(AppAppearance(value.toInt())));
        });
        themeRow->setTrailing(m_theme);
        card->addRow(themeRow);
        card->addDivider();
        m_pointer = defaultsToggle(*defaults, pointerKey, true, tr("Pointing hand on buttons"), std::nullopt, this);
        m_pointer->setObjectName(QStringLiteral("pointerCursor"));
        card->addRow(m_pointer);
        // Only the theme needs this connection. The switch rows made by defaultsToggle() each
        // listen for their own key, so other changes do not cause a sync of the whole pane.
        connect(defaults, &AppDefaults::changed, this, [this](const QString &key) {
            if (key == QLatin1String(AppAppearances::settingKey))
                sync();
        });
    }
    layout->addWidget(card);

    if (m_services.pausedApps) {
        m_paused = new PausedAppsSettingsSection(*m_services.pausedApps, m_services.applications, m_services.applicationInfo);
        layout->addWidget(m_paused);
    }
    if (AppDefaults *defaults = m_services.defaults) {
        auto *sound = new SettingsSection(tr("Sound"));
        m_sounds = defaultsToggle(*defaults, soundEffectsKey, true, tr("Play dictation sounds"), std::nullopt, this);
        m_sounds->setObjectName(QStringLiteral("dictationSounds"));
        sound->addRow(m_sounds);
        sound->addDivider();
        m_mute = defaultsToggle(*defaults, muteKey, false, tr("Mute other audio while dictating"),
                                tr("Only when something is playing."), this);
        m_mute->setObjectName(QStringLiteral("muteOtherAudio"));
        sound->addRow(m_mute);
        layout->addWidget(sound);
    }
    if (m_services.scratchpad) {
        m_scratchpad = new ScratchpadSettingsSection(*m_services.scratchpad, m_services.dialogs);
        layout->addWidget(m_scratchpad);
    }
    if (AppDefaults *defaults = m_services.defaults)
        layout->addWidget(new ExperimentalSettingsSection(*defaults));
    // Takes up the height left over, so the sections stay together at the top instead of spreading
    // out.
    layout->addStretch(1);
    if (m_services.dictation)
        connect(m_services.dictation, &DictationActivity::phaseChanged, this, &GeneralSettingsPane::sync);
    // The first pass fills the hint, the row details and the menu's selection, and so comes after
    // all the rows are made.
    sync();
}

QString GeneralSettingsPane::keyHint() const
{
    // The same sentence that the visible parts of the hint form together, used as the accessible
    // name of the whole. With the label "Fn" it is "Hold Fn and speak."; without a manager or a
    // label it says that no key is chosen.
    const auto label = m_services.hotkeys ? m_services.hotkeys->selectedHotkeyShortLabel() : std::nullopt;
    return label ? tr("Hold %1 and speak.").arg(*label) : tr("No key chosen yet.");
}

void GeneralSettingsPane::sync()
{
    // Each block below is guarded by a service or by a widget that the constructor makes only when
    // its service is set. That is why the audio, enhancement and defaults pointers are used
    // without a test of their own.
    const bool runs = dictationRuns(m_services.dictation);
    if (HotkeyManager *hotkeys = m_services.hotkeys) {
        // Made once: every sync (a dictation's phase, a microphone) leaves the hint's parts alone.
        if (!m_hintKey) {
            auto *hint = static_cast<QHBoxLayout *>(m_hint->layout());
            m_hintHold = new ListText(tr("Hold"), QHTextStyle::body, QHColor::neutral600);
            hint->addWidget(m_hintHold);
            m_hintKey = new QHKeycap(QString());
            hint->addWidget(m_hintKey);
            m_hintTail = new ListText(tr("and speak."), QHTextStyle::body, QHColor::neutral600);
            hint->addWidget(m_hintTail);
            m_hintNone = new ListText(tr("No key chosen yet."), QHTextStyle::body, QHColor::neutral600);
            hint->addWidget(m_hintNone);
            hint->addStretch(1);
            // The hint is heard as one sentence, by the hint's own name, not as three parts.
            for (QWidget *part : {static_cast<QWidget *>(m_hintHold), static_cast<QWidget *>(m_hintKey),
                                  static_cast<QWidget *>(m_hintTail), static_cast<QWidget *>(m_hintNone)})
                qhLeaveOutOfAccessibleTree(part);
        }
        // Both wordings live side by side in the hint and only their visibility changes. With a
        // label the three parts around the keycap show; without one only the last text does, and
        // the keycap keeps its old label unseen.
        const auto label = hotkeys->selectedHotkeyShortLabel();
        if (label)
            m_hintKey->setLabel(*label);
        m_hintHold->setVisible(label.has_value());
        m_hintKey->setVisible(label.has_value());
        m_hintTail->setVisible(label.has_value());
        m_hintNone->setVisible(!label);
        // Qt tells the bus of every name set, the same or not: the pane refreshes at each
        // dictation phase and device, and a reader would hear the hint again each time.
        if (const QString heard = keyHint(); heard != m_hint->accessibleName())
            m_hint->setAccessibleName(heard);
        if (m_layerNote)
            m_layerNote->refresh();
        // Only the button is disabled, so the row's text stays readable at full strength during a
        // dictation. The mouse-button row below is disabled as a whole.
        m_keyButton->setEnabled(!runs);
        m_fn->setExpanded(fnStatusPanelExpanded(hotkeys->selectedHotkey(), hotkeys->fnMonitoringStatus()));
        m_mouse->setEnabled(!runs);
    }
    if (m_micRow) {
        // The detail is worked out anew on each sync, because the name shown can change without a
        // new choice: a chosen device may vanish, or the system default may move to another one.
        m_micRow->setDetail(microphoneDetail(*m_services.audio));
        m_micButton->setEnabled(!runs);
    }
    if (m_langRow)
        m_langRow->setDetail(QHLanguageSelection::summary(m_services.enhancement->selectedLanguages(), QLocale().name()));
    if (m_theme)
        m_theme->setSelection(int(AppAppearances::load(*m_services.defaults)));
}

void GeneralSettingsPane::refreshPermissions()
{
    // Returns nothing and updates nothing directly. A changed result reaches the section through
    // the connection made in the constructor, the same way as a read started elsewhere.
    if (m_services.permissions)
        m_services.permissions->refresh();
}

void GeneralSettingsPane::openDictationKeyDialog()
{
    if (!m_services.dialogs || !m_services.hotkeys)
        return;
    // The dialog's content is built from a copy of the services, so the function that makes it
    // does not refer back to this pane. The copied pointers still have to be valid when the
    // section is made and while it is shown.
    const GeneralSettingsServices services = m_services;
    m_services.dialogs->present(settingsDialog(
        tr("Dictation key"), tr("Hold the key to talk, or tap it to start and tap again to stop."), 540,
        [services](QWidget *parent) -> QWidget * { return new ShortcutSettingsSection(services, QString(), parent); }, true));
}

void GeneralSettingsPane::openMicrophoneDialog()
{
    if (!m_services.dialogs || !m_services.audio)
        return;
    // The list keeps a reference to the audio manager, so the manager must live at least as long
    // as the dialog.
    AudioInputManager *audio = m_services.audio;
    m_services.dialogs->present(settingsDialog(
        tr("Microphone"), tr("The microphone Quillhaven listens to while you dictate."), 464,
        [audio](QWidget *parent) -> QWidget * { return new MicrophonePickerList(*audio, parent); }, false));
}

void GeneralSettingsPane::openLanguagesDialog()
{
    if (!m_services.dialogs || !m_services.enhancement)
        return;
    QPointer<EnhancementService> enhancement(m_services.enhancement);
    const auto content = [enhancement](QWidget *parent) -> QWidget * {
        auto *list = new QHLanguageSelectionList(enhancement->selectedLanguages(), 320, parent);
        QObject::connect(list, &QHLanguageSelectionList::selectionChanged, list, [enhancement](const QSet<QString> &codes) {
            // Comparing first stops an echo. When the languages change elsewhere, the list is set
            // to the new codes and may report that as a change; the sets are then equal and
            // nothing is written back.
            if (enhancement && enhancement->selectedLanguages() != codes)
                enhancement->setSelectedLanguages(codes);
        });
        // The tray's language menu or a dictation may change the languages while the dialog is
        // open: the list shows them, so that the next tick does not write back what it held.
        QObject::connect(enhancement, &EnhancementService::selectedLanguagesChanged, list, [enhancement, list] {
            if (enhancement)
                list->setSelection(enhancement->selectedLanguages());
        });
        return list;
    };
    m_services.dialogs->present(settingsDialog(tr("Languages"), tr("The languages you dictate in."), 464, content, true));
}

} // namespace qh

#include "moc_GeneralSettingsPane.cpp"
#include "GeneralSettingsPane.moc"
