// A stand-in for a dictation that dies mid-recording: begins a journal, raises its privacy,
// writes part of a WAVE file and kills itself without any cleanup.
#include "dictation/recovery/RecordingJournalStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QUuid id = QUuid::fromString(QString::fromLatin1(argv[2]));
    const int sampleBytes = QByteArray(argv[3]).toInt();

    qh::RecordingJournalStore store(directory);
    const QString audio = directory + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    if (!store.recordingID(audio))
        return 3;
    store.begin(*store.recordingID(audio), QDateTime::currentDateTimeUtc());
    store.update(id, [](qh::RecordingJournal &j) { j.raisePrivacy(qh::RecordingPrivacy::Recoverable); });
    QCoro::waitFor(store.flush());

    // A header whose sizes were never patched, as a recorder leaves it when it is killed.
    QFile file(audio);
    if (!file.open(QIODevice::WriteOnly))
        return 4;
    QByteArray header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0", 44);
    file.write(header);
    file.write(QByteArray(sampleBytes, '\x01'));
    file.flush();
    std::fflush(nullptr);
    std::raise(SIGKILL);
    return 0;
}
