#include "ui/main/settings/DictationKeyLayerNote.h"

#include "ui/design/ListPage.h"
#include "ui/design/QHButton.h"

#include <QLabel>
#include <QTest>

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
        in.x11Keys = true;
        auto *note = new DictationKeyLayerNote([in] { return describeDictationKeyLayer(in); }, &parent);
        note->refresh();
        QCOMPARE(!note->isHidden(), shown);
        auto *label = note->findChild<QLabel *>(QStringLiteral("dictationKeyLayerLines"));
        QVERIFY(label);
        QCOMPARE(label->text(), lines);
        // Lines for a configuration file are never read as markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(note->accessibleName(), note->status().summary);
    }

    // A press from a binding arrived: the lines go, the note says the bindings work.
    void followsTheSource()
    {
        QWidget parent;
        DictationKeyLayerInputs in;
        in.waylandSession = true;
        in.desktop = QStringLiteral("sway");
        auto *note = new DictationKeyLayerNote([&in] { return describeDictationKeyLayer(in); }, &parent);
        QVERIFY(!note->findChild<QLabel *>(QStringLiteral("dictationKeyLayerLines"))->isHidden());
        in.bindingSeen = true;
        note->refresh();
        QCOMPARE(note->status().layer, DictationKeyLayer::CompositorBinding);
        QVERIFY(note->findChild<QLabel *>(QStringLiteral("dictationKeyLayerLines"))->isHidden());
    }

    // GNOME without the portal: the button hands the toggle shortcut to GSettings once, and the
    // note says what became of it without claiming the key now works.
    void gnomeButtonAddsTheToggleShortcut_data()
    {
        QTest::addColumn<QString>("keysym");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("buttonStays");
        QTest::addColumn<QString>("says");
        QTest::newRow("added, a key GNOME can bind") << "F9" << int(GnomeCustomShortcuts::Result::Added) << false << "Press F9";
        QTest::newRow("added, a modifier alone") << "Control_R" << int(GnomeCustomShortcuts::Result::Added) << false
                                                 << "choose its keys";
        QTest::newRow("already there") << "F9" << int(GnomeCustomShortcuts::Result::AlreadyThere) << false << "already";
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
        note->setAddShortcut([&](const GnomeCustomShortcut &s) {
            asked << s;
            return GnomeCustomShortcuts::Result(result);
        });
        auto *button = note->findChild<QHButton *>(QStringLiteral("dictationKeyLayerAddShortcut"));
        QVERIFY(button && !button->isHidden());
        QCOMPARE(button->accessibleName(), QStringLiteral("Add Shortcut to GNOME"));
        button->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().command, QStringLiteral("quillhaven --action dictation-toggle"));
        QCOMPARE(!button->isHidden(), buttonStays);
        QVERIFY2(note->shortcutResultText().contains(says), qPrintable(note->shortcutResultText()));
        QCOMPARE(note->status().layer, DictationKeyLayer::None);
    }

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
