// The application at rest: how often it wakes, how much processor it takes and how much memory it
// holds while nobody uses it, at a fresh start and after a session of use.
//
// Run (from the source root; scripts/build builds the application and the test editor with it),
// on a desktop with a window manager as users have (the scratchpad takes the keyboard through it,
// and the window manager's client list is what the meetings' call scans read):
//   scripts/build bench_system_idle && QUILLHAVEN_TEST_WM=openbox scripts/test-env \
//     taskset -c 0-4 build/bench/system/bench_system_idle
// QUILLHAVEN_BENCH_IDLE_SECONDS sets each measured stretch (default 60; the goals are for 600).
//
// BM_Idle/session:0  the real quillhaven executable started fresh (data and settings folders of its
//                    own, onboarding done, a generated Whisper model selected), left alone for 20 s
//                    to settle, then watched for the stretch.
// BM_Idle/session:1  the same application after a session: three dictations into the test editor,
//                    a meeting of 15 s taken with the notes action and processed, and a scratchpad
//                    note typed in the panel its shortcut brings up and put away with the shortcut
//                    again; then 20 s to settle and the stretch.
// Counters, from /proc over the stretch (the process and all its threads):
//   wakeups_per_s    voluntary context switches a second: every time a thread that slept was
//                    woken (a timer, a poll, a message). Goal: at most 1
//   main_wakeups_per_s
//                    those of the main thread alone
//   cpu_percent      user and system time over the stretch, in percent of one processor. Goal:
//                    at most 0.05
//   rss_mb           resident memory at the end of the stretch. Goal: at most 90
//   rss_anon_mb, rss_file_mb
//                    of which the process's own heap and anonymous maps, and pages of mapped
//                    files (the executable and its libraries, as far as they were touched)
//   ffmpeg_mapped    1 when an FFmpeg library is mapped into the process (it should be only once
//                    a meeting was recorded, compressed or played)
// For the threads that woke, the benchmark prints each one's name and wake-ups a second; once
// both cases ran, it prints their figures side by side.
// `strace -c -f -p <pid>` beside a run shows which calls sleep; each stretch prints the pid.
// QUILLHAVEN_BENCH_MEMORY=1 prints, at the end of each stretch, where the resident memory lies:
// by kind, the largest mappings, and summed by what is mapped.

#include "DictationHarness.h"
#include "ResidentMemory.h"
#include "X11TestInput.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <map>

#include <unistd.h>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
constexpr int kSettleMs = 20'000;

int stretchSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_IDLE_SECONDS");
    return seconds > 0 ? seconds : 60;
}

QByteArray readProc(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Key:   value" line of a status file.
qint64 statusValue(const QByteArray &status, const QByteArray &key)
{
    const QByteArray prefix = key + ':';
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct Sample {
    std::map<qint64, std::pair<QString, qint64>> wakeups; // by thread: name, voluntary switches
    qint64 cpuTicks = 0;
    double rssMB = 0;
    double rssAnonMB = 0;
    double rssFileMB = 0;
    bool ffmpeg = false;
};

// The figures of a case, for the comparison printed after both.
struct Figures {
    double wakeups = 0;
    double mainWakeups = 0;
    double cpu = 0;
    double rss = 0;
    double rssAnon = 0;
    double rssFile = 0;
};
std::map<bool, Figures> &figuresByCase()
{
    static std::map<bool, Figures> figures;
    return figures;
}

void printSideBySide()
{
    const auto &figures = figuresByCase();
    const auto fresh = figures.find(false);
    const auto after = figures.find(true);
    if (fresh == figures.end() || after == figures.end())
        return;
    const auto row = [](const char *name, double a, double b) { std::fprintf(stderr, "  %-20s %10.3f %14.3f\n", name, a, b); };
    std::fprintf(stderr, "\n  %-20s %10s %14s\n", "idle", "fresh", "after session");
    row("wakeups_per_s", fresh->second.wakeups, after->second.wakeups);
    row("main_wakeups_per_s", fresh->second.mainWakeups, after->second.mainWakeups);
    row("cpu_percent", fresh->second.cpu, after->second.cpu);
    row("rss_mb", fresh->second.rss, after->second.rss);
    row("rss_anon_mb", fresh->second.rssAnon, after->second.rssAnon);
    row("rss_file_mb", fresh->second.rssFile, after->second.rssFile);
}

Sample sample(qint64 pid)
{
    Sample s;
    const QString root = QStringLiteral("/proc/%1").arg(pid);
    for (const QString &task : QDir(root + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readProc(root + QStringLiteral("/task/") + task + QStringLiteral("/status"));
        const QString name = QString::fromUtf8(status.split('\n').value(0).mid(5).trimmed());
        s.wakeups[task.toLongLong()] = {name, statusValue(status, "voluntary_ctxt_switches")};
    }
    // Fields 14 and 15 of stat (after the name in parentheses): user and system ticks.
    const QByteArray stat = readProc(root + QStringLiteral("/stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    s.cpuTicks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    const QByteArray status = readProc(root + QStringLiteral("/status"));
    s.rssMB = double(statusValue(status, "VmRSS")) / 1024.0;
    s.rssAnonMB = double(statusValue(status, "RssAnon")) / 1024.0;
    s.rssFileMB = double(statusValue(status, "RssFile")) / 1024.0;
    const QByteArray maps = readProc(root + QStringLiteral("/maps"));
    s.ffmpeg = maps.contains("libavcodec") || maps.contains("libavformat") || maps.contains("libavutil");
    return s;
}

QStringList meetingFolders(const DictationHarness &h)
{
    QStringList folders;
    const QDir meetings(QDir(h.dataDir()).filePath(QStringLiteral("Meetings")));
    for (const QString &name : meetings.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!QUuid::fromString(name).isNull())
            folders << meetings.filePath(name);
    }
    return folders;
}

QString meetingPhase(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("meeting.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("phase")).toString();
}

// Three dictations, a meeting and a scratchpad note, as a user's first minutes. Empty on
// success, else the step that failed.
QString useTheApplication(DictationHarness &h, const QString &clip)
{
    QString error;
    for (int i = 0; i < 3; ++i) {
        h.stopEditors();
        const qint64 editor = h.startEditor(kEditor, {}, &error);
        if (editor <= 0)
            return error;
        const int before = h.history().value_or(QList<HistoryEntry>()).size();
        h.pressDictationKey();
        error = h.playIntoMicrophone(clip, 30'000);
        h.releaseDictationKey();
        if (!error.isEmpty())
            return error;
        if (!waitUntil([&] { return h.history().value_or(QList<HistoryEntry>()).size() > before; }, 120'000))
            return QStringLiteral("dictation %1 reached no history\n%2").arg(i + 1).arg(h.appLogTail());
    }
    h.stopEditors();

    // A meeting: notes taken with the action, speech on the microphone, stopped the same way.
    if (h.launchAgain(kApp, 20'000, {QStringLiteral("--action"), QStringLiteral("meeting-notes")}) != 0)
        return QStringLiteral("the notes action did not answer");
    if (!waitUntil([&] { return !meetingFolders(h).isEmpty(); }, 30'000))
        return QStringLiteral("no meeting started\n%1").arg(h.appLogTail());
    error = h.playIntoMicrophone(clip, 30'000);
    if (!error.isEmpty())
        return error;
    waitUntil([] { return false; }, 4'000);
    if (h.launchAgain(kApp, 20'000, {QStringLiteral("--action"), QStringLiteral("meeting-notes")}) != 0)
        return QStringLiteral("the notes action did not stop the meeting");
    const QString folder = meetingFolders(h).value(0);
    if (!waitUntil([&] { return meetingPhase(folder) == QLatin1String("ready"); }, 300'000))
        return QStringLiteral("the meeting was not processed (phase %1)\n%2").arg(meetingPhase(folder), h.appLogTail());

    // A scratchpad note through its shortcut, closed with Escape once saved.
    h.typeChord("Alt_L", "s");
    std::optional<DictationHarness::XWindowInfo> panel;
    if (!waitUntil(
            [&] {
                panel = h.topLevelWindow(QStringLiteral("Scratchpad"));
                return panel && panel->viewable && h.topLevelOf(h.inputFocusWindow()) == h.topLevelOf(panel->id);
            },
            20'000))
        return QStringLiteral("the scratchpad did not come up with the keyboard (a window manager is needed: QUILLHAVEN_TEST_WM=openbox)");
    for (const char *key : {"n", "o", "t", "e", "space", "o", "n", "e"}) {
        h.input().xtestKey(key, true);
        h.input().xtestKey(key, false);
    }
    if (!waitUntil([&] { return scratchpadNotesHold(h.dataDir(), "note one"); }, 20'000))
        return QStringLiteral("the scratchpad note was not saved");
    // Put away with its shortcut, as a user leaves it.
    h.typeChord("Alt_L", "s");
    if (!waitUntil(
            [&] {
                const auto window = h.topLevelWindow(QStringLiteral("Scratchpad"));
                return !window || !window->viewable;
            },
            10'000))
        return QStringLiteral("the scratchpad did not go away with its shortcut");
    return {};
}

void BM_Idle(benchmark::State &state)
{
    const bool afterSession = state.range(0) != 0;
    QString error = DictationHarness::checkEnvironment();
    DictationHarness h;
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("model.bin"));
    const QString clip = models.filePath(QStringLiteral("speech.wav"));
    if (error.isEmpty())
        error = writeTestModel(model);
    if (error.isEmpty())
        error = writeSpeechClip(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"), clip, 5);
    if (error.isEmpty())
        error = h.prepare(model);
    // A language the meeting transcription pack does not cover: the meeting runs on the
    // dictation's model, with nothing to download.
    if (error.isEmpty())
        error = h.setDictationLanguages({QStringLiteral("tr")});
    // The scratchpad's shortcut: Alt+S.
    if (error.isEmpty())
        error = h.setSetting(QStringLiteral("Quillhaven.Scratchpad.Shortcut"), QStringLiteral("115:2048"));
    h.setVerboseLog(false);
    if (error.isEmpty())
        error = h.startApp(kApp);
    if (error.isEmpty() && afterSession)
        error = useTheApplication(h, clip);
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const qint64 pid = h.appPid();
    const int seconds = stretchSeconds();
    for (auto _ : state) {
        waitUntil([] { return false; }, kSettleMs);
        std::fprintf(stderr, "watching quillhaven (pid %lld) for %d s\n", qlonglong(pid), seconds);
        const Sample first = sample(pid);
        waitUntil([] { return false; }, seconds * 1000);
        const Sample last = sample(pid);
        qh::bench::printResidentMemory(pid, afterSession ? "after the session" : "fresh");
        qint64 wakeups = 0;
        for (const auto &[tid, thread] : last.wakeups) {
            const auto before = first.wakeups.find(tid);
            const qint64 n = thread.second - (before == first.wakeups.end() ? 0 : before->second.second);
            wakeups += n;
            if (n > 0)
                std::fprintf(stderr, "  %-20s %6.2f wake-ups/s\n", qPrintable(thread.first), double(n) / seconds);
        }
        const auto mainBefore = first.wakeups.find(pid);
        const auto mainAfter = last.wakeups.find(pid);
        const qint64 mainWakeups = mainBefore != first.wakeups.end() && mainAfter != last.wakeups.end()
                                       ? mainAfter->second.second - mainBefore->second.second
                                       : 0;
        Figures figures;
        figures.wakeups = double(wakeups) / seconds;
        figures.mainWakeups = double(mainWakeups) / seconds;
        figures.cpu = 100.0 * double(last.cpuTicks - first.cpuTicks) / double(sysconf(_SC_CLK_TCK)) / seconds;
        figures.rss = last.rssMB;
        figures.rssAnon = last.rssAnonMB;
        figures.rssFile = last.rssFileMB;
        figuresByCase()[afterSession] = figures;
        state.counters["wakeups_per_s"] = figures.wakeups;
        state.counters["main_wakeups_per_s"] = figures.mainWakeups;
        state.counters["cpu_percent"] = figures.cpu;
        state.counters["rss_mb"] = figures.rss;
        state.counters["rss_anon_mb"] = figures.rssAnon;
        state.counters["rss_file_mb"] = figures.rssFile;
        state.counters["ffmpeg_mapped"] = last.ffmpeg ? 1 : 0;
    }
    printSideBySide();
    (void)h.terminateApp(15'000);
}

BENCHMARK(BM_Idle)->ArgName("session")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
