/*
 * Checks the arithmetic that places a panel on a screen and the table that turns key chords into
 * edit actions. origin() makes a frame from an anchor and a size, fit() moves an existing frame
 * onto a screen, and flip() converts between Qt's downward y and the upward y that origin() works
 * in. Expected frames are written out in the data rows, so a changed gap or tie rule shows up as a
 * named row.
 */
#include "scratchpad/session/ScratchpadPanelKeys.h"
#include "scratchpad/session/ScratchpadPlacement.h"

#include <QTest>

using namespace qh;
using Origin = ScratchpadPlacement::Origin;
using Edge = ScratchpadPlacement::WidgetEdge;
using Action = ScratchpadPanelKeys::EditAction;

Q_DECLARE_METATYPE(qh::ScratchpadPlacement::Origin)
Q_DECLARE_METATYPE(std::optional<QRectF>)

class tst_ScratchpadPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Screen coordinates grow upwards from the bottom left.
    void origin_data()
    {
        QTest::addColumn<Origin>("anchor");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<QRectF>("frame");
        // A null visible rectangle, as two of the rows pass, means that no screen is known and the
        // frame is not clamped.
        const QRectF laptop(0, 0, 1440, 875);
        QTest::newRow("pointer hangs down and right") << Origin::pointer({500, 800}) << QSizeF(400, 300) << laptop << QRectF(500, 500, 400, 300);
        // Unclamped this would be (1300, -100); x is held at 1440 - 400 = 1040 and y at 0.
        QTest::newRow("pointer near the corner is clamped") << Origin::pointer({1300, 200}) << QSizeF(400, 300) << laptop
                                                            << QRectF(1040, 0, 400, 300);
        // Centred on the widget with a gap of 8: x is 740 - 200 = 540 and y is 10 + 30 + 8 = 48.
        // Beside a widget on the left or right the centring is in y, 440 - 150 = 290.
        QTest::newRow("widget at the bottom, no screen") << Origin::widget({700, 10, 80, 30}, Edge::Bottom) << QSizeF(400, 300) << QRectF()
                                                         << QRectF(540, 48, 400, 300);
        QTest::newRow("widget on the left") << Origin::widget({0, 400, 30, 80}, Edge::Left) << QSizeF(400, 300) << laptop
                                            << QRectF(38, 290, 400, 300);
        QTest::newRow("widget on the right") << Origin::widget({1410, 400, 30, 80}, Edge::Right) << QSizeF(400, 300) << laptop
                                             << QRectF(1002, 290, 400, 300);
        // The frame's top left lands 100 to the left of the point and 18 above it: x is 600 - 100,
        // and the top edge is 418 + 300 = 718.
        QTest::newRow("detached tab") << Origin::detached({600, 700}) << QSizeF(400, 300) << QRectF() << QRectF(500, 418, 400, 300);
        // The height is cut from 1000 to the screen's 875, and the frame starts at the screen's
        // bottom.
        QTest::newRow("taller than the screen") << Origin::pointer({100, 500}) << QSizeF(400, 1000) << laptop << QRectF(100, 0, 400, 875);
        QTest::newRow("screen not at the origin") << Origin::pointer({-50, 900}) << QSizeF(500, 420) << QRectF(1440, 0, 1920, 1050)
                                                  << QRectF(1440, 480, 500, 420);
    }
    void origin()
    {
        QFETCH(Origin, anchor);
        QFETCH(QSizeF, size);
        QFETCH(QRectF, visible);
        QFETCH(QRectF, frame);
        QCOMPARE(ScratchpadPlacement::origin(anchor, size, visible), frame);
    }

    void fit_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QList<QRectF>>("screens");
        QTest::addColumn<std::optional<QRectF>>("fallback");
        QTest::addColumn<QRectF>("fitted");
        const QRectF left(0, 0, 1000, 800), right(1000, 0, 1000, 800);
        QTest::newRow("inside one screen") << QRectF(100, 100, 300, 200) << QList<QRectF>{left, right} << std::optional<QRectF>()
                                           << QRectF(100, 100, 300, 200);
        // The frame spans x 900 to 1200, so 100 lies on the left screen and 200 on the right. The
        // right one wins, and x moves to its edge at 1000.
        QTest::newRow("straddling: the larger overlap") << QRectF(900, 100, 300, 200) << QList<QRectF>{left, right}
                                                        << std::optional<QRectF>() << QRectF(1000, 100, 300, 200);
        // Both overlaps are 150 wide, so list order decides. On the left screen x becomes 1000 -
        // 300 = 700.
        QTest::newRow("straddling evenly: the earlier screen") << QRectF(850, 100, 300, 200) << QList<QRectF>{left, right}
                                                               << std::optional<QRectF>() << QRectF(700, 100, 300, 200);
        // The right screen is listed first here, so the result shows that list order and not
        // position picks it: x is 2000 - 300 = 1700.
        QTest::newRow("on no screen: the first") << QRectF(5000, 5000, 300, 200) << QList<QRectF>{right, left} << std::optional<QRectF>()
                                                 << QRectF(1700, 600, 300, 200);
        QTest::newRow("on no screen: the fallback") << QRectF(5000, 5000, 300, 200) << QList<QRectF>{right, left}
                                                    << std::optional<QRectF>(left) << QRectF(700, 600, 300, 200);
        QTest::newRow("no screens") << QRectF(5000, 5000, 300, 200) << QList<QRectF>{} << std::optional<QRectF>()
                                    << QRectF(5000, 5000, 300, 200);
    }
    void fit()
    {
        QFETCH(QRectF, frame);
        QFETCH(QList<QRectF>, screens);
        QFETCH(std::optional<QRectF>, fallback);
        QFETCH(QRectF, fitted);
        QCOMPARE(ScratchpadPlacement::fit(frame, screens, fallback), fitted);
    }

    // A pointer placement done in Qt's coordinates through flip() lands where the y-up rule says.
    void flipRoundTrip()
    {
        const qreal mainBottom = 900; // a 1440x900 main screen at (0, 0)
        const QRectF availableQt(0, 25, 1440, 875); // a top panel of 25 px
        const QPointF pointerQt(500, 100);
        // flip() measures from the main screen's bottom: 900 - (25 + 875) = 0 for the area and 900
        // - 100 = 800 for the pointer. The frame then hangs down to y 500 and flips back to 900 -
        // 500 - 300 = 100.
        const QRectF visible = ScratchpadPlacement::flip(availableQt, mainBottom);
        QCOMPARE(visible, QRectF(0, 0, 1440, 875));
        const QRectF up = ScratchpadPlacement::origin(Origin::pointer(ScratchpadPlacement::flip(pointerQt, mainBottom)), {400, 300}, visible);
        QCOMPARE(ScratchpadPlacement::flip(up, mainBottom), QRectF(500, 100, 400, 300)); // top-left at the pointer
        // Flipping twice gives the start again, so one function serves both directions.
        QCOMPARE(ScratchpadPlacement::flip(ScratchpadPlacement::flip(up, mainBottom), mainBottom), up);
    }

    void editAction_data()
    {
        // The action and the swallowing are separate answers: a chord without an action can still
        // be kept from going further. Ctrl+Shift+V gives None and true, Ctrl+Q gives None and
        // false.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("swallowed");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
        QTest::newRow("ctrl x") << ctrl << "x" << int(Action::Cut) << true;
        QTest::newRow("ctrl c") << ctrl << "c" << int(Action::Copy) << true;
        QTest::newRow("ctrl v") << ctrl << "v" << int(Action::Paste) << true;
        QTest::newRow("ctrl a") << ctrl << "a" << int(Action::SelectAll) << true;
        QTest::newRow("ctrl f") << ctrl << "f" << int(Action::Find) << true;
        QTest::newRow("ctrl alt shift v") << (ctrl | alt | shift) << "v" << int(Action::PasteAsPlainText) << true;
        QTest::newRow("ctrl shift v is swallowed") << (ctrl | shift) << "v" << int(Action::None) << true;
        QTest::newRow("keypad flag ignored") << (ctrl | int(Qt::KeypadModifier)) << "c" << int(Action::Copy) << true;
        QTest::newRow("ctrl q reaches the application") << ctrl << "q" << int(Action::None) << false;
        QTest::newRow("ctrl comma reaches the application") << ctrl << "," << int(Action::None) << false;
        QTest::newRow("ctrl without characters") << ctrl << "" << int(Action::None) << true;
        QTest::newRow("plain v") << 0 << "v" << int(Action::None) << false;
        QTest::newRow("alt v") << alt << "v" << int(Action::None) << false;
    }
    void editAction()
    {
        QFETCH(int, modifiers);
        QFETCH(QString, characters);
        QFETCH(int, action);
        QFETCH(bool, swallowed);
        const auto m = Qt::KeyboardModifiers(modifiers);
        QCOMPARE(int(ScratchpadPanelKeys::editAction(m, characters)), action);
        QCOMPARE(ScratchpadPanelKeys::swallowsUnhandled(m, characters), swallowed);
    }
};

// No application object is created, so the code under test must not need screens, widgets or an
// event loop.
QTEST_APPLESS_MAIN(tst_ScratchpadPlacement)
#include "tst_ScratchpadPlacement.moc"
