#pragma once

// What the AI benchmarks share: the generator's "bench" instruct model (8 layers, 512 wide, F16:
// about 50 MB, its strings never end of themselves, so an answer runs to its token limit),
// written once per run, and the question they ask it.

#include "ai/contracts/MeetingAskContract.h"
#include "modelgen/LlamaModelGen.h"

#include <QTemporaryDir>
#include <QtGlobal>

namespace qh::bench {

inline const QString &instructModelPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench-instruct.gguf"));
        const auto written = modelgen::writeLlamaModel(p.toStdString(), *modelgen::llamaPreset("bench"));
        if (!written.ok)
            qFatal("%s", written.error.c_str());
        return p;
    }();
    return path;
}

inline MeetingAskWireRequest releaseQuestion()
{
    MeetingAskWireRequest r;
    r.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
    r.scope = QStringLiteral("meeting");
    r.today = QStringLiteral("2026-03-06");
    r.question = QStringLiteral("When does the release ship?");
    r.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}};
    MeetingAskWireRequest::Source source{QStringLiteral("m1"), QStringLiteral("2026-03-05"), QStringLiteral("Release"), {}};
    source.utterances = {{QStringLiteral("u1"), QStringLiteral("S1"), 5, QStringLiteral("Ana ships the release on Friday.")},
                         {QStringLiteral("u2"), QStringLiteral("S0"), 9, QStringLiteral("Ben writes the notes.")},
                         {QStringLiteral("u3"), QStringLiteral("S1"), 14, QStringLiteral("We meet again on Monday.")}};
    r.sources = {source};
    return r;
}

} // namespace qh::bench
