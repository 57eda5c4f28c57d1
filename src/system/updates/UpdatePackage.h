#pragma once

#include "core/Result.h"
#include "system/updates/UpdateSignature.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace qh::updates {

// The update the feed offers.
struct UpdateCandidate {
    QString version;
    QUrl url;
    qint64 size = 0;
    QByteArray sha256; // lower-case hex
    QByteArray signature; // the minisign signature file's text
};

enum class UpdateRejection {
    malformedFeed,
    insecureAddress,
    notNewer,
    sizeMismatch,
    checksumMismatch,
    malformedSignature,
    unknownKey,
    badSignature,
    badComment,
    commentMismatch,
    unsafeEntry,
    unpackFailed,
};
QString rejectionText(UpdateRejection rejection);

// Dot-separated integers, a missing part counting as 0: negative, zero or positive.
int compareVersions(const QString &a, const QString &b);

// The feed's one entry: {"version", "url", "size", "sha256", "signature"}. Refuses a version not
// newer than `runningVersion` and an address that is not https (plain http only to this machine
// when `allowLoopbackHttp`, for tests).
Result<UpdateCandidate, UpdateRejection> parseUpdateFeed(const QByteArray &json, const QString &runningVersion,
                                                         bool allowLoopbackHttp);

// Checks the downloaded archive: its size, its SHA-256, its signature by one of `keys`, and that
// the signed comment names this version and this file ("version=2.5.0 file=Quillhaven-2.5.0.tar.xz").
std::optional<UpdateRejection> verifyUpdateArchive(const QString &archivePath, const UpdateCandidate &candidate,
                                                   const QList<SigningKey> &keys);

// Unpacks the archive into `stagingDir` (created, must not exist), refusing any entry that is
// absolute, climbs out with "..", or leads through a symbolic link.
std::optional<UpdateRejection> unpackUpdateArchive(const QString &archivePath, const QString &stagingDir);

// The per-user copies: <root>/versions/<version>/ and the `current` link to the one in use.
struct UpdateLayout {
    QString root;
    QString versions() const { return root + QStringLiteral("/versions"); }
    QString current() const { return root + QStringLiteral("/current"); }
    QString versionDir(const QString &version) const { return versions() + QLatin1Char('/') + version; }
    // The version `current` points at, if any.
    std::optional<QString> currentVersion() const;
};

// Moves the staged copy into its version folder and points `current` at it in one atomic step.
// On failure nothing the running copy uses has changed.
Result<void, QString> installStagedVersion(const UpdateLayout &layout, const QString &stagingDir,
                                           const QString &version);

} // namespace qh::updates
