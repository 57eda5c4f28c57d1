// A screen with a fault for tst_ScreenReading to find: two icon buttons side by side, one named
// "Close", one with no name at all, shown by the same host as the catalogue's screens.

#include "ReadingHost.h"

#include "ui/design/QHDesignEnvironment.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/screens/ScreenBackdrop.h"

#include <QApplication>
#include <QHBoxLayout>

using namespace qh;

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
    std::vector<const Screen *> screens;
    for (const Screen &screen : catalogue.screens())
        screens.push_back(&screen);
    return hostScreensForReading(screens);
}
