#include "ui/design/tokens/QHFontRegistry.h"

#include "ui/design/DesignLogging.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QStringList>

namespace qh {

QString QHFontRegistry::bundledFontDirectory()
{
    return QStringLiteral(":/quillhaven/fonts");
}

QString QHFontRegistry::fileName(QHFontFamily family, bool italic)
{
    if (family == QHFontFamily::figtree)
        return italic ? QStringLiteral("Figtree-Italic-VariableFont_wght") : QStringLiteral("Figtree-VariableFont_wght");
    if (family == QHFontFamily::rounded)
        return italic ? QString() : QStringLiteral("Nunito-VariableFont_wght");
    return italic ? QStringLiteral("EBGaramond-Italic-VariableFont_wght") : QStringLiteral("EBGaramond-VariableFont_wght");
}

void QHFontRegistry::registerBundledFonts()
{
    shared().registerFonts(bundledFontDirectory());
}

namespace {

// A collection in the program's resources goes to the font database as the resource's own bytes.
// Given its path, the toolkit reads the whole collection into memory again for every face it
// loads from it (nine faces held 4.7 MB after a session); the bytes of an uncompressed resource
// are pages of the executable, which every face then shares.
int addFontFile(const QString &path)
{
    if (!path.startsWith(QLatin1Char(':')))
        return QFontDatabase::addApplicationFont(path);
    const QResource resource(path);
    if (!resource.isValid())
        return -1;
    const QByteArray bytes = resource.compressionAlgorithm() == QResource::NoCompression
                                 ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size())
                                 : resource.uncompressedData();
    return QFontDatabase::addApplicationFontFromData(bytes);
}

} // namespace

void QHFontRegistry::registerFonts(const QString &directory)
{
    if (m_state != State::notAttempted)
        return;
    QStringList failed;
    for (const QHFontFamily family : {QHFontFamily::figtree, QHFontFamily::garamond, QHFontFamily::rounded}) {
        for (const bool italic : {false, true}) {
            const QString name = fileName(family, italic);
            if (name.isEmpty())
                continue;
            const QString path = directory + QLatin1Char('/') + name + QStringLiteral(".ttc");
            // The font database needs the GUI application; without one nothing can register.
            const int id = (QGuiApplication::instance() && QFile::exists(path)) ? addFontFile(path) : -1;
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (families.isEmpty()) {
                failed.append(name);
                continue;
            }
            m_families[Key{family, italic}] = QSet<QString>(families.begin(), families.end());
        }
    }
    if (failed.isEmpty()) {
        m_state = State::registered;
        return;
    }
    m_state = State::failed;
    m_failure = failed.join(QStringLiteral(", "));
    qCCritical(lcFonts, "Fonts not registered, using the system font: %s", qUtf8Printable(m_failure));
}

const QSet<QString> *QHFontRegistry::families(QHFontFamily family, bool italic) const
{
    const auto found = m_families.find(Key{family, italic});
    return found == m_families.end() ? nullptr : &found->second;
}

} // namespace qh
