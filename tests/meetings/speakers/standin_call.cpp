// A stand-in call window for the speaker tests: one participant tile per "--tile NAME" (a group
// titled with the name); "--tile NAME:active" also shows the active-speaker label on that tile,
// as a call application does for whoever is talking; "--app-id ID" names the application (its
// window class), as a conferencing application's would be. Prints "ready" once the window is shown.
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
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--app-id"))
            QCoreApplication::setApplicationName(arguments[++i]);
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
        ++n;
    }
    window.resize(600, 400);
    window.show();
    QTimer::singleShot(200, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
