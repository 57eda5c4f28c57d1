#pragma once

// Drives the real quillhaven executable the way a user meets it, inside scripts/test-env: a fresh
// data and settings folder with onboarding done and a generated Whisper model selected, the test
// editor as the target application, the dictation key held through XTest, speech played into the
// virtual microphone, and the results read back from the outside (AT-SPI, the X clipboard, the
// files the application writes). Shared by the end-to-end test and the latency benchmark.
// Needs a QGuiApplication (the clipboard) whose event loop keeps running while it waits.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace qh::test {

class X11TestInput;

// One entry of "TranscriptHistory.json" as this test reads it.
struct HistoryEntry {
    QString id;
    QString text; // enhanced, else local clean, else raw text: what dictation delivers
};

// One recording in the recordings folder: the WAV and its journal beside it.
struct RecordingFiles {
    QString id;
    bool hasAudio = false;
    bool hasJournal = false;
    QString stage;   // the journal's "stage", when there is a journal
    QString failure; // the journal's "failure", when it names one
    QString privacy; // the journal's "privacy"
};

// Waits for `done` while the event loop runs (the clipboard stays served); true when it held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// A WAV holding the first `seconds` of `source` (16-bit PCM), repeated when the source is
// shorter, written to `target`. Empty on success, else why not.
QString writeSpeechClip(const QString &source, const QString &target, double seconds);

// Where in `clip` the recording `recording` begins, in seconds (negative: it began before the
// clip), found by lining up their loudness over time; both 16-bit PCM WAVs. The recording's header
// may still say nothing of its length (a recording cut short by a crash). None when either cannot
// be read or they do not line up.
std::optional<double> recordingStartInClip(const QString &recording, const QString &clip, QString *error = nullptr);

// `seconds` of silence as 16 kHz mono 16-bit PCM WAV; false when it cannot be written.
bool writeSilence(const QString &path, int seconds);

// Whether any file of the scratchpad's notes under `dataDir` holds `text`.
bool scratchpadNotesHold(const QString &dataDir, const QByteArray &text);

// The mean lightness (0 black to 1 white) of what the X server shows of `window`; -1 when it
// cannot be read.
double meanLightness(quint32 window);

// The small generated Whisper model (each dictation transcribes quickly) written to `path`.
// Empty on success, else why not.
QString writeTestModel(const QString &path);

class DictationHarness {
public:
    static constexpr const char *dictationKey = "Control_R";
    static inline const QString modelName = QStringLiteral("ggml-e2e-generated");

    DictationHarness();
    ~DictationHarness();

    // Empty when the desktop services answer, else what is missing.
    static QString checkEnvironment();

    // A fresh data and settings folder: onboarding complete (unless `onboardingCompleted` is
    // false: then it runs at launch), `modelFile` imported into the models folder and selected
    // (an empty `modelFile`: no model at all, as on a first run).
    // Empty on success, else why not.
    QString prepare(const QString &modelFile, bool onboardingCompleted = true);
    // The dictation languages the user chose in the settings ("Quillhaven.SelectedLanguages"),
    // before the application starts. Without any, whisper.cpp detects the language of each
    // dictation. Empty on success, else why not.
    QString setDictationLanguages(const QStringList &codes);
    QString dataDir() const;
    QString recordingsDir() const;
    QString settingsFile() const;

    // Off: the application logs at its usual levels, without the pipeline trace (for timing).
    void setVerboseLog(bool verbose);
    // With the usual levels, still the pipeline trace's records (one line per phase of a
    // dictation, with its times): what a benchmark needs to split the time it measures.
    void setPipelineTrace(bool on);
    // On: dictation decodes the generated model greedily, without whisper.cpp's temperature
    // fallback (QUILLHAVEN_WHISPER_TEMPERATURE_INC=0). Its random weights "fail" every
    // temperature, so each dictation was otherwise decoded six times over to its token limit,
    // five of them with five samplers; greedy decoding still gives made-up words. Meetings keep
    // the fallback (their decoding does not read the variable): their tests need its varied
    // words and a transcription slow enough to be interrupted.
    void setDictationDecoderBounded(bool on);
    // An environment variable of the next application started (a private system bus, say).
    void setAppEnvironment(const QString &name, const QString &value);
    // One setting stored before the application starts. Empty on success, else why not.
    QString setSetting(const QString &key, const QVariant &value);
    // Each application started runs under the sentinel over what the user holds (the plugin of
    // tests/support/sentinel): the faults it wrote so far, one a line. The harness fails the test
    // function running with each one as it goes.
    QStringList sentinelFaults() const;
    // The known-faults lines (tests/support/sentinel/known-faults.txt) the applications of this
    // process met, read with their faults: a whole run that started one fails for each line of its
    // test never met.
    static QSet<QString> &knownFaultsMet();
    // The application: started, and registered on the accessibility bus. Empty on success.
    QString startApp(const QString &executable);
    // A second start of the application with the same environment, as a user launching it
    // again (with `arguments`, such as "--action" and an action's name): its exit code once it
    // ended (a running instance only brings its window forward or runs the action).
    std::optional<int> launchAgain(const QString &executable, int timeoutMs, const QStringList &arguments = {});
    qint64 appPid() const;

    // The test's step takes something away on purpose (the user's tab replaces the content under
    // the pointer): while the allowance lives, the sentinel inside the application calls nothing
    // that goes a fault (sentinel::Allowance, across the process). The reason is for the reader.
    class AppAllowance {
    public:
        AppAllowance(const QString &file, const char *reason);
        ~AppAllowance();
        AppAllowance(const AppAllowance &) = delete;
        AppAllowance &operator=(const AppAllowance &) = delete;

    private:
        QString m_file;
    };
    [[nodiscard]] std::unique_ptr<AppAllowance> allow(const char *reason) const;
    // Milliseconds since the application was started (its log's "%{time process}" clock, give or
    // take the start-up of the process).
    qint64 msSinceAppStart() const;
    bool appRunning() const;
    // SIGTERM, then waits up to `timeoutMs` for the end. The exit code when it ended.
    std::optional<int> terminateApp(int timeoutMs);
    // SIGKILL, as a crash ends it; true once it has ended.
    bool killApp(int timeoutMs);
    // Waits up to `timeoutMs` for the application to end by itself: its exit code, -1 when a
    // signal ended it, none while it still runs.
    std::optional<int> waitForAppEnd(int timeoutMs);
    // What the application wrote to stdout and stderr so far (its log).
    QString appLog() const;
    // The last `lines` lines of the log without the speech engines' own lines, for failure
    // messages.
    QString appLogTail(int lines = 25) const;

    // A test editor holding the focus, with its field found through AT-SPI. Returns its pid, or
    // -1 with `error` set.
    qint64 startEditor(const QString &executable, const QStringList &arguments, QString *error);
    void stopEditors();
    // Waits until the editor with `pid` wrote `line` on stdout (see the editor's --paste-delay).
    bool waitForEditorOutput(qint64 pid, const QByteArray &line, int timeoutMs);
    // With the editor started with --report-changes: blocks (no polling) until the field's text
    // first changes and returns when, on the monotonic clock (a started QElapsedTimer's
    // msecsSinceReference).
    // None when it did not change within `timeoutMs`. Lines read earlier are not seen again.
    std::optional<qint64> waitForEditorChange(qint64 pid, int timeoutMs);
    // The text of the editor's field through AT-SPI; nothing when it cannot be read.
    std::optional<QString> editorText(qint64 pid) const;
    bool editorFieldFocused(qint64 pid) const;

    // Everything the editor with `pid` wrote on stdout that no other call has read yet.
    QByteArray takeEditorOutput(qint64 pid);

    // The application's accessible objects under its window titled `windowTitle` (all of its
    // windows when empty): name, role name, extents on the screen and whether it is showing and
    // enabled. A bounded walk.
    struct AccessibleNode {
        QString name;
        QString role;
        QRect extents;
        bool showing = false; // on screen (shown, not hidden)
        bool enabled = false;
    };
    QList<AccessibleNode> appAccessibles(const QString &windowTitle = {}) const;
    // The application's windows on the accessibility bus (its top-level objects).
    QList<AccessibleNode> appWindows() const;
    // A top-level X window by its title: whether it is viewable and where it is on the screen.
    struct XWindowInfo {
        quint32 id = 0;
        bool viewable = false;
        // On the root, less the room a window that draws its own shadow declares around it.
        QRect geometry;
    };
    std::optional<XWindowInfo> topLevelWindow(const QString &title) const;
    // The names of the window's _NET_WM_STATE atoms ("_NET_WM_STATE_SKIP_TASKBAR", ...).
    QStringList windowStates(quint32 window) const;
    // The same for any atom-list property of the window ("_NET_WM_WINDOW_TYPE", ...).
    QStringList windowAtoms(quint32 window, const char *property) const;
    // The application's viewable client windows that a window manager manages (not
    // override-redirect), by title: its main window and every panel and card it shows.
    QList<XWindowInfo> appManagedWindows(QStringList *titles = nullptr) const;
    // The window that has the X input focus (of the core keyboard), and the top-level window
    // (a child of the root) that holds it.
    quint32 inputFocusWindow() const;
    quint32 topLevelOf(quint32 window) const;
    // Whether the top-level window holding `upper` is stacked above the one holding `lower`, as
    // the X server stacks the root's children (a window manager's frames): what a click hits
    // where the two overlap. False when either is not on screen.
    bool stackedAbove(quint32 upper, quint32 lower) const;
    // Asks a window to close (WM_DELETE_WINDOW), as a window manager's close button does.
    void closeWindow(quint32 window) const;
    // Gives the core keyboard's focus to a window, as a window manager would on a click.
    void focusWindow(quint32 window) const;
    QSize screenSize() const;

    // Stands in for the desktop's clipboard manager (the freedesktop CLIPBOARD_MANAGER protocol):
    // an application that ends hands its clipboard over (SAVE_TARGETS) and the manager keeps
    // serving it, as on a desktop with one. Empty on success, else why not.
    QString serveAsClipboardManager();

    // The user's clipboard: a known text and an image, owned by this process.
    void putUserClipboard();
    // Empty when the clipboard holds the known text and image again, else what differs.
    QString userClipboardDifference() const;
    QString clipboardText() const;
    static QString knownClipboardText();

    // Plays a WAV into the virtual microphone and waits for its end. Empty on success.
    QString playIntoMicrophone(const QString &wav, int timeoutMs);
    // Starts playing and returns at once; finishPlaying() waits for it.
    QString startPlaying(const QString &wav);
    QString finishPlaying(int timeoutMs);

    // The desktop's sound server stopped, or started again with the same devices, while the
    // application runs (tests/env/sound-server), as a user's restart of it does. Each returns
    // once it is done. Empty on success, else why not.
    static QString stopSoundServer();
    static QString startSoundServer();
    // Whether the application holds a connection of its own (named "Quillhaven") to the
    // desktop's sound server, as the server lists its clients.
    bool appConnectedToSoundServer() const;
    // Waits until the application's dictation recording runs on the sound server (its stream
    // listed among the source outputs, not corked): what plays into the virtual microphone from
    // then on reaches the recording. The application's own "recording" states come earlier.
    bool waitForDictationStream(int timeoutMs) const;

    X11TestInput &input();
    void pressDictationKey();
    void releaseDictationKey();
    void tapKey(const char *keysym);
    // A modifier held around a key, as a shortcut is typed (Alt_L and s: Alt+S).
    void typeChord(const char *modifier, const char *keysym);
    // Three quick taps of the dictation key, sent to the server as one burst so that a busy
    // machine cannot stretch the gaps between them past the triple tap's limits.
    void tripleTapDictationKey();
    // Releases whatever this harness still holds down (after a failed step).
    void releaseAllKeys();

    // The application's files.
    std::optional<QList<HistoryEntry>> history(QString *error = nullptr) const;
    QList<RecordingFiles> recordings() const;

    // The application's windows as assistive technology sees them. Presses the first element
    // named `name` (through its first action); false when none appears within the time.
    bool pressAccessible(const QString &name, int timeoutMs);
    // Replaces the text of the first editable element named `name`, as assistive technology
    // would; false when none takes it within the time.
    bool setAccessibleText(const QString &name, const QString &text, int timeoutMs);
    // The words that assistive technology reads as misspelt (the text attribute "invalid" with
    // "spelling") in the text fields of the application's window titled `windowTitle` (all of its
    // windows when empty).
    QStringList misspeltWords(const QString &windowTitle) const;
    // Whether an element named `name` holds, among its descendants, one named `descendant`.
    bool accessibleContains(const QString &name, const QString &descendant, int timeoutMs);

    // Why the application did not react, read from its log: names the missing wiring.
    QString diagnoseNoRecording() const;
    // The insertion outcome of the last finished dictation, from the application's pipeline trace
    // ("final_insert_completed"): its "outcome" and "insertionFallbackReason" fields.
    struct InsertionOutcome {
        QString outcome;
        QString fallbackReason;
    };
    std::optional<InsertionOutcome> lastInsertionOutcome() const;
    // The controller's last words about a dictation that recorded no transcript.
    QString diagnoseNoTranscript() const;

private:
    QProcessEnvironment appEnvironment() const;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh::test
