#include "../../../meetings/library/LibraryFixture.h"

#include "keeping/KeepCheck.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/meetings/home/MeetingPageDestination.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Route = MeetingsNavigator::Route;

namespace {

struct Destination {
    LibraryFixture f;
    MeetingsNavigator navigator;
    int made = 0;
    QPointer<MeetingDocument> lastMade;
    int flushed = 0;
    QList<QUuid> pagesFor;
    std::unique_ptr<MeetingPageDestination> destination;

    QUuid write(const QString &title, const QString &line)
    {
        MeetingRecord record = readyRecord(title);
        f.call([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            (void)s.writeFile(transcriptJson({{QStringLiteral("S0"), line}}), QStringLiteral("transcript.json"), record.id);
        });
        return record.id;
    }

    Destination()
    {
        MeetingPageDestinationServices services;
        services.makeDocument = [this](const QUuid &id, QObject *parent) {
            ++made;
            lastMade = new MeetingDocument(id, *f.store, *f.people, std::nullopt, {}, parent);
            return lastMade.data();
        };
        services.flushDrafts = [this](QUuid) -> QCoro::Task<void> {
            ++flushed;
            co_return;
        };
        destination = std::make_unique<MeetingPageDestination>(navigator, std::move(services));
    }

    void open(const QUuid &id, std::optional<MeetingPageTab> tab = {})
    {
        navigator.open(Route::meeting(id, tab));
        destination->setRoute(id, tab);
    }
};

// What a shown meeting's page stands on: its store and a library that lists it.
struct Listed {
    LibraryFixture f;
    MeetingsNavigator navigator;
    std::unique_ptr<MeetingsLibrary> library;
    MeetingRecord record = readyRecord(QStringLiteral("Design review"));

    void save()
    {
        f.call([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            (void)s.writeFile(transcriptJson({{QStringLiteral("S0"), QStringLiteral("Ship it on Friday.")}}),
                              QStringLiteral("transcript.json"), record.id);
            if (s.index())
                s.updateIndex(record.id, MeetingStore::IndexEntry::fromRecord(record));
        });
    }
};

// The shown meeting renamed in the library: the destination loads it again in place, so the
// page, the focus in its text and what is selected there stay.
const QList<keep_check::Row> &destinationKeeping()
{
    static const QList<keep_check::Row> table{
        {"meeting page", "the shown meeting renamed in the library", [] {
             auto listed = std::make_shared<Listed>();
             listed->save();
             listed->library = std::make_unique<MeetingsLibrary>(*listed->f.store, *listed->f.people, listed->f.clock);
             QCoro::waitFor(listed->library->refresh());
             MeetingPageDestinationServices services;
             services.library = listed->library.get();
             Listed *raw = listed.get();
             services.makeDocument = [raw](const QUuid &id, QObject *parent) {
                 return new MeetingDocument(id, *raw->f.store, *raw->f.people, std::nullopt, {}, parent);
             };
             auto *destination = new MeetingPageDestination(listed->navigator, std::move(services));
             listed->navigator.open(Route::meeting(listed->record.id));
             destination->setRoute(listed->record.id, std::nullopt);
             keep_check::Scene scene;
             scene.keep = listed;
             scene.root = keep_check::window(destination, {800, 600});
             (void)QTest::qWaitFor([destination] { return destination->document() && destination->document()->hasLoaded(); });
             auto *page = qobject_cast<MeetingReadBackPage *>(destination->page());
             scene.focused = page ? page->findChild<QPlainTextEdit *>() : nullptr;
             scene.selectable = scene.focused;
             scene.publish = [raw, held = QPointer<MeetingReadBackPage>(page)] {
                 raw->record.title = QStringLiteral("Design review, revised");
                 raw->save();
                 QCoro::waitFor(raw->library->refresh());
                 // The page reads the new title once the document has loaded again.
                 (void)QTest::qWaitFor([&] { return !held || held->titleText() == raw->record.title; });
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingPageDestination : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheMeetingAsItLoads()
    {
        Destination d;
        const QUuid a = d.write(QStringLiteral("Design review"), QStringLiteral("Ship it on Friday."));
        d.open(a);
        // Nothing loaded on screen yet: the new document shows at once and loads in place.
        QVERIFY(d.destination->document());
        QCOMPARE(d.destination->document()->id(), a);
        QTRY_VERIFY(d.destination->document()->hasLoaded());
        QCOMPARE(d.flushed, 1);
        auto *page = qobject_cast<MeetingReadBackPage *>(d.destination->page());
        QVERIFY(page);
        QCOMPARE(page->titleText(), QStringLiteral("Design review"));
        QVERIFY(page->bodyText().contains(QStringLiteral("Ship it on Friday.")));
        // Shown as text, never as markup.
        QVERIFY(page->findChild<QPlainTextEdit *>());
    }

    void theNextMeetingReplacesTheShownOneOnceLoaded()
    {
        Destination d;
        const QUuid a = d.write(QStringLiteral("Design review"), QStringLiteral("First."));
        const QUuid b = d.write(QStringLiteral("Planning"), QStringLiteral("Second."));
        d.open(a);
        QTRY_VERIFY(d.destination->document()->hasLoaded());
        MeetingDocument *first = d.destination->document();
        // The loaded meeting stays on screen until the next one has loaded; a load whose reads
        // are all done by the time it looks at them ends at once, so the check is on each swap.
        QList<bool> loadedWhenShown;
        connect(d.destination.get(), &MeetingPageDestination::documentShown, this,
                [&](MeetingDocument *shown) { loadedWhenShown << shown->hasLoaded(); });
        d.open(b, MeetingPageTab::Summary);
        QVERIFY(d.destination->document() == first || d.destination->document()->id() == b);
        QTRY_COMPARE(d.destination->document()->id(), b);
        QCOMPARE(loadedWhenShown, QList<bool>{true});
        QVERIFY(d.destination->document()->hasLoaded());
        QCOMPARE(d.flushed, 2);
    }

    void aLoadThatNoLongerMattersChangesNothing()
    {
        Destination d;
        const QUuid a = d.write(QStringLiteral("Design review"), QStringLiteral("First."));
        const QUuid b = d.write(QStringLiteral("Planning"), QStringLiteral("Second."));
        d.open(a);
        QTRY_VERIFY(d.destination->document()->hasLoaded());
        MeetingDocument *first = d.destination->document();
        // Off to b, then home before b has loaded: b is never swapped in. The store's reads wait
        // behind a gate until then, or b's load could end before its first await.
        auto gate = std::make_shared<QSemaphore>();
        (void)d.f.store->run([gate](MeetingStore &) { gate->acquire(); });
        d.open(b);
        QPointer<MeetingDocument> second = d.lastMade;
        QVERIFY(second && second->id() == b);
        d.navigator.goHome();
        gate->release();
        // Its load ends without showing it, and the document made for it goes.
        QTRY_VERIFY(!second);
        QCOMPARE(d.destination->document(), first);
        QCOMPARE(d.destination->document()->id(), a);
    }

    // Off to b while a is still loading: nothing loaded is on screen to keep, so b's own
    // document shows at once and loads in place, rather than a's empty page waiting for b.
    void aSecondMeetingWhileTheFirstLoadsShowsAtOnce()
    {
        Destination d;
        const QUuid a = d.write(QStringLiteral("Design review"), QStringLiteral("First."));
        const QUuid b = d.write(QStringLiteral("Planning"), QStringLiteral("Second."));
        auto gate = std::make_shared<QSemaphore>();
        (void)d.f.store->run([gate](MeetingStore &) { gate->acquire(); });
        // A failed check still lets the store go, or the fixture would wait for it for ever.
        auto opened = qScopeGuard([gate] { gate->release(); });
        d.open(a);
        QCOMPARE(d.destination->document()->id(), a);
        QVERIFY(!d.destination->document()->hasLoaded());
        d.open(b);
        QCOMPARE(d.destination->document()->id(), b);
        QVERIFY(!d.destination->document()->hasLoaded());
        opened.dismiss();
        gate->release();
        QTRY_VERIFY(d.destination->document()->hasLoaded());
        QCOMPARE(d.destination->document()->id(), b);
        QCOMPARE(d.flushed, 2);
    }

    void keeping_data() { keep_check::addRows(destinationKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(destinationKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_MeetingPageDestination)
#include "tst_MeetingPageDestination.moc"
