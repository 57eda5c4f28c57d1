// The shortcut recorder's refusals as the user sees them and a screen reader hears them over the
// accessibility bus: a bare key while recording, and a chord another application holds.

#include "ui/main/settings/ShortcutRecorder.h"

#include "ui/design/lists/ListPage.h"

#include "atspi/AtspiEventLog.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QtTest>

using namespace qh;
using namespace qh::test;

namespace {

// Bounds both waits on the bus: first the check that this process's events arrive at all, then the
// wait for the refusal itself.
constexpr int kHeardBoundMs = 15000;

// Every chord is held by another application.
class TakenShortcuts final : public NamedShortcuts {
public:
    std::optional<QString> description(const QString &) const override { return std::nullopt; }
    // False is the answer for a chord that could not be taken, and it gives the Ctrl+Alt+D row its
    // message.
    bool record(const QString &, quint32, quint32) override { return false; }
    void clear(const QString &) override {}
};

} // namespace

class tst_ShortcutRecorderReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The two refusals differ in what follows: a bare A leaves the recorder recording, while
    // Ctrl+Alt+D ends it. The text in "said" is compared with the message on screen and with the
    // name in the bus event.
    void aRefusedShortcutIsShownAndHeard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("stillRecording");
        QTest::addColumn<QString>("said");
        QTest::newRow("a bare key") << int(Qt::Key_A) << int(Qt::NoModifier) << true
                                    << QStringLiteral("Use Ctrl, Alt or Super with the key, or a function key.");
        QTest::newRow("another app's shortcut") << int(Qt::Key_D) << int(Qt::ControlModifier | Qt::AltModifier) << false
                                                << QStringLiteral("Another app uses this shortcut. Choose another one.");
    }
    void aRefusedShortcutIsShownAndHeard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, stillRecording);
        QFETCH(QString, said);
        AtspiEventLog log;
        QCOMPARE(log.start(), QString());
        TakenShortcuts shortcuts;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The window's layout takes the recorder over, so it is deleted with the window. The
        // window is declared after the shortcuts and therefore goes first.
        auto *recorder = new ShortcutRecorder(shortcuts, QStringLiteral("toggleRecording"));
        layout->addWidget(recorder);
        window.resize(420, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Tells a bus that carries nothing from a refusal that was not announced; without it both
        // would fail at the last wait.
        QVERIFY2(log.waitUntilHeard(&window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();

        recorder->startRecording();
        recorder->handleKey(key, Qt::KeyboardModifiers(modifiers), 0x64);
        QCOMPARE(recorder->isRecording(), stillRecording);
        auto *message = recorder->findChild<ListText *>(QStringLiteral("shortcutMessage"));
        QVERIFY(message);
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), said);
        // In a state change, detail1 is 1 when the state is gained and 0 when it is lost, so a
        // message being hidden does not match.
        QVERIFY2(log.waitFor(pid,
                             [&](const HeardEvent &e) {
                                 return e.type == QLatin1String("object:state-changed:showing") && e.detail1 == 1
                                        && e.role == QLatin1String("notification") && e.name == said;
                             },
                             kHeardBoundMs),
                 qPrintable(QStringLiteral("\"%1\" was not heard; heard:\n%2").arg(said, log.describe(pid))));
        // Ends the bare key's recording, which is still on here.
        recorder->cancelRecording();
    }
};

QTEST_MAIN(tst_ShortcutRecorderReading)
#include "tst_ShortcutRecorderReading.moc"
