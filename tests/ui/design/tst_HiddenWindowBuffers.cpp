#include "ui/design/QHDesignEnvironment.h"
#include "ui/design/overlays/HiddenWindowBuffers.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace qh;

namespace {

// A window of one colour, so that its pixels in the buffer tell whether it was drawn.
class FilledWindow final : public QWidget {
public:
    explicit FilledWindow(Qt::WindowFlags flags = {}) : QWidget(nullptr, flags) { resize(160, 120); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), QColor(20, 140, 60));
    }
};

// The pixels the window is drawn into, as the toolkit holds them for the screen.
QImage bufferOf(QWidget &window)
{
    QBackingStore *store = window.backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? *static_cast<QImage *>(device) : QImage();
}

bool shownAndDrawn(FilledWindow &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    return QTest::qWaitFor([&] {
        const QImage buffer = bufferOf(window);
        return !buffer.isNull() && buffer.pixelColor(buffer.width() / 2, buffer.height() / 2) == QColor(20, 140, 60);
    });
}

} // namespace

class tst_HiddenWindowBuffers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(QHDesignEnvironment::exists()); }

    // The application's own hide gives the buffer back once the event loop runs; a window shown
    // again at once, a window that stays up while a child goes, keep theirs.
    void hiddenWindowsGiveTheirBufferBack_data()
    {
        QTest::addColumn<Qt::WindowFlags>("flags");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("released");
        const Qt::WindowFlags panel = Qt::Tool | Qt::FramelessWindowHint;
        QTest::newRow("window hidden") << Qt::WindowFlags() << "hide" << true;
        QTest::newRow("panel hidden") << panel << "hide" << true;
        QTest::newRow("tooltip hidden") << Qt::WindowFlags(Qt::ToolTip) << "hide" << true;
        QTest::newRow("panel closed") << panel << "close" << true;
        QTest::newRow("hidden and shown at once") << panel << "hide and show" << false;
        QTest::newRow("a child hidden") << panel << "hide child" << false;
    }
    void hiddenWindowsGiveTheirBufferBack()
    {
        QFETCH(Qt::WindowFlags, flags);
        QFETCH(QString, what);
        QFETCH(bool, released);
        FilledWindow window(flags);
        auto *child = new QWidget(&window);
        child->setGeometry(10, 10, 40, 30);
        QVERIFY(shownAndDrawn(window));
        const QSize drawn = bufferOf(window).size();
        QVERIFY(!drawn.isEmpty());

        if (what == QLatin1String("hide") || what == QLatin1String("hide and show"))
            window.hide();
        if (what == QLatin1String("close"))
            window.close();
        if (what == QLatin1String("hide and show"))
            window.show();
        if (what == QLatin1String("hide child"))
            child->hide();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        QCOMPARE(bufferOf(window).isNull(), released);
        QCOMPARE(window.backingStore()->size().isEmpty(), released);
        if (!released)
            QCOMPARE(bufferOf(window).size(), drawn);
    }

    // Shown again, the window is drawn whole before its pixels reach the screen, at its full
    // size, as often as it comes back.
    void shownAgainIsDrawnWhole()
    {
        FilledWindow window(Qt::Tool | Qt::FramelessWindowHint);
        QVERIFY(shownAndDrawn(window));
        const QSize drawn = bufferOf(window).size();
        for (int round = 0; round < 2; ++round) {
            window.hide();
            QTRY_VERIFY(bufferOf(window).isNull());
            const int paints = window.paints;
            QVERIFY(shownAndDrawn(window));
            QVERIFY(window.paints > paints);
            QCOMPARE(bufferOf(window).size(), drawn);
        }
        // Resized while hidden: the new buffer has the new size.
        window.hide();
        QTRY_VERIFY(bufferOf(window).isNull());
        window.resize(200, 90);
        QVERIFY(shownAndDrawn(window));
        QCOMPARE(bufferOf(window).size(), QSize(200, 90) * window.devicePixelRatio());
    }

    // Asked directly, a visible window keeps its buffer.
    void aVisibleWindowKeepsItsBuffer()
    {
        FilledWindow window;
        QVERIFY(shownAndDrawn(window));
        HiddenWindowBuffers::release(&window);
        HiddenWindowBuffers::release(nullptr);
        QVERIFY(!bufferOf(window).isNull());
    }
};

QTEST_MAIN(tst_HiddenWindowBuffers)
#include "tst_HiddenWindowBuffers.moc"
