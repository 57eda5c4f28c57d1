#pragma once

#include "meetings/detection/MeetingCandidate.h"

#include <QProcess>
#include <QTest>

#include <memory>

// Starts the stand-in call application and waits for its "ready" line; the call detection
// names for a conferencing application.
namespace qh::test {

// A conferencing application's call as detection names it: it holds the microphone.
inline MeetingCandidate callCandidate(const QString &bundleID, MeetingCatalog::Service service, qint32 pid)
{
    MeetingCandidate c;
    c.bundleID = bundleID;
    c.kind = MeetingCatalog::Kind::Conferencing;
    c.service = service;
    c.mainPID = pid;
    c.isRunningInput = true;
    c.episode = 1;
    return c;
}

struct CallApp {
    std::unique_ptr<QProcess> process;

    static CallApp start(const QStringList &arguments)
    {
        CallApp app;
        app.process = std::make_unique<QProcess>();
        app.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.process->start(QStringLiteral(QUILLHAVEN_TEST_CALLAPP), arguments);
        if (!app.process->waitForStarted(10000))
            return app;
        for (int i = 0; i < 100 && !app.process->canReadLine(); ++i)
            app.process->waitForReadyRead(200);
        if (!app.process->readLine().startsWith("ready"))
            app.process->kill();
        return app;
    }

    bool running() const { return process && process->state() == QProcess::Running; }
    qint32 pid() const { return qint32(process->processId()); }

    // Sends one command and waits for its acknowledgement.
    bool command(const QByteArray &line)
    {
        process->write(line + '\n');
        for (int i = 0; i < 100 && !process->canReadLine(); ++i)
            process->waitForReadyRead(200);
        return process->readLine().startsWith("done");
    }

    ~CallApp()
    {
        if (running()) {
            process->write("quit\n");
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }
    CallApp() = default;
    CallApp(CallApp &&) = default;
};

} // namespace qh::test
