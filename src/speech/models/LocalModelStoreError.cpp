/*
 * Turns a store error into text in three forms: an English sentence for logs, a translated
 * sentence for the user, and a fixed snake_case name for the kind. Each form is a switch over the
 * same kind, with the payload, and in one case the cause, filling in the details. The functions
 * share no state and don't call one another, so a new kind needs a case in all three.
 */
#include "speech/models/LocalModelStoreError.h"

#include "speech/models/ModelDownloadAdvice.h"

#include <QCoreApplication>

namespace qh {

namespace {
// LocalModelStoreError is not a QObject and has no tr() of its own, so this supplies one. The
// context string is part of the lookup key: if it differs from the one in the translation files,
// the English source text comes back.
QString tr(const char *text)
{
    return QCoreApplication::translate("LocalModelStoreError", text);
}
} // namespace

// The payload is joined in as it is, so an empty one leaves a sentence that starts with a space.
// The cause of a failed download is not part of this text.
QString LocalModelStoreError::errorDescription() const
{
    switch (kind) {
    case Kind::UnavailableModel: return payload + QStringLiteral(" is no longer available in the models folder.");
    case Kind::ModelAlreadyExists: return payload + QStringLiteral(" already exists in the managed models folder.");
    case Kind::RelocationConflict: return payload + QStringLiteral(" already exists in the selected models folder.");
    case Kind::RelocationFailed: return QStringLiteral("Quillhaven could not move the managed models folder. ") + payload;
    case Kind::InvalidModelSelection: return QStringLiteral("Only downloaded models can be selected.");
    case Kind::ImportRequiresBinary: return QStringLiteral("Quillhaven can only import Whisper `.bin` files.");
    case Kind::NotAWhisperModel: return payload + QStringLiteral(" does not start with the Whisper model header.");
    case Kind::BuiltInModelRequired: return QStringLiteral("Only built-in catalog models can be downloaded.");
    case Kind::DownloadsInProgress:
        return QStringLiteral("Finish active model downloads before changing the models folder or importing another model.");
    case Kind::DownloadFailed: return QStringLiteral("Quillhaven could not download the selected model.");
    case Kind::DownloadCancelled: return QStringLiteral("The model download was canceled.");
    case Kind::ChecksumMismatch: return payload + QStringLiteral(" does not match its published SHA-256 checksum.");
    case Kind::FileSystem: return payload;
    }
    return {};
}

// Placeholders are filled after translation, so a translation can put %1 where its grammar needs
// it. With payload "a.bin", ModelAlreadyExists gives "a.bin already exists in the models folder."
QString LocalModelStoreError::userMessage() const
{
    switch (kind) {
    case Kind::UnavailableModel: return tr("%1 is no longer available. Try re-downloading it.").arg(payload);
    case Kind::ModelAlreadyExists: return tr("%1 already exists in the models folder.").arg(payload);
    case Kind::RelocationConflict: return tr("%1 already exists in the selected folder.").arg(payload);
    // The file system's message in the payload is left out here; only errorDescription() carries
    // it.
    case Kind::RelocationFailed: return tr("The models folder could not be moved. Check that the destination is writable.");
    case Kind::InvalidModelSelection: return tr("Only downloaded models can be selected.");
    case Kind::ImportRequiresBinary: return tr("Only Whisper .bin files can be imported.");
    case Kind::NotAWhisperModel: return tr("%1 is not a Whisper model file.").arg(payload);
    case Kind::BuiltInModelRequired: return tr("Only built-in catalog models can be downloaded.");
    case Kind::DownloadsInProgress:
        return tr("Wait for active model downloads to finish before changing the models folder or importing another model.");
    case Kind::DownloadFailed:
        // Errors built with make() keep the cause Unknown and get the general connection text
        // below; downloadFailed(cause) leads to the specific advice.
        if (cause != ModelDownloadCause::Unknown)
            return modelDownloadAdvice(cause);
        return tr("The model could not be downloaded. Check your internet connection.");
    case Kind::DownloadCancelled: return tr("The download was canceled.");
    case Kind::ChecksumMismatch: return tr("The downloaded model was damaged. Try downloading it again.");
    // Shown unchanged and untranslated, so whoever creates the error must supply a payload fit for
    // the user.
    case Kind::FileSystem: return payload;
    }
    return {};
}

QString storeErrorKindName(LocalModelStoreError::Kind kind)
{
    using K = LocalModelStoreError::Kind;
    switch (kind) {
    case K::UnavailableModel: return QStringLiteral("unavailable_model");
    case K::ModelAlreadyExists: return QStringLiteral("model_already_exists");
    case K::RelocationConflict: return QStringLiteral("relocation_conflict");
    case K::RelocationFailed: return QStringLiteral("relocation_failed");
    case K::InvalidModelSelection: return QStringLiteral("invalid_model_selection");
    case K::ImportRequiresBinary: return QStringLiteral("import_requires_binary");
    case K::NotAWhisperModel: return QStringLiteral("not_a_whisper_model");
    case K::BuiltInModelRequired: return QStringLiteral("built_in_model_required");
    case K::DownloadsInProgress: return QStringLiteral("downloads_in_progress");
    case K::DownloadFailed: return QStringLiteral("download_failed");
    case K::DownloadCancelled: return QStringLiteral("download_cancelled");
    case K::ChecksumMismatch: return QStringLiteral("checksum_mismatch");
    case K::FileSystem: return QStringLiteral("file_system");
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new kind is missing above.
    return {};
}

} // namespace qh
