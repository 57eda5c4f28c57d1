// A meeting's Summary tab rebuilt over notes of many parts, as a long meeting's notes written
// through a small-window model come: `rows` topics of one cited bullet each and as many action
// items (each a task in the library), in a shown window. Each iteration publishes the notes
// again and the tab rebuilds: unchanged (every row kept), with one part more or less (a part
// arriving, alternately coming and going: its rows built, the others kept) or with every row
// changed (read-only while new notes are written, and back: every row built, the old ones
// taken down with their deferred deletion). Its time should grow with the rows, not with their
// square (`per_row` holding still from 10 to 1,000).

#include "core/Clock.h"
#include "core/EventWait.h"
#include "core/StoredJson.h"
#include "insertion/paste/Pasteboard.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingRecord.h"
#include "meetings/records/MeetingTranscript.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/tokens/Environment.h"
#include "ui/meetings/kit/MeetingNotesCopies.h"
#include "ui/meetings/summary/MeetingSummaryTab.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

class NoPasteboard final : public qh::Pasteboard {
public:
    qint64 changeCount() const override { return 0; }
    int itemCount() const override { return 0; }
    QStringList types(int) const override { return {}; }
    std::optional<QByteArray> data(int, const QString &) const override { return std::nullopt; }
    void clear() override {}
    bool writeItems(const QList<QList<qh::PasteboardRepresentation>> &) override { return false; }
    bool writePromise(std::shared_ptr<qh::TranscriptPromise>, const QList<qh::PasteboardRepresentation> &) override { return false; }
    bool writeText(const QString &, const std::optional<QString> & = std::nullopt) override { return false; }
};

class NoCopies final : public qh::MeetingNotesCopies {
public:
    void startCopyNotes() override {}
    void startCopySection(const QString &) override {}
};

qh::MeetingTranscript transcript(int lines)
{
    qh::MeetingTranscript t;
    t.speakersSeparated = true;
    for (const char *id : {"S0", "S1"}) {
        qh::MeetingTranscript::Speaker s;
        s.id = QString::fromLatin1(id);
        s.isSelf = s.id == QStringLiteral("S0");
        t.speakers.push_back(s);
    }
    for (int i = 0; i < lines; ++i) {
        qh::MeetingTranscript::Utterance u;
        u.id = QStringLiteral("m%1").arg(i);
        u.speaker = i % 2 ? QStringLiteral("S1") : QStringLiteral("S0");
        u.text = QStringLiteral("We went through part %1 of the plan.").arg(i);
        u.start = i * 10.0;
        u.end = u.start + 8;
        t.utterances.push_back(u);
    }
    return t;
}

qh::MeetingNotesDocument notes(int rows)
{
    qh::MeetingNotesDocument d;
    d.generation = QStringLiteral("g1");
    d.generatedAt = qh::json::fromReferenceSeconds(800000000);
    auto &n = d.notes;
    n.language = QStringLiteral("en");
    n.title = QStringLiteral("A long planning meeting");
    n.gist = QStringLiteral("The plan was gone through part by part.");
    n.overview = QStringLiteral("{{S1}} walked through every part of the plan.");
    for (int i = 0; i < rows; ++i) {
        const QString source = QStringLiteral("m%1").arg(i);
        qh::MeetingNotesPayload::Section section;
        section.heading = QStringLiteral("Part %1").arg(i);
        section.bullets = {{QStringLiteral("Part %1 is on track").arg(i), {source}, {}}};
        section.firstSource = source;
        section.lastSource = source;
        n.sections.push_back(section);
        n.actionItems.push_back({std::nullopt, QStringLiteral("Follow up on part %1").arg(i), QStringLiteral("S1"), std::nullopt,
                                 std::nullopt, {source}});
    }
    return d;
}

struct Meeting {
    QTemporaryDir dir;
    qh::SystemClock clock;
    std::unique_ptr<qh::MeetingStore> store;
    std::unique_ptr<qh::MeetingPeopleStore> people;
    std::unique_ptr<qh::MeetingsLibrary> library;
    std::unique_ptr<qh::MeetingDocument> document;
    qh::MeetingSummaryDrafts drafts;
    NoPasteboard pasteboard;
    NoCopies copies;

    explicit Meeting(int rows)
    {
        const QString root = dir.path() + QStringLiteral("/Meetings");
        QDir().mkpath(root);
        store = std::make_unique<qh::MeetingStore>(root, clock);
        people = std::make_unique<qh::MeetingPeopleStore>(root + QStringLiteral("/people.json"));
        library = std::make_unique<qh::MeetingsLibrary>(*store, *people, clock, QStringLiteral("Ada"));
        qh::MeetingRecord record;
        record.id = QUuid::createUuid();
        record.startedAt = QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc());
        record.title = QStringLiteral("A long planning meeting");
        record.phase = qh::MeetingPhase::Ready;
        record.notes = qh::MeetingNotesState::Ready;
        id = record.id;
        store->sync([&](qh::MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            (void)s.writeFile(transcript(rows + 1).toJson(), QStringLiteral("transcript.json"), record.id);
        });
        write(rows);
        document = std::make_unique<qh::MeetingDocument>(record.id, *store, *people, QStringLiteral("Ada"),
                                                         qh::MeetingSummaryWiring::documentHooks());
        QCoro::waitFor(document->load());
        // The action items are the library's tasks, as in the application.
        QCoro::waitFor(library->refresh());
        qh::processEventsUntil([this] { return library->hasIndexed(); }, 30000);
    }

    void write(int rows)
    {
        store->sync([&](qh::MeetingStore &s) { (void)s.writeFile(notes(rows).toJson(), QStringLiteral("notes.json"), id); });
    }

    // The document reads notes of `rows` topics without telling the tab, which is then rebuilt by hand.
    void reload(int rows)
    {
        write(rows);
        const QSignalBlocker quiet(document.get());
        QCoro::waitFor(document->load());
    }

    QUuid id;
};

// What changes between two rebuilds.
enum class Change { none, part, all };

// One iteration's work, apart, so that a profiler can count it alone
// (`valgrind --tool=callgrind --toggle-collect='*rebuild*Change*'`).
[[gnu::noinline]] void rebuild(qh::MeetingSummaryTab &tab, Change change, bool odd)
{
    if (change == Change::all)
        tab.setNotesState({true, odd});
    else
        tab.rebuild();
    // The old rows go, and the layout passes and the painting the rebuild asked for are done, as
    // the event loop comes round until nothing is left to do: one turn left the events posted in
    // it to the next rebuild, whose rows then went with requests still waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10000);
}

void BM_SummaryRebuild(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const auto change = Change(state.range(1));
    Meeting meeting(rows);
    if (!meeting.document->notes() || meeting.document->notes()->notes.sections.size() != size_t(rows)) {
        state.SkipWithError("the meeting's notes did not load");
        return;
    }
    if (meeting.library->tasks(meeting.id).size() != size_t(rows)) {
        state.SkipWithError("the library did not index the action items");
        return;
    }
    // In a scroll area, as the meeting page hosts it.
    QScrollArea window;
    window.resize(1110, 850);
    window.setWidgetResizable(true);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    qh::MeetingSummaryTab::Services services{meeting.drafts, *meeting.store, meeting.clock, meeting.pasteboard, *meeting.library,
                                             meeting.copies};
    auto *tab = new qh::MeetingSummaryTab(*meeting.document, std::move(services), {true, false});
    window.setWidget(tab);
    window.show();
    QCoreApplication::processEvents();
    // The first showing's layout and painting are not the rebuilds'.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10000);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        if (change == Change::part) {
            state.PauseTiming();
            meeting.reload(odd ? rows + 1 : rows);
            state.ResumeTiming();
        }
        rebuild(*tab, change, odd);
    }
    // Topics and action items.
    state.counters["rows"] = double(2 * rows);
    // Seconds a row.
    state.counters["per_row"] = benchmark::Counter(double(2 * rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SummaryRebuild)
    ->ArgNames({"topics", "change"})
    ->ArgsProduct({{10, 100, 1000}, {int(Change::none), int(Change::part), int(Change::all)}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
