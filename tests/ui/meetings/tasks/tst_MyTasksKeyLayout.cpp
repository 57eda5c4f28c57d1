// The task list's letter commands on the test desktop's X server under a layout without Latin
// letters in its active group: the physical keys of "j", "k" and "e" move and archive as they
// do under a Latin layout, as a Russian user expects; the letters still go into a task that is
// being renamed.
#include "PageFixture.h"

#include <QApplication>

#include "sentinel/Sentinel.h"

// Last: Xlib's macros (Status, Bool) would rename the project's types.
#include "keylayout/CyrillicKeyboard.h"

using namespace qh;
using namespace qh::test;

class tst_MyTasksKeyLayout : public QObject {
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
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("A")}, {QStringLiteral("B"), false, {}, 1}, {QStringLiteral("C"), false, {}, 2}});
        f.load();
        MyTasksView &page = f.page();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        const auto selected = [&] {
            QStringList out;
            for (const auto &t : page.selectedTasks())
                out << t.text;
            return out.join(u' ');
        };
        page.clickRow(f.idOf(QStringLiteral("A")), ListClick::Plain);
        QTRY_VERIFY(page.list()->hasFocus());

        // The J and K keys type "о" and "л" here; they move the selection.
        keys.press(CyrillicKeyboard::keyJ);
        QTRY_COMPARE(selected(), QStringLiteral("B"));
        keys.press(CyrillicKeyboard::keyJ);
        QTRY_COMPARE(selected(), QStringLiteral("C"));
        keys.press(CyrillicKeyboard::keyK);
        QTRY_COMPARE(selected(), QStringLiteral("B"));

        // The E key types "у"; it archives the selected task, whose row goes from under the reader.
        {
            const sentinel::Allowance archiving("the user archives the row they are on");
            keys.press(CyrillicKeyboard::keyE);
            QTRY_VERIFY(f.toasts.current().has_value());
        }
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Archived 1 task."));
        QTRY_COMPARE(f.shown().count(QStringLiteral("B")), 0);

        // Renaming: the keys type their Cyrillic letters into the task's text and archive nothing.
        const QString a = f.idOf(QStringLiteral("A"));
        page.clickRow(a, ListClick::Plain);
        page.setEditing(a, true);
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != page.list());
        keys.press(CyrillicKeyboard::keyE);
        keys.press(CyrillicKeyboard::keyJ);
        QTRY_COMPARE(page.row(a)->renameField()->toPlainText(), QStringLiteral(u"A\u0443\u043e"));
        QCOMPARE(selected(), QStringLiteral("A"));
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Archived 1 task."));
    }
};

QTEST_MAIN(tst_MyTasksKeyLayout)
#include "tst_MyTasksKeyLayout.moc"
