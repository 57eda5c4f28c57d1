#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "portal/StandInPortal.h"
#include "ui/onboarding/announcements/WhatsNewEntry.h"

#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The viewable window titled `title` that belongs to process `pid` (_NET_WM_PID), or 0.
Window findWindow(Display *display, Window window, qint64 pid, const QByteArray &title)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
        char *name = nullptr;
        const bool titled = XFetchName(display, window, &name) && name && title == name;
        if (name)
            XFree(name);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
        if (titled && XGetWindowProperty(display, window, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
            && data) {
            const bool own = count == 1 && qint64(*reinterpret_cast<unsigned long *>(data)) == pid;
            XFree(data);
            if (own)
                return window;
        }
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = findWindow(display, children[i], pid, title);
        if (children)
            XFree(children);
    }
    return found;
}

bool showsWindow(Display *display, Window window, qint64 pid, const QByteArray &title)
{
    return findWindow(display, window, pid, title) != 0;
}

// The colour of one pixel of `window` as 0xRRGGBB, or -1 when it cannot be read.
long pixelOf(Display *display, Window window, int x, int y)
{
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return long(pixel & 0xFFFFFF);
}

// A pixel 8 in from the window's bottom-left corner, below the page's card.
long bottomCornerPixelOf(Display *display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.height < 8)
        return -1;
    return pixelOf(display, window, 8, attributes.height - 4);
}

} // namespace

// The executable itself: --version without a display, and an orderly end on SIGTERM, also with
// every desktop service of scripts/test-env it uses (X11, D-Bus, PulseAudio).
class tst_QuillhavenProcess : public QObject {
    Q_OBJECT
private:
    const QString executable = QStringLiteral(QUILLHAVEN_BINARY_DIR "/src/app/quillhaven");

private Q_SLOTS:
    void versionWithoutDisplay()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(executable, {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray printed = process.readAllStandardOutput().trimmed();
        QVERIFY2(printed.startsWith("Quillhaven "), printed.constData());
        // Help's What's New lists the entries up to the running version: every feature this build
        // describes must be in it, or the sheet comes up empty.
        const QString version = QString::fromLatin1(printed.mid(11));
        QCOMPARE(qh::WhatsNewEntry::entriesUpTo(version).size(), qh::WhatsNewEntry::catalog().size());
    }

    void endsCleanlyOnTerminationSignal()
    {
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without an X server and a sound server the application still runs and ends in order.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("PULSE_SERVER"), home.filePath(QStringLiteral("no-sound-server")));
        env.insert(QStringLiteral("QUILLHAVEN_DATA_DIR"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // Info lines are printed only when asked for; the first one tells the settings are read.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillhaven.shell.preferences.info=true"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(executable);
        QVERIFY(process.waitForStarted(5000));
        // Running once the settings are prepared (the first log line). A busy machine may take
        // long to load the libraries, so the bound is generous.
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAll()).contains("stored preferences")
                                     || QFile::exists(home.filePath(QStringLiteral("data/PreferencesBackup.json"))),
                                 60000);
        QVERIFY(process.state() == QProcess::Running);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("data/PreferencesBackup.json"))));
    }

    void showsItsWindowOnTheDesktopAndEndsOnTerminationSignal()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("This test needs the test desktop: run it through scripts/test-env (DISPLAY is not set).");
        std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
        QVERIFY(display);
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QUILLHAVEN_DATA_DIR"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(executable);
        QVERIFY(process.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(showsWindow(display.get(), DefaultRootWindow(display.get()), process.processId(), "Quillhaven"), 15000);
        QVERIFY(process.state() == QProcess::Running);

        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY2(process.waitForFinished(2000), "the application did not end within 2 s of SIGTERM");
        const QByteArray output = process.readAll();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, output.constData());
    }

    // Onboarding done (an existing user's Dictionary), the window takes the desktop's look from
    // the portal and follows it when it changes; the bundled fonts are found.
    void followsTheDesktopLook()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("This test needs the test desktop: run it through scripts/test-env (DISPLAY is not set).");
        std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
        QVERIFY(display);
        qh::test::StandInPortal portal;
        QString error;
        QVERIFY2(portal.start(&error), qPrintable(error));
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("data"))));
        QFile dictionary(home.filePath(QStringLiteral("data/PersonalDictionary.json")));
        QVERIFY(dictionary.open(QIODevice::WriteOnly));
        dictionary.write("{}");
        dictionary.close();

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QUILLHAVEN_DATA_DIR"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(executable);
        QVERIFY(process.waitForStarted(5000));
        Window window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(display.get(), DefaultRootWindow(display.get()), process.processId(), "Quillhaven")),
                                 15000);
        // The window's bottom corner is the main window's backgroundTertiary, light then dark
        // (the menu bar runs along its top).
        QTRY_COMPARE_WITH_TIMEOUT(bottomCornerPixelOf(display.get(), window), 0xF5F4F0L, 10000);
        QVERIFY(portal.setColorScheme(1));
        QTRY_COMPARE_WITH_TIMEOUT(bottomCornerPixelOf(display.get(), window), 0x202020L, 10000);

        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        const QByteArray output = process.readAll();
        QVERIFY2(!output.contains("Fonts not registered"), output.constData());
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_QuillhavenProcess)
#include "tst_QuillhavenProcess.moc"
