/*
 * Tests the note that tells a user how to bind the dictation key on their session and desktop.
 * Each test fills a DictationKeyLayerInputs, and the note gets a function that turns it into a
 * status through describeDictationKeyLayer. The note reads that function when it is built and
 * again on refresh(), so a changed input shows only after a refresh. The text field and the
 * buttons are found by object name and compared with the status or with fixed texts. Adding a
 * GNOME shortcut goes through a callback, so the desktop's own settings are not touched.
 */
#include "ui/main/settings/DictationKeyLayerNote.h"

#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace qh;

class tst_DictationKeyLayerNote : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What the note shows under the dictation key, by session and desktop.
    void showsTheLayerAndTheLines_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("lines");
        QTest::newRow("X11: nothing to say") << false << "" << false << "";
        // The two literals join into one string with a line break between them, so the field must
        // show exactly two lines, press first and release second.
        QTest::newRow("sway: the binding pair")
            << true << "sway" << true
            << "bindsym --no-repeat Control_R exec quillhaven --action dictation-press\n"
               "bindsym --release Control_R exec quillhaven --action dictation-release";
        QTest::newRow("GNOME: a toggle command") << true << "gnome" << true << "quillhaven --action dictation-toggle";
    }
    void showsTheLayerAndTheLines()
    {
        QFETCH(bool, wayland);
        QFETCH(QString, desktop);
        QFETCH(bool, shown);
        QFETCH(QString, lines);
        QWidget parent;
        DictationKeyLayerInputs in;
        in.waylandSession = wayland;
        in.desktop = desktop;
        // Stays true in the Wayland rows as well, where the note must appear all the same.
        in.x11Keys = true;
        // The note belongs to parent, which deletes it at the end of the test.
        auto *note = new DictationKeyLayerNote([in] { return describeDictationKeyLayer(in); }, &parent);
        note->refresh();
        // The parent is never shown, so isVisible() would be false in all rows. isHidden() tells
        // whether the note itself was hidden.
        QCOMPARE(!note->isHidden(), shown);
        auto *field = note->findChild<QTextEdit *>(QStringLiteral("dictationKeyLayerLines"));
        QVERIFY(field);
        // Lines for a configuration file are never read as markup.
        QCOMPARE(field->toPlainText(), lines);
        QCOMPARE(note->accessibleName(), note->status().summary);
    }

    // The lines a user must copy: selectable, read by a screen reader as text (not only as a
    // name), and put on the clipboard by the Copy button.
    void linesAreReadableAndCopied_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::newRow("sway") << "sway";
        QTest::newRow("Hyprland") << "hyprland";
    }
    void linesAreReadableAndCopied()
    {
        QFETCH(QString, desktop);
        // Narrow, as in the dictation key dialog: the lines wrap.
        QWidget parent;
        auto *layout = new QVBoxLayout(&parent);
        DictationKeyLayerInputs in;
        in.waylandSession = true;
        in.desktop = desktop;
        auto *note = new DictationKeyLayerNote([in] { return describeDictationKeyLayer(in); }, &parent);
        layout->addWidget(note);
        // Takes up the spare height, so the note is not stretched and the height checks below
        // measure what it asked for.
        layout->addStretch(1);
        parent.resize(300, 600);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The text expected from the accessible interface and from the clipboard: one binding per
        // line, without the breaks that wrapping adds on screen.
        const QString lines = note->status().bindingLines.join(u'\n');
        QVERIFY(lines.contains(QStringLiteral("quillhaven --action dictation-press")));
        auto *field = note->findChild<QTextEdit *>(QStringLiteral("dictationKeyLayerLines"));
        QVERIFY(field && field->isVisible());
        QVERIFY(field->isReadOnly());
        QVERIFY(field->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        // Every wrapped line is shown: the field is as tall as its text, and Copy comes below it.
        QVERIFY(field->document()->lineCount() > 2 || field->document()->size().height() > 2.5 * field->fontMetrics().lineSpacing());
        QVERIFY(field->height() >= int(field->document()->size().height()));
        // A line too long for the width goes on indented, so that its rest does not read as a
        // line of its own.
        int continued = 0;
        // A block is one binding line and its layout holds the pieces it wraps into. Counting from
        // 1 skips the first piece: a block wrapped into three adds 2 to continued, and both pieces
        // must start more than a space's width to the right of the first.
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *shape = block.layout();
            for (int i = 1; i < shape->lineCount(); ++i, ++continued)
                QVERIFY(shape->lineAt(i).x() > shape->lineAt(0).x() + field->fontMetrics().horizontalAdvance(u' '));
        }
        // Without this the loop would also pass when nothing wrapped and no indent was checked.
        QVERIFY(continued > 0);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        QVERIFY(accessible->state().readOnly);
        QAccessibleTextInterface *text = accessible->textInterface();
        QVERIFY(text);
        // The whole range must match, so neither the indent nor the wrapping may leak into what a
        // screen reader gets.
        QCOMPARE(text->text(0, text->characterCount()), lines);

        auto *copy = note->findChild<QHButton *>(QStringLiteral("dictationKeyLayerCopy"));
        QVERIFY(copy && copy->isVisible());
        // Both positions are mapped into the note, as the button and the field need not share a
        // parent.
        QVERIFY(copy->mapTo(note, QPoint(0, 0)).y() >= field->mapTo(note, QPoint(0, field->height())).y());
        // Emptied first, so that text left by an earlier copy cannot pass for this one.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), lines);
    }

    // A press from a binding arrived: the lines go, the note says the bindings work.
    void followsTheSource()
    {
        QWidget parent;
        DictationKeyLayerInputs in;
        in.waylandSession = true;
        in.desktop = QStringLiteral("sway");
        // Captured by reference, unlike in the other tests, so that the change to bindingSeen
        // below reaches the note.
        auto *note = new DictationKeyLayerNote([&in] { return describeDictationKeyLayer(in); }, &parent);
        // Nothing has called refresh() yet: the note fills itself while it is built.
        QVERIFY(!note->findChild<QTextEdit *>(QStringLiteral("dictationKeyLayerLines"))->isHidden());
        in.bindingSeen = true;
        note->refresh();
        QCOMPARE(note->status().layer, DictationKeyLayer::CompositorBinding);
        QVERIFY(note->findChild<QTextEdit *>(QStringLiteral("dictationKeyLayerLines"))->isHidden());
        QVERIFY(note->findChild<QHButton *>(QStringLiteral("dictationKeyLayerCopy"))->isHidden());
    }

    // GNOME without the portal: the button hands the toggle shortcut to GSettings once, and the
    // note says what became of it without claiming the key now works.
    void gnomeButtonAddsTheToggleShortcut_data()
    {
        QTest::addColumn<QString>("keysym");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("buttonStays");
        QTest::addColumn<QString>("says");
        // This row and the next have the same result and differ only in the key: F9 can be named
        // as the key to press, while for Control_R the user is told to choose keys.
        QTest::newRow("added, a key GNOME can bind") << "F9" << int(GnomeCustomShortcuts::Result::Added) << false << "Press F9";
        QTest::newRow("added, a modifier alone") << "Control_R" << int(GnomeCustomShortcuts::Result::Added) << false
                                                 << "choose its keys";
        QTest::newRow("already there") << "F9" << int(GnomeCustomShortcuts::Result::AlreadyThere) << false << "already";
        // When nothing was added, here and in the next row, the button stays so that it can be
        // pressed again.
        QTest::newRow("no schema") << "F9" << int(GnomeCustomShortcuts::Result::Unavailable) << true << "no GNOME";
        QTest::newRow("refused") << "F9" << int(GnomeCustomShortcuts::Result::Failed) << true << "Couldn’t add";
    }
    void gnomeButtonAddsTheToggleShortcut()
    {
        QFETCH(QString, keysym);
        QFETCH(int, result);
        QFETCH(bool, buttonStays);
        QFETCH(QString, says);
        QWidget parent;
        DictationKeyLayerInputs in;
        in.waylandSession = true;
        in.desktop = QStringLiteral("gnome");
        in.keysymName = keysym;
        auto *note = new DictationKeyLayerNote([in] { return describeDictationKeyLayer(in); }, &parent);
        QList<GnomeCustomShortcut> asked;
        // Stands in for the desktop's settings: it keeps each request and answers with the result
        // from the data row, cast back from int.
        note->setAddShortcut([&](const GnomeCustomShortcut &s) {
            asked << s;
            return GnomeCustomShortcuts::Result(result);
        });
        auto *button = note->findChild<QHButton *>(QStringLiteral("dictationKeyLayerAddShortcut"));
        QVERIFY(button && !button->isHidden());
        QCOMPARE(button->accessibleName(), QStringLiteral("Add Shortcut to GNOME"));
        button->click();
        // One click makes one request, whatever the result.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().command, QStringLiteral("quillhaven --action dictation-toggle"));
        QCOMPARE(!button->isHidden(), buttonStays);
        QVERIFY2(note->shortcutResultText().contains(says), qPrintable(note->shortcutResultText()));
        // Even after Added the layer stays None, since an added shortcut does not prove that a
        // press arrives.
        QCOMPARE(note->status().layer, DictationKeyLayer::None);
    }

    // The button exists on other desktops too and is only hidden, so findChild() still returns it.
    // The state is the one set while the note is built, as refresh() is not called.
    void noButtonOffGnome()
    {
        QWidget parent;
        DictationKeyLayerInputs in;
        in.waylandSession = true;
        in.desktop = QStringLiteral("sway");
        auto *note = new DictationKeyLayerNote([in] { return describeDictationKeyLayer(in); }, &parent);
        QVERIFY(note->findChild<QHButton *>(QStringLiteral("dictationKeyLayerAddShortcut"))->isHidden());
    }
};

QTEST_MAIN(tst_DictationKeyLayerNote)
#include "tst_DictationKeyLayerNote.moc"
