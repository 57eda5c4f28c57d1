// Fixture for every test that needs the desktop services of scripts/test-env. Each function checks
// one service the way the platform code reaches it and fails with a message naming what is missing.

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <memory>

namespace {

// What scripts/test-env said about the services it could not start, or how to get them at all.
QString hint()
{
    // The result starts with a space because callers append it to a finished sentence;
    // testEnvironment() trims it where it stands alone.
    if (qEnvironmentVariable("QUILLHAVEN_TEST_ENV") != QLatin1String("1"))
        return QStringLiteral(" Run the tests through scripts/test-env (scripts/test does).");
    const QString failed = qEnvironmentVariable("QUILLHAVEN_TEST_ENV_FAILED");
    // Empty when nothing is known to have failed, so callers can append the hint without testing
    // it first.
    return failed.isEmpty() ? QString() : QStringLiteral(" scripts/test-env could not start: ") + failed;
}

// Lets a unique_ptr close the display on every way out, including the early return inside QFAIL.
// unique_ptr skips the deleter for null, so a failed XOpenDisplay never reaches XCloseDisplay.
struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// What the sound server says about itself, fetched with a private main loop.
struct PulseFacts {
    // Empty means both queries were answered. Look at it first: after a failure the other fields
    // may still hold their defaults.
    QString error;
    QString defaultSink;
    QString defaultSource;
    bool micFeedSink = false;
};

// Connects, waits for the context to settle, sends both queries at once and waits for their
// answers. Callbacks run only inside pa_mainloop_iterate, so on this thread, and the shared state
// needs no lock.
PulseFacts queryPulse()
{
    PulseFacts facts;
    // Declared before the context so that it is destroyed after it: the context works through this
    // loop's API.
    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), pa_mainloop_free);
    std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "quillhaven-check-services"), pa_context_unref);
    // With no server named, libpulse takes PULSE_SERVER, which pulseAudio() has found set. Without
    // NOAUTOSPAWN the library might start a daemon itself, and the check would no longer describe
    // the environment it was given.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        facts.error = QString::fromUtf8(pa_strerror(pa_context_errno(context.get())));
        return facts;
    }
    // One clock serves both waits, so 10 s is the budget for the whole exchange: if connecting
    // takes 7 s, the queries have 3 s left.
    QElapsedTimer timer;
    timer.start();
    auto iterateUntil = [&](auto done) {
        while (!done()) {
            // The 0 makes the iteration non-blocking. A blocking one could sleep past the deadline
            // when the server stays silent.
            if (timer.hasExpired(10000) || pa_mainloop_iterate(loop.get(), 0, nullptr) < 0)
                return false;
            // Keeps the non-blocking loop from spinning at full load.
            QThread::msleep(5);
        }
        return true;
    };
    // Also stops on a failed or terminated context, so a refused connection is reported at once
    // and not after 10 s. That is why the state is tested again below.
    const bool ready = iterateUntil([&] {
        const pa_context_state_t state = pa_context_get_state(context.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready || pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
        facts.error = QString::fromUtf8(pa_strerror(pa_context_errno(context.get())));
        pa_context_disconnect(context.get());
        return facts;
    }

    // The callbacks get a pointer to this stack object. That holds because the loop is iterated
    // only within this function, and the context is disconnected before it returns.
    struct Query {
        PulseFacts *facts;
        int pending;
    } query{&facts, 2};
    // Gives up only this reference; the request itself goes on and its callback still comes.
    pa_operation_unref(pa_context_get_server_info(
        context.get(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *q = static_cast<Query *>(userdata);
            // A null info means the request failed. It still counts as answered, so the wait ends,
            // and the names stay empty.
            if (info) {
                q->facts->defaultSink = QString::fromUtf8(info->default_sink_name);
                q->facts->defaultSource = QString::fromUtf8(info->default_source_name);
            }
            --q->pending;
        },
        &query));
    pa_operation_unref(pa_context_get_sink_info_by_name(
        context.get(), "mic_feed",
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            auto *q = static_cast<Query *>(userdata);
            if (info)
                q->facts->micFeedSink = true;
            // A sink that exists brings two calls: one with info and eol 0, then one with eol 1.
            // An unknown name brings a single call with a negative eol. Counting only the end
            // takes pending from 2 to 0 in both cases; counting each call would take it to -1 and
            // the wait would miss 0.
            if (eol != 0)
                --q->pending;
        },
        &query));
    if (!iterateUntil([&] { return query.pending == 0; }))
        facts.error = QStringLiteral("no answer to the server and sink queries within 10 s");
    pa_context_disconnect(context.get());
    return facts;
}

} // namespace

// Qt Test runs the slots in the order declared, and QFAIL leaves only the current one, so one run
// can report several missing services. Each slot therefore checks its own preconditions again.
class CheckServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testEnvironment()
    {
        if (qEnvironmentVariable("QUILLHAVEN_TEST_ENV") != QLatin1String("1"))
            QFAIL(qPrintable(QStringLiteral("QUILLHAVEN_TEST_ENV is not set: these tests post keys, play "
                                            "sound and read other windows, so they only run inside the "
                                            "private desktop of scripts/test-env.")
                             + hint()));
        // The first test has passed here, so hint() can only return the list of failed services.
        if (!qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_ENV_FAILED"))
            QFAIL(qPrintable(hint().trimmed()));
    }

    void xServer()
    {
        const QByteArray name = qgetenv("DISPLAY");
        if (name.isEmpty())
            QFAIL(qPrintable(QStringLiteral("X server missing: DISPLAY is not set.") + hint()));
        std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name.constData()));
        if (!display)
            QFAIL(qPrintable(QStringLiteral("X server missing: cannot open display %1.").arg(QString::fromLatin1(name))
                             + hint()));
        int opcode = 0, event = 0, error = 0;
        if (!XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error))
            QFAIL("X server has no XInput extension (needed to observe keys system-wide)");
        // Goes in as the version this client supports and comes back as the one the server offers:
        // 2.0 is refused, 2.2 passes.
        int major = 2, minor = 2;
        if (XIQueryVersion(display.get(), &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
            QFAIL(qPrintable(QStringLiteral("X server offers XInput %1.%2; 2.2 is needed").arg(major).arg(minor)));
        // Only the presence of XTEST counts; major and minor are reused as outputs and not
        // compared.
        int eventBase = 0, errorBase = 0;
        if (!XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor))
            QFAIL("X server has no XTEST extension (needed to post keys)");
    }

    void sessionBus()
    {
        // Without an address libdbus would autolaunch a bus of its own and leave it running.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QFAIL(qPrintable(QStringLiteral("D-Bus session bus missing: DBUS_SESSION_BUS_ADDRESS is not set.") + hint()));
        // A connection object comes back even on failure, so isConnected() is what tells.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QFAIL(qPrintable(QStringLiteral("D-Bus session bus missing: cannot connect to '%1': %2.")
                                 .arg(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), bus.lastError().message())
                             + hint()));
    }

    // Follows the chain an application depends on: the session bus gives the address of the
    // accessibility bus, and the registry must answer there.
    void accessibilityBus()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QFAIL(qPrintable(QStringLiteral("AT-SPI missing: there is no D-Bus session bus.") + hint()));
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QFAIL(qPrintable(QStringLiteral("AT-SPI missing: there is no D-Bus session bus.") + hint()));
        QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                QStringLiteral("org.a11y.Bus"), bus);
        const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
        // A valid reply can still carry an empty address, which would be no use for connecting.
        if (!address.isValid() || address.value().isEmpty())
            QFAIL(qPrintable(QStringLiteral("AT-SPI missing: org.a11y.Bus GetAddress failed: %1.")
                                 .arg(address.error().message())
                             + hint()));

        // Same object as above, but IsEnabled is a property, so it is read through the standard
        // Properties interface.
        QDBusInterface properties(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), bus);
        const QDBusReply<QDBusVariant> enabled = properties.call(
            QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
        // The value arrives wrapped in a D-Bus variant, hence the two steps to unpack it.
        if (!enabled.isValid() || !enabled.value().variant().toBool())
            QFAIL("AT-SPI is switched off: org.a11y.Status IsEnabled is not true, so applications do not "
                  "register on the accessibility bus");

        QDBusConnection a11y = QDBusConnection::connectToBus(address.value(), QStringLiteral("check-a11y"));
        // Qt keeps a named connection until it is disconnected by name. Set up before the first
        // check, so that a failing check releases it too.
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("check-a11y")); });
        if (!a11y.isConnected())
            QFAIL(qPrintable(QStringLiteral("AT-SPI accessibility bus at '%1' is not reachable: %2")
                                 .arg(address.value(), a11y.lastError().message())));
        // Ping belongs to the standard Peer interface, so the test needs only a live process
        // behind the registry's name.
        QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"),
                                QStringLiteral("/org/a11y/atspi/accessible/root"),
                                QStringLiteral("org.freedesktop.DBus.Peer"), a11y);
        const QDBusMessage ping = registry.call(QStringLiteral("Ping"));
        if (ping.type() != QDBusMessage::ReplyMessage)
            QFAIL(qPrintable(QStringLiteral("AT-SPI registry (at-spi2-registryd) does not answer: %1")
                                 .arg(ping.errorMessage())));
    }

    void pulseAudio()
    {
        // Without a server address libpulse would look for (and set up folders for) the user's own.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QFAIL(qPrintable(QStringLiteral("PulseAudio missing: PULSE_SERVER is not set.") + hint()));
        // The error is checked before the names; otherwise a failed connection would be reported
        // as a wrong default sink.
        const PulseFacts facts = queryPulse();
        if (!facts.error.isEmpty())
            QFAIL(qPrintable(QStringLiteral("PulseAudio missing: cannot connect to '%1': %2.")
                                 .arg(qEnvironmentVariable("PULSE_SERVER"), facts.error)
                             + hint()));
        if (facts.defaultSink != QLatin1String("speakers"))
            QFAIL(qPrintable(QStringLiteral("PulseAudio default sink is '%1', not the null sink 'speakers'")
                                 .arg(facts.defaultSink)));
        if (facts.defaultSource != QLatin1String("virtual_mic"))
            QFAIL(qPrintable(QStringLiteral("PulseAudio default source is '%1', not the virtual microphone 'virtual_mic'")
                                 .arg(facts.defaultSource)));
        if (!facts.micFeedSink)
            QFAIL("PulseAudio has no sink 'mic_feed' to feed the virtual microphone");
    }
};

// Without a GUI application no display is opened at startup, so a missing X server shows up as a
// failure of xServer() and the other checks still run.
QTEST_GUILESS_MAIN(CheckServices)
#include "check_services.moc"
