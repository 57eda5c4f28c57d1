#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

namespace qh::updates {

// An Ed25519 public key in the minisign format: an 8-byte key id and 32 key bytes.
struct SigningKey {
    QByteArray keyId;
    QByteArray publicKey;

    // The second line of a minisign public key file, or the whole file.
    static std::optional<SigningKey> parse(const QByteArray &text);
};

// A minisign signature: the signature of the file (plain, or of its BLAKE2b-512 hash), the
// trusted comment and the global signature that binds the comment to it.
struct UpdateSignature {
    bool prehashed = false; // "ED": the file's BLAKE2b-512 hash is signed
    QByteArray keyId;
    QByteArray signature;
    QString trustedComment;
    QByteArray globalSignature;

    static std::optional<UpdateSignature> parse(const QByteArray &text);
};

// Why a signature did not hold.
enum class SignatureFailure { malformed, unknownKey, badSignature, badComment };

// Checks `signature` over the file read from `file` (to its end) against `keys`: the key whose id
// the signature names, the file's signature and the comment's. Hashing reads the file once.
std::optional<SignatureFailure> verifySignature(const UpdateSignature &signature, QIODevice &file,
                                                const QList<SigningKey> &keys);

// The keys whose signatures releases may carry, compiled in; empty when the build was given none.
const QList<SigningKey> &trustedUpdateKeys();

} // namespace qh::updates
