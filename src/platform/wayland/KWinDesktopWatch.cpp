#include "platform/wayland/CompositorDesktop.h"

#include "platform/wayland/WaylandLogging.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace qh::wayland {

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kKWinScripting = QStringLiteral("/Scripting");
const QString kKWinScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kKWinDesktopPath = QStringLiteral("/org/quillhaven/KWinDesktop");

QString pluginName()
{
    return QStringLiteral("quillhaven-desktop");
}

} // namespace

struct KWinDesktopWatch::Private {
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::unique_ptr<QTemporaryFile> file; // KWin reads it when the script runs
    QString kwinOwner;                    // the unique name whose calls are taken
    bool loaded = false;
};

QByteArray KWinDesktopWatch::script(const QString &service, const QString &path)
{
    // Written for KWin 5.27's API (activeClient, clientActivated, numScreens with clientArea by
    // index) and KWin 6's (activeWindow, windowActivated, screens as outputs). Numbers travel as
    // one string: KWin passes a script's numbers to the bus as integers or doubles by their source.
    QByteArray text = R"js((function () {
    var ws = workspace;
    var service = "@SERVICE@", path = "@PATH@", iface = "org.quillhaven.KWinDesktop";
    function active() { return ws.activeWindow !== undefined ? ws.activeWindow : ws.activeClient; }
    function contains(g, p) { return p.x >= g.x && p.x < g.x + g.width && p.y >= g.y && p.y < g.y + g.height; }
    function outputAt(p) {
        if (ws.screens !== undefined && ws.screens.length !== undefined) {
            for (var i = 0; i < ws.screens.length; ++i) {
                if (contains(ws.screens[i].geometry, p))
                    return ws.screens[i].geometry;
            }
            return null;
        }
        for (var j = 0; j < ws.numScreens; ++j) {
            var r = ws.clientArea(KWin.ScreenArea, j, ws.currentDesktop);
            if (contains(r, p))
                return r;
        }
        return null;
    }
    function numbers() {
        var p = ws.cursorPos, g = outputAt(p);
        var o = g ? [g.x, g.y, g.width, g.height] : [0, 0, 0, 0];
        return [p.x, p.y].concat(o).map(function (n) { return String(Math.round(n)); }).join(" ");
    }
    function report(reason) { callDBus(service, path, iface, "Report", reason, numbers()); }
    var lastOutput = "";
    ws.cursorPosChanged.connect(function () {
        var g = outputAt(ws.cursorPos);
        var key = g ? [g.x, g.y, g.width, g.height].join(",") : "";
        if (key !== lastOutput) {
            lastOutput = key;
            report("cursor screen changed");
        }
    });
    var watched = null;
    function fullScreenChanged() { report("presentation options changed"); }
    function watch(w) {
        if (watched)
            watched.fullScreenChanged.disconnect(fullScreenChanged);
        watched = w;
        if (w)
            w.fullScreenChanged.connect(fullScreenChanged);
    }
    (ws.windowActivated !== undefined ? ws.windowActivated : ws.clientActivated).connect(function (w) {
        watch(w);
        report("app activation");
    });
    ws.currentDesktopChanged.connect(function () { report("active space changed"); });
    watch(active());
    report("start");
})();
)js";
    text.replace("@SERVICE@", service.toUtf8());
    text.replace("@PATH@", path.toUtf8());
    return text;
}

std::optional<UserOutput> KWinDesktopWatch::parseReport(const QString &numbers)
{
    const QStringList parts = numbers.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 6)
        return std::nullopt;
    int values[6] = {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect geometry(values[2], values[3], values[4], values[5]);
    if (geometry.isEmpty())
        return std::nullopt; // the pointer on no output
    return UserOutput{std::nullopt, geometry, QPoint(values[0], values[1])};
}

KWinDesktopWatch::KWinDesktopWatch(QObject *parent)
    : CompositorDesktopWatch(parent)
    , d(std::make_unique<Private>())
{
    if (!d->bus.isConnected())
        return;
    // The owner of KWin's name, asked of the bus daemon (never of KWin).
    if (QDBusConnectionInterface *daemon = d->bus.interface()) {
        const QDBusReply<QString> owner = daemon->serviceOwner(kKWinService);
        if (owner.isValid())
            d->kwinOwner = owner.value();
    }
    if (d->kwinOwner.isEmpty())
        return;
    const QString service = d->bus.baseService();
    // Our unique name is all the script is given; anything else would change what it runs.
    if (!QRegularExpression(QStringLiteral("^:[0-9]+\\.[0-9]+$")).match(service).hasMatch())
        return;
    if (!d->bus.registerObject(kKWinDesktopPath, this, QDBusConnection::ExportScriptableSlots))
        return;
    d->file = std::make_unique<QTemporaryFile>(QStringLiteral("%1/quillhaven-kwin-XXXXXX.js").arg(QDir::tempPath()));
    if (!d->file->open() || d->file->write(script(service, kKWinDesktopPath)) < 0 || !d->file->flush()) {
        qCWarning(lcWayland) << "the KWin script cannot be written";
        return;
    }
    // A script of an earlier run (one that ended without unloading it) calls a name that is gone:
    // it is unloaded first, and ours loaded once KWin has answered.
    QDBusMessage unload = QDBusMessage::createMethodCall(kKWinService, kKWinScripting, kKWinScriptingInterface,
                                                         QStringLiteral("unloadScript"));
    unload << pluginName();
    auto *unloading = new QDBusPendingCallWatcher(d->bus.asyncCall(unload), this);
    connect(unloading, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        load();
    });
}

void KWinDesktopWatch::load()
{
    QDBusMessage load = QDBusMessage::createMethodCall(kKWinService, kKWinScripting, kKWinScriptingInterface,
                                                       QStringLiteral("loadScript"));
    load << d->file->fileName() << pluginName();
    auto *watcher = new QDBusPendingCallWatcher(d->bus.asyncCall(load), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<int> reply = *call;
        if (reply.isError() || reply.value() < 0) {
            qCWarning(lcWayland) << "KWin does not load our script:" << reply.error().message();
            return;
        }
        d->loaded = true;
        // Started with every script loaded and not yet running: KWin 5.27 numbers its scripts by
        // their count, so the object of our id may still be another script's.
        d->bus.send(QDBusMessage::createMethodCall(kKWinService, kKWinScripting, kKWinScriptingInterface, QStringLiteral("start")));
    });
}

KWinDesktopWatch::~KWinDesktopWatch()
{
    if (d->loaded) {
        QDBusMessage unload = QDBusMessage::createMethodCall(kKWinService, kKWinScripting, kKWinScriptingInterface,
                                                             QStringLiteral("unloadScript"));
        unload << pluginName();
        d->bus.send(unload);
    }
    if (d->file)
        d->bus.unregisterObject(kKWinDesktopPath);
}

void KWinDesktopWatch::Report(const QString &reason, const QString &numbers)
{
    if (!calledFromDBus() || message().service() != d->kwinOwner)
        return;
    const std::optional<UserOutput> output = parseReport(numbers);
    if (output)
        setUserOutput(*output);
    if (reason == u"app activation" || reason == u"active space changed" || reason == u"presentation options changed")
        Q_EMIT desktopChanged(reason);
}

} // namespace qh::wayland
