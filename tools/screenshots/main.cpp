// The screenshot renderer. Draws every screen of the catalogue offscreen, with static rendering,
// the fixed clock and data, in the light and the dark look, into
// <out>/<screen>-<light|dark>[@2x].png; or shows one screen as a window for a person.
//
//   quillhaven-screenshots [--scale 1|2 [--share I/N]] [--out DIR] [PATTERN...]
//   quillhaven-screenshots --list [PATTERN...]
//   quillhaven-screenshots --window SCREEN [--dark]
//   quillhaven-screenshots --keys [PATTERN...]
//   quillhaven-screenshots --reading [PATTERN...]
//
// Without --scale it renders in two lanes side by side, each drawing its share of the screens
// at scale 1 and then scale 2 in a process per scale (the scale is fixed when the display
// starts); --share I/N draws only the I-th of N shares, split by the screens' areas so that the
// lanes end together. Any Qt warning while rendering, a state that could
// not be reached or a screen that does not fit its size fails the run (exit status 1).
// --keys draws nothing: it builds each screen as for its picture and walks the focus through it,
// failing on a key that two shortcuts share there or that acts under a card (ShortcutAudit).
// --reading shows the screens one at a time on the desktop for a reader over AT-SPI
// (ReadingHost.h).

#include "KeyReach.h"
#include "PngFile.h"
#include "ReadingHost.h"
#include "ScreenLibraries.h"
#include "StageFrame.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/QHDesignEnvironment.h"
#include "ui/design/tokens/QHFont.h"
#include "ui/screens/ShortcutAudit.h"

#include "sentinel/KnownFaults.h"
#include "sentinel/Sentinel.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <execinfo.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <utility>

using namespace qh;

namespace {

struct Options {
    QStringList patterns;
    QString out = QStringLiteral(QUILLHAVEN_SCREENSHOTS_DIR);
    QString window;
    int scale = 0; // 0: both, each in a process of its own
    int share = 0; // with shares > 1: which of them this process draws
    int shares = 1;
    bool list = false;
    bool dark = false;
    bool keys = false;
    bool reading = false;
};

int usage(const char *problem)
{
    std::fprintf(stderr,
                 "%s\nusage: quillhaven-screenshots [--scale 1|2 [--share I/N]] [--out DIR] [PATTERN...]\n"
                 "       quillhaven-screenshots --list [PATTERN...]\n"
                 "       quillhaven-screenshots --window SCREEN [--dark]\n"
                 "       quillhaven-screenshots --keys [PATTERN...]\n"
                 "       quillhaven-screenshots --reading [PATTERN...]\n",
                 problem);
    return 2;
}

std::optional<Options> parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const auto next = [&]() -> std::optional<QString> {
            if (i + 1 >= argc)
                return std::nullopt;
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (arg == QLatin1String("--list")) {
            o.list = true;
        } else if (arg == QLatin1String("--keys")) {
            o.keys = true;
        } else if (arg == QLatin1String("--dark")) {
            o.dark = true;
        } else if (arg == QLatin1String("--reading")) {
            o.reading = true;
        } else if (arg == QLatin1String("--out")) {
            const auto v = next();
            if (!v)
                return std::nullopt;
            o.out = *v;
        } else if (arg == QLatin1String("--window")) {
            const auto v = next();
            if (!v)
                return std::nullopt;
            o.window = *v;
        } else if (arg == QLatin1String("--scale")) {
            const auto v = next();
            if (!v || (*v != QLatin1String("1") && *v != QLatin1String("2")))
                return std::nullopt;
            o.scale = v->toInt();
        } else if (arg == QLatin1String("--share")) {
            const auto v = next();
            static const QRegularExpression form(QStringLiteral(R"(^(\d+)/(\d+)$)"));
            const QRegularExpressionMatch m = v ? form.match(*v) : QRegularExpressionMatch();
            if (!m.hasMatch() || m.captured(2).toInt() < 1 || m.captured(1).toInt() >= m.captured(2).toInt())
                return std::nullopt;
            o.share = m.captured(1).toInt();
            o.shares = m.captured(2).toInt();
        } else if (arg.startsWith(QLatin1String("--"))) {
            return std::nullopt;
        } else {
            o.patterns.append(arg);
        }
    }
    return o;
}

// Counts every warning while the screens are drawn; each is printed as Qt would.
int warningCount = 0;
QtMessageHandler previousHandler = nullptr;

// Qt's text engine warns when a fallback font it picked for a script (Devanagari, Bengali,
// Telugu: the language list's native names) lacks the OpenType tables it wants. Which font it
// falls back to depends on the fonts installed on the machine, not on our code, so this one
// message is not counted; it is still printed.
bool isFontFallbackNotice(QtMsgType type, const QString &message)
{
    static const QRegularExpression notice(QStringLiteral(R"(^\s*OpenType support missing for ".*", script \d+$)"));
    return type == QtWarningMsg && notice.match(message).hasMatch();
}

void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !isFontFallbackNotice(type, message))
        ++warningCount;
    previousHandler(type, context, message);
}

// Qt's offscreen display: two side-by-side screens (windows land on the first) at the scale
// asked for, with the 96-dpi font scale the design's pixel sizes assume.
bool configureOffscreen(const QString &directory, int scale)
{
    const QString path = directory + QStringLiteral("/screens.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString screen = QStringLiteral(
        R"({"name": "%1", "x": %2, "y": 0, "width": 2560, "height": 1600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": %3})");
    file.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false, "screens": [%1, %2]})")
                   .arg(screen.arg(QStringLiteral("offscreen-1")).arg(0).arg(scale),
                        screen.arg(QStringLiteral("offscreen-2")).arg(2560).arg(scale))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(path).toLocal8Bit());
    for (const char *variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
        qunsetenv(variable);
    return true;
}

// What the user holds survives every change a screen's steps and the key walk make
// (tests/support/sentinel): each fault is a problem of the screen drawn or walked when it came.
QStringList sentinelFaults;

void reportSentinelFault(const sentinel::Fault &fault)
{
    sentinelFaults << QStringLiteral("what the user held went: ") + fault.text();
}

QStringList takeSentinelFaults() { return std::exchange(sentinelFaults, {}); }

// Runs this program in two lanes at the same time, each drawing its share of the screens at
// scale 1 and then at scale 2; returns the worst status. Splitting by scale instead left one core
// idle while the other drew the four times larger pictures.
int renderInLanes(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    constexpr int lanes = 2;
    int status = 0;
    int running = lanes;
    std::function<void(int, int)> startStep = [&](int lane, int scale) {
        if (scale > 2) {
            if (--running == 0)
                QCoreApplication::quit();
            return;
        }
        auto *child = new QProcess(&app);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        const auto next = [&, child, lane, scale](int code) {
            status = std::max(status, code);
            child->deleteLater();
            startStep(lane, scale + 1);
        };
        QObject::connect(child, &QProcess::finished, &app, [next, lane, scale](int code, QProcess::ExitStatus exit) {
            // A lane that crashed prints no summary of its own: say which one it was.
            if (exit != QProcess::NormalExit)
                std::printf("share %d/%d at scale %d crashed\n", lane, lanes, scale);
            std::fflush(stdout);
            next(exit == QProcess::NormalExit ? code : 1);
        });
        QObject::connect(child, &QProcess::errorOccurred, &app, [next](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                next(1);
        });
        child->start(QCoreApplication::applicationFilePath(),
                     arguments + QStringList{QStringLiteral("--scale"), QString::number(scale), QStringLiteral("--share"),
                                             QStringLiteral("%1/%2").arg(lane).arg(lanes)});
    };
    for (int lane = 0; lane < lanes; ++lane)
        startStep(lane, 1);
    QCoreApplication::exec();
    return status;
}

// The screens of one share, in catalogue order. A picture's cost grows with its area (painting,
// compressing) plus a part for building the screen; the largest go first, each to the share
// with the least work so far, so every share ends at about the same time.
std::vector<const Screen *> shareOf(const std::vector<const Screen *> &screens, int share, int shares)
{
    if (shares <= 1)
        return screens;
    const auto cost = [&](std::size_t i) {
        constexpr qint64 building = 400 * 300;
        return qint64(screens[i]->size.width()) * screens[i]->size.height() + building;
    };
    std::vector<std::size_t> order(screens.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
    std::vector<qint64> load(static_cast<std::size_t>(shares), 0);
    std::vector<bool> mine(screens.size(), false);
    for (std::size_t i : order) {
        const auto lightest = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
        load[static_cast<std::size_t>(lightest)] += cost(i);
        mine[i] = lightest == share;
    }
    std::vector<const Screen *> picked;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (mine[i])
            picked.push_back(screens[i]);
    }
    return picked;
}

void applyLook(QWidget *root, AppAppearance appearance)
{
    auto *anchor = new AppAppearanceAnchor(root);
    anchor->setChoice(appearance);
}

// Builds one screen in one look in `frame`, shows it and runs its steps; returns the root and
// adds the problems found. The screen stands in a frame window of exactly its size: a window of
// its own would hand its layout's size limits to Qt's offscreen display, which warns that it
// cannot keep them.
QWidget *stage(const Screen &screen, ScreenContext &context, QWidget &frame, QStringList &problems)
{
    // The pointer starts off every window, whichever screens were drawn before: where an earlier
    // screen's steps left it, it would hover whatever this one puts there, so a picture would
    // depend on the screens drawn before it in the same process.
    QCursor::setPos(-10000, -10000);
    QCoreApplication::processEvents();
    frame.setWindowTitle(screen.name);
    applyLook(&frame, context.appearance());
    frame.resize(screen.size);
    QWidget *root = screen.build(context);
    root->setParent(&frame);
    root->setGeometry(QRect(QPoint(), screen.size));
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame))
        problems.append(QStringLiteral("the window was never exposed"));
    for (const auto &step : context.takeShownSteps())
        step();
    // Whatever the steps started settles on its last frame. A new size climbs the layouts one
    // level a round (a child's new hint posts its parent's request), so a field that grew with
    // its text would otherwise be drawn at its old height, its lines spilling out of it.
    for (int round = 0; round < 16; ++round)
        QCoreApplication::processEvents();
    return root;
}

// Draws one screen in one look; returns the problems found.
QStringList render(const Screen &screen, AppAppearance appearance, int scale, const QString &out)
{
    ManualClock clock(ScreenContext::fixedNow());
    ScreenContext context(appearance, false, clock);
    StageFrame frame;
    QStringList problems;
    QWidget *root = stage(screen, context, frame, problems);
    env::set(&frame, qhStaticRendering, false);
    env::set(&frame, qhStaticRendering, true);
    QCoreApplication::processEvents();
    problems += context.failures();
    const QSize needed = root->minimumSize().expandedTo(root->minimumSizeHint());
    if (root->size() != screen.size || needed.width() > screen.size.width() || needed.height() > screen.size.height()) {
        problems.append(QStringLiteral("registered as %1×%2, but the content needs at least %3×%4")
                            .arg(screen.size.width())
                            .arg(screen.size.height())
                            .arg(needed.width())
                            .arg(needed.height()));
    }
    // A layout still waiting to be redone would be drawn at its old geometry.
    QStringList pending;
    QList<QWidget *> widgets = frame.findChildren<QWidget *>();
    widgets.prepend(&frame);
    for (QWidget *w : std::as_const(widgets)) {
        if (w->isVisible() && w->layout() && w->layout()->activate())
            pending << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    if (!pending.isEmpty())
        problems.append(QStringLiteral("drawn before its layouts settled: %1").arg(pending.join(QStringLiteral(", "))));
    // A text field given a style sheet of its own leaves its window's palette for the
    // application's: it would select in the toolkit's blue, unless it was given the look's colours.
    QStringList toolkitSelection;
    const QColor toolkitHighlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    for (QWidget *w : std::as_const(widgets)) {
        const bool field = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w);
        if (field && w->isVisible() && w->palette().color(QPalette::Active, QPalette::Highlight) == toolkitHighlight)
            toolkitSelection << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()),
                                                                w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName());
    }
    if (!toolkitSelection.isEmpty())
        problems.append(QStringLiteral("text selected in the toolkit's colours: %1").arg(toolkitSelection.join(QStringLiteral(", "))));
    const QImage image = frame.grab().toImage();
    if (image.size() != screen.size * scale)
        problems.append(QStringLiteral("the picture is %1×%2, not %3×%4 at scale %5")
                            .arg(image.width())
                            .arg(image.height())
                            .arg(screen.size.width() * scale)
                            .arg(screen.size.height() * scale)
                            .arg(scale));
    const QString file = QStringLiteral("%1/%2-%3%4.png")
                             .arg(out, screen.name, AppAppearances::rawValue(appearance),
                                  scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale));
    // Light compression: the pictures are written on every run and read by people and tests.
    if (!writePng(image, file))
        problems.append(QStringLiteral("could not write %1").arg(file));
    return problems;
}

// Walks the focus through one screen, built as for its picture, and returns the keys that two
// shortcuts share or that act under a card.
QStringList auditKeys(const Screen &screen)
{
    ManualClock clock(ScreenContext::fixedNow());
    ScreenContext context(AppAppearance::light, false, clock);
    StageFrame frame;
    QStringList problems;
    stage(screen, context, frame, problems);
    problems += context.failures();
    problems += shortcut_audit::walk(&frame);
    // The keys views take themselves, which no shortcut map lists.
    problems += key_reach::walk(&frame);
    problems += takeSentinelFaults();
    return problems;
}

int auditAllKeys(const std::vector<const Screen *> &screens)
{
    int failures = 0;
    for (const Screen *screen : screens) {
        const QStringList problems = auditKeys(*screen);
        std::printf("%-32s keys%s\n", qPrintable(screen->name), problems.isEmpty() ? "" : "  FAILED");
        for (const QString &problem : problems)
            std::printf("    %s\n", qPrintable(problem));
        failures += problems.isEmpty() ? 0 : 1;
    }
    std::printf("%zu screens' keys walked%s\n", screens.size(),
                failures ? qPrintable(QStringLiteral(", %1 failed").arg(failures)) : "");
    std::fflush(stdout);
    return failures ? 1 : 0;
}

int showWindow(const ScreenCatalogue &catalogue, const Options &options)
{
    const Screen *screen = catalogue.find(options.window);
    if (!screen) {
        std::fprintf(stderr, "No screen is called \"%s\"; --list names them.\n", qPrintable(options.window));
        return 2;
    }
    const AppAppearance appearance = options.dark ? AppAppearance::dark : AppAppearance::light;
    static ManualClock clock(ScreenContext::fixedNow());
    static ScreenContext context(appearance, true, clock);
    QWidget *root = screen->build(context);
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->setWindowTitle(QStringLiteral("%1 (%2)").arg(screen->name, AppAppearances::rawValue(appearance)));
    applyLook(root, appearance);
    root->resize(screen->size);
    root->show();
    for (const auto &step : context.takeShownSteps())
        step();
    return QApplication::exec();
}

// The screen being drawn, for the crash report below.
const char *volatile drawing = "(none yet)";

// A lane that crashes says where: which screen, and the stack (addresses into the binary, for
// addr2line). Then the signal's default action ends it, so its parent still sees a crash.
void reportCrash(int signal)
{
    char line[512];
    const int length = std::snprintf(line, sizeof line, "crashed with signal %d while drawing %s\n", signal, drawing);
    if (length > 0)
        (void)!::write(STDOUT_FILENO, line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1)));
    void *frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDOUT_FILENO);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void reportCrashes()
{
    void *warmUp[1];
    ::backtrace(warmUp, 1); // loads the unwinder now: the handler must not be the first to
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::signal(signal, reportCrash);
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed)
        return usage("Unknown or incomplete option.");
    const Options &options = *parsed;
    const bool rendering = !options.list && !options.keys && !options.reading && options.window.isEmpty();
    if (rendering && options.scale == 0) {
        if (options.shares > 1)
            return usage("--share needs --scale.");
        return renderInLanes(argc, argv);
    }
    if (rendering) {
        // Every picture allocates and drops image buffers of megabytes; glibc would hand each back
        // to the kernel and fault it in again for the next one. Kept in the heap, they are reused.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
        // Whole lines, so the lanes' reports do not cut into each other's.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        reportCrashes();
    }

    QTemporaryDir configDirectory;
    if (options.window.isEmpty() && !options.reading && (!configDirectory.isValid() || !configureOffscreen(configDirectory.path(), std::max(options.scale, 1))))
        return usage("Could not write the offscreen display's configuration.");

    QApplication app(argc, argv);
    // Counted from here on: a font that fails to register fails the run as well.
    previousHandler = qInstallMessageHandler(countingHandler);
    QHDesignEnvironment::install();
    if (options.window.isEmpty()) {
        sentinel::install(reportSentinelFault);
        sentinel::loadKnownFaults(QStringLiteral(QUILLHAVEN_SENTINEL_KNOWN_FAULTS));
        // The test that runs the renderer reads which of its known faults still occur.
        sentinel::setKnownFaultMetHandler([](const QString &line) {
            std::printf("%s\n", qPrintable(sentinel::knownFaultMetPrefix + line));
            std::fflush(stdout);
        });
    }
    // Screens are drawn from fixed data in one fixed locale, whatever the machine's LANG (CI's is
    // C.UTF-8, whose dates ICU would spell "M03 10").
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const int startupWarnings = warningCount;
    ScreenCatalogue catalogue;
    for (ScreenRegistration registration : screenLibraries())
        registration(catalogue);

    if (options.list) {
        for (const Screen *screen : catalogue.matching(options.patterns))
            std::printf("%s %dx%d\n", qPrintable(screen->name), screen->size.width(), screen->size.height());
        return 0;
    }
    if (!options.window.isEmpty())
        return showWindow(catalogue, options);
    if (options.keys) {
        env::setApplicationValue(qhStaticRendering, true);
        const std::vector<const Screen *> matching = catalogue.matching(options.patterns);
        if (matching.empty()) {
            std::fprintf(stderr, "No screen matches %s.\n", qPrintable(options.patterns.join(QLatin1Char(' '))));
            return 1;
        }
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        return auditAllKeys(matching);
    }
    if (options.reading) {
        const std::vector<const Screen *> matching = catalogue.matching(options.patterns);
        if (matching.empty()) {
            std::fprintf(stderr, "No screen matches %s.\n", qPrintable(options.patterns.join(QLatin1Char(' '))));
            return 1;
        }
        return hostScreensForReading(matching);
    }

    // Pictures: final frames only, counted warnings.
    env::setApplicationValue(qhStaticRendering, true);
    const std::vector<const Screen *> matching = catalogue.matching(options.patterns);
    if (matching.empty()) {
        std::fprintf(stderr, "No screen matches %s.\n", qPrintable(options.patterns.join(QLatin1Char(' '))));
        return 1;
    }
    // A share may be empty when few screens match: nothing to draw is no failure then.
    const std::vector<const Screen *> screens = shareOf(matching, options.share, options.shares);
    if (!QDir().mkpath(options.out)) {
        std::fprintf(stderr, "Could not create %s.\n", qPrintable(options.out));
        return 1;
    }
    QElapsedTimer total;
    total.start();
    int failures = 0;
    if (startupWarnings > 0) {
        std::printf("%d Qt warning(s) while starting (fonts)\n", startupWarnings);
        ++failures;
    }
    for (const Screen *screen : screens) {
        for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            const QByteArray name = (screen->name + QLatin1Char(' ') + AppAppearances::rawValue(appearance)).toUtf8();
            drawing = name.constData();
            const int warningsBefore = warningCount;
            QElapsedTimer timer;
            timer.start();
            QStringList problems = render(*screen, appearance, options.scale, options.out);
            problems += takeSentinelFaults();
            if (warningCount > warningsBefore)
                problems.append(QStringLiteral("%1 Qt warning(s) while rendering").arg(warningCount - warningsBefore));
            std::printf("%-32s %-5s @%dx %5lld ms%s\n", qPrintable(screen->name), qPrintable(AppAppearances::rawValue(appearance)),
                        options.scale, timer.elapsed(), problems.isEmpty() ? "" : "  FAILED");
            for (const QString &problem : problems)
                std::printf("    %s\n", qPrintable(problem));
            failures += problems.isEmpty() ? 0 : 1;
            drawing = "(between screens)";
        }
    }
    std::printf("%zu screens at scale %d in %s (%lld ms)%s\n", screens.size(), options.scale,
                qPrintable(QDir(options.out).absolutePath()), total.elapsed(),
                failures ? qPrintable(QStringLiteral(", %1 failed").arg(failures)) : "");
    std::fflush(stdout);
    return failures ? 1 : 0;
}
