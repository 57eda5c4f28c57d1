/*
 * Checks when a meeting preview switches from the runs it was given to those of its loaded
 * document, using a fake document whose load waits at a gate. Each test creates the mentions,
 * which starts the load, then releases the gate and lets the event loop deliver the result.
 */
#include "ui/meetings/preview/MeetingPreviewMentions.h"

#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace qh;

// A release is not remembered: it resumes the loads waiting at that moment, and a load started
// later needs another one.
class LoadGate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

namespace {

std::vector<MeetingMentionRun> runsNaming(const QString &name)
{
    return {MeetingMentionRun{QStringLiteral("Ask "), std::nullopt, {}, false, false},
            MeetingMentionRun{name, MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), {}, false, true}};
}

// Counts documents and loads. The port's functions capture this, so the FakeDocument must outlive
// the port and any load in progress.
struct FakeDocument {
    LoadGate gate;
    int loads = 0;
    bool loaded = false;
    bool readOnly = false;
    int made = 0;
    std::shared_ptr<MeetingMentionDocument> make()
    {
        ++made;
        auto port = std::make_shared<MeetingMentionDocument>();
        port->load = [this](CancellationToken) -> QCoro::Task<void> {
            ++loads;
            co_await qCoro(&gate, &LoadGate::released);
            loaded = true;
        };
        port->hasLoaded = [this] { return loaded; };
        port->isReadOnly = [this] { return readOnly; };
        // Always a name the tests never pass in, so shown runs reveal their source.
        port->overviewRuns = [] { return runsNaming(QStringLiteral("Ana Lopez")); };
        return port;
    }
};

} // namespace

class tst_MeetingPreviewMentions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readOnlyUntilTheDocumentLoadedForTheseRuns()
    {
        FakeDocument doc;
        MeetingPreviewMentions mentions(runsNaming("Speaker 1"), [&doc] { return doc.make(); });
        // The load is already waiting at the gate here.
        QVERIFY(!mentions.isEditable());
        QCOMPARE(mentions.shownRuns(), runsNaming("Speaker 1"));
        doc.gate.release();
        QTRY_VERIFY(mentions.isEditable());
        QCOMPARE(mentions.shownRuns(), runsNaming("Ana Lopez")); // the document's live runs
    }

    void newerRunsCancelTheLoadUnderWay()
    {
        FakeDocument doc;
        MeetingPreviewMentions mentions(runsNaming("Speaker 1"), [&doc] { return doc.make(); });
        mentions.setRuns(runsNaming("Speaker 2"));
        doc.gate.release(); // both loads end; only the second may count
        QTRY_COMPARE(mentions.loadedRuns(), std::optional(runsNaming("Speaker 2")));
        QCOMPARE(doc.made, 1); // one document for the view
        // The second setRuns loads the same document again instead of making another.
        QCOMPARE(doc.loads, 2);
        mentions.setRuns(runsNaming("Speaker 3"));
        QVERIFY(!mentions.isEditable()); // read-only again until the next load ends
        doc.gate.release();
        QTRY_VERIFY(mentions.isEditable());
    }

    void aReadOnlyMeetingNeverEdits()
    {
        FakeDocument doc;
        doc.readOnly = true;
        MeetingPreviewMentions mentions(runsNaming("Speaker 1"), [&doc] { return doc.make(); });
        doc.gate.release();
        // A read-only document still finishes loading, so waiting for loadedRuns avoids checking
        // too early.
        QTRY_VERIFY(mentions.loadedRuns());
        QVERIFY(!mentions.isEditable());
        QCOMPARE(mentions.shownRuns(), runsNaming("Speaker 1"));
    }

    void goingAwayDuringTheLoadIsSafe()
    {
        FakeDocument doc;
        {
            MeetingPreviewMentions mentions(runsNaming("Speaker 1"), [&doc] { return doc.make(); });
        }
        // The load resumes after its mentions are gone and must still run to its end.
        doc.gate.release();
        QCoreApplication::processEvents();
        QVERIFY(doc.loaded);
    }
};

// No widgets are used, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_MeetingPreviewMentions)
#include "tst_MeetingPreviewMentions.moc"
