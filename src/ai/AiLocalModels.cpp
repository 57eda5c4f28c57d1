/*
 * Brings models into one folder, by download from the catalogue or by import of a user's file, and
 * keeps track of the chosen one. Either way the file's header is checked, a rename puts it in
 * place, and its name goes into the setting from which current() and serviceBackend() find it
 * again. m_download carries a single download from start through pause and resume to its end,
 * while m_importing holds off a second import. The long steps are coroutines that this object may
 * not outlive, so they look at a QPointer after waiting, before they touch members.
 */
#include "ai/AiLocalModels.h"

#include "ai/AiLogging.h"
#include "core/AppDefaults.h"
#include "core/BackgroundPool.h"
#include "core/FileSizeText.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace qh {

namespace {

// 4 + 4 + 8 + 8 bytes, in that order; checkGguf() reads its fields at offsets 4, 8 and 16.
constexpr qint64 kHeaderBytes = 24; // magic, version, tensor count, metadata count
// A bound on both counts, so a damaged header with absurd numbers is refused; exactly a million
// still passes.
constexpr quint64 kCountLimit = 1'000'000;

Error invalid(const QString &message)
{
    return Error{QStringLiteral("model_invalid"), message, {}};
}

template<typename T>
T littleEndian(const char *bytes)
{
    T value = 0;
    // Puts the lowest byte first whatever the host's byte order: 03 00 00 00 gives 3. The quint8
    // cast matters where char is signed, as a byte of 0x80 or more would otherwise fill the higher
    // bits with ones.
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= T(quint8(bytes[i])) << (8 * i);
    return value;
}

// Puts `from` in the place of `to` in one step: the model there stays until the new one has
// its name (QFile::rename would have it removed first, and a refused rename then leaves none).
bool replaceWith(const QString &from, const QString &to)
{
    // rename() works only within one file system, so callers keep `from` inside the models folder.
    // On failure errno holds the cause, which copyModel() reads.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Copies `from` to `part`, then renames it to `to`. Off the main thread: models are gigabytes.
Status copyModel(const QString &from, const QString &part, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("model_copy"), source.errorString(), {}};
    QFile target(part);
    // Truncate clears what an interrupted import may have left under this name.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Error{QStringLiteral("model_copy"), target.errorString(), {}};
    QByteArray buffer(4 * 1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0) {
            target.remove();
            return Error{QStringLiteral("model_copy"), source.errorString(), {}};
        }
        if (read == 0)
            break;
        // A short write counts as a failure too, as on a full disk.
        if (target.write(buffer.constData(), read) != read) {
            // Taken before remove(), which can replace the file's error text.
            const QString why = target.errorString();
            target.remove();
            return Error{QStringLiteral("model_copy"), why, {}};
        }
    }
    // flush() hands QFile's own buffer to the system, so that the size is complete and the fsync()
    // below covers all of it. The comparison catches a source that grew or shrank during the copy.
    if (!target.flush() || target.size() != source.size()) {
        const QString why = target.errorString();
        target.remove();
        return Error{QStringLiteral("model_copy"), why, {}};
    }
    // On the disk before it takes the model's name: a crash after the rename must not leave a
    // model of the right name and no bytes.
    if (::fsync(target.handle()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        target.remove();
        return Error{QStringLiteral("model_copy"), why, {}};
    }
    target.close();
    if (!replaceWith(part, to)) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        return Error{QStringLiteral("model_copy"), why, {}};
    }
    return {};
}

} // namespace

// The pins and where they come from are in src/ai/README.md ("AI models").
const QList<AiCatalogueModel> &AiCatalogueModel::builtIns()
{
    // Built at the first call and kept: the descriptions stay in the language that was active
    // then. The names must be unique and fit for a folder name, because cancelDownload() finds a
    // model by its name and the staging folder is called after it.
    static const QList<AiCatalogueModel> models{
        {QStringLiteral("qwen2.5-1.5b-instruct-q4_k_m"), QStringLiteral("Qwen2.5 1.5B Instruct"),
         QCoreApplication::translate("AiLocalModels", "Recommended. Runs on a laptop’s processor."),
         QStringLiteral("ThomasBaruzier/Qwen2.5-1.5B-Instruct-GGUF"), QStringLiteral("4726ad0ad99c0b090bff85a0a967b7294a3fa381"),
         QStringLiteral("Qwen2.5-1.5B-Instruct-Q4_K_M.gguf"), 986'048'736,
         QStringLiteral("78912c35a285c921468fc48e9956b9a71f4f2e53e9b44905878cd94a2f3ab9b1"), true},
        {QStringLiteral("qwen2.5-7b-instruct-q4_k_m"), QStringLiteral("Qwen2.5 7B Instruct"),
         QCoreApplication::translate("AiLocalModels", "Better notes and answers; needs 8 GB of memory and is slower."),
         QStringLiteral("bartowski/Qwen2.5-7B-Instruct-GGUF"), QStringLiteral("c4d0b0e03a7f4ab8901ecf6764d4dffba760d81f"),
         QStringLiteral("Qwen2.5-7B-Instruct-Q4_K_M.gguf"), 4'683'074'048,
         QStringLiteral("da5c9930891bea8fef464ab3827008e1c461000d9911be8da474e0c6772f4689"), false},
    };
    return models;
}

AiLocalModels::AiLocalModels(QString folder, AppDefaults &defaults, FreeSpace usableSpace, AiModelInstaller *installer,
                             QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_defaults(&defaults), m_usableSpace(std::move(usableSpace)),
      m_installer(installer)
{
    // A download paused at the last quit is shown as paused, and Resume goes on from it.
    for (const AiCatalogueModel &model : AiCatalogueModel::builtIns()) {
        // Models already in the folder are not asked about. The first paused one found is shown,
        // since m_download has room for one.
        const auto paused = m_installer && !isDownloaded(model) ? m_installer->pausedBytes(model) : std::nullopt;
        if (paused) {
            m_download = Download{model.name, *paused, model.bytes, true};
            break;
        }
    }
}

bool AiLocalModels::isDownloaded(const AiCatalogueModel &model) const
{
    // Tells only that a file of this name exists. Its content was checked before the rename gave
    // it the name, if it came through download().
    return QFileInfo(QDir(m_folder).filePath(model.file)).isFile();
}

void AiLocalModels::choose(const AiCatalogueModel &model)
{
    // Ignores a model that is not in the folder, and a repeated choice, which would announce a
    // change that is none.
    if (!isDownloaded(model) || m_defaults->stringValue(selectedModelKey) == model.file)
        return;
    m_defaults->setValue(selectedModelKey, model.file);
    Q_EMIT changed();
}

void AiLocalModels::pauseDownload()
{
    if (!m_installer || !m_download || m_download->paused)
        return;
    // Started and not waited for. The installer is a parameter because the closure is gone after
    // this statement, while parameters live in the coroutine's frame. The paused flag is not set
    // here: download() sets it when install() ends with "model_paused".
    [](AiModelInstaller *installer) -> QCoro::Task<void> { co_await installer->pause(); }(m_installer);
}

void AiLocalModels::cancelDownload()
{
    if (!m_installer || !m_download)
        return;
    std::optional<AiCatalogueModel> model;
    // m_download holds only the display name, so the catalogue has to supply the model that the
    // installer needs.
    for (const AiCatalogueModel &m : AiCatalogueModel::builtIns()) {
        if (m.name == m_download->name)
            model = m;
    }
    if (!model)
        return;
    // Read before the wait, during which the download may change state; the coroutine compares it
    // with the state it finds afterwards.
    const bool paused = m_download->paused;
    const QString staging = QDir(m_folder).filePath(QStringLiteral(".download-") + model->name);
    QPointer<AiLocalModels> self(this);
    [](AiModelInstaller *installer, AiCatalogueModel model, QString staging, QPointer<AiLocalModels> self,
       bool paused) -> QCoro::Task<void> {
        // The staging folder is removed only after this wait, as the installer may be using it
        // until then. The removal needs no `self`, so it happens even if this object is gone.
        co_await installer->cancel(std::move(model));
        QDir(staging).removeRecursively();
        // A running download ends through download(); a paused one has nothing running to end.
        if (self && paused && self->m_download && self->m_download->paused) {
            self->m_download.reset();
            Q_EMIT self->downloadChanged();
        }
    }(m_installer, *model, staging, self, paused);
}

QCoro::Task<Status> AiLocalModels::download(AiCatalogueModel model)
{
    if (!m_installer)
        co_return Error{QStringLiteral("model_download"), QCoreApplication::translate("AiLocalModels", "Models cannot be downloaded here."), {}};
    // A paused download does not block: the call resumes it when the model is the same, and takes
    // over its record otherwise.
    if (m_download && !m_download->paused)
        co_return Error{QStringLiteral("model_busy"), QCoreApplication::translate("AiLocalModels", "Another model is downloading."), {}};
    const QString staging = QDir(m_folder).filePath(QStringLiteral(".download-") + model.name);
    // The right side is evaluated before the old record is replaced. A model paused at 300 MB
    // shows 300 MB at once when resumed, and another model starts at 0.
    m_download = Download{model.name, m_download && m_download->name == model.name ? m_download->done : 0, model.bytes, false};
    m_downloadFailure.clear();
    Q_EMIT downloadChanged();
    QPointer<AiLocalModels> self(this);
    auto installing = m_installer->install(model, staging, [self](qint64 done, qint64 total) {
        // Progress may still arrive when this object or its record is gone.
        if (!self || !self->m_download)
            return;
        self->m_download->done = done;
        self->m_download->total = total;
        Q_EMIT self->downloadChanged();
    });
    const Status installed = co_await std::move(installing);
    // Nothing is moved or selected without the object; the fetched files stay in the staging
    // folder.
    if (!self)
        co_return installed;
    Status outcome = installed;
    if (installed) {
        // A file that matches its pins is still checked: the catalogue could name a wrong file.
        const QString fetched = QDir(staging).filePath(model.file);
        const QString target = QDir(m_folder).filePath(model.file);
        // Checked while still in staging, so a bad file never replaces a good one in the models
        // folder.
        if (Status checked = checkGguf(fetched); !checked) {
            outcome = checked;
        } else {
            if (!replaceWith(fetched, target))
                outcome = Error{QStringLiteral("model_copy"), QCoreApplication::translate("AiLocalModels", "The model could not be moved into its folder."), {}};
        }
        // Removed after a failed check or move as well. When install() itself did not succeed, a
        // pause included, the folder is left alone, so a resume can go on from it.
        QDir(staging).removeRecursively();
    }
    // These two codes are ends somebody asked for: they leave no failure message and no warning in
    // the log.
    const bool paused = !outcome && outcome.error().code == QLatin1String("model_paused");
    const bool cancelled = !outcome && outcome.error().code == QLatin1String("cancelled");
    if (paused) {
        m_download->paused = true;
    } else {
        m_download.reset();
        m_downloadFailure = outcome || cancelled ? QString() : outcome.error().message;
        if (!outcome && !cancelled)
            qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("ai_model_download_failed")).add(QStringLiteral("code"), outcome.error().code);
    }
    if (outcome) {
        // A finished download becomes the chosen model, in place of an earlier choice. It is
        // stored before changed(), so that listeners calling current() get the new one.
        m_defaults->setValue(selectedModelKey, model.file);
        Q_EMIT changed();
    }
    Q_EMIT downloadChanged();
    co_return outcome;
}

std::optional<AiLocalModels::Model> AiLocalModels::current() const
{
    const QString file = m_defaults->stringValue(selectedModelKey);
    // Only a plain file name inside the folder: a stored value never points elsewhere.
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // Looked up on disk at each call, so a model deleted from outside counts as none.
    // completeBaseName() cuts only the last suffix: "a.b.gguf" is shown as "a.b".
    const QFileInfo info(QDir(m_folder).filePath(file));
    if (!info.isFile())
        return std::nullopt;
    return Model{info.absoluteFilePath(), info.completeBaseName(), info.size()};
}

std::optional<QJsonObject> AiLocalModels::serviceBackend() const
{
    const auto model = current();
    // Without a usable file there is no backend at all, rather than one with a path that leads
    // nowhere.
    if (!model)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("local")}, {QStringLiteral("model"), model->path},
                       {QStringLiteral("threads"), 0}};
}

Status AiLocalModels::checkGguf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return invalid(QCoreApplication::translate("AiLocalModels", "The file cannot be read."));
    // Only the header is read, so the check is quick for gigabytes too; it says nothing about the
    // data behind the header, and a file cut off later still passes.
    const QByteArray header = file.read(kHeaderBytes);
    // The size is tested first because memcmp() needs four bytes to be there.
    if (header.size() < 4 || std::memcmp(header.constData(), "GGUF", 4) != 0)
        return invalid(QCoreApplication::translate("AiLocalModels", "This is not a GGUF model file."));
    if (header.size() < kHeaderBytes)
        return invalid(QCoreApplication::translate("AiLocalModels", "The model file ends inside its header."));
    const quint32 version = littleEndian<quint32>(header.constData() + 4);
    const quint64 tensors = littleEndian<quint64>(header.constData() + 8);
    const quint64 metadata = littleEndian<quint64>(header.constData() + 16);
    // A big-endian file of version 3 reads as 50331648 here and is refused as well.
    if (version != 2 && version != 3)
        return invalid(QCoreApplication::translate("AiLocalModels", "This GGUF version (%1) is not supported.").arg(version));
    // No metadata is allowed, no tensors is not. A file of exactly 24 bytes is a header with
    // nothing behind it.
    if (tensors == 0 || tensors > kCountLimit || metadata > kCountLimit || file.size() <= kHeaderBytes)
        return invalid(QCoreApplication::translate("AiLocalModels", "The model file’s header cannot be read."));
    return {};
}

QCoro::Task<Result<AiLocalModels::Model>> AiLocalModels::importModel(QString path)
{
    // Two imports of files with the same name would write to the same ".part" file.
    if (m_importing)
        co_return Error{QStringLiteral("model_copy"), QCoreApplication::translate("AiLocalModels", "A model is being imported already."), {}};
    if (const Status checked = checkGguf(path); !checked)
        co_return checked.error();
    // Also succeeds when the folder exists. Done before the space is measured, which is asked of
    // this folder.
    if (!QDir().mkpath(m_folder))
        co_return Error{QStringLiteral("model_copy"), QCoreApplication::translate("AiLocalModels", "The models folder cannot be made."), {}};
    const qint64 bytes = QFileInfo(path).size();
    // Unknown space does not stop the import, and room for exactly the file's size is enough.
    if (const auto room = m_usableSpace ? m_usableSpace(m_folder) : std::nullopt; room && *room < bytes) {
        const QLocale locale;
        co_return Error{QStringLiteral("model_space"),
                        QCoreApplication::translate("AiLocalModels", "There is not enough free space for this model: it needs %1.")
                            .arg(fileSizeText(bytes, locale)),
                        {}};
    }
    QString name = QFileInfo(path).fileName();
    // "model.bin" becomes "model.bin.gguf", while "M.GGUF" stays as it is.
    if (!name.endsWith(QLatin1String(".gguf"), Qt::CaseInsensitive))
        name += QStringLiteral(".gguf");
    const QString target = QDir(m_folder).filePath(name);
    // Next to the target, so both are on one file system and the final rename can work. A model
    // already there under this name is replaced.
    const QString part = target + QStringLiteral(".part");
    QPointer<AiLocalModels> self(this);
    m_importing = true;
    // The arguments are copied for the pool's thread, so the copy runs to its end even if this
    // object goes away meanwhile.
    const Status copied = co_await QtConcurrent::run(&backgroundPool(), copyModel, path, part, target);
    if (!self)
        co_return Error{QStringLiteral("model_copy"), QString(), {}};
    // Cleared before the result is looked at, so a failed copy does not block the next import.
    m_importing = false;
    if (!copied) {
        qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("ai_model_import_failed")).add(QStringLiteral("reason"), copied.error().message);
        co_return Error{QStringLiteral("model_copy"),
                        QCoreApplication::translate("AiLocalModels", "The model could not be copied: %1").arg(copied.error().message), {}};
    }
    m_defaults->setValue(selectedModelKey, name);
    Q_EMIT changed();
    // Read back through current(), by the same rules as later lookups, since the file may have
    // vanished since the copy.
    const auto model = current();
    if (!model)
        co_return Error{QStringLiteral("model_copy"), QCoreApplication::translate("AiLocalModels", "The imported model is gone."), {}};
    co_return *model;
}

} // namespace qh

#include "moc_AiLocalModels.cpp"
