#include "ReadingHost.h"
#include "StageFrame.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHIcon.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace qh {

namespace {

// The reader's lines on standard input: each one moves on to the next screen.
class ReaderLines : public QObject {
public:
    ReaderLines()
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { read(); });
    }

    // Runs the event loop (so the screen answers the reader) until the reader's next line;
    // false when its input ended instead.
    bool waitForLine()
    {
        while (m_lines == 0 && !m_ended) {
            QEventLoop loop;
            m_wake = &loop;
            loop.exec();
            m_wake = nullptr;
        }
        if (m_lines == 0)
            return false;
        --m_lines;
        return true;
    }

private:
    void read()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_ended = true;
            m_notifier.setEnabled(false);
        } else {
            for (ssize_t i = 0; i < n; ++i)
                m_lines += buffer[i] == '\n' ? 1 : 0;
        }
        if (m_wake && (m_lines > 0 || m_ended))
            m_wake->quit();
    }

    QSocketNotifier m_notifier;
    QEventLoop *m_wake = nullptr;
    int m_lines = 0;
    bool m_ended = false;
};

// The widget whose paint event runs now: a widget under an effect (a fade) paints into a picture
// of its own, so the painter's device does not name it.
class PaintingWidget : public QObject {
public:
    PaintingWidget() { qApp->installEventFilter(this); }
    ~PaintingWidget() override { qApp->removeEventFilter(this); }
    QWidget *now() const { return m_now; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            m_now = static_cast<QWidget *>(watched);
        return false;
    }

private:
    QPointer<QWidget> m_now;
};

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int hostScreensForReading(const std::vector<const Screen *> &screens)
{
    // Final frames only, as in the pictures: a reader walking a screen mid-animation would read
    // a state no picture shows.
    env::setApplicationValue(qhStaticRendering, true);
    // The marks each screen paints, where a reader finds them on the screen: "mark X Y WORDS",
    // before the screen is named shown. Only those left in sight: a mark painted under a card
    // that covers it, or before the screen took its place, is not on the screen.
    struct Painted {
        QPointer<QWidget> widget;
        QPoint centre; // in the widget
        QString spokenAs;
    };
    QList<Painted> marks;
    PaintingWidget painting;
    QHIcon::watchMarks([&marks, &painting](QPaintDevice *device, const QRectF &frame, const QString &spokenAs) {
        QWidget *widget = dynamic_cast<QWidget *>(device);
        if (!widget)
            widget = painting.now();
        if (widget)
            marks.append({widget, frame.center().toPoint(), spokenAs});
    });
    const auto inSight = [](const Painted &mark) -> std::optional<QPoint> {
        if (!mark.widget || !mark.widget->isVisible() || !mark.widget->rect().contains(mark.centre))
            return std::nullopt;
        const QPoint global = mark.widget->mapToGlobal(mark.centre);
        QWidget *top = QApplication::widgetAt(global);
        if (top != mark.widget && !mark.widget->isAncestorOf(top))
            return std::nullopt;
        return global;
    };
    ReaderLines reader;
    int status = 0;
    for (const Screen *screen : screens) {
        // Only what this screen's windows draw.
        marks.clear();
        QCursor::setPos(-10000, -10000);
        QCoreApplication::processEvents();
        QSet<QWidget *> shownBefore;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                shownBefore.insert(w);
        }
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, true, clock);
        auto frame = std::make_unique<StageFrame>();
        frame->setWindowTitle(screen->name);
        (new AppAppearanceAnchor(frame.get()))->setChoice(AppAppearance::light);
        frame->resize(screen->size);
        QWidget *root = screen->build(context);
        root->setParent(frame.get());
        root->setGeometry(QRect(QPoint(), screen->size));
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get())) {
            say(QStringLiteral("failed %1: the window was never exposed").arg(screen->name));
            status = 1;
        }
        for (const auto &step : context.takeShownSteps())
            step();
        QCoreApplication::processEvents();
        env::set(frame.get(), qhStaticRendering, false);
        env::set(frame.get(), qhStaticRendering, true);
        QCoreApplication::processEvents();
        for (const QString &failure : context.failures())
            say(QStringLiteral("failed %1: %2").arg(screen->name, failure));
        // Painted once more as the reader finds them.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!shownBefore.contains(w) && w->isVisible())
                w->repaint();
        }
        QStringList told;
        for (const Painted &mark : std::as_const(marks)) {
            if (const auto at = inSight(mark)) {
                const QString line = QStringLiteral("mark %1 %2 %3").arg(at->x()).arg(at->y()).arg(mark.spokenAs);
                if (!told.contains(line))
                    told << line;
            }
        }
        for (const QString &line : std::as_const(told))
            say(line);
        say(QStringLiteral("shown %1").arg(screen->name));
        const bool goOn = reader.waitForLine();
        frame.reset();
        // The windows the screen showed (menus, popovers, panels) go with it; hidden, not
        // closed, since some are shared and live on.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!shownBefore.contains(w) && w->isVisible())
                w->hide();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (!goOn) {
            QHIcon::watchMarks({});
            return status;
        }
    }
    say(QStringLiteral("done"));
    reader.waitForLine();
    QHIcon::watchMarks({});
    return status;
}

} // namespace qh
