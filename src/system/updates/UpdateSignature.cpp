/*
 * Reads minisign keys and signatures and checks a file against them with libsodium. Parsing only
 * splits the text and fixes the field lengths; the cryptography happens in the verification, which
 * relies on those lengths. Verification picks the key by its id, then checks the file's signature,
 * then the one over the comment. A caller should read meaning into the trusted comment only after
 * all of that has passed.
 */
#include "system/updates/UpdateSignature.h"

#include <sodium.h>

namespace qh::updates {

namespace {

// The second non-empty line of a minisign file (the first is its untrusted comment), or the
// text itself when it is one line.
QList<QByteArray> lines(const QByteArray &text)
{
    // Collects every non-empty line in order. Trimming also removes the carriage return of a file
    // with Windows line ends.
    QList<QByteArray> out;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

bool sodiumReady()
{
    // The static runs sodium_init() once and remembers the outcome. It returns 1 when the library
    // was already initialised, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<SigningKey> SigningKey::parse(const QByteArray &text)
{
    const QList<QByteArray> all = lines(text);
    QByteArray encoded;
    for (const QByteArray &line : all) {
        if (!line.startsWith("untrusted comment:")) {
            encoded = line;
            break;
        }
    }
    const QByteArray bytes = QByteArray::fromBase64(encoded);
    // The 42 bytes are the two letters "Ed", the key id at 2 to 9 and the key at 10 to 41. Text
    // with no key line decodes to nothing and fails on the size.
    if (bytes.size() != 2 + 8 + 32 || !bytes.startsWith("Ed"))
        return std::nullopt;
    return SigningKey{bytes.mid(2, 8), bytes.mid(10, 32)};
}

std::optional<UpdateSignature> UpdateSignature::parse(const QByteArray &text)
{
    const QList<QByteArray> all = lines(text);
    if (all.size() != 4 || !all.at(0).startsWith("untrusted comment:") || !all.at(2).startsWith("trusted comment: "))
        return std::nullopt;
    // With this option a bad character gives an empty result, which the size check below refuses,
    // rather than being skipped.
    const QByteArray signature = QByteArray::fromBase64(all.at(1), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray global = QByteArray::fromBase64(all.at(3), QByteArray::AbortOnBase64DecodingErrors);
    if (signature.size() != 2 + 8 + 64 || global.size() != 64)
        return std::nullopt;
    const QByteArray algorithm = signature.left(2);
    if (algorithm != "Ed" && algorithm != "ED")
        return std::nullopt;
    UpdateSignature parsed;
    // The case of the second letter decides what was signed: "ED" the file's hash, "Ed" the file's
    // own bytes.
    parsed.prehashed = algorithm == "ED";
    parsed.keyId = signature.mid(2, 8);
    parsed.signature = signature.mid(10, 64);
    parsed.trustedComment = QString::fromUtf8(all.at(2).mid(int(qstrlen("trusted comment: "))));
    parsed.globalSignature = global;
    return parsed;
}

std::optional<SignatureFailure> verifySignature(const UpdateSignature &signature, QIODevice &file,
                                                const QList<SigningKey> &keys)
{
    // A library that failed to initialise is reported as a malformed signature too.
    if (!sodiumReady() || signature.signature.size() != crypto_sign_BYTES)
        return SignatureFailure::malformed;
    const SigningKey *key = nullptr;
    for (const SigningKey &candidate : keys) {
        // There is no early exit, so if two keys share an id the later one is used.
        if (candidate.keyId == signature.keyId)
            key = &candidate;
    }
    if (!key || key->publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return SignatureFailure::unknownKey;
    const auto *pk = reinterpret_cast<const unsigned char *>(key->publicKey.constData());
    const auto *sig = reinterpret_cast<const unsigned char *>(signature.signature.constData());
    bool valid = false;
    if (signature.prehashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        // Reads in pieces of 1 MiB, so memory use does not grow with the file. It starts at the
        // current position, which the caller must have set to the beginning. A read error ends the
        // loop like the end of the file does, leaving a hash of only the part read.
        for (qint64 n; (n = file.read(buffer.data(), buffer.size())) > 0;)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(buffer.constData()), quint64(n));
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, digest, sizeof digest);
        valid = crypto_sign_verify_detached(sig, digest, sizeof digest, pk) == 0;
    } else {
        // The plain form needs the whole message at once, so the entire file is held in memory.
        const QByteArray all = file.readAll();
        valid = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char *>(all.constData()),
                                            quint64(all.size()), pk) == 0;
    }
    if (!valid)
        return SignatureFailure::badSignature;
    // The global signature covers the file's signature and the trusted comment together.
    const QByteArray signedComment = signature.signature + signature.trustedComment.toUtf8();
    // parse() has already held the global signature to the 64 bytes read here. Comment bytes that
    // were not valid UTF-8 do not survive the trip through QString, so such a comment fails this
    // check.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.globalSignature.constData()),
                                    reinterpret_cast<const unsigned char *>(signedComment.constData()),
                                    quint64(signedComment.size()), pk)
        != 0)
        return SignatureFailure::badComment;
    return std::nullopt;
}

const QList<SigningKey> &trustedUpdateKeys()
{
    static const QList<SigningKey> keys = [] {
        QList<SigningKey> out;
        // The release keys' public halves, given to the build (QUILLHAVEN_UPDATE_PUBLIC_KEYS); the
        // secret halves never enter the source tree. Tests sign with keys they make themselves.
        static const char *const encoded[] = {QUILLHAVEN_UPDATE_KEYS nullptr};
        // The null pointer ends the list, so a build without keys runs the loop zero times. Text
        // that does not parse is left out without a message. With an empty list, verifySignature
        // finds no key for a well-formed signature and reports unknownKey.
        for (const char *const *k = encoded; *k; ++k) {
            if (auto key = SigningKey::parse(QByteArray(*k)))
                out << *key;
        }
        return out;
    }();
    return keys;
}

} // namespace qh::updates
