#include "ai/AiLocalModels.h"

#include "ai/AiLogging.h"
#include "core/AppDefaults.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cstring>

namespace qh {

namespace {

constexpr qint64 kHeaderBytes = 24; // magic, version, tensor count, metadata count
constexpr quint64 kCountLimit = 1'000'000;

Error invalid(const QString &message)
{
    return Error{QStringLiteral("model_invalid"), message, {}};
}

template<typename T>
T littleEndian(const char *bytes)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= T(quint8(bytes[i])) << (8 * i);
    return value;
}

// Copies `from` to `part`, then renames it to `to`. Off the main thread: models are gigabytes.
Status copyModel(const QString &from, const QString &part, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("model_copy"), source.errorString(), {}};
    QFile target(part);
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
        if (target.write(buffer.constData(), read) != read) {
            const QString why = target.errorString();
            target.remove();
            return Error{QStringLiteral("model_copy"), why, {}};
        }
    }
    if (!target.flush() || target.size() != source.size()) {
        const QString why = target.errorString();
        target.remove();
        return Error{QStringLiteral("model_copy"), why, {}};
    }
    target.close();
    QFile::remove(to);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        return Error{QStringLiteral("model_copy"), QStringLiteral("rename failed"), {}};
    }
    return {};
}

} // namespace

AiLocalModels::AiLocalModels(QString folder, AppDefaults &defaults, FreeSpace usableSpace, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_defaults(&defaults), m_usableSpace(std::move(usableSpace))
{
}

std::optional<AiLocalModels::Model> AiLocalModels::current() const
{
    const QString file = m_defaults->stringValue(selectedModelKey);
    // Only a plain file name inside the folder: a stored value never points elsewhere.
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QFileInfo info(QDir(m_folder).filePath(file));
    if (!info.isFile())
        return std::nullopt;
    return Model{info.absoluteFilePath(), info.completeBaseName(), info.size()};
}

std::optional<QJsonObject> AiLocalModels::serviceBackend() const
{
    const auto model = current();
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
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() < 4 || std::memcmp(header.constData(), "GGUF", 4) != 0)
        return invalid(QCoreApplication::translate("AiLocalModels", "This is not a GGUF model file."));
    if (header.size() < kHeaderBytes)
        return invalid(QCoreApplication::translate("AiLocalModels", "The model file ends inside its header."));
    const quint32 version = littleEndian<quint32>(header.constData() + 4);
    const quint64 tensors = littleEndian<quint64>(header.constData() + 8);
    const quint64 metadata = littleEndian<quint64>(header.constData() + 16);
    if (version != 2 && version != 3)
        return invalid(QCoreApplication::translate("AiLocalModels", "This GGUF version (%1) is not supported.").arg(version));
    if (tensors == 0 || tensors > kCountLimit || metadata > kCountLimit || file.size() <= kHeaderBytes)
        return invalid(QCoreApplication::translate("AiLocalModels", "The model file's header cannot be read."));
    return {};
}

QCoro::Task<Result<AiLocalModels::Model>> AiLocalModels::importModel(QString path)
{
    if (m_importing)
        co_return Error{QStringLiteral("model_copy"), QCoreApplication::translate("AiLocalModels", "A model is being imported already."), {}};
    if (const Status checked = checkGguf(path); !checked)
        co_return checked.error();
    if (!QDir().mkpath(m_folder))
        co_return Error{QStringLiteral("model_copy"), QCoreApplication::translate("AiLocalModels", "The models folder cannot be made."), {}};
    const qint64 bytes = QFileInfo(path).size();
    if (const auto room = m_usableSpace ? m_usableSpace(m_folder) : std::nullopt; room && *room < bytes) {
        const QLocale locale;
        co_return Error{QStringLiteral("model_space"),
                        QCoreApplication::translate("AiLocalModels", "There is not enough free space for this model: it needs %1.")
                            .arg(locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat)),
                        {}};
    }
    QString name = QFileInfo(path).fileName();
    if (!name.endsWith(QLatin1String(".gguf"), Qt::CaseInsensitive))
        name += QStringLiteral(".gguf");
    const QString target = QDir(m_folder).filePath(name);
    const QString part = target + QStringLiteral(".part");
    QPointer<AiLocalModels> self(this);
    m_importing = true;
    const Status copied = co_await QtConcurrent::run(copyModel, path, part, target);
    if (!self)
        co_return Error{QStringLiteral("model_copy"), QString(), {}};
    m_importing = false;
    if (!copied) {
        qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("ai_model_import_failed")).add(QStringLiteral("reason"), copied.error().message);
        co_return Error{QStringLiteral("model_copy"),
                        QCoreApplication::translate("AiLocalModels", "The model could not be copied: %1").arg(copied.error().message), {}};
    }
    m_defaults->setValue(selectedModelKey, name);
    Q_EMIT changed();
    const auto model = current();
    if (!model)
        co_return Error{QStringLiteral("model_copy"), QCoreApplication::translate("AiLocalModels", "The imported model is gone."), {}};
    co_return *model;
}

} // namespace qh

#include "moc_AiLocalModels.cpp"
