#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qh::test {

// The files a test case hands the application, written into a folder of the test case's own:
// the small generated Whisper model, clips cut from the speech sample, silence. Each writer
// returns empty on success, else why not, so a test states it with QCOMPARE(…, QString()).
class TestFiles {
public:
    // The recorded speech sample the clips are cut from (also played whole by some tests).
    static QString speechSample();

    // Makes the folder, checks the speech sample is there and writes the generated model.
    QString prepare();
    // The generated model ("model.bin"), once prepare() succeeded.
    QString model() const { return m_model; }
    // The first `seconds` of the speech sample as "speech-<seconds>s.wav"; written once, then
    // the same file again.
    QString writeSpeechClip(double seconds, QString *path);
    // `seconds` of silence as "silence.wav".
    QString writeSilence(int seconds, QString *path);
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_model;
};

} // namespace qh::test
