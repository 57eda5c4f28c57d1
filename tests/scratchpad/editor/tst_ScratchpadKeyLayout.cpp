// The editor's key commands on a real X server (scripts/test-env's Xvfb) whose keyboard layout
// has no Latin letters in its active group: the physical keys of Ctrl+B, Ctrl+I, Ctrl+U,
// Ctrl+Shift+C, Ctrl+Z and Ctrl+Shift+Z do what they do under a Latin layout, as a Russian user
// expects. The keys are pressed through XTest, so the events carry the layout's own keysyms.
#include "ScratchpadEditorTestSupport.h"

#include <QProcess>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

using namespace qh;
using namespace qh::test;

namespace {

struct DisplayCloser {
    void operator()(Display *d) const { XCloseDisplay(d); }
};

// X key codes of the physical keys (evdev + 8), the same in every layout.
constexpr unsigned keyControl = 37;
constexpr unsigned keyShift = 50;
constexpr unsigned keyB = 56;
constexpr unsigned keyI = 31;
constexpr unsigned keyU = 30;
constexpr unsigned keyC = 54;
constexpr unsigned keyZ = 52;

class XKeys {
public:
    XKeys()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    bool isOpen() const { return m_display != nullptr; }
    void press(unsigned key, bool control, bool shift)
    {
        Display *d = m_display.get();
        if (control)
            XTestFakeKeyEvent(d, keyControl, True, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d, keyShift, True, CurrentTime);
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d, keyShift, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(d, keyControl, False, CurrentTime);
        XSync(d, False);
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
};

bool setLayout(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
}

} // namespace

class tst_ScratchpadKeyLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test desktop's X server");
    }
    void cleanup() { setLayout({QStringLiteral("us")}); }

    void keyCommandsUnderACyrillicLayout_data()
    {
        QTest::addColumn<unsigned>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<qint64>("marks");
        QTest::newRow("Ctrl+B makes bold") << keyB << false << qint64(ScratchpadMarks::Bold);
        QTest::newRow("Ctrl+I makes italic") << keyI << false << qint64(ScratchpadMarks::Italic);
        QTest::newRow("Ctrl+U underlines") << keyU << false << qint64(ScratchpadMarks::Underline);
        QTest::newRow("Ctrl+Shift+C makes code") << keyC << true << qint64(ScratchpadMarks::Code);
    }

    void keyCommandsUnderACyrillicLayout()
    {
        QFETCH(unsigned, key);
        QFETCH(bool, shift);
        QFETCH(qint64, marks);
        XKeys keys;
        QVERIFY(keys.isOpen());
        // Russian first: the active group has Cyrillic letters only; the Latin ones are a group away.
        QVERIFY2(setLayout({QStringLiteral("-layout"), QStringLiteral("ru,us")}), "setxkbmap could not set the layout");

        ScratchpadTextView view;
        view.load({para("ab")});
        view.resize(400, 200);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());

        // The layout is in force: the B key alone types the Cyrillic letter it carries there.
        setCaret(view, 2);
        keys.press(keyB, false, false);
        QTRY_COMPARE(view.text(), QStringLiteral(u"ab\u0438"));

        const ScratchpadBlocks plain{para(QStringLiteral(u"ab\u0438"))};
        const ScratchpadBlocks marked{ScratchpadBlock::paragraph({{run("ab", marks), run(QStringLiteral(u"\u0438"))}})};
        // Each key's effect is awaited, then compared for a readable failure.
        setCaret(view, 2, 0);
        keys.press(key, true, shift);
        QTRY_VERIFY(view.blocks() == marked);
        QH_COMPARE_BLOCKS(view.blocks(), marked);

        // Undo and redo take the Z key the same way.
        keys.press(keyZ, true, false);
        QTRY_VERIFY(view.blocks() == plain);
        keys.press(keyZ, true, true);
        QTRY_VERIFY(view.blocks() == marked);
        QH_COMPARE_BLOCKS(view.blocks(), marked);
    }
};

QTEST_MAIN(tst_ScratchpadKeyLayout)
#include "tst_ScratchpadKeyLayout.moc"
