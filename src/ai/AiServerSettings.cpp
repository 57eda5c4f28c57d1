/*
 * Keeps where the AI runs, the server's address and model, and which origins have a key, reading
 * the stored defaults afresh on each call. The setters compare with the stored value first and
 * emit changed() only when it differs. Addresses are normalised on the way in, and origins are
 * built in one fixed form, because key lookups compare them as plain text. Plain http to another
 * machine needs the user's confirmation, which is kept by host.
 */
#include "ai/AiServerSettings.h"

#include "core/AppDefaults.h"

#include <QHostAddress>

namespace qh {

namespace {

const QString whereKey = QStringLiteral("AiRunsOn");
const QString urlKey = QStringLiteral("AiServerURL");
const QString modelKey = QStringLiteral("AiServerModel");
// The origins a key was given for (a list; origins are no secret).
const QString keyOriginsKey = QStringLiteral("AiServerKeyOrigins");
// Before keys were kept by origin: whether the one key was given, and, once moved, for which origin.
const QString oldKeyGivenKey = QStringLiteral("AiServerKeyGiven");
const QString unmovedKeyOriginKey = QStringLiteral("AiServerKeyUnmovedOrigin");
// The host the user allowed plain http to; a different host asks again.
const QString insecureHostKey = QStringLiteral("AiServerInsecureHost");

} // namespace

AiServerSettings::AiServerSettings(AppDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(&defaults)
{
    moveOldKeyFlag();
}

// Runs from the constructor and takes effect once: it removes the old flag at the end, and does
// nothing where a list of origins already exists. With a key given and an address set, that
// address's origin becomes the whole list and is marked as unmoved, so AiServerKeys knows whose
// key the old account holds. Otherwise the list starts empty.
void AiServerSettings::moveOldKeyFlag()
{
    if (!m_defaults->contains(oldKeyGivenKey) || m_defaults->contains(keyOriginsKey))
        return;
    const bool given = m_defaults->boolValue(oldKeyGivenKey);
    const QString current = origin();
    m_defaults->setValue(keyOriginsKey, given && !current.isEmpty() ? QStringList{current} : QStringList());
    if (given && !current.isEmpty())
        m_defaults->setValue(unmovedKeyOriginKey, current);
    m_defaults->remove(oldKeyGivenKey);
}

AiServerSettings::Where AiServerSettings::where() const
{
    // Any stored text other than "server" means this computer.
    return m_defaults->stringValue(whereKey) == QLatin1String("server") ? Where::server : Where::thisComputer;
}

void AiServerSettings::setWhere(Where where)
{
    if (where == this->where())
        return;
    m_defaults->setValue(whereKey, where == Where::server ? QStringLiteral("server") : QStringLiteral("thisComputer"));
    Q_EMIT changed();
}

QUrl AiServerSettings::baseUrl() const
{
    return QUrl(m_defaults->stringValue(urlKey));
}

QUrl AiServerSettings::parseAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QUrl();
    QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QUrl();
    // A key belongs in the keyring, never in an address kept in the settings.
    url.setUserInfo(QString());
    return url.adjusted(QUrl::StripTrailingSlash);
}

void AiServerSettings::setBaseUrl(const QString &text)
{
    // What is no address is not kept: it could be a key pasted into the wrong field.
    const QUrl url = parseAddress(text);
    // Text that is no address stores an empty string, so it also clears the address set before.
    const QString value = url.isValid() ? url.toString() : QString();
    if (value == m_defaults->stringValue(urlKey))
        return;
    m_defaults->setValue(urlKey, value);
    Q_EMIT changed();
}

QString AiServerSettings::model() const
{
    return m_defaults->stringValue(modelKey);
}

void AiServerSettings::setModel(const QString &model)
{
    const QString value = model.trimmed();
    if (value == this->model())
        return;
    m_defaults->setValue(modelKey, value);
    Q_EMIT changed();
}

bool AiServerSettings::keyGiven(const QString &origin) const
{
    return !origin.isEmpty() && m_defaults->stringListValue(keyOriginsKey).contains(origin);
}

void AiServerSettings::setKeyGiven(const QString &origin, bool given)
{
    if (origin.isEmpty() || given == keyGiven(origin))
        return;
    QStringList origins = m_defaults->stringListValue(keyOriginsKey);
    if (given)
        origins.append(origin);
    else
        origins.removeAll(origin);
    m_defaults->setValue(keyOriginsKey, origins);
    // With its key gone, the origin must not fall back to the old account, so the pending move
    // ends too.
    if (!given && origin == unmovedKeyOrigin())
        keyMoved();
    Q_EMIT changed();
}

QString AiServerSettings::unmovedKeyOrigin() const
{
    return m_defaults->stringValue(unmovedKeyOriginKey);
}

// Emits nothing: it ends the fallback to the old account but leaves the list of origins as it is.
void AiServerSettings::keyMoved()
{
    m_defaults->remove(unmovedKeyOriginKey);
}

// Path, query and user info are left out, and scheme and host are lower-cased.
QString AiServerSettings::originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QString();
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host().toLower());
    origin.setPort(url.port(scheme == QLatin1String("https") ? 443 : 80));
    return origin.toString();
}

QString AiServerSettings::displayOrigin(const QString &origin)
{
    QUrl url(origin);
    // Hides only the scheme's own port: 443 disappears after https but stays after http. The
    // result is for display, as it no longer matches the stored origins.
    if (url.port() == (url.scheme() == QLatin1String("https") ? 443 : 80))
        url.setPort(-1);
    return url.toString();
}

bool AiServerSettings::isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    if (h == QLatin1String("localhost"))
        return true;
    const QHostAddress address(h);
    return !address.isNull() && address.isLoopback();
}

bool AiServerSettings::isInsecure() const
{
    const QUrl url = baseUrl();
    return url.scheme().toLower() == QLatin1String("http") && !isLoopbackHost(url.host());
}

bool AiServerSettings::insecureHttpConfirmed() const
{
    const QString confirmed = m_defaults->stringValue(insecureHostKey);
    // The empty check matters: without it, no confirmation and no host would compare as equal. The
    // port plays no part, so a confirmation holds for every port of that host.
    return !confirmed.isEmpty() && confirmed.compare(host(), Qt::CaseInsensitive) == 0;
}

void AiServerSettings::confirmInsecureHttp()
{
    if (!isInsecure() || insecureHttpConfirmed())
        return;
    // Replaces the host confirmed before, as only one is kept; going back to that one asks again.
    m_defaults->setValue(insecureHostKey, host().toLower());
    Q_EMIT changed();
}

bool AiServerSettings::isOnThisComputer() const
{
    return isLoopbackHost(host());
}

// The result is a copy of the settings at this moment; later changes do not reach it.
std::optional<AiServerSettings::Server> AiServerSettings::server() const
{
    if (!isConfigured() || needsConfirmation())
        return std::nullopt;
    return Server{baseUrl(), model(), isInsecure()};
}

} // namespace qh

#include "moc_AiServerSettings.cpp"
