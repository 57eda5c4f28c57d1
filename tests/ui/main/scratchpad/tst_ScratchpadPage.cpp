#include "ui/scratchpad/page/ScratchpadNoteCard.h"
#include "ui/scratchpad/page/ScratchpadPage.h"

#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "ui/design/overlays/QHDialogCenter.h"

#include <QCoroTask>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// A page over a real library in a folder of its own.
struct Page {
    QTemporaryDir dir;
    ScratchpadNoteStore store{dir.path(), [] { return QDateTime::currentDateTimeUtc(); }};
    ScratchpadLibrary library{store, [] { return scratchpadTime(QDateTime::currentDateTimeUtc()); }};
    QHDialogCenter dialogs;
    QList<QUuid> opened, deleted;
    int toggles = 0;
    std::unique_ptr<ScratchpadPage> page;

    QUuid add(const QString &text)
    {
        const QUuid id = QUuid::createUuid();
        library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(text)}})}}, id, ScratchpadEditSource::typed());
        QCoro::waitFor(library.waitForWrites());
        return id;
    }
    void open()
    {
        ScratchpadPageServices services;
        services.library = &library;
        services.dialogs = &dialogs;
        services.toggleScratchpad = [this] { ++toggles; };
        services.openNote = [this](const QUuid &id) { opened.append(id); };
        services.deleteNote = [this](const QUuid &id) { deleted.append(id); };
        page = std::make_unique<ScratchpadPage>(services);
        page->resize(1200, 720);
        page->show();
    }
    bool showsNoResults() const
    {
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("No notes found") && !label->isHidden())
                return true;
        }
        return false;
    }
};

} // namespace

class tst_ScratchpadPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noResultsOnlyOnceLoaded()
    {
        Page p;
        p.open();
        // A fast load of an empty folder may end within open() itself: only never before it.
        QVERIFY(!p.showsNoResults() || p.library.isLoaded());
        QTRY_VERIFY(p.library.isLoaded());
        QTRY_VERIFY(p.showsNoResults());
    }

    void keyboardCursorAndKeys()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        const QUuid a = p.add(QStringLiteral("alpha")), b = p.add(QStringLiteral("beta"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 2);
        const QList<ScratchpadNote> order = p.page->filteredNotes();
        // Return without a cursor goes on; with one it opens that note.
        QTest::keyClick(p.page.get(), Qt::Key_Return);
        QVERIFY(p.opened.isEmpty());
        QTest::keyClick(p.page.get(), Qt::Key_J);
        QCOMPARE(p.page->cursor(), std::optional(order[0].id));
        QTest::keyClick(p.page.get(), Qt::Key_Down);
        QTest::keyClick(p.page.get(), Qt::Key_Down);
        QCOMPARE(p.page->cursor(), std::optional(order[1].id));
        QTest::keyClick(p.page.get(), Qt::Key_K);
        QCOMPARE(p.page->cursor(), std::optional(order[0].id));
        for (ScratchpadNoteCard *card : p.page->cards())
            QCOMPARE(card->isCursor(), card->note().id == order[0].id);
        QTest::keyClick(p.page.get(), Qt::Key_Return);
        QCOMPARE(p.opened, QList<QUuid>{order[0].id});
        QTest::keyClick(p.page.get(), Qt::Key_C);
        QCOMPARE(p.toggles, 1);
        // A search that hides the cursor's note: Down starts from the first listed note.
        p.page->setQuery(QStringLiteral("beta"));
        QTRY_COMPARE(p.page->cards().size(), 1);
        p.page->moveCursor(+1);
        QCOMPARE(p.page->cursor(), std::optional(b));
        Q_UNUSED(a);
    }

    void cardActions()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        const QUuid id = p.add(QStringLiteral("alpha"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 1);
        ScratchpadNoteCard *card = p.page->cards().first();
        QCOMPARE(card->pinButton()->accessibleName(), QStringLiteral("Pin note"));
        card->pinButton()->click();
        QTRY_VERIFY(p.library.note(id)->pinned);
        QTRY_COMPARE(p.page->cards().size(), 1);
        card = p.page->cards().first();
        QCOMPARE(card->pinButton()->accessibleName(), QStringLiteral("Unpin note"));
        // Delete asks first; only "Yes, delete it" deletes.
        card->deleteButton()->click();
        QVERIFY(p.dialogs.current());
        QCOMPARE(p.dialogs.current()->title, QStringLiteral("Are you sure you want to delete this note?"));
        QVERIFY(p.deleted.isEmpty());
        p.dialogs.current()->actions.last().perform();
        QCOMPARE(p.deleted, QList<QUuid>{id});
    }

    // The card's time follows the user's locale: a 24-hour clock stays 24-hour, a 12-hour one
    // gets its marker compacted.
    void cardTimeFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("US English, afternoon") << QStringLiteral("en_US") << QStringLiteral("2:05pm");
        QTest::newRow("German, 24-hour") << QStringLiteral("de_DE") << QStringLiteral("14:05");
        QTest::newRow("British English, 24-hour") << QStringLiteral("en_GB") << QStringLiteral("14:05");
    }
    void cardTimeFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        note.modifiedAt = scratchpadTime(QDateTime(QDate(2026, 3, 5), QTime(14, 5), Qt::LocalTime));
        QHDialogCenter dialogs;
        const ScratchpadNoteCard card(note, &dialogs);
        const QString shown = card.timeText();
        QLocale::setDefault(previous);
        QCOMPARE(shown, expected);
    }
};

QTEST_MAIN(tst_ScratchpadPage)
#include "tst_ScratchpadPage.moc"
