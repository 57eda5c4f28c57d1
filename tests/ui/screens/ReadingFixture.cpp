// Screens with faults for tst_ScreenReading to find, shown by the same host as the catalogue's
// screens: two icon buttons side by side, one named "Close", one with no name at all; and two
// drawn rows that each paint the recovered mark, one whose name says it and one whose does not.

#include "ReadingHost.h"

#include "ui/design/QHDesignEnvironment.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/screens/ScreenBackdrop.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace qh;

namespace {

// A row drawn as the history's rows are: one button for assistive technology, its time, its
// text and the recovered mark painted into it.
class MarkedRow final : public QWidget {
public:
    explicit MarkedRow(const QString &name)
    {
        setAccessibleName(name);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(QPointF(8, 24), QStringLiteral("9:41am"));
        QHIcon::paintMark(painter, QRectF(64, 13, 14, 14), QHIconName::rotateCcw, Qt::darkGray, QStringLiteral("Recovered"));
        painter.drawText(QPointF(90, 24), QStringLiteral("Can you send me the slides?"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QHDesignEnvironment::install();
    ScreenCatalogue catalogue;
    catalogue.add(QStringLiteral("fixture-icon-buttons"), QSize(200, 80), [](ScreenContext &) -> QWidget * {
        auto *page = new ScreenBackdrop();
        auto *row = new QHBoxLayout(page);
        row->addWidget(new QHIconButton(QHIconName::x, QStringLiteral("Close"), {}, page));
        row->addWidget(new QHIconButton(QHIconName::trash, QString(), {}, page));
        return page;
    });
    catalogue.add(QStringLiteral("fixture-row-marks"), QSize(320, 120), [](ScreenContext &) -> QWidget * {
        auto *page = new ScreenBackdrop();
        auto *column = new QVBoxLayout(page);
        column->addWidget(new MarkedRow(QStringLiteral("Transcript, 9:41am, Recovered")));
        column->addWidget(new MarkedRow(QStringLiteral("Transcript, 9:41am")));
        return page;
    });
    std::vector<const Screen *> screens;
    for (const Screen &screen : catalogue.screens())
        screens.push_back(&screen);
    return hostScreensForReading(screens);
}
