/*
 * Builds the widget's context menu in two steps. The make() functions reduce application state to
 * a plain model, and menuItems() combines that model with a set of callbacks into the rows,
 * calling microphoneItems() for the submenu. The model is a snapshot, so a change of devices or
 * meeting phase shows up once a new model is made. An empty microphone list is meaningful: it is
 * how make() tells microphoneItems() that there is nothing to choose.
 */
#include "ui/widget/control/WidgetContextMenu.h"

#include "ui/design/tokens/QHIcon.h"

#include <QCoreApplication>

namespace qh::widget {

namespace {

// The context string is part of the lookup key for translations, so changing it detaches the rows
// from their translated texts.
QString menuText(const char *text) { return QCoreApplication::translate("FloatingWidgetMenu", text); }

QHMenuItem action(const QString &id, const QString &title, QHIconName icon, bool enabled, std::function<void()> perform)
{
    return {QHMenuItem::Action{id, title, QHIcon::identifier(icon), {}, {}, false, enabled, std::move(perform)}};
}

// The lambda captures copies of the callback and the choice, so the row needs neither the model
// nor the actions struct to stay alive after the menu is built.
QHMenuItem choice(const QString &id, const FloatingWidgetMenuModel::Microphone &row, const FloatingWidgetMenuActions &actions)
{
    return {QHMenuItem::Choice{id, row.title, {}, row.isSelected,
                               [select = actions.selectMicrophone, c = row.choice] { select(c); }}};
}

} // namespace

FloatingWidgetMenuModel FloatingWidgetMenuModel::make(bool canHideForAnHour, bool isDictationActive, const AudioInputManager *inputs,
                                                      bool canCopyLastTranscript,
                                                      const std::optional<WidgetMeetingPillState> &meeting)
{
    // Without an input manager the device list is empty, which ends in the "No microphone
    // available" row; the other rows are built as usual.
    if (!inputs)
        return make(canHideForAnHour, isDictationActive, {}, std::nullopt, MicrophoneChoice::systemDefault(), canCopyLastTranscript,
                    meeting);
    return make(canHideForAnHour, isDictationActive, inputs->availableDevices(), inputs->systemDefaultDevice(),
                inputs->currentChoice(), canCopyLastTranscript, meeting);
}

FloatingWidgetMenuModel FloatingWidgetMenuModel::make(bool canHideForAnHour, bool isDictationActive,
                                                      const QList<AudioInputDevice> &devices,
                                                      const std::optional<AudioInputDevice> &systemDefault,
                                                      const MicrophoneChoice &current, bool canCopyLastTranscript,
                                                      const std::optional<WidgetMeetingPillState> &meeting)
{
    FloatingWidgetMenuModel model;
    // Running dictation overrides the permission to hide: true with dictation active gives false,
    // and the row is then disabled rather than left out.
    model.canHideForAnHour = canHideForAnHour && !isDictationActive;
    model.canCopyLastTranscript = canCopyLastTranscript;
    model.meeting = meeting;
    // This return comes before the system-default row is added, so without devices both lists stay
    // empty. Fields that do not depend on microphones must be set above it.
    if (devices.isEmpty())
        return model;
    const auto [main, others] = AudioInputManager::menuSections(devices, current.deviceID);
    std::optional<QString> defaultName;
    if (systemDefault)
        defaultName = systemDefault->name;
    // A choice without a device ID stands for the system default. Such an empty ID equals no
    // device's ID in the loop below, so the default row and a device row are not selected
    // together.
    model.microphones.append({AudioInputManager::systemDefaultTitle(defaultName), MicrophoneChoice::systemDefault(),
                              !current.deviceID.has_value()});
    for (const AudioInputDevice &device : main)
        model.microphones.append({device.menuTitle(), MicrophoneChoice::device(device.id), current.deviceID == device.id});
    for (const AudioInputDevice &device : others)
        model.otherMicrophones.append({device.name, MicrophoneChoice::device(device.id), false});
    return model;
}

QList<QHMenuItem> microphoneItems(const FloatingWidgetMenuModel &model, const FloatingWidgetMenuActions &actions)
{
    QList<QHMenuItem> items;
    if (model.microphones.isEmpty()) {
        items.append({QHMenuItem::Action{QStringLiteral("none"), menuText("No microphone available"), {}, {}, {}, false, false, [] {}}});
        return items;
    }
    // IDs follow the row's position, not the device: with two main devices the rows are
    // microphone-0 (the default), the divider, microphone-1 and microphone-2. The same ID can mean
    // another device at the next opening.
    for (qsizetype i = 0; i < model.microphones.size(); ++i) {
        items.append(choice(QStringLiteral("microphone-%1").arg(i), model.microphones[i], actions));
        // The divider relies on make() putting the system-default row first.
        if (i == 0)
            items.append({QHMenuItem::Divider{QStringLiteral("devices")}});
    }
    if (!model.otherMicrophones.isEmpty()) {
        QHMenuItem::Submenu others{QStringLiteral("others"),
                                   menuText("Other Devices (%1)").arg(model.otherMicrophones.size()), {}, true, {}};
        // This numbering restarts at 0; the separate prefix keeps other-0 distinct from
        // microphone-0.
        for (qsizetype j = 0; j < model.otherMicrophones.size(); ++j)
            others.items.append(choice(QStringLiteral("other-%1").arg(j), model.otherMicrophones[j], actions));
        items.append({others});
    }
    return items;
}

// Hide and copy are greyed out when unavailable, so they keep their places; the meeting section
// alone changes its number of rows, one without a meeting and three with one.
QList<QHMenuItem> menuItems(const FloatingWidgetMenuModel &model, const FloatingWidgetMenuActions &actions)
{
    QList<QHMenuItem> items;
    items.append(action(QStringLiteral("hide"), menuText("Hide for 1 Hour"), QHIconName::eyeOff, model.canHideForAnHour,
                        actions.hideForAnHour));
    items.append(action(QStringLiteral("settings"), menuText("Settings…"), QHIconName::settings, true, actions.openSettings));
    items.append({QHMenuItem::Divider{QStringLiteral("microphone")}});
    items.append({QHMenuItem::Submenu{QStringLiteral("microphone"), menuText("Microphone"), QHIcon::identifier(QHIconName::mic), true,
                                      microphoneItems(model, actions)}});
    items.append({QHMenuItem::Divider{QStringLiteral("meeting")}});
    if (!model.meeting) {
        items.append(action(QStringLiteral("notes"), menuText("Take Meeting Notes"), QHIconName::circleDot, true,
                            actions.takeMeetingNotes));
    } else {
        // Phases other than paused offer "Pause Notes". The row's ID and callback are the same in
        // both cases, and the callback gets no argument, so its owner has to work out the
        // direction from the meeting's state.
        const bool paused = model.meeting->phase == WidgetMeetingPillState::Phase::paused;
        items.append(action(QStringLiteral("notepad"), menuText("Show Notepad"), QHIconName::squarePen, true, actions.showNotepad));
        items.append(action(QStringLiteral("pause"), paused ? menuText("Resume Notes") : menuText("Pause Notes"),
                            paused ? QHIconName::circlePlay : QHIconName::circlePause, true, actions.pauseOrResumeMeeting));
        items.append(action(QStringLiteral("stop"), menuText("Stop Notes"), QHIconName::circleStop, true, actions.stopMeetingNotes));
    }
    items.append({QHMenuItem::Divider{QStringLiteral("history")}});
    items.append(action(QStringLiteral("history"), menuText("Transcript History"), QHIconName::history, true, actions.openHistory));
    items.append(action(QStringLiteral("copy"), menuText("Copy Last Transcript"), QHIconName::clipboardCopy,
                        model.canCopyLastTranscript, actions.copyLastTranscript));
    return items;
}

} // namespace qh::widget
