#pragma once

#include "platform/pulse/PulseConnection.h"

#include <QProcess>
#include <QString>
#include <QTest>

#include <optional>

// Helpers for tests that run against the private PulseAudio server of scripts/test-env.
namespace qh::test {

inline QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The device ID of a source, found by name with pactl.
inline std::optional<uint32_t> sourceDeviceID(const QString &name)
{
    const QStringList lines = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split('\n');
    for (const QString &line : lines) {
        const QStringList fields = line.split('\t');
        if (fields.size() > 1 && fields[1] == name)
            return deviceIDFromPulseIndex(fields[0].toUInt());
    }
    return std::nullopt;
}

inline bool havePulse()
{
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER") || QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0;
}

} // namespace qh::test

// ENV_SERVICES tests fail, never skip, when the sound server is missing.
#define QH_REQUIRE_PULSE() \
    do { \
        if (!qh::test::havePulse()) \
            QFAIL("PulseAudio is not reachable: run the test under scripts/test-env"); \
    } while (0)
