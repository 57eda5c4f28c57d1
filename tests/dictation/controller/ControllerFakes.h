/*
 * The fakes answer from public fields that a test sets and keep what they were asked in other
 * public fields that it reads afterwards. Where an answer can be late, the fake's coroutine waits
 * on a Gate: the test arms it before the call, looks at the state in between, then opens it and
 * settles. Harness owns one set of fakes, passes their addresses to the controller and moves time
 * and the event queue by hand, so nothing timed happens until the test says so. Some fakes share
 * state: the recorder takes its paths from the journals, and the enhancer sleeps on the harness's
 * clock.
 */
#pragma once

// Fakes of the dictation controller's neighbours, and a harness that wires them to a controller
// on a ManualClock. Each fake records what it was asked and answers what the test set.

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/SerialExecutor.h"
#include "dictation/controller/LocalTranscriptionController.h"

#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace qh::test {

using namespace qh::dictation;

// A gate a fake can wait on until the test opens it.
struct Gate {
    // Holding works because a copy of this value sees what open sets on the original.
    SharedValue<bool> value;
    bool armed = false;
    // A fresh value for each arming lets a gate that was opened before hold again. Open it before
    // arming it anew: a coroutine still waiting has the replaced value, which open no longer
    // reaches.
    void arm() { value = SharedValue<bool>(); armed = true; }
    // The flag falls before the value is set, so a waiter that resumes and comes to the gate again
    // goes straight through. The gate then stays open until the next arm.
    void open() { armed = false; value.set(true); }
    QCoro::Task<void> pass() const
    {
        // The flag is read once, on entry. Arming the gate after a call has passed does not hold
        // that call, so arm it first.
        if (armed) {
            auto v = value;
            co_await v;
        }
    }
};

class FakeJournals final : public JournalStore {
public:
    // Journals live in a map in memory, but the audio files they belong to are real files in this
    // folder.
    explicit FakeJournals(QString folder) : m_folder(std::move(folder)) {}
    // Accepts only a file lying directly in the folder, with the suffix wav in either case and a
    // UUID as its name. A file in a subfolder gives none, and so does notes.wav, because
    // fromString turns a name that is no UUID into the null id. An empty path has no suffix and
    // gives none too.
    std::optional<QUuid> recordingId(const QString &path) const override
    {
        const QFileInfo info(path);
        if (info.absolutePath() != QDir(m_folder).absolutePath() || info.suffix().toLower() != QLatin1String("wav"))
            return std::nullopt;
        const QUuid id = QUuid::fromString(info.completeBaseName());
        return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
    }
    // The inverse of recordingId: the id is written in upper case without braces, and fromString
    // reads it back whatever the case.
    QString audioPath(const QUuid &id) const override { return m_folder + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav"); }
    QString recordingsFolder() const override { return m_folder; }
    void begin(const QUuid &id, const QDateTime &createdAt) override
    {
        RecordingJournal j;
        j.id = id;
        j.createdAt = createdAt;
        // A second begin with the same id replaces the earlier journal, with the changes made to
        // it.
        journals[id] = j;
    }
    // The id is taken by value because the coroutine may wait at the gate after the caller's
    // argument is gone. The lookup comes after the gate, so a change or removal made while the
    // read is held shows in the answer.
    QCoro::Task<std::optional<RecordingJournal>> journal(QUuid id) override
    {
        co_await journalGate.pass();
        if (!journals.contains(id))
            co_return std::nullopt;
        co_return journals.value(id);
    }
    // The change runs at once on the stored journal. An unknown id is ignored and creates no
    // entry.
    void update(const QUuid &id, std::function<void(RecordingJournal &)> change) override
    {
        if (gone)
            ++callsWhenGone;
        if (journals.contains(id))
            change(journals[id]);
    }
    // Takes the audio file away along with the journal. The id is listed even when no journal or
    // file was there, so a double removal shows up as two entries.
    void remove(const QUuid &id) override
    {
        if (gone)
            ++callsWhenGone;
        journals.remove(id);
        QFile::remove(audioPath(id));
        removed << id;
    }
    // Has nothing to write, since update and remove take effect at once; only the call is counted.
    QCoro::Task<void> flush() override
    {
        ++flushes;
        co_return;
    }
    QMap<QUuid, RecordingJournal> journals;
    QList<QUuid> removed;
    int flushes = 0;
    // Set by a test once the controller's neighbours count as destroyed: a call then is a use
    // after free in the application.
    bool gone = false;
    // Raised by update and remove, which still do their work when gone is set. The other calls do
    // not look at that flag.
    int callsWhenGone = 0;
    Gate journalGate; // holds a journal's read

private:
    QString m_folder;
};

class FakeRecorder final : public Recorder {
public:
    // Keeps a reference, so the journals must outlive the recorder; Harness declares them in that
    // order.
    explicit FakeRecorder(FakeJournals &journals) : m_journals(journals) {}
    bool isRecording() const override { return recording; }
    // The device number stays behind after a stop, so it counts only while a recording runs.
    std::optional<quint32> recordingDeviceId() const override { return recording ? std::optional<quint32>(device) : std::nullopt; }
    bool hasHeardSignal() const override { return heard; }
    std::optional<SignalIssue> signalIssue() const override { return issue; }
    MicrophonePermission refreshMicrophonePermission() override { return permission; }
    // The answer and the state afterwards are set apart: with grantOnRequest true and another
    // permissionAfterGrant than Authorized, the user said yes but the next refresh still reports
    // something else. A refusal leaves the permission as it was.
    QCoro::Task<bool> requestMicrophonePermission() override
    {
        co_await permissionGate.pass();
        if (grantOnRequest)
            permission = permissionAfterGrant;
        co_return grantOnRequest;
    }
    QCoro::Task<Result<QString, RecorderError>> startRecording(quint32 deviceId, std::shared_ptr<void> tap) override
    {
        // The count, the tap and the device are noted before the gate, so a test can check them
        // while the opening is held. isRecording stays false until the gate lets the start
        // through.
        ++startCount;
        liveTap = tap;
        device = deviceId;
        co_await startGate.pass();
        // Read after the gate, so a test can still choose a failure while the start is held. A
        // failed start makes no file and leaves the previous path in place.
        if (startError)
            co_return *startError;
        const QUuid id = QUuid::createUuid();
        path = m_journals.audioPath(id);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Puts a real, non-empty file at the path. It has no WAV header, and its size has nothing
        // to do with the length reported at the stop, which comes from duration.
        file.write(QByteArray(64, '\0'));
        recording = true;
        // A copy: g++ 12 moves from a member named in co_return.
        const QString started = path;
        co_return started;
    }
    // The recording counts as running until the gate lets the stop through. Of two stops held at
    // the gate, the first to go on ends the recording and the second finds none and returns
    // nothing.
    QCoro::Task<std::optional<RecordingArtifact>> stopRecording() override
    {
        ++stopCount;
        co_await stopGate.pass();
        if (!recording)
            co_return std::nullopt;
        recording = false;
        if (!saves)
            co_return std::nullopt;
        // The second value follows from the duration: 3.0 gives 48000, and a fraction is cut off.
        co_return RecordingArtifact{path, qint64(duration * 16000), duration, captureIssue};
    }

    bool recording = false;
    Gate stopGate;
    Gate startGate;      // holds the microphone's opening
    Gate permissionGate; // holds the user's answer to the microphone prompt
    bool heard = true;
    std::optional<SignalIssue> issue;
    // When false, a stop still ends the recording but hands back no artifact; the path and the
    // file stay.
    bool saves = true;
    bool grantOnRequest = true;
    // What the system reports when asked again after the user said yes.
    MicrophonePermission permissionAfterGrant = MicrophonePermission::Authorized;
    double duration = 3.0;
    std::optional<RecordingCaptureIssue> captureIssue;
    quint32 device = 0;
    MicrophonePermission permission = MicrophonePermission::Authorized;
    std::optional<RecorderError> startError;
    QString path;
    // Shares ownership of the tap given at the last start. A stop does not release it, so the
    // object behind it can live until the next start replaces it.
    std::shared_ptr<void> liveTap;
    int startCount = 0;
    int stopCount = 0;

private:
    FakeJournals &m_journals;
};

class FakeInputDevices final : public InputDevices {
public:
    std::optional<quint32> selectedDeviceId() const override { return selected; }
    QList<quint32> availableDeviceIds() const override { return available; }
    std::optional<QString> deviceName(quint32 id) const override
    {
        // Only 7, the device selected and available by default, has a name. Another id stands for
        // a device whose name cannot be read, though deviceUid still answers for it.
        return id == 7 ? std::optional<QString>(QStringLiteral("USB Mic")) : std::nullopt;
    }
    std::optional<QString> deviceUid(quint32 id) const override { return QStringLiteral("uid-%1").arg(id); }
    void selectDevice(quint32 id) override { selected = id; }
    void setAvailable(QList<quint32> list)
    {
        // The list is stored before the signal goes out, so a slot that asks for the devices gets
        // the new ones. The selection is left alone: after setAvailable({}) device 7 is still
        // selected, though no longer available.
        available = std::move(list);
        Q_EMIT devicesChanged();
    }
    std::optional<quint32> selected = 7;
    QList<quint32> available{7};
};

class FakeTranscription final : public TranscriptionEngine {
public:
    // The call is counted before the gate and the token is read after it, so a load cancelled
    // while held ends as cancelled, even when loadError is set as well.
    QCoro::Task<Result<void, LocalTranscriptionError>> loadModel(ModelItem, QUuid, CancellationToken token) override
    {
        ++loadCount;
        co_await loadGate.pass();
        if (token.isCancelled())
            co_return LocalTranscriptionError::cancelled();
        if (loadError)
            co_return *loadError;
        co_return Result<void, LocalTranscriptionError>();
    }
    // The request is noted before the gate. The abort, the error and the answer's fields are read
    // after it, so a test can change them while the call is held; an abort wins over
    // transcribeError.
    QCoro::Task<Result<ASRTranscription, LocalTranscriptionError>> transcribe(Request request) override
    {
        requests << request;
        co_await transcribeGate.pass();
        if (request.abort.isCancelled())
            co_return LocalTranscriptionError::transcriptionAborted();
        if (transcribeError)
            co_return *transcribeError;
        ASRTranscription out;
        out.text = text;
        out.diagnostics = WhisperRunDiagnostics{1, language};
        out.languageDecision = decision;
        out.audioQuality = quality;
        out.tokenConfidences = tokenConfidences;
        // With no evidence set, foreignCheck stays empty rather than holding an empty set of
        // probabilities.
        if (!evidence.isEmpty())
            out.foreignCheck = evidence;
        co_return out;
    }
    QCoro::Task<void> loadVoiceActivityModel() override
    {
        ++voiceActivityLoads;
        co_return;
    }
    // Both ways of unloading raise unloadCount and wait at the same gate; only modelHeld tells
    // them apart. It is set before the gate, so it can be checked while the unloading is held.
    QCoro::Task<void> unloadModel() override
    {
        ++unloadCount;
        modelHeld = false;
        co_await unloadGate.pass();
    }
    // Leaves modelHeld true until returnFreedMemory is called, so a test can see whether that
    // second step was taken.
    QCoro::Task<void> unloadModelFreeingLater() override
    {
        ++unloadCount;
        modelHeld = true;
        co_await unloadGate.pass();
    }
    void returnFreedMemory() override { modelHeld = false; }

    QString text = QStringLiteral("hello there from the test");
    std::optional<QString> language = QStringLiteral("en");
    std::optional<LanguageDecision> decision;
    std::optional<AudioQualityMetrics> quality;
    std::optional<std::vector<ASRTokenConfidence>> tokenConfidences;
    LanguageProbabilities evidence;
    std::optional<LocalTranscriptionError> loadError;
    std::optional<LocalTranscriptionError> transcribeError;
    Gate loadGate, transcribeGate, unloadGate;
    QList<Request> requests;
    int loadCount = 0;
    int unloadCount = 0;
    int voiceActivityLoads = 0;
    bool modelHeld = false; // unloaded, its memory not yet given back
};

class FakeModels final : public ModelStore {
public:
    std::optional<ModelItem> selectedModel() const override { return model; }
    std::optional<ModelSelectionIssue> selectionIssue() const override { return issue; }
    Result<void, ModelStoreError> deleteModel(const ModelItem &item) override
    {
        deleted << item.name;
        // Deleting the selected model also clears the selection, so selectedModel gives none
        // afterwards. Models are matched by name alone.
        if (model && model->name == item.name)
            model.reset();
        return Result<void, ModelStoreError>();
    }
    Result<void, ModelStoreError> moveModelsFolder(const QString &) override { return Result<void, ModelStoreError>(); }
    // The name is noted before the gate and the outcome looked up after it. A name without an
    // entry in downloadFailures yields an empty optional, which means success. A finished download
    // does not change the selection.
    QCoro::Task<Result<void, ModelStoreError>> download(ModelItem item, bool, QVariant) override
    {
        downloaded << item.name;
        co_await downloadGate.pass();
        if (const auto failure = downloadFailures.value(item.name))
            co_return *failure;
        co_return Result<void, ModelStoreError>();
    }
    QCoro::Task<QList<ResumableDownload>> downloadsToResume(QDateTime) override { co_return resumable; }
    // The request is given again at each call until clearSelectionRequest; neither reading it nor
    // select uses it up.
    std::optional<QString> selectionRequest() const override { return request; }
    void clearSelectionRequest() override { request.reset(); }
    Result<void, ModelStoreError> select(const ModelItem &item) override
    {
        model = item;
        return Result<void, ModelStoreError>();
    }
    QList<ResumableDownload> resumable;
    QHash<QString, std::optional<ModelStoreError>> downloadFailures; // how a model's download ends
    std::optional<QString> request;
    QStringList downloaded;
    Gate downloadGate;
    QStringList deleted;
    std::optional<ModelItem> model = ModelItem{QStringLiteral("ggml-base"), QStringLiteral("Base"), false};
    std::optional<ModelSelectionIssue> issue;
};

class FakeEnhancer final : public Enhancer {
public:
    explicit FakeEnhancer(Clock &clock) : m_clock(clock) {}
    bool isAvailable() const override { return available; }
    QStringList selectedLanguages() const override { return languages; }
    // With a delay the answer comes only once the test has moved the clock far enough; without one
    // the sleep is skipped. The token goes to that sleep alone, so with no delay a cancelled call
    // still gets the reply or error that was set.
    QCoro::Task<RunResult> enhance(QString text, std::optional<vocabulary::EnhancementVocabulary>, std::optional<EnhancementDestination> destination,
                                   QList<EnhancementTermHint>, QUuid, CancellationToken token) override
    {
        ++callCount;
        sentTexts << text;
        lastDestination = destination;
        if (delay > Duration::zero())
            co_await m_clock.sleep(delay, token);
        if (error)
            co_return *error;
        EnhancementRunResult result;
        result.text = reply;
        result.telemetry.model = QStringLiteral("test-model");
        co_return result;
    }
    // Off by default: a test of the enhancement has to switch it on.
    bool available = false;
    QStringList languages{QStringLiteral("en")};
    Duration delay{};
    QString reply = QStringLiteral("Hello there, from the test.");
    std::optional<EnhancementError> error;
    QStringList sentTexts;
    std::optional<EnhancementDestination> lastDestination;
    int callCount = 0;

private:
    Clock &m_clock;
};

// A focused text field with its text metrics: what a capture finds in an ordinary editor.
inline FocusedField editableField()
{
    FocusedField field;
    field.role = AXRole::TextArea;
    field.metrics = TextMetrics{};
    return field;
}

// The text before the caret of a field, as the capture reads it.
inline InsertionContext textBefore(const QString &before,
                                   InsertionContext::Source source = InsertionContext::Source::Accessibility)
{
    InsertionContext context;
    context.before = before;
    context.source = source;
    return context;
}

class FakeTargets final : public TargetCapture {
public:
    std::optional<TargetApplication> frontmost() const override { return front; }
    // What is found is chosen after the gate. An empty lookedUp means that front is the answer,
    // while a lookedUp holding an empty optional means that the lookup finds no application, even
    // with front set.
    QCoro::Task<std::optional<TargetApplication>> lookUpFrontmost() override
    {
        ++lookupCount;
        co_await lookupGate.pass();
        // A copy: the compilers move from a member named in co_return.
        const std::optional<TargetApplication> found = lookedUp ? *lookedUp : front;
        co_return found;
    }
    // Answers in two steps: onField is told about the field at once, and the target follows only
    // after the gate. With the gate armed, a test sees the state in which the field is known but
    // the target is not.
    QCoro::Task<DictationTarget> capture(TargetApplication application, bool readsContext, FieldHandler onField) override
    {
        ++captureCount;
        captured << application;
        if (onField)
            onField(accessibilityTrusted, field);
        co_await captureGate.pass();
        // releaseTarget is used only when it is set and the capture reads no context; otherwise
        // target is the answer. The application always comes from the caller, whatever the chosen
        // target held.
        DictationTarget t = readsContext || !releaseTarget ? target : *releaseTarget;
        t.application = application;
        co_return t;
    }
    QSet<QString> excludedApplicationIds() const override { return excluded; }
    bool secureInputEnabled() const override { return secureInput; }
    // Makes the captured field a password field, or an ordinary one.
    void setSecureField(bool secure)
    {
        // Changes target only, which must have a field, as the default one does. A releaseTarget
        // set by the test and the field told to onField stay as they are.
        target.field->subrole = secure ? std::optional(AXRole::SecureTextField) : std::nullopt;
    }
    std::optional<DictationTarget> resolve(const std::optional<DictationTarget> &start,
                                           const std::optional<DictationTarget> &release) const override
    {
        // A resolver set by the test replaces the rule below entirely, including the case in which
        // both captures are empty.
        if (resolver)
            return resolver(start, release);
        return release ? release : start; // as in one application: the field at the release wins
    }
    // What the resolution makes of the two captures, when not the release's field.
    std::function<std::optional<DictationTarget>(const std::optional<DictationTarget> &,
                                                 const std::optional<DictationTarget> &)>
        resolver;
    std::optional<TargetApplication> front = TargetApplication{42, QStringLiteral("org.gnome.TextEditor")};
    bool secureInput = false; // a password entry has the keyboard
    DictationTarget target = [] {
        DictationTarget t;
        t.field = editableField();
        t.destination.kind = DestinationKind::Document;
        return t;
    }();
    // What the whole lookup finds, when more than `front` (a Wayland client's process).
    std::optional<std::optional<TargetApplication>> lookedUp;
    Gate lookupGate;
    int lookupCount = 0;
    QList<TargetApplication> captured;
    std::optional<DictationTarget> releaseTarget; // what a release capture finds, when not `target`
    // What the capture tells as soon as it has looked for the field.
    bool accessibilityTrusted = true;
    std::optional<LiveFocusedField> field = LiveFocusedField{};
    QSet<QString> excluded;
    Gate captureGate;
    int captureCount = 0;
};

class FakeInserter final : public TextInserter {
public:
    // The text, hints and target are noted before anything else, so they can be read while the
    // insertion is held. The result is read only after the gate.
    QCoro::Task<InsertionResult> insert(QString text, ContinuityHints hints, std::optional<DictationTarget> target, QUuid,
                                        ProgressHandler progress) override
    {
        inserted << text;
        lastHints = hints;
        lastTarget = target;
        // A command paste reports both steps, posted and landed, before the gate: with insertGate
        // armed the paste has already landed while the result is still out. A result that was only
        // copied reports no landing, even when its route is CommandV.
        if (result.kind != InsertionResult::Kind::CopiedToClipboard && result.route == InsertionResult::Route::CommandV)
        {
            progress(InsertionProgress{InsertionProgress::Kind::PasteCommandPosted, result.route, {}});
            PasteReceipt receipt;
            // The receipt carries this fixed text, not the text inserted.
            receipt.pastedText = QStringLiteral("receipt");
            progress(InsertionProgress{InsertionProgress::Kind::PasteLanded, result.route,
                                       landsWithReceipt ? std::optional(receipt) : std::nullopt});
        }
        else if (postsCommandFirst) {
            // The paste keys went out, then the engine pasted through the menu after all.
            progress(InsertionProgress{InsertionProgress::Kind::PasteCommandPosted, InsertionResult::Route::CommandV, {}});
        }
        co_await insertGate.pass();
        co_return result;
    }
    bool copyText(const QString &text) override
    {
        // Noted even when copies is false, so copied lists the attempts and not just the
        // successes.
        copied << text;
        return copies;
    }
    bool holdsClipboard() const override { return holdsLoan; }
    // Only counts the call; holdsLoan keeps what the test set.
    void finishActiveLease() override { ++leaseFinishes; }
    QCoro::Task<QString> prepareBackup() override
    {
        ++backups;
        co_return QStringLiteral("captured items=1 bytes=5");
    }
    int backups = 0;
    bool holdsLoan = false; // a paste's clipboard loan still out
    InsertionResult result = InsertionResult::posted(InsertionResult::Route::CommandV);
    bool landsWithReceipt = true; // a landed paste comes with the engine's receipt
    bool postsCommandFirst = false; // a menu-paste result posts the paste keys before it
    bool copies = true;
    int leaseFinishes = 0;
    QStringList inserted;
    QStringList copied;
    ContinuityHints lastHints;
    std::optional<DictationTarget> lastTarget;
    Gate insertGate;
};

class FakeHistory final : public HistorySink {
public:
    QCoro::Task<bool> add(TranscriptResult result, QUuid) override
    {
        co_await addGate.pass();
        // Prepended, so the newest transcript is first. It is added even when saves is false: the
        // return value alone tells of the failed save.
        added.prepend(result);
        co_return saves;
    }
    QList<TranscriptResult> transcripts() const override { return added; }
    QList<TranscriptResult> added;
    bool saves = true;
    Gate addGate;
};

class FakeVocabulary final : public Vocabulary {
public:
    QCoro::Task<TermOutcome> correct(QString text, std::optional<QString>, ModelItem, QUuid,
                                     std::optional<InsertionContext> nearbyText) override
    {
        correctedNearby.push_back(nearbyText);
        // With the gate armed and correctsBeforeGate at 1, the first correction passes and lowers
        // it to 0, and the second waits. An unarmed gate holds none, whatever the number. The text
        // comes back unchanged in either case.
        if (correctsBeforeGate > 0)
            --correctsBeforeGate;
        else
            co_await correctGate.pass();
        co_return TermOutcome{text, 0, {}};
    }
    QString applySpokenCommands(const QString &text, const std::optional<QString> &) const override
    {
        QString out = text;
        // The space before the words goes with them, but the one after stays: "one new line two"
        // becomes "one", a line break and " two". Words at the very start of the text have no
        // space before them and are left as they are.
        return out.replace(QStringLiteral(" new line"), QStringLiteral("\n"));
    }
    bool correctsLocally() const override { return corrects; }
    bool hasVocabularyWords() const override { return corrects; }
    bool isCorrectlySpelled(const QString &, const QString &languageCode) const override
    {
        checked << languageCode;
        return true;
    }
    void prepareSpelling(const QString &languageCode) const override { prepared << languageCode; }
    void releaseSpelling() const override { ++spellingReleases; }
    vocabulary::EnhancementVocabulary vocabularyPayload(const QString &, const QStringList &,
                                                        const std::optional<QString> &nearbyText) const override
    {
        rankedNearby.push_back(nearbyText);
        return {};
    }
    bool corrects = false;
    Gate correctGate;           // holds a term correction
    int correctsBeforeGate = 0; // corrections that pass before the gate holds one
    std::vector<std::optional<InsertionContext>> correctedNearby; // the nearby text of each correction
    // Mutable, like the other notes below, because the interface's spelling and ranking calls are
    // const yet have to leave a trace.
    mutable QStringList checked;
    mutable QStringList prepared;
    mutable int spellingReleases = 0;
    mutable std::vector<std::optional<QString>> rankedNearby; // the nearby text of each ranking
};

class FakeMuting final : public AudioMuting {
public:
    QCoro::Task<void> muteForDictation() override { ++muteCount; co_return; }
    QCoro::Task<void> restoreAfterDictation() override
    {
        // Counted when the call arrives, so a held restore is already in the count though it has
        // not finished.
        ++restoreCount;
        co_await restoreGate.pass();
    }
    Gate restoreGate; // holds the other streams' volume coming back
    int muteCount = 0;
    int restoreCount = 0;
};

class FakeSounds final : public CueSounds {
public:
    std::optional<double> playStartSound() override { ++starts; return cue; }
    std::optional<double> cue = 0.1; // none: sound effects off
    void playStopSound() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

class FakeActivity final : public ActivityInhibitor {
public:
    std::shared_ptr<void> begin(const QString &reason) override
    {
        reasons << reason;
        ++active;
        // The pointer is null, but its deleter still runs when the last copy is dropped, so active
        // is the number of activities still held. The holder must not test the pointer for null to
        // see whether it has one. The deleter reaches back into this fake, so every copy must be
        // dropped before the fake goes.
        return std::shared_ptr<void>(nullptr, [this](void *) { --active; });
    }
    QStringList reasons;
    int active = 0;
};

class FakeTrace final : public PipelineTrace {
public:
    bool isEnabled() const override { return enabled; }
    // Kept whether or not the trace is enabled. Phase and detail are joined by one space, and
    // hasDetail needs that whole line.
    void detail(const QUuid &, const QString &phase, const QString &detail) override { details << phase + QLatin1Char(' ') + detail; }
    void completed(const QUuid &, const QString &phase, Duration) override { completions << phase; }
    void record(const QString &phase, const QUuid &, const QMap<QString, QString> &fields) override { records.append({phase, fields}); }
    QString modelLabel(const QString &name) const override
    {
        // A name missing from builtInModels is reported as imported, so a test with another model
        // expects that word unless it adds the name.
        return builtInModels.contains(name) ? name : QStringLiteral("imported");
    }
    void recordRecordingStopped(const QUuid &, const std::optional<RecordingArtifact> &artifact) override
    {
        stoppedRecordings.append(artifact);
    }
    void recordTranscriptionTimings(const QUuid &, const TracedTranscription &report, double recognitionMs) override
    {
        // Stored as an ordinary record, so recordOf("transcriber_completed") finds it. The time is
        // rounded to whole milliseconds, 412.6 becoming "413", and a missing fallback reason is
        // written as "missing".
        records.append({QStringLiteral("transcriber_completed"),
                        {{QStringLiteral("finish"), report.finish},
                         {QStringLiteral("fallbackReason"), report.fallbackReason.value_or(QStringLiteral("missing"))},
                         {QStringLiteral("chunks"), QString::number(report.chunks)},
                         {QStringLiteral("releaseToTranscriptMs"), QString::number(recognitionMs, 'f', 0)}}});
    }
    bool hasDetail(const QString &line) const { return details.contains(line); }
    // Gives the first record of the phase, not the latest. An empty map means that there is no
    // such record or that it had no fields.
    QMap<QString, QString> recordOf(const QString &phase) const
    {
        for (const auto &r : records) {
            if (r.first == phase)
                return r.second;
        }
        return {};
    }
    bool enabled = false;
    QStringList builtInModels{QStringLiteral("ggml-base")};
    QStringList details;
    QStringList completions;
    QList<QPair<QString, QMap<QString, QString>>> records;
    QList<std::optional<RecordingArtifact>> stoppedRecordings;
};

class FakePractice final : public QObject, public PracticeReceiver {
public:
    std::optional<EnhancementDestination> destination() const override { return std::nullopt; }
    void record(const PracticeDictationResult &result) override
    {
        texts << result.text;
        results << result;
    }
    QStringList texts;
    QList<PracticeDictationResult> results;
};

class FakeScratchpad final : public ScratchpadReceiver {
public:
    std::optional<ScratchpadTicket> ticketForFocusedNote() const override { return focused; }
    Delivery insertDictation(const QString &text, const ScratchpadTicket &, const ContinuityHints &) override
    {
        // A closed note takes no text, but the delivery still names the rules; open tells the two
        // cases apart.
        if (open)
            texts << text;
        return Delivery{open, rules};
    }
    bool open = true;
    std::optional<ScratchpadTicket> focused; // the note window with the keyboard focus, if any
    QStringList rules{QStringLiteral("R1"), QStringLiteral("R4")}; // the joining rules it reports
    QStringList texts;
};

class FakeStackedMessages final : public StackedMessages {
public:
    bool enabled() const override { return on; }
    bool canPostEvents() const override { return true; }
    std::optional<QStringList> plan(const QString &text, const StackedMessageFacts &facts) const override
    {
        // Decides by the facts handed in, not by this fake's own switch. Only an enabled paste
        // into a chat field that is not secure can be split.
        if (!facts.enabled || !facts.isPasteRoute || facts.isSecureField || facts.destinationKind != DestinationKind::Chat)
            return std::nullopt;
        // The separator is dropped: "One. Two. Three" gives "One", "Two" and "Three". A single
        // part, as from "Hello. ", is no stack and gives none.
        const QStringList parts = text.split(QStringLiteral(". "), Qt::SkipEmptyParts);
        return parts.size() >= 2 ? std::optional<QStringList>(parts) : std::nullopt;
    }
    bool show(const StackedMessagePreview &preview) override
    {
        // Noted even when canShow is false and the preview is refused.
        shown << preview;
        return canShow;
    }
    QCoro::Task<SendResult> send(QStringList messages, DictationTarget, std::optional<QUuid>) override
    {
        sent << messages;
        co_await sendGate.pass();
        // Read after the gate, so a test can decide to stop the run while it is held. With three
        // messages and stopsAfter at 1, the result says 1 of 3 and gives target_changed as the
        // reason.
        if (stopsAfter)
            co_return SendResult{*stopsAfter, int(messages.size()), QStringLiteral("target_changed"), copiesUnsent};
        co_return SendResult{int(messages.size()), int(messages.size()), std::nullopt};
    }
    std::optional<int> stopsAfter; // sent count of a run that stops early
    bool copiesUnsent = true;      // a run that stops leaves the unsent messages on the clipboard
    Gate sendGate;                 // holds the messages going out
    bool on = true;
    bool canShow = true;
    QList<StackedMessagePreview> shown;
    QList<QStringList> sent;
};

class FakeLiveSession final : public LiveSession {
public:
    QCoro::Task<LiveHealth> health() override { co_return healthValue; }
    QCoro::Task<LiveOutcome> awaitOutcome(Duration deadline) override
    {
        // The deadline is noted but not kept: with the gate armed this waits until the test opens
        // it, however much time goes by.
        lastDeadline = deadline;
        co_await outcomeGate.pass();
        co_return outcome;
    }
    LiveHealth healthValue;
    LiveOutcome outcome;
    Gate outcomeGate; // holds the server's answer
    Duration lastDeadline{};
};

class FakeLiveHandle final : public LiveHandle {
public:
    // The handle does not own the session. It belongs to FakeLiveDictation, which must outlive the
    // handles it gave out.
    explicit FakeLiveHandle(QUuid op, FakeLiveSession *session) : m_op(op), m_session(session) {}
    QUuid operationId() const override { return m_op; }
    // The same non-null pointer at each call, so it can be compared with the tap the recorder was
    // given.
    std::shared_ptr<void> tap() const override { return m_tap; }
    bool isCancelled() const override { return cancelled; }
    LiveSession *session() const override { return m_session; }
    bool sentNearbyText() const override { return false; }
    // Only sets the flag; a wait for the session's outcome goes on until its gate is opened.
    void cancel() override { cancelled = true; }
    void armCommit() override { committed = true; }
    // As the real handle: a refusal cancels the stream.
    void resolvePrivacy(bool allowed) override
    {
        // The last verdict is kept, but cancelled is never taken back: allowing after a refusal
        // still leaves streams false.
        privacy = allowed;
        if (!allowed)
            cancelled = true;
    }
    void updateContext(const std::optional<InsertionContext> &context,
                       const std::optional<EnhancementDestination> &destination) override
    {
        // The destination is replaced each time, even by none, whereas nearbyText only ever rises:
        // a later empty context does not clear it.
        this->destination = destination;
        if (context && !context->isEmpty())
            nearbyText = true;
    }
    // The session sends audio and nearby text only once the verdict allowed it, and nothing once
    // the stream is cancelled.
    bool streams() const { return privacy == true && !cancelled; }
    bool nearbyText = false; // a context with text around the caret was handed over
    bool cancelled = false;
    bool committed = false;
    // Empty until a verdict arrives. An empty optional does not equal true, so streams is false
    // until then.
    std::optional<bool> privacy;
    std::optional<EnhancementDestination> destination;

private:
    QUuid m_op;
    FakeLiveSession *m_session;
    std::shared_ptr<void> m_tap = std::make_shared<int>(1);
};

class FakeLiveDictation final : public LiveDictation {
public:
    Decision decide(bool, const std::optional<QString> &) const override { return decision; }
    bool isOffered() const override { return offered; }
    std::shared_ptr<LiveHandle> begin(const QUuid &operationId) override
    {
        // Each begin replaces handle, but the one session is shared, so its outcome and gate carry
        // over from one dictation to the next unless the test resets them. Before the first begin,
        // handle is null.
        handle = std::make_shared<FakeLiveHandle>(operationId, &session);
        return handle;
    }
    void record(const LiveOutcome &outcome) override { recorded << outcome; }
    Decision decision = Decision::Start;
    bool offered = true;
    FakeLiveSession session;
    std::shared_ptr<FakeLiveHandle> handle;
    QList<LiveOutcome> recorded;
};

class FakeLearning final : public CorrectionLearning {
public:
    void watch(const PasteReceipt &receipt, const CorrectionContext &context, const QUuid &) override
    {
        // Receipts and contexts grow together, so the same index in both lists belongs to one
        // watch.
        receipts << receipt;
        contexts << context;
    }
    void cancelWatch() override { ++cancels; }
    bool undo(const QUuid &eventId) override
    {
        undone << eventId;
        // Succeeds for an unknown id and for a repeated one as well; undone shows what was asked.
        return true;
    }
    QList<PasteReceipt> receipts;
    QList<CorrectionContext> contexts;
    QList<QUuid> undone;
    int cancels = 0;
};

class FakeAnnouncements final : public Announcements {
public:
    int shownCount(const QString &cardId) const override { return shown.value(cardId); }
    bool wasActedOn(const QString &cardId) const override { return acted.contains(cardId); }
    std::optional<QDateTime> lastFeatureCardAt() const override { return lastFeature; }
    // Time stands still here and does not follow the harness's clocks. To test an interval between
    // cards, set lastFeature relative to this value.
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC); }
    void recordShown(const QString &cardId) override
    {
        // A card seen for the first time starts from 0. lastFeature moves whatever kind of card
        // was shown.
        shown[cardId] += 1;
        lastFeature = now();
    }
    // The totals passed in are ignored, and celebrating does not clear the milestone: it stays due
    // until the test resets it.
    std::optional<DictationMilestone> dueMilestone(qint64, int) const override { return milestone; }
    void celebrate(const DictationMilestone &m) override { celebrated << m; }
    QMap<QString, int> shown;
    QSet<QString> acted;
    std::optional<QDateTime> lastFeature;
    std::optional<DictationMilestone> milestone;
    QList<DictationMilestone> celebrated;
};

class FakeSurroundings final : public Surroundings {
public:
    bool meetingBusy() const override { return busy; }
    bool hasRecordedMeetings() const override { return recordedMeetings; }
    void focusMainWindow() override { ++focused; }
    bool busy = false;
    bool recordedMeetings = true;
    int focused = 0;
};

class FakeKeptRecordings final : public KeptRecordings {
public:
    // Writes into a list owned by someone else, which must outlive this object; Harness declares
    // kept just before it.
    explicit FakeKeptRecordings(QList<QUuid> &kept) : m_kept(kept) {}
    void recordingKept(const QUuid &id) override { m_kept << id; }
    void recordingResumed(const QUuid &id) override { resumed << id; }
    QList<QUuid> resumed;

private:
    QList<QUuid> &m_kept;
};

class FakeHardware final : public MicrophoneHardware {
public:
    std::optional<Transport> transport(quint32 id) const override
    {
        noteRead();
        // A device without an entry in transports counts as a USB one.
        return transports.value(id, Transport::Usb);
    }
    std::optional<double> nominalSampleRate(quint32) const override
    {
        noteRead();
        return rate;
    }
    // With slowLid set, each read takes one permit, and one released in advance lets the read pass
    // at once. After ten seconds without a permit it answers with lid all the same. The wait
    // blocks its thread, so a test that releases permits from the main thread needs the worker.
    Lid lidState() const override
    {
        noteRead();
        // A logind slow to answer, until the test lets it (bounded, so a fault cannot hang the run).
        if (slowLid)
            (void)lidAnswers.tryAcquire(1, 10000);
        return lid;
    }
    QCoro::Task<void> runReads(std::function<void()> reads) override
    {
        // Without a worker the reads run on the caller's thread before this returns, and those
        // made on the main thread raise mainThreadReads. With one they run on its thread and leave
        // that count alone.
        if (!worker) {
            reads();
            co_return;
        }
        co_await worker->submit(std::move(reads));
    }
    QMap<quint32, Transport> transports;
    double rate = 48000;
    Lid lid = Lid::Open;
    // With a worker the reads run on its thread, as the application's do.
    std::unique_ptr<SerialExecutor> worker;
    bool slowLid = false;
    mutable QSemaphore lidAnswers;
    mutable std::atomic<int> mainThreadReads{0};

private:
    void noteRead() const
    {
        // Needs a QCoreApplication, whose thread counts as the main one.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++mainThreadReads;
    }
};

class FakeTranscriberHandle final : public TranscriberHandle {
public:
    FakeTranscriberHandle(QUuid op, TranscriberResult result) : m_op(op), m_result(std::move(result)) {}
    QUuid operationId() const override { return m_op; }
    void recordingEnded(qint64 sampleCount) override
    {
        // The first count stands: 48000 followed by 50000 leaves 48000. A count of 0 also marks
        // the recording as ended, since the test is for a value and not for its size.
        if (!endedAt)
            endedAt = sampleCount;
    }
    QCoro::Task<Result<TranscriberResult, LocalTranscriptionError>> result() override
    {
        co_await resultGate.pass();
        // Checked after the gate. Asking for the result before recordingEnded does not wait for
        // the end: unless the gate holds the call, it fails at once as aborted.
        if (cancelled || !endedAt)
            co_return LocalTranscriptionError::transcriptionAborted();
        co_return m_result;
    }
    // Does not open the gate, so a hanging result keeps hanging after a cancellation until the
    // test opens it.
    void cancel() override { cancelled = true; }
    std::optional<qint64> endedAt;
    bool cancelled = false;
    Gate resultGate; // armed: the final pass hangs, whatever the cancellation says

private:
    QUuid m_op;
    TranscriberResult m_result;
};

class FakeChunked final : public ChunkedTranscription {
public:
    std::shared_ptr<TranscriberHandle> start(const ModelItem &, const QUuid &operationId, const QString &,
                                             const DictationLanguagePlan &, SharedValue<Result<void, LocalTranscriptionError>>) override
    {
        // The result is copied into the handle here. Changing it later affects the next start, not
        // the handle already given out.
        handle = std::make_shared<FakeTranscriberHandle>(operationId, result);
        // Armed before the handle is given out, so the caller cannot ask for the result ahead of
        // the gate.
        if (hangs)
            handle->resultGate.arm();
        return handle;
    }
    TranscriberResult result;
    bool hangs = false;
    std::shared_ptr<FakeTranscriberHandle> handle;
};

// Runs a task in the background; the flag turns true when it has finished.
inline std::shared_ptr<bool> launch(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    // The task and the flag are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures live in the lambda object, which is gone at the end of this
    // statement even if the task is still waiting.
    [](QCoro::Task<void> t, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), done);
    return done;
}

// Real adapters in place of some of the harness's fakes, kept by the caller.
struct HarnessAdapters {
    // Null keeps the harness's own fake. An adapter given here must outlive the harness, which
    // does not take ownership.
    ModelStore *models = nullptr;
    Vocabulary *vocabulary = nullptr;
};

// The order of the members matters, since they are built from top to bottom: the folder before the
// journals and the defaults, the journals before the recorder, the clock before the enhancer, and
// kept before the object that writes into it.
struct Harness {
    QTemporaryDir dir;
    ManualClock clock; // counts the time asleep
    ManualClock awake; // stands still while the machine sleeps
    FakeJournals journals{dir.path()};
    FakeRecorder recorder{journals};
    FakeInputDevices devices;
    FakeTranscription transcription;
    FakeModels models;
    FakeEnhancer enhancer{clock};
    FakeTargets targets;
    FakeInserter inserter;
    FakeHistory history;
    FakeVocabulary vocabulary;
    FakeMuting muting;
    FakeSounds sounds;
    FakeActivity activity;
    FakeTrace trace;
    // The settings file lies in the temporary folder, so each harness starts with none stored and
    // leaves none behind.
    AppDefaults defaults{dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test")};
    FakeSurroundings surroundings;
    QList<QUuid> kept;
    FakeKeptRecordings keptRecordings{kept};
    std::unique_ptr<LocalTranscriptionController> controller;

    explicit Harness(HarnessAdapters adapters = {})
    {
        // The services are given by position, so this list must keep the order of the fields in
        // ControllerServices. A fake replaced by an adapter still exists, but the controller does
        // not know it: what a test sets on it then has no effect.
        controller = std::make_unique<LocalTranscriptionController>(ControllerServices{
            &clock, &recorder, &devices, &transcription, adapters.models ? adapters.models : &models, &enhancer, &targets,
            &inserter, &journals, &history, adapters.vocabulary ? adapters.vocabulary : &vocabulary, &muting, &sounds,
            &activity, &trace, &defaults, &surroundings, &keptRecordings, &awake});
    }
    // The controller goes first, while the fakes it points to are still there for calls made
    // during its destruction and for the activity tokens it may hold.
    ~Harness() { controller.reset(); }

    LocalTranscriptionController &c() { return *controller; }

    // Lets queued work and zero-time coroutine steps run.
    void settle()
    {
        // Several passes, because a step that runs in one may queue the next. The number is fixed,
        // so a longer chain needs another settle, and work on another thread is not waited for.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void advance(Duration by)
    {
        // Both clocks move by the same amount before the queued events run.
        clock.advance(by);
        awake.advance(by);
        settle();
    }
    // The machine sleeps: only the clock that counts the time asleep goes on.
    void sleepMachine(Duration by)
    {
        // The awake clock stays behind: after advance by 10 s and sleepMachine by 60 s, clock has
        // gone on by 70 s and awake by 10 s.
        clock.advance(by);
        settle();
    }
    void start()
    {
        auto done = launch(controller->startRecording());
        settle();
        // Checks that the call has finished, not that a recording runs. With startGate armed it
        // cannot finish here and the check fails, so a test that holds the start launches
        // startRecording itself. A failed QVERIFY leaves only this helper; the test function goes
        // on.
        QVERIFY(*done);
    }
    // None before the first successful start. After a stop it still gives the last recording's id,
    // because the recorder keeps its path.
    std::optional<QUuid> recordingId() const { return journals.recordingId(recorder.path); }
};

} // namespace qh::test
