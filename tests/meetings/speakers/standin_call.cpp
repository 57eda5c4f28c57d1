// A stand-in call window for the speaker tests: one participant tile per "--tile NAME" (a group
// titled with the name); "--tile NAME:active" also shows the active-speaker label on that tile,
// as a call application does for whoever is talking; "--app-id ID" names the application (its
// window class), as a conferencing application's would be. "--churn MS" keeps the tree changing
// for the stress tests: every MS milliseconds the active-speaker label moves to the next tile and
// a guest tile comes or goes. Prints "ready" once the window is shown.
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Stand-in call"));
    auto *grid = new QGridLayout(&window);
    const QStringList arguments = app.arguments();
    int n = 0;
    int churnMs = 0;
    QList<QGroupBox *> tiles;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--app-id"))
            QCoreApplication::setApplicationName(arguments[++i]);
        else if (arguments[i] == QLatin1String("--churn"))
            churnMs = arguments[++i].toInt();
        if (arguments[i] != QLatin1String("--tile"))
            continue;
        const QString entry = arguments[++i];
        const bool active = entry.endsWith(QLatin1String(":active"));
        const QString name = active ? entry.left(entry.size() - 7) : entry;
        auto *tile = new QGroupBox(name);
        tile->setAccessibleName(name);
        if (active)
            tile->setAccessibleDescription(QStringLiteral("Active speaker: ") + name);
        auto *layout = new QVBoxLayout(tile);
        layout->addWidget(new QLabel(QStringLiteral("video")));
        grid->addWidget(tile, n / 3, n % 3);
        tiles << tile;
        ++n;
    }
    QTimer churn;
    QGroupBox *guest = nullptr;
    int turn = 0;
    QObject::connect(&churn, &QTimer::timeout, &window, [&] {
        ++turn;
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const bool active = i == turn % tiles.size();
            tiles[i]->setAccessibleDescription(active ? QStringLiteral("Active speaker: ") + tiles[i]->title() : QString());
        }
        if (guest) {
            delete guest;
            guest = nullptr;
        } else {
            guest = new QGroupBox(QStringLiteral("Guest %1").arg(turn));
            guest->setAccessibleName(guest->title());
            (new QVBoxLayout(guest))->addWidget(new QLabel(QStringLiteral("video")));
            grid->addWidget(guest, n / 3, n % 3);
        }
    });
    if (churnMs > 0)
        churn.start(churnMs);
    window.resize(600, 400);
    window.show();
    QTimer::singleShot(200, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
