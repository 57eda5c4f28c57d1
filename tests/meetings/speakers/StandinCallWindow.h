#pragma once

// The stand-in call window of the speaker tests (standin_call.cpp), started and found on the
// accessibility bus, and the call it stands for.
#include "platform/atspi/AtspiSpeakerTree.h"

#include <QProcess>
#include <QTest>

#include <optional>

namespace qh::test {

// Starts the window with `arguments` and waits for its "ready"; its process id, or -1.
inline qint32 startStandinCall(QProcess &process, const QStringList &arguments)
{
    process.start(QStringLiteral(QUILLHAVEN_STANDIN_CALL), arguments);
    if (!process.waitForStarted(5000))
        return -1;
    QByteArray output;
    if (!QTest::qWaitFor([&] {
            process.waitForReadyRead(50);
            output += process.readAllStandardOutput();
            return output.contains("ready");
        }, 15000))
        return -1;
    return qint32(process.processId());
}

// The call detection reports for a stand-in window run as "zoom", confirmed active.
inline MeetingSpeakerCall zoomCall(qint32 pid = 42, const QString &context = QStringLiteral("42:1:1"))
{
    MeetingSpeakerCall call;
    call.bundleID = QStringLiteral("zoom");
    call.service = MeetingService::Zoom;
    call.mainPID = pid;
    call.contextID = context;
    call.confirmedActive = true;
    call.episode = 1;
    return call;
}

// The window's call context as detection names it ("pid:window:window"), once AT-SPI shows the
// process with its one window.
inline std::optional<QString> standinCallContext(AtspiSpeakerTree &tree, qint32 pid)
{
    std::optional<QString> context;
    (void)QTest::qWaitFor([&] {
        const auto app = tree.application(pid, 1.0);
        const auto windows = app ? tree.windows(*app, 1.0) : SpeakerAXTree::Value{};
        if (!windows.elements || windows.elements->size() != 1)
            return false;
        const QString hash = QString::number(tree.hash(windows.elements->front()));
        context = QString::number(pid) + QLatin1Char(':') + hash + QLatin1Char(':') + hash;
        return true;
    }, 20000);
    return context;
}

} // namespace qh::test
