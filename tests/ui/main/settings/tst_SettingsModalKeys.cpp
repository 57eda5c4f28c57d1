// Stepping through the settings tabs with Alt+Up and Alt+Down, and the keys it leaves alone: any
// other modifier, the caret of a text field, a shortcut being recorded and an open menu, each of
// which wants the arrow keys for itself, and a dialog over the card, whose keys are its own.
#include "core/Clock.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/settings/ShortcutRecorder.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// Takes every chord, remembering the last one.
class KeptShortcuts final : public NamedShortcuts {
public:
    std::optional<QString> description(const QString &) const override { return recorded; }
    bool record(const QString &, quint32, quint32) override
    {
        recorded = QStringLiteral("recorded");
        return true;
    }
    void clear(const QString &) override { recorded.reset(); }
    std::optional<QString> recorded;
};

enum class Focus { button, row, textField, recorder, menu, dialog };

// Each pane holds a button, a text field, a shortcut recorder and an open menu.
struct Pane {
    QPointer<QPushButton> button;
    QPointer<QLineEdit> field;
    QPointer<ShortcutRecorder> recorder;
    QPointer<QHMenuPanel> menu;
};

} // namespace

Q_DECLARE_METATYPE(Focus)

class tst_SettingsModalKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void altArrowsStepThroughTheTabsUnlessTheFocusWantsThem_data();
    void altArrowsStepThroughTheTabsUnlessTheFocusWantsThem();
    void theWindowsShortcutsWaitWhileAChordIsRecorded_data();
    void theWindowsShortcutsWaitWhileAChordIsRecorded();
};

void tst_SettingsModalKeys::altArrowsStepThroughTheTabsUnlessTheFocusWantsThem_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    const int alt = int(Qt::AltModifier);
    QTest::newRow("Alt+Down: the next tab") << Focus::button << int(Qt::Key_Down) << alt << int(SettingsTab::SpeechModel);
    QTest::newRow("Alt+Up on the first: the last") << Focus::button << int(Qt::Key_Up) << alt << int(SettingsTab::DataPrivacy);
    QTest::newRow("Alt+Down on the selected tab's row") << Focus::row << int(Qt::Key_Down) << alt << int(SettingsTab::SpeechModel);
    QTest::newRow("Down alone") << Focus::button << int(Qt::Key_Down) << int(Qt::NoModifier) << int(SettingsTab::General);
    QTest::newRow("Alt+Shift+Down") << Focus::button << int(Qt::Key_Down) << int(Qt::AltModifier | Qt::ShiftModifier)
                                    << int(SettingsTab::General);
    QTest::newRow("Ctrl+Alt+Down") << Focus::button << int(Qt::Key_Down) << int(Qt::AltModifier | Qt::ControlModifier)
                                   << int(SettingsTab::General);
    QTest::newRow("Alt+Up moves a text field's caret") << Focus::textField << int(Qt::Key_Up) << alt << int(SettingsTab::General);
    QTest::newRow("Alt+Down is the chord being recorded") << Focus::recorder << int(Qt::Key_Down) << alt << int(SettingsTab::General);
    QTest::newRow("Alt+Down in an open menu") << Focus::menu << int(Qt::Key_Down) << alt << int(SettingsTab::General);
    QTest::newRow("Alt+Down on a dialog's button over the card") << Focus::dialog << int(Qt::Key_Down) << alt
                                                                 << int(SettingsTab::General);
}

void tst_SettingsModalKeys::altArrowsStepThroughTheTabsUnlessTheFocusWantsThem()
{
    QFETCH(Focus, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);

    ManualClock clock;
    KeptShortcuts shortcuts;
    Pane pane;
    SettingsModalView::Inputs inputs;
    inputs.clock = &clock;
    inputs.panes = [&](SettingsTab) -> QWidget * {
        auto *widget = new QWidget;
        auto *column = new QVBoxLayout(widget);
        pane.button = new QPushButton(QStringLiteral("A control"), widget);
        pane.field = new QLineEdit(QStringLiteral("Some text"), widget);
        pane.recorder = new ShortcutRecorder(shortcuts, QStringLiteral("toggleRecording"), widget);
        pane.menu = new QHMenuPanel(nullptr, {QHMenuItem{QHMenuItem::Action{QStringLiteral("one"), QStringLiteral("One")}},
                                              QHMenuItem{QHMenuItem::Action{QStringLiteral("two"), QStringLiteral("Two")}}},
                                    0, true, std::nullopt, widget);
        pane.menu->setFocusPolicy(Qt::StrongFocus);
        for (QWidget *child : {static_cast<QWidget *>(pane.button), static_cast<QWidget *>(pane.field),
                               static_cast<QWidget *>(pane.recorder), static_cast<QWidget *>(pane.menu)})
            column->addWidget(child);
        return widget;
    };
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new SettingsModalView(SettingsTab::General, inputs);
    layout->addWidget(view);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget *target = nullptr;
    switch (focus) {
    case Focus::button: target = pane.button; break;
    case Focus::row: target = view->sidebar()->row(SettingsTab::General); break;
    case Focus::textField: target = pane.field; break;
    case Focus::recorder:
        pane.recorder->startRecording();
        target = pane.recorder;
        break;
    case Focus::menu: target = pane.menu; break;
    case Focus::dialog: {
        // A dialog layer over the card, as the window's dialogs lie over the settings.
        auto *layer = new QWidget(&window);
        layer->setGeometry(window.rect());
        auto *confirm = new QPushButton(QStringLiteral("Delete"), layer);
        confirm->move(20, 20);
        layer->show();
        keycover::setCovering(layer, true);
        target = confirm;
        break;
    }
    }
    QVERIFY(target);
    if (focus != Focus::recorder)
        target->setFocus(focus == Focus::row ? Qt::TabFocusReason : Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    if (focus == Focus::row)
        QVERIFY(QHFocusRing::shows(target)); // Tab's place among the rows is seen

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(view->selectedTab()), expected);
    if (expected != int(SettingsTab::General)) {
        // The keyboard left the old pane for the tab now shown, and steps on from there.
        QCOMPARE(QApplication::focusWidget(), view->sidebar()->row(SettingsTab(expected)));
        if (focus == Focus::row)
            QVERIFY(QHFocusRing::shows(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const SettingsTab next = steppedSettingsTab(SettingsTab(expected), key == Qt::Key_Up ? -1 : 1);
        QCOMPARE(view->selectedTab(), next);
        // Stepped from a row, the keyboard goes on with the selection: a reader hears the tab.
        QCOMPARE(QApplication::focusWidget(), view->sidebar()->row(next));
    }
    if (focus == Focus::recorder) {
        // The chord reached the recorder and ended its recording there.
        QVERIFY(pane.recorder);
        QVERIFY(!pane.recorder->isRecording());
        QCOMPARE(shortcuts.recorded, std::optional<QString>(QStringLiteral("recorded")));
    }
}

// The main window's own shortcuts (the sidebar's Ctrl+Shift+S, the undo's Ctrl+Z) stay enabled
// while the settings card is up; a chord typed into a recording recorder is the chord recorded,
// not the window's command. Once the recording ends the shortcut works again.
void tst_SettingsModalKeys::theWindowsShortcutsWaitWhileAChordIsRecorded_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
}

void tst_SettingsModalKeys::theWindowsShortcutsWaitWhileAChordIsRecorded()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    KeptShortcuts shortcuts;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("A control"));
    layout->addWidget(button);
    auto *recorder = new ShortcutRecorder(shortcuts, QStringLiteral("toggleRecording"));
    layout->addWidget(recorder);
    auto *action = new QAction(&window);
    action->setShortcut(QKeySequence(key | modifiers));
    action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(action);
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, &window, [&triggered] { ++triggered; });
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::OtherFocusReason);

    recorder->startRecording();
    QTRY_COMPARE(QApplication::focusWidget(), recorder);
    QTest::keyClick(recorder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(triggered, 0);
    QVERIFY(!recorder->isRecording());
    QCOMPARE(shortcuts.recorded, std::optional<QString>(QStringLiteral("recorded")));

    QTest::keyClick(recorder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(triggered, 1);
}

QTEST_MAIN(tst_SettingsModalKeys)
#include "tst_SettingsModalKeys.moc"
