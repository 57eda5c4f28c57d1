#pragma once

#include "speech/adapter/SpeechModelAdapter.h"

#include <QMap>
#include <QString>

#include "audio/StreamingVAD.h"

#include <memory>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

// Who spoke when, for a recorded meeting track. Our own diarizer behind the adapter's shape, so
// a neural one can replace it: speech stretches from voice activity are cut into windows, each
// window gets a spectral embedding (mean and spread of 13 MFCCs, normalised), windows are
// clustered agglomeratively (average linkage on cosine distance, stopping at `threshold`,
// within the speaker-count bounds) by their MFCC means and pitch measured from the track's own
// mean, and each speaker gets the centroid of its windows' embeddings.
// The track is read in pieces, never whole, and the coefficients of each 10 ms frame are
// computed once for all the windows that share it. At most kMaxClusteredWindows windows,
// spread evenly over the track, are clustered (in quadratic time, by nearest-neighbour chains);
// the others join the nearest cluster centroid, so an hour-long track stays fast and small.
// A plain object; its owner serialises its use.
class Diarizer {
public:
    struct Options {
        double threshold = 0.6;
        double stepRatio = 0.2; // window step as a fraction of the window
        int batchSize = 8;      // kept for the interface; windows are embedded one by one
        std::optional<int> minSpeakers;
        std::optional<int> maxSpeakers;
        bool operator==(const Options &) const = default;
    };
    struct Turn {
        QString speaker;
        double start = 0;
        double end = 0;
        bool operator==(const Turn &) const = default;
    };
    struct Output {
        std::vector<Turn> turns; // by start
        QMap<QString, std::vector<float>> centroids;
    };
    enum class Error { NotPrepared, ModelMissing, ReadFailed };
    // How diarize() fails: a sample source that could not be read gives its own error, as it
    // gave it, so the caller can still tell which file and which system error it was.
    struct Failure {
        Error kind = Error::ReadFailed;
        qh::Error source;
        bool operator==(Error other) const { return kind == other; }
    };

    // The pack's revision marker the folder must hold to count as complete.
    static inline const QString modelFolderName = QStringLiteral("speaker-diarization");

    using MakeVAD = std::function<std::unique_ptr<StreamingVAD>()>;
    // `makeVAD` absent: the bundled Silero model, else the energy detector.
    Diarizer(QString modelsDirectory, Options options, MakeVAD makeVAD = {});

    // One track's diarization fed its samples as they come, in order: speech is found, and each
    // stretch's frames computed, as soon as the stretch can no longer grow, so that finish()
    // has only the last stretch and the clustering left. Its result is diarize()'s over the
    // same samples. Owned by one caller.
    class Analysis {
    public:
        struct State;
        ~Analysis();
        Analysis(const Analysis &) = delete;
        Analysis &operator=(const Analysis &) = delete;
        void append(const float *samples, size_t count);
        int64_t samplesFed() const;
        // The speaker bound the clustering keeps to (a calendar's count of attendees, known only
        // when the recording is processed); the options' own until set.
        void setMaxSpeakers(std::optional<int> maxSpeakers);
        // The speech stretches whose frames are already computed.
        size_t stretchesAnalysed() const;
        // ReadFailed only if a stretch needed samples it no longer held, which never happens.
        Result<Output, Error> finish(const std::function<void(double)> &progress = {});

    private:
        friend class Diarizer;
        explicit Analysis(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };

    Result<void, Error> prepare();
    // The whole track at once: an Analysis fed the source from its start.
    Result<Output, Failure> diarize(const QuillSampleSource &source, const std::function<void(double)> &progress = {});
    // With this diarizer's options and voice activity; it must be prepared.
    Result<std::unique_ptr<Analysis>, Error> startAnalysis() const;
    void release();
    bool isPrepared() const { return m_prepared; }
    const Options &options() const { return m_options; }

    static constexpr int kEmbeddingSize = 26;
    static constexpr size_t kMaxClusteredWindows = 2000;
    // Exposed for tests: the embedding of one window and the clustering of embeddings.
    static std::vector<float> embed(const float *samples, size_t count);
    static std::vector<int> cluster(const std::vector<std::vector<float>> &embeddings, const Options &options);
    // The same, clustering only the windows marked reliable (the others join the nearest
    // cluster afterwards); all of them when none is.
    static std::vector<int> cluster(const std::vector<std::vector<float>> &embeddings, const Options &options,
                                    const std::vector<bool> &reliable);

private:
    QString m_directory;
    MakeVAD m_makeVAD;
    Options m_options;
    bool m_prepared = false;
};

} // namespace qh
