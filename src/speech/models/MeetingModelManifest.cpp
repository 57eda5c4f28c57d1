/*
 * Turns the bundled JSON list of model files into typed packs and answers questions about them.
 * fromResources() reads the resource and hands its bytes to decode(), which either accepts the
 * whole document or returns nothing. bundledDownloadSize() reads and parses the resource again on
 * each call, since nothing is cached here. The two free functions map a pack's enum value to the
 * strings that the store uses for manifest lookups and folder names.
 */
#include "speech/models/MeetingModelManifest.h"

#include "speech/VoiceActivityGate.h"

#include "core/AppResources.h"
#include "core/StoredJson.h"

#include <QFile>

namespace qh {

bool MeetingModelManifest::isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    // Empty parts are kept by the split, so "a//b" and "a/" fail, as does "a/../b"; "a..b" passes
    // because only a whole part is compared.
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    }
    return true;
}

std::optional<MeetingModelManifest> MeetingModelManifest::decode(const QByteArray &bytes)
{
    auto decoded = json::decode(bytes);
    if (!decoded.ok() || !decoded.value().is_object())
        return std::nullopt;
    const auto &root = decoded.value();
    MeetingModelManifest m;
    const auto version = json::integer(root, "version");
    if (!version || !root.contains("packs") || !root["packs"].is_array())
        return std::nullopt;
    m.version = *version;
    // One bad pack or file rejects the entire manifest, so callers never see a partial list.
    for (const auto &p : root["packs"]) {
        Pack pack;
        const auto name = json::string(p, "name");
        const auto repo = json::string(p, "repo");
        const auto revision = json::string(p, "revision");
        const auto size = json::integer(p, "size");
        if (!p.is_object() || !name || !repo || !revision || !size || !p.contains("files") || !p["files"].is_array())
            return std::nullopt;
        pack.name = *name;
        pack.repo = *repo;
        pack.revision = *revision;
        // Kept as declared and not compared with the files; download totals add up the file sizes
        // instead.
        pack.size = *size;
        for (const auto &f : p["files"]) {
            const auto path = json::string(f, "path");
            const auto fileSize = json::integer(f, "size");
            const auto sha = json::string(f, "sha256");
            const auto url = json::string(f, "url");
            if (!f.is_object() || !path || !fileSize || !sha || !url || !isSafeRelativePath(*path))
                return std::nullopt;
            // A URL without a scheme counts as relative and is refused.
            const QUrl parsed(*url);
            if (!parsed.isValid() || parsed.isRelative())
                return std::nullopt;
            pack.files.append(File{*path, *fileSize, *sha, parsed});
        }
        m.packs.append(pack);
    }
    return m;
}

std::optional<MeetingModelManifest> MeetingModelManifest::fromResources()
{
    const auto path = bundledResourcePath(QStringLiteral("models/MeetingModels.json"));
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(file.readAll());
}

int64_t MeetingModelManifest::bundledDownloadSize()
{
    const auto manifest = fromResources();
    int64_t sum = 0;
    if (manifest)
        for (const Pack &pack : manifest->packs)
            for (const File &file : pack.files)
                sum += file.size;
    return sum;
}

std::optional<MeetingModelManifest::Pack> MeetingModelManifest::pack(const QString &name) const
{
    for (const auto &p : packs) {
        if (p.name == name)
            return p;
    }
    return std::nullopt;
}

QString meetingPackRawValue(MeetingPackName pack)
{
    // Also the manifest lookup key: a changed string no longer matches the pack's name, and
    // isInstalled() then returns false. A new enumerator would fall into "voices" until given its
    // own case.
    return pack == MeetingPackName::Transcription ? QStringLiteral("transcription") : QStringLiteral("voices");
}

QString meetingPackFolderName(MeetingPackName pack)
{
    // The last folder of both the staging and the installed path.
    return pack == MeetingPackName::Transcription ? QStringLiteral("parakeet-tdt-0.6b-v3") : QStringLiteral("speaker-diarization");
}

} // namespace qh
