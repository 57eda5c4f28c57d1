#include "platform/canberra/CanberraSoundPlayer.h"

#include "core/Logging.h"
#include "platform/canberra/SoundFileDuration.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <canberra.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

Q_LOGGING_CATEGORY(lcCanberra, "quillhaven.platform.canberra")

namespace qh {

namespace {
struct ContextDeleter {
    void operator()(ca_context *context) const { ca_context_destroy(context); }
};

// libcanberra loads its back ends ("libcanberra-alsa.so", "-pulse", "-multi" …) as modules and
// unloads them when a context is destroyed. The ALSA back end plays each sound on a detached
// thread; destroying the context waits only until that thread has left the list of sounds,
// not until it has returned, so the unload can unmap the code the thread is still returning
// through (a crash at the quit, right after a cue). Loaded back ends stay mapped until the
// process ends.
int pinBackEnd(dl_phdr_info *info, size_t, void *)
{
    const char *path = info->dlpi_name;
    if (!path || !*path)
        return 0;
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (std::strncmp(name, "libcanberra-", 12) != 0)
        return 0;
    // Already loaded: this only marks it never to be unloaded; the handle is kept for good.
    (void)::dlopen(path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void pinLoadedBackEnds()
{
    ::dl_iterate_phdr(pinBackEnd, nullptr);
}
} // namespace

struct CanberraSoundPlayer::Private {
    QString theme;
    QStringList dataDirectories;
    std::unique_ptr<ca_context, ContextDeleter> context;
    bool openFailed = false;
    bool backEndPinned = false;

    ca_context *openContext()
    {
        if (context)
            return context.get();
        if (openFailed)
            return nullptr;
        ca_context *created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS || !created) {
            openFailed = true;
            qCWarning(lcCanberra).noquote() << LogEvent(QStringLiteral("sound_context_unavailable"));
            return nullptr;
        }
        context.reset(created);
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Quillhaven", CA_PROP_APPLICATION_ID,
                                "org.quillhaven.Quillhaven", nullptr);
        return created;
    }
};

CanberraSoundPlayer::CanberraSoundPlayer(QString themeName, QStringList dataDirectories)
    : d(std::make_unique<Private>())
{
    d->theme = std::move(themeName);
    d->dataDirectories = dataDirectories.isEmpty()
        ? QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)
        : std::move(dataDirectories);
}

CanberraSoundPlayer::~CanberraSoundPlayer() = default;

std::optional<QString> CanberraSoundPlayer::soundFile(const QString &soundId) const
{
    // Sound ids are the theme's own names; anything that could leave the theme folder is no sound.
    if (soundId.isEmpty() || soundId.contains(QLatin1Char('/')) || soundId.startsWith(QLatin1Char('.')))
        return std::nullopt;
    for (const QString &base : d->dataDirectories) {
        for (const char *extension : {".oga", ".ogg", ".wav"}) {
            const QString path = QStringLiteral("%1/sounds/%2/stereo/%3%4").arg(base, d->theme, soundId, QLatin1String(extension));
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return std::nullopt;
}

bool CanberraSoundPlayer::exists(const QString &soundId)
{
    return soundFile(soundId).has_value();
}

std::optional<double> CanberraSoundPlayer::play(const QString &soundId)
{
    const auto file = soundFile(soundId);
    if (!file)
        return std::nullopt;
    ca_context *context = d->openContext();
    if (!context)
        return std::nullopt;
    const int status = ca_context_play(context, 0, CA_PROP_EVENT_ID, soundId.toUtf8().constData(), CA_PROP_MEDIA_FILENAME,
                                       QFile::encodeName(*file).constData(), CA_PROP_MEDIA_ROLE, "event", nullptr);
    if (status != CA_SUCCESS) {
        qCInfo(lcCanberra).noquote() << LogEvent(QStringLiteral("sound_not_played"))
                                            .add(QStringLiteral("sound"), soundId)
                                            .add(QStringLiteral("error"), QString::fromUtf8(ca_strerror(status)));
        return std::nullopt;
    }
    // The back end is loaded by the first sound played.
    if (!d->backEndPinned) {
        pinLoadedBackEnds();
        d->backEndPinned = true;
    }
    return soundFileDuration(*file);
}

} // namespace qh
