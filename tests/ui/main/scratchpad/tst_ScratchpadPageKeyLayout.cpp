// The notes page's letter commands on the test desktop's X server under a layout without Latin
// letters in its active group: the physical keys of "j", "k" and "c" move the cursor and show the
// scratchpad as they do under a Latin layout; the letters still go into the search field.
#include "ui/scratchpad/page/ScratchpadPage.h"

#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/overlays/QHDialogCenter.h"

#include <QApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

// Last: Xlib's macros (Status, Bool) would rename the project's types.
#include "keylayout/CyrillicKeyboard.h"

using namespace qh;
using namespace qh::test;

class tst_ScratchpadPageKeyLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!CyrillicKeyboard::onX11())
            QSKIP("needs the test desktop's X server");
    }

    void letterCommandsUnderACyrillicLayout()
    {
        CyrillicKeyboard keys;
        QVERIFY2(keys.isReady(), "no X display, or setxkbmap could not set the layout");
        QTemporaryDir dir;
        ScratchpadNoteStore store{dir.path(), [] { return QDateTime::currentDateTimeUtc(); }};
        ScratchpadLibrary library{store, [] { return scratchpadTime(QDateTime::currentDateTimeUtc()); }};
        QCoro::waitFor(library.loadIfNeeded());
        for (const char *text : {"alpha", "beta"}) {
            library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(QString::fromLatin1(text))}})}},
                                 QUuid::createUuid(), ScratchpadEditSource::typed());
            QCoro::waitFor(library.waitForWrites());
        }
        QHDialogCenter dialogs;
        int toggles = 0;
        ScratchpadPageServices services;
        services.library = &library;
        services.dialogs = &dialogs;
        services.toggleScratchpad = [&toggles] { ++toggles; };
        services.openNote = [](const QUuid &) {};
        services.deleteNote = [](const QUuid &) {};
        ScratchpadPage page(services);
        page.resize(1200, 720);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTRY_COMPARE(page.cards().size(), 2);
        page.setFocus();
        QTRY_VERIFY(page.hasFocus());
        const QList<ScratchpadNote> order = page.filteredNotes();

        // The J and K keys type "о" and "л" here; they move the cursor.
        keys.press(CyrillicKeyboard::keyJ);
        QTRY_COMPARE(page.cursor(), std::optional(order[0].id));
        keys.press(CyrillicKeyboard::keyJ);
        QTRY_COMPARE(page.cursor(), std::optional(order[1].id));
        keys.press(CyrillicKeyboard::keyK);
        QTRY_COMPARE(page.cursor(), std::optional(order[0].id));
        // The C key types "с"; it shows or hides the scratchpad.
        keys.press(CyrillicKeyboard::keyC);
        QTRY_COMPARE(toggles, 1);

        // In the search field the keys type their letters and move nothing.
        auto *search = page.findChild<QHExpandingSearchField *>();
        QVERIFY(search);
        search->setSearching(true);
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != &page);
        keys.press(CyrillicKeyboard::keyJ);
        keys.press(CyrillicKeyboard::keyC);
        QTRY_COMPARE(search->text(), QStringLiteral(u"\u043e\u0441"));
        QCOMPARE(page.cursor(), std::optional(order[0].id));
        QCOMPARE(toggles, 1);
    }
};

QTEST_MAIN(tst_ScratchpadPageKeyLayout)
#include "tst_ScratchpadPageKeyLayout.moc"
