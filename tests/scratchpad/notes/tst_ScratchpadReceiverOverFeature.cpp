#include "ScratchpadFeatureFixture.h"

#include "scratchpad/adapters/ScratchpadDictationAdapters.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

// The dictation controller's receiver over a feature whose windows are fakes: the note in front
// gives the ticket, and a transcript is fitted to the text around the caret before it lands.
class tst_ScratchpadReceiverOverFeature : public QObject, ScratchpadFeatureFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ticketOfTheNoteThatHasTheKeyboard();
    void transcriptFittedToTheCaret_data();
    void transcriptFittedToTheCaret();
    void refusedWithoutTheNoteOrTheFeature();
};

void tst_ScratchpadReceiverOverFeature::init()
{
    makeFolder();
    makeFeature();
}

void tst_ScratchpadReceiverOverFeature::cleanup()
{
    removeFeatureAndFolder();
}

void tst_ScratchpadReceiverOverFeature::ticketOfTheNoteThatHasTheKeyboard()
{
    ScratchpadReceiverOverFeature receiver(m_feature.get());
    QVERIFY(!receiver.ticketForFocusedNote());
    FakeWindow *window = m_windows->addWindow(true, true, true);
    window->active->edit.before = QStringLiteral("Dear Anna, thanks");
    m_feature->continuesSentence = [](const QString &before) { return !before.endsWith(QLatin1Char('.')); };
    const auto ticket = receiver.ticketForFocusedNote();
    QVERIFY(ticket);
    QCOMPARE(*ticket, (dictation::ScratchpadTicket{window->active->id(), window->active->noteID(), true}));
}

void tst_ScratchpadReceiverOverFeature::transcriptFittedToTheCaret_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("inserted");
    // A finished sentence leaves a space for the next one; inside a sentence the transcript's
    // capital and its period give way to the text around it.
    QTest::newRow("empty note") << QString() << QString() << 0 << QStringLiteral("Hello there.") << QStringLiteral("Hello there. ");
    QTest::newRow("after a sentence") << QStringLiteral("It rained.") << QString() << 10 << QStringLiteral("We stayed in.")
                                      << QStringLiteral(" We stayed in. ");
    QTest::newRow("before the rest of a sentence") << QStringLiteral("We met") << QStringLiteral(" today") << 6
                                                   << QStringLiteral("Anna and Ben.") << QStringLiteral(" Anna and Ben");
    QTest::newRow("continuing a sentence") << QStringLiteral("We met and") << QString() << 10 << QStringLiteral("Then we talked.")
                                           << QStringLiteral(" then we talked. ");
}

void tst_ScratchpadReceiverOverFeature::transcriptFittedToTheCaret()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, caret);
    QFETCH(QString, transcript);
    QFETCH(QString, inserted);
    FakeWindow *window = m_windows->addWindow(true, true, true);
    FakeSession *tab = window->active;
    tab->edit.before = before;
    tab->edit.after = after;
    tab->edit.selection = caret;
    ScratchpadReceiverOverFeature receiver(m_feature.get());
    const auto delivery = receiver.insertDictation(transcript, {tab->id(), tab->noteID(), false}, {});
    QVERIFY(delivery.inserted);
    QCOMPARE(tab->edit.dictated, QStringList{inserted});
    // The joining names what it did (a space, a capital lowered...): never nothing for a changed text.
    QCOMPARE(delivery.rules.isEmpty(), inserted == transcript);
}

void tst_ScratchpadReceiverOverFeature::refusedWithoutTheNoteOrTheFeature()
{
    FakeWindow *window = m_windows->addWindow(true, true, true);
    FakeSession *tab = window->active;
    const dictation::ScratchpadTicket ticket{tab->id(), tab->noteID(), false};
    ScratchpadReceiverOverFeature receiver(m_feature.get());
    tab->readOnly = true;
    QVERIFY(!receiver.insertDictation(QStringLiteral("x"), ticket, {}).inserted);
    tab->readOnly = false;
    // Another note in the same tab: the ticket no longer holds. The text is still joined, to an
    // empty seam, so the trace of the copy names the rules it went through.
    tab->note = QUuid::createUuid();
    const auto refused = receiver.insertDictation(QStringLiteral("Hello there."), ticket, {});
    QVERIFY(!refused.inserted);
    QCOMPARE(refused.rules, QStringList{QStringLiteral("R13")});
    QVERIFY(tab->edit.dictated.isEmpty());
    // The feature gone (shutdown): nothing is delivered and nothing crashes.
    QCoro::waitFor(m_feature->library().waitForWrites());
    m_feature.reset();
    QVERIFY(!receiver.ticketForFocusedNote());
    const auto gone = receiver.insertDictation(QStringLiteral("Hello there."), ticket, {});
    QVERIFY(!gone.inserted);
    QCOMPARE(gone.rules, refused.rules);
}

QTEST_GUILESS_MAIN(tst_ScratchpadReceiverOverFeature)
#include "tst_ScratchpadReceiverOverFeature.moc"
