// The data-control clipboard against a real compositor: the headless sway of scripts/test-env
// (QUILLHAVEN_TEST_WAYLAND=sway), with wl-copy and wl-paste as the other Wayland clients.
#include "platform/wayland/WaylandDataControlPasteboard.h"

#include "core/Clock.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/ClipboardTakeover.h"
#include "insertion/paste/PasteboardBackup.h"
#include "testenv/TestEnvRelaunch.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>

using namespace qh;
using namespace qh::wayland;

namespace {

// Runs a Wayland client while this process keeps serving its own clipboard entries.
std::optional<QByteArray> runServing(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000) || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QByteArray png()
{
    QImage image(9, 4, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 90, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class tst_WaylandDataControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "no sway: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
        QVERIFY(WaylandDataControlPasteboard().isAvailable());
    }

    // Another client's image comes back byte for byte after our transcript borrowed the clipboard.
    void foreignEntryIsRestoredByteForByte()
    {
        WaylandDataControlPasteboard pasteboard;
        // wl-copy stays to serve its entry until another one replaces it.
        QProcess copy;
        copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--type"), QStringLiteral("image/png")});
        copy.write(png());
        copy.closeWriteChannel();
        QVERIFY(QTest::qWaitFor([&] { return pasteboard.types(0).contains(u"image/png"); }, 10000));
        const PasteboardBackup::Capture backup = PasteboardBackup::capture(pasteboard);
        QVERIFY(backup.snapshot());

        ManualClock clock;
        auto promise = std::make_shared<TranscriptPromise>(QStringLiteral("Hello — wörld"), std::nullopt, clock);
        QVERIFY(pasteboard.writePromise(promise, {}));
        QCOMPARE(runServing(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}),
                 std::optional<QByteArray>(QStringLiteral("Hello — wörld").toUtf8()));
        // Clipboard managers are told to keep our temporary entry out of their history.
        const auto types = runServing(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
        QVERIFY(types && types->split('\n').contains("x-kde-passwordManagerHint"));

        PasteboardBackup::restore(backup.snapshot()->items, pasteboard);
        QCOMPARE(runServing(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("image/png")}),
                 std::optional<QByteArray>(png()));
        copy.waitForFinished(5000);
    }

    // xterm's Shift+Insert pastes PRIMARY: a lease offers the transcript there too, and gives
    // the user's selection and clipboard back afterwards, as on X11.
    void primarySelectionIsLentAndGivenBack()
    {
        WaylandDataControlPasteboard pasteboard;
        QVERIFY(pasteboard.supportsSelection());
        QVERIFY(runServing(QStringLiteral("wl-copy"), {QStringLiteral("the user's copy")}));
        QVERIFY(runServing(QStringLiteral("wl-copy"), {QStringLiteral("--primary"), QStringLiteral("the user's selection")}));
        QVERIFY(QTest::qWaitFor([&] { return pasteboard.selectionText() == QStringLiteral("the user's selection"); }, 10000));
        const qint64 before = pasteboard.selectionChangeCount();

        ManualClock clock;
        ClipboardLeaseManager leases(pasteboard, clock);
        const auto lease = leases.lend(QStringLiteral("ls -la"), std::nullopt, false, true);
        QVERIFY(lease);
        QCOMPARE(pasteboard.selectionChangeCount(), before + 1); // our own write, counted once
        QCOMPARE(runServing(QStringLiteral("wl-paste"), {QStringLiteral("--primary"), QStringLiteral("--no-newline")}),
                 std::optional<QByteArray>("ls -la"));
        QCOMPARE(runServing(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}), std::optional<QByteArray>("ls -la"));

        lease->settle(ClipboardLease::Settlement::Delivered);
        leases.finish(*lease);
        QCOMPARE(lease->finish(), std::optional(ClipboardLease::Finish::Restored));
        QCOMPARE(runServing(QStringLiteral("wl-paste"), {QStringLiteral("--primary"), QStringLiteral("--no-newline")}),
                 std::optional<QByteArray>("the user's selection"));
        QCOMPARE(runServing(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}),
                 std::optional<QByteArray>("the user's copy"));
    }

    // A clipboard manager re-offering our copy (or a dictation's loan) as its own right away moves
    // the change count but keeps the kept one; the same text offered later, or other text, moves both.
    void aManagersTakeoverOfOurCopyIsKept_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("lent"); // a dictation's loan of the clipboard, not a copy
        QTest::addColumn<bool>("kept");
        QTest::newRow("same text at once") << QStringLiteral("copied words") << false << false << true;
        QTest::newRow("same text later") << QStringLiteral("copied words") << true << false << false;
        QTest::newRow("other text at once") << QStringLiteral("other words") << false << false << false;
        QTest::newRow("a loan's text at once") << QStringLiteral("copied words") << false << true << true;
        QTest::newRow("a loan's text later") << QStringLiteral("copied words") << true << true << false;
    }
    void aManagersTakeoverOfOurCopyIsKept()
    {
        QFETCH(QString, offered);
        QFETCH(bool, late);
        QFETCH(bool, lent);
        QFETCH(bool, kept);
        ManualClock clock;
        WaylandDataControlPasteboard pasteboard(clock);
        if (lent)
            QVERIFY(pasteboard.writePromise(std::make_shared<TranscriptPromise>(QStringLiteral("copied words"), std::nullopt, clock),
                                            {}));
        else
            QVERIFY(pasteboard.writeText(QStringLiteral("copied words")));
        const qint64 ours = pasteboard.changeCount();
        QCOMPARE(pasteboard.keptChangeCount(), ours);
        if (late)
            clock.advance(ClipboardTakeover::window + 1s);
        QVERIFY(runServing(QStringLiteral("wl-copy"), {offered}));
        QVERIFY(QTest::qWaitFor([&] { return pasteboard.changeCount() == ours + 1; }, 10000));
        QCOMPARE(pasteboard.keptChangeCount(), kept ? ours : ours + 1);
    }

    // Our own entry is read from memory, and counts as one change, not two.
    void ownEntryAnsweredHere()
    {
        WaylandDataControlPasteboard pasteboard;
        const qint64 before = pasteboard.changeCount();
        QVERIFY(pasteboard.writeText(QStringLiteral("mine"), QStringLiteral("<b>mine</b>")));
        QCOMPARE(pasteboard.changeCount(), before + 1);
        QCOMPARE(pasteboard.data(0, QStringLiteral("text/html")), std::optional<QByteArray>("<b>mine</b>"));
        QCOMPARE(pasteboard.data(0, QStringLiteral("text/plain;charset=utf-8")), std::optional<QByteArray>("mine"));
    }

    // A copy made on XWayland by this process (its windows are X11 windows) is offered to Wayland
    // clients by the compositor, which would ask this very thread for it: it must be read here.
    void ownXWaylandCopyIsReadWithoutWaitingOnItself()
    {
        QRasterWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window, 10000));
        auto *data = new QMimeData;
        data->setText(QStringLiteral("copied on XWayland"));
        QGuiApplication::clipboard()->setMimeData(data);
        WaylandDataControlPasteboard pasteboard;
        QVERIFY(QTest::qWaitFor([&] { return !pasteboard.types(0).isEmpty(); }, 10000));
        const QStringList types = pasteboard.types(0);
        const QString text = types.contains(u"text/plain;charset=utf-8") ? QStringLiteral("text/plain;charset=utf-8")
                                                                         : types.value(0);
        QCOMPARE(pasteboard.data(0, text), std::optional<QByteArray>("copied on XWayland"));
    }
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND"))
        return qh::test::relaunchInTestEnv("sway", "tst_WaylandDataControl", argc, argv);
    // Our windows are X11 windows on XWayland, as the application's are.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    tst_WaylandDataControl test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandDataControl.moc"
