/*
 * Makes the signed material for update tests: a fresh Ed25519 key pair, minisign signature text
 * for a file, and gzip-compressed tar archives. The constructor fills the keys that sign uses, and
 * the public half goes out through key(). An archive has to be written completely before it is
 * signed, since sign reads the file's bytes from disk.
 */
#include "UpdateTestSigning.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

TestSigner::TestSigner()
{
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        qFatal("libsodium");
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()), reinterpret_cast<unsigned char *>(secretKey.data()));
    keyId.resize(8);
    randombytes_buf(keyId.data(), 8);
}

// Returns an empty array when the file cannot be opened.
QByteArray TestSigner::sign(const QString &path, const QString &trustedComment) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The prehashed form signs this 64-byte BLAKE2b digest and not the file itself.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                       nullptr, 0);
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    const auto *sk = reinterpret_cast<const unsigned char *>(secretKey.constData());
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, digest, sizeof digest, sk);
    const QByteArray comment = trustedComment.toUtf8();
    // The second signature covers the first one and the trusted comment, so a changed comment no
    // longer verifies.
    const QByteArray both = signature + comment;
    QByteArray global(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(global.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(both.constData()), quint64(both.size()), sk);
    // "ED" marks the prehashed form. 2 + 8 + 64 bytes make 74, which is 100 characters in base64.
    return "untrusted comment: signature from a test key\n" + QByteArray(QByteArray("ED") + keyId + signature).toBase64()
        + "\ntrusted comment: " + comment + "\n" + global.toBase64() + "\n";
}

bool writeArchive(const QString &path, const QList<ArchiveEntry> &entries)
{
    archive *out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    if (archive_write_open_filename(out, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (const ArchiveEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        // A link target wins over content: such an entry is written as a link and its `content` is
        // left out.
        if (!e.symlinkTarget.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.symlinkTarget.toUtf8().constData());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            // The tar header holds the size, so it has to be set before the header is written.
            archive_entry_set_size(entry, e.content.size());
        }
        archive_write_header(out, entry);
        if (e.symlinkTarget.isEmpty())
            archive_write_data(out, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
    return true;
}
