/*
 * Runs a microphone menu against a scripted device list and checks that its options follow each
 * refresh, with the popup open and then closed. The test edits the list in the double, and
 * refreshDevices on the manager carries the change to the menu. The open rows are read back
 * through the overlay host's popover layer.
 */
#include "ui/onboarding/services/MicrophoneMenu.h"

#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/Environment.h"
#include "doubles/FixedMicrophones.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

} // namespace

class tst_MicrophoneMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A microphone plugged in or out while the user has the menu open reaches its rows at once,
    // and the closed menu offers the devices there are.
    void devicesChangingUnderTheOpenMenu()
    {
        QTemporaryDir dir;
        AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T")};
        FixedMicrophones microphones;
        microphones.current.availableDevices = {fixedMicrophone(1, QStringLiteral("Desk Mic"))};
        AudioInputManager audio{defaults, QStringLiteral("T"), microphones, [](auto) { return std::make_unique<UnwatchedMicrophones>(); }};
        audio.refreshDevices();

        // Declared after the manager, so the widget and its child menu are destroyed while the
        // manager they refer to still exists.
        QWidget content;
        content.resize(600, 400);
        env::set(&content, qhStaticRendering, true);
        auto *host = new QHOverlayHost(&content);
        auto *menu = new MicrophoneMenu(audio, &content);
        menu->setGeometry(20, 20, 300, 40);
        content.show();
        auto *select = menu->findChild<QHMenuSelect *>(QStringLiteral("microphoneSelect"));
        QVERIFY(select);
        QCOMPARE(select->options().size(), 2); // the system default and the desk microphone
        select->setOpen(true);
        // Looks the panel up afresh on each call, so no pointer is kept across a refresh; null
        // means no popover is current or its content is not a menu panel.
        auto panel = [host]() -> QHMenuPanel * {
            const auto &current = host->popovers()->current();
            QHPopoverPanelFrame *frame = current ? host->popoverLayer()->panel(current->id) : nullptr;
            return frame ? qobject_cast<QHMenuPanel *>(frame->content()) : nullptr;
        };
        QVERIFY(panel());

        microphones.current.availableDevices = {fixedMicrophone(1, QStringLiteral("Desk Mic")), fixedMicrophone(2, QStringLiteral("Headset"))};
        audio.refreshDevices();
        QCOMPARE(select->options().size(), 3);
        // QVERIFY returns from the test on failure, so the next line never dereferences a null
        // panel.
        QVERIFY(panel());
        QCOMPARE(panel()->items().size(), 3);

        // With the popup closed, unplugging the desk microphone takes the options from 3 to 2: the
        // default and the headset.
        select->setOpen(false);
        microphones.current.availableDevices = {fixedMicrophone(2, QStringLiteral("Headset"))};
        audio.refreshDevices();
        QCOMPARE(select->options().size(), 2);
    }
};

QTEST_MAIN(tst_MicrophoneMenu)
#include "tst_MicrophoneMenu.moc"
