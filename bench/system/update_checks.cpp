// The checks of a downloaded update (size, SHA-256, the minisign signature over the archive's
// BLAKE2b hash) against a bare SHA-256 pass over the same 200 MB archive. Goal: at most 1.8 times
// the bare pass.
#include "../../tests/system/UpdateTestSigning.h"
#include "system/updates/UpdatePackage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qh::updates;

namespace {

// Holds one signed archive for both benchmarks; the temporary directory is a member, so the
// archive stays on disk as long as the fixture does.
struct Fixture {
    QTemporaryDir dir;
    QString archive;
    UpdateCandidate candidate;
    // Kept after signing because the verifying benchmark needs the key that matches the
    // candidate's signature.
    TestSigner signer;

    Fixture()
    {
        archive = dir.filePath(QStringLiteral("Quillhaven-2.5.0.tar.gz"));
        QFile file(archive);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        QCryptographicHash sha(QCryptographicHash::Sha256);
        for (int i = 0; i < 200; ++i) {
            // Fills the block anew each round, as 262,144 words of 4 bytes, so no uninitialised
            // byte is written or hashed.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
            sha.addData(block);
        }
        // Closing flushes what QFile still buffers, which has to happen before the signer is given
        // the path.
        file.close();
        candidate = {QStringLiteral("2.5.0"), QUrl(QStringLiteral("https://x.org/Quillhaven-2.5.0.tar.gz")),
                     200ll << 20, sha.result().toHex(),
                     signer.sign(archive, QStringLiteral("version=2.5.0 file=Quillhaven-2.5.0.tar.gz"))};
    }
    static Fixture &shared()
    {
        // Built on the first call and reused after; both benchmarks call this ahead of their
        // loops, so writing and signing stay untimed.
        static Fixture fixture;
        return fixture;
    }
};

void BM_Sha256Only(benchmark::State &state)
{
    Fixture &f = Fixture::shared();
    for (auto _ : state) {
        // Opened anew each iteration, since hashing leaves the device at its end.
        QFile file(f.archive);
        file.open(QIODevice::ReadOnly);
        QCryptographicHash sha(QCryptographicHash::Sha256);
        sha.addData(&file);
        benchmark::DoNotOptimize(sha.result());
    }
    state.SetBytesProcessed(state.iterations() * (200ll << 20));
}
BENCHMARK(BM_Sha256Only)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Sha256AndSignature(benchmark::State &state)
{
    Fixture &f = Fixture::shared();
    for (auto _ : state) {
        // A result that tests true is a rejection, so a verified archive gives an empty one.
        const auto rejection = verifyUpdateArchive(f.archive, f.candidate, {f.signer.key()});
        if (rejection)
            state.SkipWithError("the archive did not verify");
        benchmark::DoNotOptimize(rejection);
    }
    state.SetBytesProcessed(state.iterations() * (200ll << 20));
}
BENCHMARK(BM_Sha256AndSignature)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
