// A disk that fills while a note is typed, as the application meets it: the whole service root,
// offscreen, its data folder on a small file system of the test's own (a tmpfs; mounting it needs
// root, else the test skips). The save that the full disk refuses is said on the note, what was
// typed stays in the note, and Retry once the disk is freed stores all of it for the next launch;
// the dictation history changed meanwhile is written at the quit.
#include "app/AppServices.h"
#include "app/ScratchpadWiring.h"
#include "core/AppDefaults.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/controls/QHButton.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadTopBar.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include "../meetings/SmallFilesystem.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {
constexpr qint64 kDiskBytes = 4LL * 1024 * 1024;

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

class tst_NotesFullDiskAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<SmallFilesystem> m_disk;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    ScratchpadFeature *feature() const { return m_services->scratchpadWiring()->feature(); }
    ScratchpadWindowManager *windows() const { return m_services->scratchpadWiring()->windows(); }

    void launch()
    {
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_services = std::make_unique<AppServices>(*m_defaults, false, AppPlatform{});
        QCoro::waitFor(feature()->library().loadIfNeeded());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_disk = std::make_unique<SmallFilesystem>(kDiskBytes);
        if (!m_disk->mounted())
            QSKIP("mounting a small file system needs root");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(QDir(m_disk->path()).filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        launch();
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_disk.reset();
    }

    void typedWordsOutliveAFullDisk()
    {
        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = windows()->windows().last();
        ScratchpadSession *session = window->model().openSession(std::nullopt);
        QVERIFY(session);
        const QUuid id = session->noteID();
        auto *editor = qobject_cast<ScratchpadEditorController *>(session->editor());
        QVERIFY(editor);
        QVERIFY(editor->insertDictatedText(QStringLiteral("Written before the disk filled.")));
        session->flush();
        QTRY_VERIFY(!session->isDirty());

        QVERIFY(m_disk->fill());
        QVERIFY(editor->insertDictatedText(QStringLiteral(" Typed on a full disk.")));
        const QString typed = editor->textView()->text();
        session->flush();
        QTRY_VERIFY(session->saveFailed());
        QVERIFY(session->isDirty());
        QCOMPARE(editor->textView()->text(), typed);
        QList<ScratchpadNoteFailureNotice *> notices;
        QTRY_COMPARE((notices = saveNotices()).size(), 1);
        QCOMPARE(ScratchpadNoteFailureNotice::message(notices.first()->operation()), QStringLiteral("Couldn’t save this note."));

        m_disk->free();
        notices.first()->retryButton()->click();
        QTRY_VERIFY(!session->saveFailed() && !session->isDirty());
        QTRY_VERIFY(saveNotices().isEmpty());

        // Quit and launch again over the same data: the note holds every word typed.
        windows()->hideWindows();
        QCoro::waitFor(feature()->flushForQuit());
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        launch();
        const std::optional<ScratchpadNote> note = feature()->library().note(id);
        QVERIFY(note);
        QCOMPARE(note->document.plainText(false).trimmed(), typed.trimmed());
    }

    // The window's × pressed while the disk refuses a note's save: the saved tab goes, the one
    // the disk refused stays with every word and says so, and the window with it; once the disk
    // is freed and the note saved, × ends the window and the next launch reads the words.
    void closingTheWindowOnAFullDiskKeepsTheUnsavedTab()
    {
        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = windows()->windows().last();
        ScratchpadSession *saved = window->model().openSession(std::nullopt);
        QVERIFY(saved);
        auto *savedEditor = qobject_cast<ScratchpadEditorController *>(saved->editor());
        QVERIFY(savedEditor && savedEditor->insertDictatedText(QStringLiteral("Saved before the disk filled.")));
        saved->flush();
        QTRY_VERIFY(!saved->isDirty());
        ScratchpadSession *refused = window->model().openSession(std::nullopt);
        QVERIFY(refused);
        const QUuid id = refused->noteID();
        auto *editor = qobject_cast<ScratchpadEditorController *>(refused->editor());
        QVERIFY(editor && editor->insertDictatedText(QStringLiteral("Begun before the disk filled.")));
        refused->flush();
        QTRY_VERIFY(!refused->isDirty());

        QVERIFY(m_disk->fill());
        const auto freed = qScopeGuard([&] { m_disk->free(); });
        QVERIFY(editor->insertDictatedText(QStringLiteral(" Typed on a full disk.")));
        const QString typed = editor->textView()->text();
        auto *bar = window->panel().findChild<ScratchpadTopBar *>();
        QVERIFY(bar);
        bar->closeButton()->click();
        QTRY_VERIFY(refused->saveFailed());
        QTRY_VERIFY(!window->model().sessions().contains(saved));
        QVERIFY(windows()->windows().contains(window));
        QCOMPARE(window->model().sessions(), QList<ScratchpadSession *>{refused});
        QCOMPARE(editor->textView()->text(), typed);
        QList<ScratchpadNoteFailureNotice *> notices;
        QTRY_COMPARE((notices = saveNotices()).size(), 1);

        m_disk->free();
        notices.first()->retryButton()->click();
        QTRY_VERIFY(!refused->saveFailed() && !refused->isDirty());
        bar->closeButton()->click();
        QTRY_VERIFY(!windows()->windows().contains(window));

        QCoro::waitFor(feature()->flushForQuit());
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        launch();
        const std::optional<ScratchpadNote> note = feature()->library().note(id);
        QVERIFY(note);
        QCOMPARE(note->document.plainText(false).trimmed(), typed.trimmed());
    }

    // The dictation history changed while the disk was full (a dictation's entry added, an older
    // one deleted) and the disk freed before the quit: the next launch finds the history as it
    // was left, the new words in it and the deleted ones gone, though nothing changed after.
    void historyChangedOnAFullDiskIsWrittenAtQuit()
    {
        const auto entry = [](const QString &text) {
            HistoryTranscript t;
            t.id = QUuid::createUuid();
            t.rawText = text;
            t.capturedAt = QDateTime::currentDateTimeUtc();
            t.audioDuration = 3;
            return t;
        };
        const HistoryTranscript old = entry(QStringLiteral("an older dictation"));
        const HistoryTranscript fresh = entry(QStringLiteral("dictated on a full disk"));
        TranscriptHistoryStore *history = m_services->historyStore();
        QVERIFY(history);
        QFuture<bool> written = history->add(old);
        written.waitForFinished();
        QVERIFY(written.result());

        QVERIFY(m_disk->fill());
        written = history->add(fresh);
        written.waitForFinished();
        QVERIFY(!written.result());
        history->deleteTranscript(old.id);
        history->waitForWrites();
        QVERIFY(history->contains(fresh.id) && !history->contains(old.id));

        m_disk->free();
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        launch();
        history = m_services->historyStore();
        QVERIFY(history->contains(fresh.id));
        QVERIFY(!history->contains(old.id));
    }
};

QTEST_MAIN(tst_NotesFullDiskAppServices)
#include "tst_NotesFullDiskAppServices.moc"
