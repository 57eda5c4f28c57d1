// A deep link's setting revealed by the settings card: 0.15 s after the focus names it, the row is
// scrolled to the middle of the pane; 3 s later the focus is cleared if it still names that row.
// A focus replaced before its scroll still scrolls to its own row at once, and never clears the
// focus that replaced it.
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "shell/MenuBarManager.h"
#include "ui/design/tokens/Environment.h"
#include "ui/main/settings/SettingsAnchorGlow.h"
#include "ui/main/settings/SettingsModalView.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

using namespace std::chrono_literals;

// A tall pane with the microphone's row 1,000 points down and the languages' row 2,000 down.
struct Scene {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test")};
    ManualClock clock;
    MenuBarManager menuBar{defaults, QStringLiteral("test"), clock};
    QWidget window;
    SettingsModalView *view = nullptr;
    QPointer<QWidget> microphone;
    QPointer<QWidget> languages;

    Scene()
    {
        // Scrolls land at once: the test reads where they go, not how.
        env::set(&window, qhReduceMotion, true);
        SettingsModalView::Inputs inputs;
        inputs.clock = &clock;
        inputs.menuBar = &menuBar;
        inputs.panes = [this](SettingsTab) -> QWidget * {
            auto *pane = new QWidget;
            auto *column = new QVBoxLayout(pane);
            column->setSpacing(0);
            column->addSpacing(1000);
            microphone = row(pane, SettingsAnchor::Microphone);
            column->addWidget(microphone);
            column->addSpacing(960);
            languages = row(pane, SettingsAnchor::Languages);
            column->addWidget(languages);
            column->addSpacing(1000);
            return pane;
        };
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new SettingsModalView(SettingsTab::General, inputs);
        layout->addWidget(view);
        window.show();
    }

    QWidget *row(QWidget *pane, SettingsAnchor anchor)
    {
        auto *widget = new QWidget(pane);
        widget->setFixedHeight(40);
        new SettingsAnchorGlow(widget, anchor, menuBar, clock);
        return widget;
    }

    int scrolled() const { return view->scrollArea()->verticalScrollBar()->value(); }

    // The scroll position that puts the row's middle in the middle of the viewport.
    int centred(const QWidget *row) const
    {
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        const int middle = row->mapTo(view->pane(), QPoint(0, row->height() / 2)).y();
        return std::clamp(middle - view->scrollArea()->viewport()->height() / 2, bar->minimum(), bar->maximum());
    }
};

} // namespace

class tst_SettingsModalReveal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFocusedRowComesToTheMiddleAndTheFocusIsClearedAfter();
    void aFocusReplacedBeforeItsScrollStillScrollsToItsRow();
    void aFocusWithoutItsRowHereIsStillCleared();
};

void tst_SettingsModalReveal::theFocusedRowComesToTheMiddleAndTheFocusIsClearedAfter()
{
    Scene s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QVERIFY(s.centred(s.microphone) > 0);

    s.menuBar.setSettingsFocus(SettingsAnchor::Microphone);
    s.clock.advance(149ms);
    QCOMPARE(s.scrolled(), 0);
    s.clock.advance(1ms);
    QCOMPARE(s.scrolled(), s.centred(s.microphone));

    s.clock.advance(2999ms);
    QCOMPARE(s.menuBar.settingsFocus(), std::optional<SettingsAnchor>(SettingsAnchor::Microphone));
    s.clock.advance(1ms);
    QCOMPARE(s.menuBar.settingsFocus(), std::nullopt);
}

void tst_SettingsModalReveal::aFocusReplacedBeforeItsScrollStillScrollsToItsRow()
{
    Scene s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QVERIFY(s.centred(s.microphone) != s.centred(s.languages));

    s.menuBar.setSettingsFocus(SettingsAnchor::Microphone);
    s.clock.advance(50ms);
    s.menuBar.setSettingsFocus(SettingsAnchor::Languages);
    // The replaced focus's wait ends there and then: its row is scrolled to at once.
    QCOMPARE(s.scrolled(), s.centred(s.microphone));
    s.clock.advance(150ms);
    QCOMPARE(s.scrolled(), s.centred(s.languages));

    // The first focus's clearing would have come now; the newer focus stays for its own 3 s.
    s.clock.advance(2900ms);
    QCOMPARE(s.menuBar.settingsFocus(), std::optional<SettingsAnchor>(SettingsAnchor::Languages));
    s.clock.advance(100ms);
    QCOMPARE(s.menuBar.settingsFocus(), std::nullopt);
}

void tst_SettingsModalReveal::aFocusWithoutItsRowHereIsStillCleared()
{
    Scene s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    delete s.languages.data();

    s.menuBar.setSettingsFocus(SettingsAnchor::Languages);
    s.clock.advance(150ms);
    QCOMPARE(s.scrolled(), 0);
    s.clock.advance(3s);
    QCOMPARE(s.menuBar.settingsFocus(), std::nullopt);
}

QTEST_MAIN(tst_SettingsModalReveal)
#include "tst_SettingsModalReveal.moc"
