// A scratchpad session as the application builds it (the whole service root, offscreen) with its
// disk refusing each write it makes in turn: the writes are counted in a first run of the road
// (a note opened, words dictated and flushed, more words saved by the autosave, the quit), and
// each row runs the road again with that write refused (ENOSPC, then EIO) and every later one
// too, until space comes back. A save the disk refused says so on the note until it holds; once
// space is back the note's Retry stores it, the notice leaves, and the next launch finds every
// word that was typed.
#include "app/AppServices.h"
#include "app/ScratchpadWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/controls/QHButton.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"

#include "writefaults/WriteFaults.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <qcoro/qcorotask.h>

using namespace qh;
using qh::test::WriteFaults;

namespace {

// A bound, never a pause: on a busy machine the launch's own work (the dictionaries, the models'
// staging) held a save's answer past QTRY's five seconds.
constexpr int kBoundMs = 30000;

// The save notices the note windows show at the moment.
QList<ScratchpadNoteFailureNotice *> saveNotices()
{
    QList<ScratchpadNoteFailureNotice *> found;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (ScratchpadNoteFailureNotice *notice : top->findChildren<ScratchpadNoteFailureNotice *>()) {
            if (notice->operation() == ScratchpadNoteFailureNotice::Operation::Save && notice->isVisibleTo(top))
                found.append(notice);
        }
    }
    return found;
}

} // namespace

class tst_ScratchpadWriteWalk : public QObject {
    Q_OBJECT

    WriteFaults m_faults;
    QTemporaryDir m_home;
    ManualClock m_clock;
    int m_run = 0;
    QString m_folder;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    // What the road typed into its note, and the note.
    QUuid m_note;
    QString m_typed;
    bool m_recovered = false;
    // Rows whose write was refused, and the writes refused in them, for the walk's figures.
    int m_refusedRows = 0;
    quint64 m_refusedWrites = 0;

    ScratchpadFeature *feature() const { return m_services->scratchpadWiring()->feature(); }
    ScratchpadWindowManager *windows() const { return m_services->scratchpadWiring()->windows(); }

    // Each run of the road starts from an empty data folder and settings of its own.
    void freshFolders()
    {
        m_folder = m_home.filePath(QStringLiteral("run-%1").arg(++m_run));
        const QString data = m_folder + QStringLiteral("/data");
        const QString settings = m_folder + QStringLiteral("/config");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(data));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings));
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(settings));
        // The scratchpad's own folder and the settings: what the launch writes elsewhere (the
        // meeting models' staging) is not this road's and comes when it will.
        m_faults.setFolders({{QStringLiteral("scratchpad"), data + QStringLiteral("/Scratchpad")},
                             {QStringLiteral("settings"), settings}});
        m_recovered = false;
    }

    void launch()
    {
        m_defaults = std::make_unique<AppDefaults>(m_folder + QStringLiteral("/config/defaults.conf"),
                                                   QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QCoro::waitFor(feature()->library().loadIfNeeded());
    }

    void quit()
    {
        if (windows())
            windows()->hideWindows();
        QCoro::waitFor(feature()->flushForQuit());
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Time passes while the user waits, for a wait's condition: an edit the editor reports after
    // a flush (its own clean-up of the inserted text) is saved by the autosave, and a notice's
    // fade runs out. Never true.
    bool timePasses()
    {
        m_clock.advance(ScratchpadSession::defaultAutosaveDelay);
        return false;
    }

    // Once the refused write has come: the note says its save failed (a store that reported the
    // refused save as done fails here, or at the launch that misses the words), space comes back,
    // the user presses the notice's Retry, and the notice leaves once the note is stored.
    void recoverOnceRefused(ScratchpadSession *session)
    {
        if (!m_faults.fired() || m_recovered)
            return;
        m_recovered = true;
        if (session && session->isDirty()) {
            QVERIFY(session->saveFailed());
            QList<ScratchpadNoteFailureNotice *> notices;
            QTRY_COMPARE_WITH_TIMEOUT((notices = saveNotices()).size(), 1, kBoundMs);
            QCOMPARE(ScratchpadNoteFailureNotice::message(notices.first()->operation()),
                     QStringLiteral("Couldn’t save this note."));
            m_faults.release();
            notices.first()->retryButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(
                (!session->saveFailed() && !session->isDirty()) || timePasses(),
                kBoundMs);
            QTRY_VERIFY_WITH_TIMEOUT(saveNotices().isEmpty() || timePasses(), kBoundMs);
        } else {
            m_faults.release();
        }
    }

    // A save the session started, then what a refusal in it asks of the user.
    void settle(ScratchpadSession *session)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!session->isDirty() || session->saveFailed() || timePasses(), kBoundMs);
        recoverOnceRefused(session);
        if (QTest::currentTestFailed())
            return;
        // Stored, a late edit of the editor's own saved by the autosave too.
        QTRY_VERIFY_WITH_TIMEOUT((!session->isDirty() && !session->saveFailed()) || timePasses(), kBoundMs);
    }

    // The road: launch, a note opened in the scratchpad's window, words dictated and flushed,
    // words typed and saved by the autosave, the quit.
    void road()
    {
        freshFolders();
        m_faults.setPhase(QStringLiteral("launch"));
        launch();
        recoverOnceRefused(nullptr);
        if (QTest::currentTestFailed())
            return;

        m_faults.setPhase(QStringLiteral("open"));
        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = windows()->windows().last();
        ScratchpadSession *session = window->model().openSession(std::nullopt);
        QVERIFY(session);
        m_note = session->noteID();
        auto *editor = qobject_cast<ScratchpadEditorController *>(session->editor());
        QVERIFY(editor);

        m_faults.setPhase(QStringLiteral("flush"));
        QVERIFY(editor->insertDictatedText(QStringLiteral("Written first.")));
        QTRY_VERIFY_WITH_TIMEOUT(session->isDirty(), kBoundMs);
        session->flush();
        settle(session);
        if (QTest::currentTestFailed())
            return;

        m_faults.setPhase(QStringLiteral("autosave"));
        QVERIFY(editor->insertDictatedText(QStringLiteral(" Then more words.")));
        m_typed = editor->textView()->text();
        QTRY_VERIFY_WITH_TIMEOUT(session->isDirty(), kBoundMs);
        m_clock.advance(ScratchpadSession::defaultAutosaveDelay);
        settle(session);
        if (QTest::currentTestFailed())
            return;

        m_faults.setPhase(QStringLiteral("quit"));
        quit();
        recoverOnceRefused(nullptr);
    }

    // The next launch over the same folders finds the note with every word typed.
    void everyWordIsThere()
    {
        m_faults.setPhase(QStringLiteral("relaunch"));
        launch();
        const std::optional<ScratchpadNote> note = feature()->library().note(m_note);
        QVERIFY(note);
        QCOMPARE(note->document.plainText(false).trimmed(), m_typed.trimmed());
        quit();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_faults.isValid(), "the interposer is not loaded");
        // Every row launches the application twice; the walk's rows share one function.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");
    }

    void cleanup()
    {
        m_faults.release();
        if (m_services)
            quit();
    }

    void everyRefusedWriteKeepsTheNote_data()
    {
        const auto units = m_faults.addRows([this] { road(); }, QStringLiteral("launch"));
        qInfo("the scratchpad road makes %lld writes", qlonglong(units.size()));
    }
    void everyRefusedWriteKeepsTheNote()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        m_faults.reset();
        m_faults.arm(unit, error);
        road();
        if (QTest::currentTestFailed())
            return;
        // The editor's own late edits (its spelling marks arriving) sometimes make one save more:
        // a second save's write the count saw may not come in this run.
        if (!m_faults.fired())
            QSKIP("the road did not make this write this time");
        ++m_refusedRows;
        m_refusedWrites += m_faults.refusedCount();
        m_faults.release();
        everyWordIsThere();
    }

    void cleanupTestCase()
    {
        // Printed as it is: the service root's log rules leave the test's own info lines out by now.
        std::printf("the walk refused a write in %d rows, %llu writes in all\n", m_refusedRows, qulonglong(m_refusedWrites));
    }
};

int main(int argc, char *argv[])
{
    if (!WriteFaults::loaded())
        return WriteFaults::relaunch("tst_ScratchpadWriteWalk", argc, argv);
    QApplication app(argc, argv);
    tst_ScratchpadWriteWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ScratchpadWriteWalk.moc"
