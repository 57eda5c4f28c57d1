#pragma once

#include "system/updates/UpdateSignature.h"

#include <QByteArray>
#include <QString>

// A signing key made for one test run, and archives and signatures in the release format.
struct TestSigner {
    QByteArray keyId;
    QByteArray publicKey;
    QByteArray secretKey;

    TestSigner();
    qh::updates::SigningKey key() const { return {keyId, publicKey}; }
    // A minisign signature file (prehashed) of `file` with `trustedComment`.
    QByteArray sign(const QString &file, const QString &trustedComment) const;
};

struct ArchiveEntry {
    QString name;
    QByteArray content;
    QString symlinkTarget; // a link when set
};

// Writes a gzip-compressed tar archive.
bool writeArchive(const QString &path, const QList<ArchiveEntry> &entries);
