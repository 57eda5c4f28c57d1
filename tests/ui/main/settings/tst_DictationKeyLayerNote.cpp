#include "ui/main/settings/DictationKeyLayerNote.h"

#include "ui/design/ListPage.h"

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
};

QTEST_MAIN(tst_DictationKeyLayerNote)
#include "tst_DictationKeyLayerNote.moc"
