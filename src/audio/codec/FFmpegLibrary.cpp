#include "audio/codec/FFmpegLibrary.h"

#include "audio/AudioLogging.h"
#include "core/Logging.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavfilter/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
}

#include <algorithm>
#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace qh::ffmpeg {

namespace {

// Dependencies first; each library finds the ones it needs among those already open. The first
// two are the resampler's stage.
const std::pair<const char *, int> kNames[] = {{"avutil", LIBAVUTIL_VERSION_MAJOR},
                                               {"swresample", LIBSWRESAMPLE_VERSION_MAJOR},
                                               {"avcodec", LIBAVCODEC_VERSION_MAJOR},
                                               {"avformat", LIBAVFORMAT_VERSION_MAJOR},
                                               {"avfilter", LIBAVFILTER_VERSION_MAJOR}};
constexpr size_t kResamplerLibraries = 2;

struct Stage {
    std::atomic<bool> done{false};
    bool ok = false;
};

struct Loaded {
    std::mutex lock;
    Stage resampler;
    Stage all;
    QString error;
    int resamplerUsers = 0;
    void *handles[std::size(kNames)] = {};
    Library table;
};

Loaded &state()
{
    static Loaded loaded;
    return loaded;
}

// The major versions the headers were made for: another major version has another ABI.
QByteArray soname(const char *name, int major)
{
    return QByteArray("lib") + name + ".so." + QByteArray::number(major);
}

// Opens the libraries [first, last) and fills in the entries of the table they hold: the entries
// of a stage are written only by that stage, so readers of an earlier stage's entries never race
// with a later one. Under the lock.
bool open(Loaded &s, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i) {
        const QByteArray file = soname(kNames[i].first, kNames[i].second);
        s.handles[i] = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!s.handles[i]) {
            s.error = QString::fromLocal8Bit(::dlerror());
            return false;
        }
    }
    // Once the codecs are open, every library stays open for the process's life: libavcodec's
    // ninety dependencies keep process-wide state. The resampler's stage alone may close
    // (closeResampler).
    const auto handle = [&](const char *library) -> void * {
        for (size_t i = first; i < last; ++i) {
            if (qstrcmp(kNames[i].first, library) == 0)
                return s.handles[i];
        }
        return nullptr;
    };
    bool complete = true;
#define QH_FFMPEG_RESOLVE(library, name)                                                                              \
    if (void *h = handle(#library)) {                                                                                 \
        s.table.name = reinterpret_cast<decltype(s.table.name)>(::dlsym(h, #name));                                   \
        if (!s.table.name && complete) {                                                                              \
            s.error = QStringLiteral("lib" #library " has no " #name);                                                \
            complete = false;                                                                                         \
        }                                                                                                             \
    }
    QH_FFMPEG_FUNCTIONS(QH_FFMPEG_RESOLVE)
#undef QH_FFMPEG_RESOLVE
    return complete;
}

// Runs a stage once, under the lock; a failure is logged once.
bool runStage(Loaded &s, Stage &stage, size_t first, size_t last)
{
    if (!stage.done.load(std::memory_order_relaxed)) {
        stage.ok = open(s, first, last);
        if (!stage.ok)
            qCCritical(lcAudio).noquote() << LogEvent(QStringLiteral("ffmpeg_unavailable")).add(QStringLiteral("error"), s.error);
        stage.done.store(true, std::memory_order_release);
    }
    return stage.ok;
}

// Closes the resampler's stage, its libraries in the reverse order of opening, and clears its
// entries of the table; the next use opens it again. Under the lock, with no user left.
void closeResampler(Loaded &s)
{
#define QH_FFMPEG_CLEAR(library, name)                                                                                \
    if (qstrcmp(#library, "avutil") == 0 || qstrcmp(#library, "swresample") == 0)                                     \
        s.table.name = nullptr;
    QH_FFMPEG_FUNCTIONS(QH_FFMPEG_CLEAR)
#undef QH_FFMPEG_CLEAR
    for (size_t i = kResamplerLibraries; i-- > 0;) {
        if (s.handles[i])
            ::dlclose(s.handles[i]);
        s.handles[i] = nullptr;
    }
    s.resampler.ok = false;
    s.resampler.done.store(false, std::memory_order_release);
    qCInfo(lcAudio).noquote() << LogEvent(QStringLiteral("ffmpeg_resampler_closed"));
}

} // namespace

bool acquireResampler()
{
    Loaded &s = state();
    std::lock_guard guard(s.lock);
    if (!runStage(s, s.resampler, 0, kResamplerLibraries))
        return false;
    ++s.resamplerUsers;
    return true;
}

void releaseResampler()
{
    Loaded &s = state();
    std::lock_guard guard(s.lock);
    Q_ASSERT(s.resamplerUsers > 0);
    s.resamplerUsers = std::max(0, s.resamplerUsers - 1);
}

void closeUnusedResampler()
{
    Loaded &s = state();
    std::lock_guard guard(s.lock);
    // A failed stage stays failed (nothing is open), and the codecs' stage needs libavutil.
    if (s.resamplerUsers > 0 || !s.resampler.done.load(std::memory_order_relaxed) || !s.resampler.ok
        || s.all.done.load(std::memory_order_relaxed))
        return;
    closeResampler(s);
}

bool isResamplerLoaded()
{
    Loaded &s = state();
    std::lock_guard guard(s.lock);
    return s.resampler.done.load(std::memory_order_relaxed) && s.resampler.ok;
}

bool load()
{
    Loaded &s = state();
    if (s.all.done.load(std::memory_order_acquire))
        return s.all.ok;
    std::lock_guard guard(s.lock);
    if (!runStage(s, s.resampler, 0, kResamplerLibraries)) {
        s.all.done.store(true, std::memory_order_release);
        return false;
    }
    return runStage(s, s.all, kResamplerLibraries, std::size(kNames));
}

bool isLoaded()
{
    Stage &all = state().all;
    return all.done.load(std::memory_order_acquire) && all.ok;
}

const Library &library()
{
    return state().table;
}

QString loadError()
{
    Loaded &s = state();
    std::lock_guard guard(s.lock);
    return s.error;
}

} // namespace qh::ffmpeg
