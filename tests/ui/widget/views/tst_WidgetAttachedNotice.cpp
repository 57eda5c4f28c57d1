/*
 * Drives the notice strip from outside: it builds notices by hand, sets them on a real widget, and
 * checks the title, the optional action button, the accessible text and the callback a click
 * reaches. The notice decides whether there is a button, so setNotice has to come before
 * accessoryButton() is used. The microphone menu is tested without the widget, through the rows
 * microphoneMenuItems returns. The keeping test hands keep_check scenes in which a notice is set
 * again while its button is held.
 */
#include "keeping/KeepCheck.h"
#include "ui/widget/views/WidgetAttachedNotice.h"

#include <QAccessible>
#include <QTest>

using namespace qh;
using Notice = RecordingNotice;
using NK = RecordingNotice::Kind;

// Lets a notice travel through QVariant as a test data column. The macro must stand at global
// scope, so it comes before the anonymous namespace.
Q_DECLARE_METATYPE(RecordingNotice)

namespace {

Notice notice(NK kind, const QString &device = QStringLiteral("USB Mic"))
{
    Notice n;
    n.kind = kind;
    n.device = device;
    n.key = QStringLiteral("Right Ctrl");
    return n;
}

// The name doubles as the uid, so devices in one list need different names to have different uids.
AudioInputDevice device(uint32_t id, const QString &name, AudioDeviceTransport::Kind transport)
{
    AudioInputDevice d;
    d.id = id;
    d.uid = name;
    d.name = name;
    d.transport.kind = transport;
    return d;
}

// Flattens menu rows to text for comparison: an action gives its title, a submenu its title plus "
// >", and any other row "--". Rows inside a submenu are not followed; call this again on its
// items.
QStringList titles(const QList<QHMenuItem> &items)
{
    QStringList out;
    for (const QHMenuItem &item : items) {
        if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row))
            out << action->title;
        else if (const auto *submenu = std::get_if<QHMenuItem::Submenu>(&item.row))
            out << submenu->title + QStringLiteral(" >");
        else
            out << QStringLiteral("--");
    }
    return out;
}

// The notice with its accessory held while the widget sets it again: the same notice on a change
// of the widget's state, or the next one that keeps an accessory.
const QList<keep_check::Row> &noticeKeeping()
{
    const auto scene = [](Notice shown, Notice next) {
        auto *view = new WidgetAttachedNotice;
        view->setNotice(shown);
        keep_check::Scene scene;
        scene.root = keep_check::window(view, {460, 80});
        // Read after setNotice, because a notice without an action has no button to press.
        scene.pressed = view->accessoryButton();
        // The widget may be destroyed before publish runs; the QPointer then turns null and the
        // update is skipped.
        QPointer<WidgetAttachedNotice> held = view;
        scene.publish = [held, next] {
            if (held)
                held->setNotice(next);
        };
        return scene;
    };
    // The rows hold functions, so a widget is built when a scene is asked for, not when the table
    // is. The table is static because callers keep a reference to it, and each row copies the
    // scene lambda, since a reference to that local would dangle.
    static const QList<keep_check::Row> table{
        {"attached notice", "the widget's state changes under the same notice",
         [scene] { return scene(notice(NK::NoAudio), notice(NK::NoAudio)); }},
        {"attached notice", "the silent microphone is found muted",
         [scene] { return scene(notice(NK::NoAudio), notice(NK::InputMuted)); }},
    };
    return table;
}

} // namespace

class tst_WidgetAttachedNotice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keeping_data() { keep_check::addRows(noticeKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        // An empty string means the check passed; otherwise it is the failure message.
        const QString fault = keep_check::check(noticeKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void texts_data()
    {
        QTest::addColumn<Notice>("notice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        Notice saved = notice(NK::SlowProcessing);
        saved.audioSaved = true;
        QTest::newRow("no audio") << notice(NK::NoAudio) << "No sound from “USB Mic”" << "Change";
        QTest::newRow("muted") << notice(NK::InputMuted) << "“USB Mic” is muted" << "Change";
        QTest::newRow("bluetooth") << notice(NK::BluetoothMicrophone) << "Using the “USB Mic” microphone" << "Use the Built-in";
        QTest::newRow("using") << notice(NK::UsingMicrophone) << "Using “USB Mic”" << "";
        QTest::newRow("lock") << notice(NK::LockHint) << "Press Space to keep going without holding Right Ctrl" << "";
        QTest::newRow("slow saved") << saved << "Taking longer than usual. Your audio is saved." << "";
        QTest::newRow("slow") << notice(NK::SlowProcessing) << "Taking longer than usual…" << "";
        QTest::newRow("lid") << notice(NK::LidClosed) << "Your laptop’s lid is closed" << "Change";
        QTest::newRow("busy") << notice(NK::StillBusy) << "Still working on the previous dictation" << "Cancel";
    }
    void texts()
    {
        QFETCH(Notice, notice);
        QTEST(recordingNoticeTitle(notice), "title");
        // A notice without an action yields no title, which becomes the empty string listed in the
        // table.
        QTEST(recordingNoticeActionTitle(notice).value_or(QString()), "action");
        WidgetAttachedNotice view;
        view.setNotice(notice);
        QCOMPARE(view.height(), 30);
        QCOMPARE(bool(view.accessoryButton()), recordingNoticeActionTitle(notice).has_value());
        // A reader hears the notice once and its action once: the action is its own button.
        view.show();
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(read);
        QTEST(read->text(QAccessible::Name), "title");
        if (view.accessoryButton()) {
            QAccessibleInterface *action = QAccessible::queryAccessibleInterface(view.accessoryButton());
            QVERIFY(action);
            QTEST(action->text(QAccessible::Name), "action");
        }
    }

    void longNameCapsAt400()
    {
        WidgetAttachedNotice view;
        // The 80 wide letters would fill 400 pixels at just 5 pixels each, so the natural width is
        // far over the cap.
        view.setNotice(notice(NK::NoAudio, QString(80, u'M') + QStringLiteral(" Microphone")));
        QCOMPARE(view.width(), 400);
    }

    void accessories()
    {
        WidgetAttachedNotice view;
        std::optional<MicrophoneChoice> chosen;
        int cancels = 0, menus = 0;
        view.onSelect = [&](MicrophoneChoice c) { chosen = c; };
        view.onCancel = [&] { ++cancels; };
        view.onOpenMicrophoneMenu = [&](const QPoint &) { ++menus; };
        Notice bluetooth = notice(NK::BluetoothMicrophone);
        // The id must come back unchanged in the choice: this button selects the built-in
        // microphone directly instead of opening the menu.
        bluetooth.builtInId = 73;
        view.setNotice(bluetooth);
        QTest::mouseClick(view.accessoryButton(), Qt::LeftButton);
        QCOMPARE(chosen, std::optional(MicrophoneChoice::device(73)));
        QCOMPARE(menus, 0);
        view.setNotice(notice(NK::StillBusy));
        // The button is asked for again after each setNotice, so the test does not rely on the
        // same button surviving a change of notice.
        QTest::mouseClick(view.accessoryButton(), Qt::LeftButton);
        QCOMPARE(cancels, 1);
        view.setNotice(notice(NK::InputMuted));
        QTest::mouseClick(view.accessoryButton(), Qt::LeftButton);
        QCOMPARE(menus, 1);
    }

    // The accessory is a capsule: a press just outside its round ends, on the corners of its
    // box, neither cancels the dictation nor opens the menu.
    void accessoryTakesClicksOnlyOnItsCapsule()
    {
        WidgetAttachedNotice view;
        int cancels = 0;
        view.onCancel = [&] { ++cancels; };
        view.setNotice(notice(NK::StillBusy));
        QAbstractButton *accessory = view.accessoryButton();
        const int right = accessory->width() - 1, bottom = accessory->height() - 1;
        // These points lie one pixel in from the corners, inside the box but outside the round
        // ends. With a height of 20, for instance, the end has radius 10 around (10, 10), and (1,
        // 1) is about 12.7 away.
        for (const QPoint corner : {QPoint(1, 1), QPoint(right - 1, 1), QPoint(right - 1, bottom - 1), QPoint(1, bottom - 1)})
            QTest::mouseClick(accessory, Qt::LeftButton, {}, corner);
        QCOMPARE(cancels, 0);
        // The round end itself still takes it.
        QTest::mouseClick(accessory, Qt::LeftButton, {}, QPoint(2, accessory->height() / 2));
        QCOMPARE(cancels, 1);
    }

    void microphoneMenu()
    {
        using T = AudioDeviceTransport::Kind;
        const QList<AudioInputDevice> devices = {device(1, QStringLiteral("Built-in Audio"), T::BuiltIn), device(2, QStringLiteral("Headset"), T::Usb),
                                                 device(3, QStringLiteral("Loopback"), T::Virtual), device(4, QStringLiteral("Combined"), T::Aggregate)};
        std::optional<MicrophoneChoice> chosen;
        const auto onSelect = [&](MicrophoneChoice c) { chosen = c; };

        auto items = microphoneMenuItems(devices, devices[1], MicrophoneChoice::systemDefault(), onSelect);
        // Built-in and USB devices are listed directly, while the virtual and aggregate ones move
        // to the submenu and make up its count of 2. The default row names the current default
        // device, not the first one.
        QCOMPARE(titles(items), (QStringList{QStringLiteral("System Default (Headset)"), QStringLiteral("--"),
                                             QStringLiteral("Built-in Audio (Recommended)"), QStringLiteral("Headset"),
                                             QStringLiteral("Other Devices (2) >")}));
        // Row 3 is the headset, after the default row, the separator and the built-in device.
        // std::get throws if the row is of another kind, so the titles are compared first.
        std::get<QHMenuItem::Action>(items[3].row).perform();
        QCOMPARE(chosen, std::optional(MicrophoneChoice::device(2)));
        // This refers into items, so it must be read before items is assigned again below.
        const auto &others = std::get<QHMenuItem::Submenu>(items[4].row).items;
        QCOMPARE(titles(others), (QStringList{QStringLiteral("Loopback"), QStringLiteral("Combined")}));

        // A selected aggregate device stays in the main list; no default device: the bare title.
        items = microphoneMenuItems(devices, std::nullopt, MicrophoneChoice::device(4), onSelect);
        QCOMPARE(titles(items).first(), QStringLiteral("System Default"));
        QVERIFY(titles(items).contains(QStringLiteral("Combined")));
        // With the aggregate device kept in the main list, only the loopback is left to count.
        QVERIFY(titles(items).contains(QStringLiteral("Other Devices (1) >")));
        std::get<QHMenuItem::Action>(items[0].row).perform();
        QCOMPARE(chosen, std::optional(MicrophoneChoice::systemDefault()));

        items = microphoneMenuItems(devices.mid(0, 2), std::nullopt, MicrophoneChoice::systemDefault(), onSelect);
        // The default row, the separator and two devices make four.
        QCOMPARE(items.size(), 4); // no "Other Devices"
        QSet<QString> ids;
        // Row ids must be unique within the top level, separator included. The comma expression
        // inserts each id once it is known to be new, so a repeat fails at its second row.
        for (const QHMenuItem &item : microphoneMenuItems(devices, devices[0], MicrophoneChoice::systemDefault(), onSelect))
            QVERIFY(!ids.contains(item.id()) && (ids.insert(item.id()), true));
    }
};

QTEST_MAIN(tst_WidgetAttachedNotice)
#include "tst_WidgetAttachedNotice.moc"
