#pragma once

#include "DictationHarness.h"

#include "modelgen/ModelGen.h"

#include <QTemporaryDir>

// What the system tests dictate with on the real application: a small generated model and the
// first five seconds of the speech sample.
struct SpokenDictationFiles {
    QTemporaryDir dir;
    QString model;
    QString clip;

    // Empty on success, else why not.
    QString make()
    {
        if (!dir.isValid())
            return QStringLiteral("no temporary folder");
        const auto spec = qh::modelgen::whisperPreset("test", true);
        if (!spec)
            return QStringLiteral("no generated model preset");
        model = dir.filePath(QStringLiteral("model.bin"));
        const auto written = qh::modelgen::writeWhisperModel(model.toStdString(), *spec);
        if (!written.ok)
            return QString::fromStdString(written.error);
        clip = dir.filePath(QStringLiteral("speech-5s.wav"));
        return qh::test::writeSpeechClip(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"), clip, 5.0);
    }

    // A fresh data folder with the model selected and English chosen: a language detected
    // afresh on the generated model's nonsense would make each run's length a lottery.
    QString prepare(qh::test::DictationHarness &harness) const
    {
        QString why = harness.prepare(model);
        if (why.isEmpty())
            why = harness.setDictationLanguages({QStringLiteral("en")});
        return why;
    }
};
