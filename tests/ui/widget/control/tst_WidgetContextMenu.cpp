/*
 * Checks which rows the widget's context menu holds and what performing them calls, without
 * opening a menu. The tests build a FloatingWidgetMenuModel from devices, flags and a meeting
 * state, then turn it into items with menuItems or microphoneItems. The table-driven tests flatten
 * those items to strings with describe and compare whole lists, so order, ids, titles and states
 * all count. Others pick out a submenu to run its rows or read their titles. With
 * QH_WIDGET_MENU_PULSE defined, one more test takes its devices from a running sound server.
 */
#include "ui/widget/control/WidgetContextMenu.h"

#ifdef QH_WIDGET_MENU_PULSE
#include "../../../audio/PulseTestSupport.h"
#include "core/AppDefaults.h"
#include "platform/pulse/PulseInputDevices.h"
#include <QTemporaryDir>
#endif

#include <QTest>

using namespace qh;
using namespace qh::widget;

namespace {

// The second field is the name in lower case, so devices with distinct names such as "Desk Mic"
// and "Loopback" differ there too. The numeric id is what a MicrophoneChoice refers to.
AudioInputDevice device(uint32_t id, const QString &name, AudioDeviceTransport::Kind kind)
{
    return AudioInputDevice{id, name.toLower(), name, AudioDeviceTransport{kind, {}}};
}

// One line per row, submenus indented: "id|title|enabled or checked".
QStringList describe(const QList<QHMenuItem> &items, const QString &indent = {})
{
    QStringList out;
    // A row that is no action, choice or submenu, such as a divider, yields its bare id. A
    // submenu's own line comes before its rows, and each level adds two spaces: "others|Other
    // Devices (2)|>" is followed by "  other-0|Loopback|-". All parts go into one arg call, so a
    // "%1" inside a title is not replaced again.
    for (const QHMenuItem &item : items) {
        if (const auto *a = std::get_if<QHMenuItem::Action>(&item.row))
            out << indent + QStringLiteral("%1|%2|%3").arg(a->id, a->title, a->isEnabled ? "on" : "off");
        else if (const auto *c = std::get_if<QHMenuItem::Choice>(&item.row))
            out << indent + QStringLiteral("%1|%2|%3").arg(c->id, c->title, c->isSelected ? "checked" : "-");
        else if (const auto *s = std::get_if<QHMenuItem::Submenu>(&item.row))
            out << indent + QStringLiteral("%1|%2|>").arg(s->id, s->title) << describe(s->items, indent + QStringLiteral("  "));
        else
            out << indent + item.id();
    }
    return out;
}

// Searches only the list given, not deeper levels: to reach "others", look up "microphone" first
// and then search its items. The result refers into that list, so the caller must keep the list
// alive while using it.
const QHMenuItem::Submenu &submenu(const QList<QHMenuItem> &items, const QString &id)
{
    for (const QHMenuItem &item : items) {
        if (const auto *s = std::get_if<QHMenuItem::Submenu>(&item.row); s && s->id == id)
            return *s;
    }
    // Static because it is returned by reference. An unknown id thus gives an empty submenu, and
    // loops over its items simply do nothing.
    static QHMenuItem::Submenu none;
    return none;
}

} // namespace

class tst_WidgetContextMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The numbers in the row ids are positions, not device ids. "microphone-0" is the system
    // default, listed devices count from 1 and those under "others" from 0. In "no default device"
    // the chosen id 2 therefore checks "microphone-1".
    void microphoneRows_data()
    {
        using K = AudioDeviceTransport::Kind;
        QTest::addColumn<QList<AudioInputDevice>>("devices");
        QTest::addColumn<std::optional<AudioInputDevice>>("systemDefault");
        QTest::addColumn<std::optional<uint32_t>>("chosen");
        QTest::addColumn<QStringList>("rows");
        const auto builtIn = device(1, QStringLiteral("Laptop Mic"), K::BuiltIn);
        const auto usb = device(2, QStringLiteral("Desk Mic"), K::Usb);
        const auto loop = device(3, QStringLiteral("Loopback"), K::Virtual);
        const auto both = device(4, QStringLiteral("Combined"), K::Aggregate);
        // Without devices even the system default row and the divider are gone, leaving one
        // disabled row.
        QTest::newRow("no devices") << QList<AudioInputDevice>{} << std::optional<AudioInputDevice>() << std::optional<uint32_t>()
                                    << QStringList{"none|No microphone available|off"};
        // No chosen id means following the default, so the check mark goes to the first row and
        // not to Laptop Mic, although both stand for the same device.
        QTest::newRow("following the default, which is also listed")
            << QList{builtIn, usb} << std::optional(builtIn) << std::optional<uint32_t>()
            << QStringList{"microphone-0|System Default (Laptop Mic)|checked", "divider.devices",
                           "microphone-1|Laptop Mic (Recommended)|-", "microphone-2|Desk Mic|-"};
        QTest::newRow("no default device")
            << QList{usb} << std::optional<AudioInputDevice>() << std::optional<uint32_t>(2)
            << QStringList{"microphone-0|System Default|-", "divider.devices", "microphone-1|Desk Mic|checked"};
        QTest::newRow("virtual and aggregate besides the chosen one")
            << QList{usb, loop, both} << std::optional(usb) << std::optional<uint32_t>(2)
            << QStringList{"microphone-0|System Default (Desk Mic)|-", "divider.devices", "microphone-1|Desk Mic|checked",
                           "others|Other Devices (2)|>", "  other-0|Loopback|-", "  other-1|Combined|-"};
        // The chosen device is the only one that would go under "others", so that submenu is left
        // out altogether.
        QTest::newRow("a chosen aggregate stays in the main list")
            << QList{usb, both} << std::optional(usb) << std::optional<uint32_t>(4)
            << QStringList{"microphone-0|System Default (Desk Mic)|-", "divider.devices", "microphone-1|Desk Mic|-",
                           "microphone-2|Combined|checked"};
    }
    void microphoneRows()
    {
        QFETCH(QList<AudioInputDevice>, devices);
        QFETCH(std::optional<AudioInputDevice>, systemDefault);
        QFETCH(std::optional<uint32_t>, chosen);
        QFETCH(QStringList, rows);
        // Only the device arguments vary here. The actions are empty because the rows are read and
        // never performed.
        const auto model = FloatingWidgetMenuModel::make(true, false, devices, systemDefault, MicrophoneChoice{chosen}, true, std::nullopt);
        QCOMPARE(describe(microphoneItems(model, {})), rows);
    }

    void topLevelRows_data()
    {
        QTest::addColumn<bool>("canHide");
        QTest::addColumn<bool>("dictating");
        QTest::addColumn<bool>("canCopy");
        QTest::addColumn<std::optional<WidgetMeetingPillState>>("meeting");
        QTest::addColumn<QStringList>("rows");
        // Several rows joined by commas and split again below, so no row text may contain a comma.
        // The two spaces before "none" must stay: they are the indent describe gives a submenu's
        // rows.
        const QString head = QStringLiteral("settings|Settings…|on,divider.microphone,microphone|Microphone|>,"
                                            "  none|No microphone available|off,divider.meeting");
        const QString tail = QStringLiteral("divider.history,history|Transcript History|on");
        const auto rows = [&](const QString &hide, const QString &meeting, const QString &copy) {
            return (QStringList{hide} << head.split(',') << meeting.split(',') << tail.split(',') << copy);
        };
        using P = WidgetMeetingPillState::Phase;
        QTest::newRow("nothing going on") << true << false << true << std::optional<WidgetMeetingPillState>()
                                          << rows("hide|Hide for 1 Hour|on", "notes|Take Meeting Notes|on",
                                                  "copy|Copy Last Transcript|on");
        // Dictating alone switches the hide row off, even though canHide is true.
        QTest::newRow("dictating, empty history") << true << true << false << std::optional<WidgetMeetingPillState>()
                                                  << rows("hide|Hide for 1 Hour|off", "notes|Take Meeting Notes|on",
                                                          "copy|Copy Last Transcript|off");
        // Here canHide is false, which also switches the hide row off. A meeting replaces the
        // single "notes" row with three, and pausing changes the title of the "pause" row but not
        // its id.
        QTest::newRow("paused meeting") << false << false << true << std::optional(WidgetMeetingPillState{P::paused, "A", 1, false})
                                        << rows("hide|Hide for 1 Hour|off",
                                                "notepad|Show Notepad|on,pause|Resume Notes|on,stop|Stop Notes|on",
                                                "copy|Copy Last Transcript|on");
        QTest::newRow("finishing meeting") << true << false << true << std::optional(WidgetMeetingPillState{P::finishing, "A", 1, false})
                                           << rows("hide|Hide for 1 Hour|on",
                                                   "notepad|Show Notepad|on,pause|Pause Notes|on,stop|Stop Notes|on",
                                                   "copy|Copy Last Transcript|on");
    }
    void topLevelRows()
    {
        QFETCH(bool, canHide);
        QFETCH(bool, dictating);
        QFETCH(bool, canCopy);
        QFETCH(std::optional<WidgetMeetingPillState>, meeting);
        QFETCH(QStringList, rows);
        const auto model = FloatingWidgetMenuModel::make(canHide, dictating, {}, std::nullopt, {}, canCopy, meeting);
        const auto items = menuItems(model, {});
        QCOMPARE(describe(items), rows);
        // Counts top-level items only, so the "none" row inside the microphone submenu is left
        // out. Without a meeting these are hide, settings, microphone, notes, history, copy and
        // three dividers, 9 in all; a meeting swaps one row for three, giving 11.
        QCOMPARE(items.size(), meeting ? 11 : 9);
    }

    // Each row does what it says; a microphone row hands its own choice over.
    void rowsPerformTheirActions()
    {
        QStringList seen;
        FloatingWidgetMenuActions actions;
        actions.hideForAnHour = [&] { seen << "hide"; };
        actions.openSettings = [&] { seen << "settings"; };
        actions.openHistory = [&] { seen << "history"; };
        actions.copyLastTranscript = [&] { seen << "copy"; };
        actions.takeMeetingNotes = [&] { seen << "notes"; };
        // A choice without a device id is recorded as "default", so the log shows which row handed
        // over which choice.
        actions.selectMicrophone = [&](const MicrophoneChoice &c) {
            seen << (c.deviceID ? QStringLiteral("device %1").arg(*c.deviceID) : QStringLiteral("default"));
        };
        // One USB and one virtual device, so that both the main microphone list and the "others"
        // submenu have a device row to perform.
        const auto model = FloatingWidgetMenuModel::make(
            true, false, {device(7, QStringLiteral("Desk"), AudioDeviceTransport::Kind::Usb),
                          device(9, QStringLiteral("Loop"), AudioDeviceTransport::Kind::Virtual)},
            std::nullopt, {}, true, std::nullopt);
        for (const QHMenuItem &item : menuItems(model, actions)) {
            if (const auto *a = std::get_if<QHMenuItem::Action>(&item.row))
                a->perform();
        }
        // Kept in a named list because submenu returns references into it, which the loops below
        // still use.
        const QList<QHMenuItem> items = menuItems(model, actions);
        const auto &microphones = submenu(items, QStringLiteral("microphone"));
        for (const QHMenuItem &item : microphones.items) {
            if (const auto *c = std::get_if<QHMenuItem::Choice>(&item.row))
                c->perform();
        }
        // std::get throws on any other kind of row, so this also demands that the submenu holds
        // nothing but choices.
        for (const QHMenuItem &item : submenu(microphones.items, QStringLiteral("others")).items)
            std::get<QHMenuItem::Choice>(item.row).perform();
        // The first five come from the top-level actions in menu order, since that loop passes
        // over the microphone submenu. Then follow the main microphone list and last the "others"
        // submenu.
        QCOMPARE(seen, (QStringList{"hide", "settings", "notes", "history", "copy", "default", "device 7", "device 9"}));
    }

#ifdef QH_WIDGET_MENU_PULSE
    // Against the sound server: a second source added with pactl appears in the menu opened
    // next, under "Other Devices (N)" as a virtual source.
    void secondSourceFromTheSoundServer()
    {
        QH_REQUIRE_PULSE();
        auto connection = PulseConnection::create(QStringLiteral("Quillhaven tests"));
        QVERIFY(connection.ok());
        // The defaults file lies in a fresh directory, so no microphone choice from an earlier run
        // can be read; the check of the default row at the end relies on that.
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.json")), QStringLiteral("test"));
        PulseInputSnapshotProvider provider(*connection);
        AudioInputManager inputs(defaults, QStringLiteral("test"), provider, [&](AudioInputHardwareMonitoring::ChangeHandler handler) {
            return std::make_unique<PulseInputHardwareMonitor>(*connection, std::move(handler));
        });
        // Builds a new model on each call, as opening the menu would, so repeated calls can see
        // new devices. The copy is needed because items ends with the call.
        const auto othersOf = [&] {
            const auto model = FloatingWidgetMenuModel::make(true, false, &inputs, true, std::nullopt);
            const QList<QHMenuItem> items = microphoneItems(model, {});
            return submenu(items, QStringLiteral("others")); // a copy
        };
        // The desktop may already have virtual sources, so the test compares against this count
        // and not a fixed number.
        const qsizetype before = othersOf().items.size();
        // A second microphone the way the test desktop makes its first: a sink's monitor, remapped.
        const QString feed = test::pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=second_feed")})
                                 .trimmed();
        // Needs the sink loaded above, whose monitor is its master. The text pactl prints is kept
        // as the handle for unloading.
        const QString module = test::pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                            QStringLiteral("master=second_feed.monitor"), QStringLiteral("source_name=second_mic"),
                                            QStringLiteral("source_properties=device.description=Second_microphone")})
                                   .trimmed();
        // Set up before the first check, because a failing QVERIFY returns from the test at once
        // and would leave the modules loaded. The source goes first, as it draws on the sink's
        // monitor.
        const auto unload = qScopeGuard([&] {
            test::pactl({QStringLiteral("unload-module"), module});
            test::pactl({QStringLiteral("unload-module"), feed});
        });
        QVERIFY(!feed.isEmpty() && !module.isEmpty());
        // The new source is reported some time after pactl returns, so othersOf is evaluated again
        // until the count fits or 10 seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(othersOf().items.size(), before + 1, 10000);
        const auto others = othersOf();
        QCOMPARE(others.title, QStringLiteral("Other Devices (%1)").arg(before + 1));
        QStringList titles;
        for (const QHMenuItem &item : others.items)
            titles << std::get<QHMenuItem::Choice>(item.row).title;
        // The title is the description given in source_properties, not the source name second_mic.
        QVERIFY2(titles.contains(QStringLiteral("Second_microphone")), qPrintable(titles.join(", ")));
        // The system default row still names the default source, and is the checked one.
        const auto model = FloatingWidgetMenuModel::make(true, false, &inputs, true, std::nullopt);
        // Holds only where the server's default source is described as Virtual_microphone, so the
        // desktop running the test must provide it.
        QCOMPARE(model.microphones.first().title, QStringLiteral("System Default (Virtual_microphone)"));
        QVERIFY(model.microphones.first().isSelected);
    }
#endif
};

QTEST_MAIN(tst_WidgetContextMenu)
#include "tst_WidgetContextMenu.moc"
