/*
 * Checks how a session's facts (Wayland or X11, desktop, portal, a binding already seen) are
 * turned into one dictation key layer with its user-facing text, and how the binding lines for
 * Sway and Hyprland are spelled. The table rows fill a DictationKeyLayerInputs, and
 * describeDictationKeyLayer() is judged on the status it returns. No display or compositor is
 * needed, as all inputs are plain values.
 */
#include "input/DictationKeyLayers.h"

#include <QTest>

using namespace qh;

class tst_DictationKeyLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lines column is the number of binding lines offered: 0 where nothing needs to be set up,
    // 2 for a press and release pair, 1 for a single toggle.
    void layer_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("x11Keys");
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("bindingSeen");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<int>("lines");
        QTest::newRow("x11 desktop") << false << "other" << true << false << false << "x11" << 0;
        QTest::newRow("x11 without listeners") << false << "other" << false << false << false << "none" << 0;
        QTest::newRow("plasma with the portal") << true << "kde" << true << true << false << "portal" << 0;
        // Portal and binding are both set here, which pins their order: the portal is reported and
        // no lines are offered.
        QTest::newRow("portal wins over a binding") << true << "hyprland" << true << true << true << "portal" << 0;
        QTest::newRow("sway, binding arrived") << true << "sway" << true << false << true << "binding" << 0;
        // The same inputs as the row above except that no binding has arrived, so the layer drops
        // to xwayland_only and the two lines to paste appear.
        QTest::newRow("sway, nothing yet: XWayland only") << true << "sway" << true << false << false
                                                          << "xwayland_only" << 2;
        QTest::newRow("sway without XWayland") << true << "sway" << false << false << false << "none" << 2;
        // GNOME gets one line where Sway gets two, and it is the one row for which
        // offersGnomeShortcut must be true.
        QTest::newRow("GNOME 43: toggle shortcut") << true << "gnome" << true << false << false << "xwayland_only"
                                                   << 1;
        QTest::newRow("unknown compositor") << true << "other" << false << false << false << "none" << 2;
    }
    void layer()
    {
        QFETCH(bool, wayland);
        QFETCH(QString, desktop);
        QFETCH(bool, x11Keys);
        QFETCH(bool, portal);
        QFETCH(bool, bindingSeen);
        QFETCH(QString, layer);
        QFETCH(int, lines);
        DictationKeyLayerInputs in;
        in.waylandSession = wayland;
        in.desktop = desktop;
        in.x11Keys = x11Keys;
        in.portalBound = portal;
        in.bindingSeen = bindingSeen;
        const DictationKeyLayerStatus status = describeDictationKeyLayer(in);
        QCOMPARE(dictationKeyLayerCode(status.layer), layer);
        QCOMPARE(status.bindingLines.size(), lines);
        QVERIFY(!status.summary.isEmpty());
        // Lines are only ever shown with something telling the user what to do with them.
        QVERIFY(status.bindingLines.isEmpty() || !status.instruction.isEmpty());
        QCOMPARE(status.offersGnomeShortcut, desktop == u"gnome" && layer != u"portal");
    }

    // The exact lines, with the user's key; each pair holds a press that ignores key repeat and a release.
    void bindingLines()
    {
        QCOMPARE(swayBindingLines(QStringLiteral("Control_R"), QStringLiteral("quillhaven")),
                 (QStringList{"bindsym --no-repeat Control_R exec quillhaven --action dictation-press",
                              "bindsym --release Control_R exec quillhaven --action dictation-release"}));
        // The press line has an empty modifier field, while the release line names ALT: by the
        // time Alt_R is let go, its own modifier is in effect. The program path is used exactly as
        // given.
        QCOMPARE(hyprlandBindingLines(QStringLiteral("Alt_R"), QStringLiteral("/opt/quillhaven/bin/quillhaven")),
                 (QStringList{"bind = , Alt_R, exec, /opt/quillhaven/bin/quillhaven --action dictation-press",
                              "bindr = ALT, Alt_R, exec, /opt/quillhaven/bin/quillhaven --action dictation-release"}));
        // AltGr sets Mod5, not Alt: a release binding that asked for ALT would never fire.
        QCOMPARE(hyprlandBindingLines(QStringLiteral("ISO_Level3_Shift"), QStringLiteral("quillhaven")),
                 (QStringList{"bind = , ISO_Level3_Shift, exec, quillhaven --action dictation-press",
                              "bindr = MOD5, ISO_Level3_Shift, exec, quillhaven --action dictation-release"}));
    }

    void portalShowsTheChosenTrigger()
    {
        DictationKeyLayerInputs in;
        in.waylandSession = true;
        in.desktop = QStringLiteral("kde");
        in.portalBound = true;
        in.portalTrigger = QStringLiteral("Meta+Space");
        // Only the presence of the trigger is checked, so the wording around it may change freely.
        QVERIFY(describeDictationKeyLayer(in).summary.contains(u"Meta+Space"));
    }
};

QTEST_GUILESS_MAIN(tst_DictationKeyLayers)
#include "tst_DictationKeyLayers.moc"
