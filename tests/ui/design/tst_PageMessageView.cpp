#include "ui/design/tokens/Environment.h"
#include "ui/design/lists/PageMessageView.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHSurfaces.h"

#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// Scripted answers of the desktop, counting what was asked.
struct FakeAccess final : AccessibilityAccess {
    // Unset is a third answer beside on and off; the "no launcher" row uses it.
    std::optional<bool> enabled;
    bool enableWorks = false;
    bool settingsOpen = false;
    int enables = 0;
    int opens = 0;
    std::optional<bool> isEnabled() override { return enabled; }
    // Success also flips the stored state, so a later isEnabled() agrees with it; a refusal leaves
    // the state as it was.
    bool enable() override
    {
        ++enables;
        if (enableWorks)
            enabled = true;
        return enableWorks;
    }
    bool openSettings() override
    {
        ++opens;
        return settingsOpen;
    }
};

} // namespace

class tst_PageMessageView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void button_data()
    {
        QTest::addColumn<bool>("withTitle");
        QTest::addColumn<bool>("withAction");
        QTest::newRow("both") << true << true;
        QTest::newRow("title only") << true << false;
        QTest::newRow("action only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void button()
    {
        QFETCH(bool, withTitle);
        QFETCH(bool, withAction);
        int pressed = 0;
        // The handler writes to pressed by reference, so the counter is declared before the view
        // and outlives it. Without an action the view gets an empty std::function.
        PageMessageView view(QHIconName::search, QStringLiteral("No results"), QStringLiteral("No meeting matches your search."),
                             withTitle ? std::optional<QString>(QStringLiteral("Retry")) : std::nullopt,
                             withAction ? std::function<void()>([&] { ++pressed; }) : nullptr);
        env::set(&view, qhStaticRendering, true);
        // A title without an action, or an action without a title, gives no button: only the
        // "both" row goes on to the click.
        QCOMPARE(view.actionButton() != nullptr, withTitle && withAction);
        QCOMPARE(view.emptyState()->action() != nullptr, withTitle && withAction);
        if (!view.actionButton())
            return;
        view.resize(600, view.heightForWidth(600));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(view.actionButton()->buttonStyle(),
                 (QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md, QHButtonStyle::Shape::rounded}));
        QTest::mouseClick(view.actionButton(), Qt::LeftButton);
        QCOMPARE(pressed, 1);
    }

    void column_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::newRow("narrow window") << 300 << 300;
        // The column stops growing at 420 and is centred: at 1000 wide its left edge is (1000 -
        // 420) / 2 = 290. At 300 it fills the width and starts at 0.
        QTest::newRow("wide window") << 1000 << 420;
    }
    void column()
    {
        QFETCH(int, width);
        QFETCH(int, column);
        PageMessageView view(QHIconName::search, QStringLiteral("No results"), QStringLiteral("No meeting matches your search."));
        view.resize(width, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect state = view.emptyState()->geometry();
        QCOMPARE(state.width(), column);
        QCOMPARE(state.left(), (width - column) / 2);
        QCOMPARE(state.top(), 48);
        // The height follows from the column's width, not the window's, plus 48 above and 48
        // below.
        QCOMPARE(view.heightForWidth(width), view.emptyState()->heightForWidth(column) + 96);
    }

    void requestAccess_data()
    {
        QTest::addColumn<std::optional<bool>>("enabled");
        QTest::addColumn<bool>("enableWorks");
        QTest::addColumn<bool>("settingsOpen");
        QTest::addColumn<int>("enables");
        QTest::addColumn<int>("opens");
        QTest::addColumn<QString>("guidance"); // empty: none
        const QString opened = QStringLiteral("Your desktop opened its accessibility settings. Turn on assistive "
                                              "technologies there, then come back.");
        const QString failed = QStringLiteral("Quillhaven couldn\u2019t turn on assistive technologies. Turn them on in "
                                              "your desktop\u2019s accessibility settings, then come back.");
        // Settings would open here if asked, so the zero counts show that neither request is made.
        QTest::newRow("already on: nothing opens") << std::optional<bool>(true) << false << true << 0 << 0 << QString();
        QTest::newRow("switched on") << std::optional<bool>(false) << true << true << 1 << 0 << QString();
        QTest::newRow("refused, settings open") << std::optional<bool>(false) << false << true << 1 << 1 << opened;
        QTest::newRow("refused, no settings program") << std::optional<bool>(false) << false << false << 1 << 1 << failed;
        // An unknown state is still worth one attempt to enable before the settings are tried.
        QTest::newRow("no launcher, no settings program") << std::optional<bool>() << false << false << 1 << 1 << failed;
    }
    void requestAccess()
    {
        QFETCH(std::optional<bool>, enabled);
        QFETCH(bool, enableWorks);
        QFETCH(bool, settingsOpen);
        QFETCH(int, enables);
        QFETCH(int, opens);
        QFETCH(QString, guidance);
        FakeAccess access;
        access.enabled = enabled;
        access.enableWorks = enableWorks;
        access.settingsOpen = settingsOpen;
        const std::optional<QString> result = requestAccessibilityAccess(access);
        QCOMPARE(result.value_or(QString()), guidance);
        // value_or() above makes a missing result look like an empty text; this tells them apart.
        QCOMPARE(result.has_value(), !guidance.isEmpty());
        QCOMPARE(access.enables, enables);
        QCOMPARE(access.opens, opens);
    }
};

QTEST_MAIN(tst_PageMessageView)
#include "tst_PageMessageView.moc"
