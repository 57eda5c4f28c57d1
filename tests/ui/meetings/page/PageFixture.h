/*
 * Opens a stored meeting in a page model without real playback or a real navigator. The fixture's
 * constructor stores the meeting and loads its document; open() then builds the model from
 * services(), whose closures read and write the fixture's own members. A test sets members such as
 * current, order and pendingLine to steer the page, and reads steps, navigatorTabs and the fake
 * engine to see what it did. Those closures capture the fixture's address, so it must stay in
 * place once services() has been called.
 */
#pragma once

#include "../../../meetings/library/LibraryFixture.h"
#include "../people/FakePasteboard.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/transcript/MeetingPlaybackEngine.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/page/MeetingPageModel.h"

#include <QFile>
#include <QUndoStack>

#include <memory>

namespace qh::test {

// An engine that plays nothing; the test reads what the player asked of it.
class PageFakeEngine final : public MeetingPlaybackEngine {
public:
    double sampleRate = 16000;
    // 1,920,000 frames, which at the 16000 rate above is 120 seconds.
    qint64 frames = 120 * 16000;
    bool running = false;
    bool playing = false;
    float rate = 1;
    // -1 until the first schedule(), so a test can tell a start at frame 0 from none.
    qint64 scheduledFrom = -1;
    std::optional<qint64> played;
    int opens = 0;

    Outcome<Opened> open(const QString &) override
    {
        ++opens;
        return {Opened{sampleRate, frames}, {}};
    }
    void close() override {}
    // The completion callback is dropped, so playback never finishes by itself; played stays at 0
    // until a test moves it.
    void schedule(qint64 startFrame, qint64, std::function<void()>) override
    {
        scheduledFrom = startFrame;
        played = 0;
    }
    void play() override { playing = true; }
    void stopPlayer() override { playing = false; }
    bool isRunning() const override { return running; }
    Outcome<bool> start() override
    {
        running = true;
        return {true, {}};
    }
    void stop() override { running = false; }
    std::optional<qint64> playedFrames() const override { return played; }
    void setRate(float r) override { rate = r; }
};

// A stored meeting opened through the real document, with a page model over it and closures
// standing in for the navigator; the meetings library over the same store (not read until asked)
// and a clipboard for the tabs.
struct PageFixture {
    LibraryFixture f;
    MeetingsLibrary library{*f.store, *f.people, f.clock, QStringLiteral("Ada")};
    FakePasteboard pasteboard;
    QUuid id;
    std::unique_ptr<MeetingDocument> document;
    ToastCenter toasts{f.clock};
    QHDialogCenter dialogs;
    QUndoStack undo;
    // Null until the model asks for an engine. The caller of the factory owns the engine, so this
    // pointer is valid only as long as that owner keeps it.
    PageFakeEngine *engine = nullptr;
    bool current = true;
    std::vector<QUuid> order;
    std::optional<QString> pendingLine;
    std::vector<std::optional<MeetingPageTab>> navigatorTabs;
    // Declared after the document, toasts, dialogs and undo stack it is given, so it is destroyed
    // before them.
    std::unique_ptr<MeetingPageModel> model;

    explicit PageFixture(MeetingRecord record = readyRecord(QStringLiteral("Weekly")),
                         Json transcript = transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")},
                                                           {QStringLiteral("S1"), QStringLiteral("Hi")}}),
                         Json notes = {})
    {
        id = f.addMeeting(record, transcript, notes);
        document = std::make_unique<MeetingDocument>(id, *f.store, *f.people);
        QCoro::waitFor(document->load());
    }
    // A meeting of the fixture's two lines whose audio the page's engine plays (a file that
    // stands for "audio.m4a").
    static PageFixture withAudio()
    {
        // Only the record says there is audio here; writeAudio() puts the file on disk and loads
        // the document again.
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.audio = MeetingAudioState::Compressed;
        return PageFixture(record);
    }
    void writeAudio()
    {
        QFile audio(f.path(id, QStringLiteral("audio.m4a")));
        if (audio.open(QIODevice::WriteOnly))
            audio.write("x");
        audio.close();
        QCoro::waitFor(document->load());
    }
    MeetingPageServices services()
    {
        MeetingPageServices s;
        s.toasts = &toasts;
        s.dialogs = &dialogs;
        s.undoStack = &undo;
        s.clock = &f.clock;
        s.makePlaybackEngine = [this] {
            auto made = std::make_unique<PageFakeEngine>();
            engine = made.get();
            return made;
        };
        s.navigation.isCurrent = [this] { return current; };
        s.navigation.canStep = [this](int by) { return canStep(by); };
        // Records the step but leaves id as it is, so the next step is judged from the same place
        // in order.
        s.navigation.step = [this](int by) {
            if (!canStep(by))
                return false;
            steps.push_back(by);
            return true;
        };
        // Hands the line over once: the exchange leaves nothing for a second call.
        s.navigation.takePendingLine = [this] { return std::exchange(pendingLine, std::nullopt); };
        s.navigation.setCurrentTab = [this](std::optional<MeetingPageTab> tab) { navigatorTabs.push_back(tab); };
        return s;
    }
    MeetingPageModel &open(std::optional<MeetingPageTab> requested = {})
    {
        model = std::make_unique<MeetingPageModel>(*document, requested, services(), pasteboard);
        model->becameCurrent();
        return *model;
    }
    bool canStep(int by) const
    {
        const auto at = std::find(order.begin(), order.end(), id);
        if (at == order.end())
            return false;
        // With three meetings and this one at index 1, by = 1 gives 2 and is allowed; by = 2 gives
        // 3 and by = -2 gives -1, both refused.
        const auto target = (at - order.begin()) + by;
        return target >= 0 && target < qsizetype(order.size());
    }
    std::vector<int> steps;
};

} // namespace qh::test
