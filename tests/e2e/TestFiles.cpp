#include "TestFiles.h"

#include "DictationHarness.h"

#include <QFileInfo>

namespace qh::test {

QString TestFiles::speechSample()
{
    return QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
}

QString TestFiles::prepare()
{
    if (!m_dir.isValid())
        return QStringLiteral("cannot make a temporary folder: %1").arg(m_dir.errorString());
    if (!QFileInfo::exists(speechSample()))
        return QStringLiteral("the speech sample %1 is missing").arg(speechSample());
    const QString model = m_dir.filePath(QStringLiteral("model.bin"));
    if (QString error = writeTestModel(model); !error.isEmpty())
        return error;
    m_model = model;
    return {};
}

QString TestFiles::writeSpeechClip(double seconds, QString *path)
{
    const QString clip = m_dir.filePath(QStringLiteral("speech-%1s.wav").arg(seconds));
    if (!QFileInfo::exists(clip))
        if (QString error = test::writeSpeechClip(speechSample(), clip, seconds); !error.isEmpty())
            return error;
    *path = clip;
    return {};
}

QString TestFiles::writeSilence(int seconds, QString *path)
{
    const QString silence = m_dir.filePath(QStringLiteral("silence.wav"));
    if (!test::writeSilence(silence, seconds))
        return QStringLiteral("cannot write %1").arg(silence);
    *path = silence;
    return {};
}

} // namespace qh::test
