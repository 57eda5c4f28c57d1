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

#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace qh::ffmpeg {

namespace {

struct Loaded {
    std::mutex lock;
    std::atomic<bool> done{false};
    bool ok = false;
    QString error;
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

bool open(Loaded &s)
{
    // Dependencies first; each library finds the ones it needs among those already open.
    const std::pair<const char *, int> names[] = {{"avutil", LIBAVUTIL_VERSION_MAJOR},
                                                  {"swresample", LIBSWRESAMPLE_VERSION_MAJOR},
                                                  {"avcodec", LIBAVCODEC_VERSION_MAJOR},
                                                  {"avformat", LIBAVFORMAT_VERSION_MAJOR},
                                                  {"avfilter", LIBAVFILTER_VERSION_MAJOR}};
    void *handles[std::size(names)] = {};
    for (size_t i = 0; i < std::size(names); ++i) {
        const QByteArray file = soname(names[i].first, names[i].second);
        handles[i] = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            s.error = QString::fromLocal8Bit(::dlerror());
            return false;
        }
    }
    const auto handle = [&](const char *library) -> void * {
        for (size_t i = 0; i < std::size(names); ++i) {
            if (qstrcmp(names[i].first, library) == 0)
                return handles[i];
        }
        return nullptr;
    };
    Library table;
    bool complete = true;
#define QH_FFMPEG_RESOLVE(library, name)                                                                              \
    table.name = reinterpret_cast<decltype(table.name)>(::dlsym(handle(#library), #name));                            \
    if (!table.name && complete) {                                                                                    \
        s.error = QStringLiteral("lib" #library " has no " #name);                                                    \
        complete = false;                                                                                             \
    }
    QH_FFMPEG_FUNCTIONS(QH_FFMPEG_RESOLVE)
#undef QH_FFMPEG_RESOLVE
    if (!complete)
        return false;
    // The libraries stay open for the process's life: FFmpeg keeps global state.
    s.table = table;
    return true;
}

} // namespace

bool load()
{
    Loaded &s = state();
    if (s.done.load(std::memory_order_acquire))
        return s.ok;
    std::lock_guard guard(s.lock);
    if (!s.done.load(std::memory_order_relaxed)) {
        s.ok = open(s);
        if (!s.ok)
            qCCritical(lcAudio).noquote() << LogEvent(QStringLiteral("ffmpeg_unavailable")).add(QStringLiteral("error"), s.error);
        s.done.store(true, std::memory_order_release);
    }
    return s.ok;
}

bool isLoaded()
{
    Loaded &s = state();
    return s.done.load(std::memory_order_acquire) && s.ok;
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
