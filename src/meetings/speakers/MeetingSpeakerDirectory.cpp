#include "meetings/speakers/MeetingSpeakerDirectory.h"

#include "meetings/detection/MeetingCatalog.h"

#include <QRegularExpression>

#include <deque>

namespace qh {

namespace {

const QStringList kSkippedRoles{QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"), QStringLiteral("AXTabGroup"),
                                QStringLiteral("AXTable"),     QStringLiteral("AXOutline"),  QStringLiteral("AXMenu"),
                                QStringLiteral("AXMenuBar"),   QStringLiteral("AXDialog"),   QStringLiteral("AXSheet")};
const QStringList kSkippedFragments{QStringLiteral("chat"),     QStringLiteral("message"),  QStringLiteral("caption"),
                                    QStringLiteral("reaction"), QStringLiteral("composer"), QStringLiteral("prejoin")};
const QStringList kContainerRoles{QStringLiteral("AXGroup"), QStringLiteral("AXCell"), QStringLiteral("AXRow")};
const QStringList kLeafRoles{QStringLiteral("AXStaticText"), QStringLiteral("AXButton"), QStringLiteral("AXCheckBox"),
                             QStringLiteral("AXImage")};
const QStringList kNameIdentifiers{QStringLiteral("participant-name"), QStringLiteral("display-name"),
                                   QStringLiteral("video-display-name")};
const QStringList kTeamsTilePrefixes{QStringLiteral("calling-roster-item-"), QStringLiteral("participant-tile-")};
const QString kMeetTileClass = QStringLiteral("oZRSLe");
const QString kMeetMarkerClass = QStringLiteral("kssMZb");
const QString kTeamsMarkerClass = QStringLiteral("vdi-frame-occlusion");
const QStringList kSpeakingMarkers{QStringLiteral("speaking"),  QStringLiteral("talking"),
                                   QStringLiteral("active speaker"), QStringLiteral("hablando"),
                                   QStringLiteral("hablante activo"), QStringLiteral("orador activo")};
const QStringList kSpeakingSuffixes{QStringLiteral(" is speaking"), QStringLiteral(" is talking"), QStringLiteral(" está hablando")};
const QStringList kActiveSpeakerLabels{QStringLiteral("active speaker"), QStringLiteral("hablante activo"),
                                       QStringLiteral("orador activo")};
const QStringList kSelfLabels{QStringLiteral("you"), QStringLiteral("tú"), QStringLiteral("you are speaking")};
constexpr qsizetype kLongestText = 180;
const QString kMeetHost = QStringLiteral("meet.google.com");

bool acceptable(AXError error)
{
    return error == AXErrorCode::Success || error == AXErrorCode::AttributeUnsupported || error == AXErrorCode::NoValue;
}

// The meeting code of a Meet page as the catalogue reads it (detection named the call's code the
// same way); a page that is no meeting has none.
std::optional<QString> meetCode(const QUrl &url)
{
    const auto page = MeetingCatalog::pageMatch(url);
    return page ? page->code : std::nullopt;
}

struct Tile {
    QSet<QUuid> labels;
    bool active = false;
    bool anonymousLabel = false;
};

struct Item {
    AXElement node;
    bool inScope = false;
    std::optional<quint64> tile;
};

} // namespace

MeetingSpeakerDirectory::MeetingSpeakerDirectory(const std::vector<MeetingContact> &people)
{
    for (const MeetingContact &person : people) {
        for (const QString &name : {person.name, person.email.value_or(QString())}) {
            const QString key = normalized(name);
            if (!key.isEmpty())
                m_names[key].insert(person.id);
        }
    }
}

QString MeetingSpeakerDirectory::normalized(const QString &name)
{
    const QString composed = name.normalized(QString::NormalizationForm_C);
    QStringList pieces;
    QString piece;
    for (const QChar c : composed) {
        if (c.isSpace()) {
            if (!piece.isEmpty())
                pieces.append(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char(' ')).toLower();
}

std::optional<QUuid> MeetingSpeakerDirectory::contact(const QString &name) const
{
    const auto it = m_names.constFind(normalized(name));
    if (it == m_names.cend() || it->size() != 1)
        return std::nullopt;
    return *it->cbegin();
}

std::vector<QUuid> MeetingSpeakerDirectory::contacts(const QStringList &names) const
{
    std::vector<QUuid> found;
    for (const QString &name : names) {
        if (const auto id = contact(name))
            found.push_back(*id);
    }
    return found;
}

std::optional<MeetingSpeakerDirectory::RosterApp> MeetingSpeakerDirectory::rosterApp(const MeetingSpeakerCall &call)
{
    if (!call.confirmedActive || !call.mainPID || !call.contextID)
        return std::nullopt;
    const auto service = call.effectiveService();
    if (!service)
        return std::nullopt;
    const QString id = call.bundleID.toLower();
    // The macOS ids of the same applications and their Linux ones (desktop ids, flatpaks).
    switch (*service) {
    case MeetingService::Zoom:
        if (id == QLatin1String("us.zoom.xos") || id == QLatin1String("zoom") || id == QLatin1String("us.zoom.zoom"))
            return RosterApp::Zoom;
        break;
    case MeetingService::Teams:
        if (id == QLatin1String("com.microsoft.teams2") || id == QLatin1String("com.microsoft.teams")
            || id == QLatin1String("com.microsoft.teams2.modulehost") || id == QLatin1String("teams-for-linux")
            || id == QLatin1String("com.github.ismaelmartinez.teams_for_linux"))
            return RosterApp::Teams;
        break;
    case MeetingService::Meet:
        if ((id == QLatin1String("com.google.chrome") || id == QLatin1String("google-chrome")) && call.code)
            return RosterApp::MeetInChrome;
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<QString> MeetingSpeakerDirectory::activeSpeakerName(const QString &text, const std::optional<QString> &localizedLabel)
{
    QStringList labels = kActiveSpeakerLabels;
    if (localizedLabel && !localizedLabel->isEmpty()) {
        QString label = normalized(*localizedLabel);
        label.replace(QLatin1String("%1$@"), QLatin1String("%@"));
        const qsizetype at = label.indexOf(QLatin1String("%@"));
        if (at < 0) {
            labels.append(label);
        } else {
            const QString prefix = label.left(at);
            const QString suffix = label.mid(at + 2);
            if ((!prefix.isEmpty() || !suffix.isEmpty()) && text.startsWith(prefix) && text.endsWith(suffix)
                && text.size() >= prefix.size() + suffix.size())
                return text.mid(prefix.size(), text.size() - prefix.size() - suffix.size()).trimmed();
        }
    }
    for (const QString &label : std::as_const(labels)) {
        if (text == label)
            return QString();
        if (text.startsWith(label + QLatin1Char(':')))
            return text.mid(label.size() + 1).trimmed();
    }
    return std::nullopt;
}

std::optional<QString> MeetingSpeakerDirectory::speakingName(const QString &text)
{
    if (kSpeakingMarkers.contains(text))
        return QString();
    for (const QString &suffix : kSpeakingSuffixes) {
        if (text.endsWith(suffix)) {
            const QString rest = text.left(text.size() - suffix.size()).trimmed();
            if (!rest.isEmpty())
                return rest;
        }
    }
    return std::nullopt;
}

bool MeetingSpeakerDirectory::containsSelfLabel(const QStringList &texts)
{
    for (const QString &text : texts) {
        if (kSelfLabels.contains(normalized(text)))
            return true;
    }
    return false;
}

MeetingSpeakerDirectory::Reading MeetingSpeakerDirectory::readActiveSpeaker(SpeakerAXTree &tree, const MeetingSpeakerCall &call,
                                                                            RosterApp app, const std::optional<QString> &localizedLabel,
                                                                            Duration deadline, const CancellationToken &cancel,
                                                                            const Clock &clock) const
{
    Reading reading;
    if (!call.mainPID || !call.contextID)
        return reading;
    auto remaining = [&] { return std::chrono::duration<double>(deadline - clock.now()).count(); };
    auto callTimeout = [&]() -> std::optional<double> {
        const double left = remaining();
        if (left < 0.01)
            return std::nullopt;
        return std::min(left, kCallTimeout);
    };
    auto first = callTimeout();
    if (!first)
        return reading;
    const auto application = tree.application(*call.mainPID, *first);
    if (!application)
        return reading;
    const SpeakerAXTree::Value windows = tree.windows(*application, *first);
    if (!windows.elements)
        return reading;
    const QString pid = QString::number(*call.mainPID);
    std::optional<AXElement> window;
    QString prefix;
    for (const AXElement &w : *windows.elements) {
        const QString candidate = pid + QLatin1Char(':') + QString::number(tree.hash(w)) + QLatin1Char(':');
        if (call.contextID->startsWith(candidate)) {
            if (window)
                return reading; // two windows claim the call
            window = w;
            prefix = candidate;
        }
    }
    if (!window)
        return reading;
    if (app != RosterApp::MeetInChrome && *call.contextID != prefix + QString::number(tree.hash(*window)))
        return reading;

    std::vector<Item> queue{Item{*window, app != RosterApp::MeetInChrome, std::nullopt}};
    QSet<quint64> visited;
    QHash<quint64, Tile> tiles;
    bool ambiguous = false;
    const std::optional<QString> label = localizedLabel ? std::optional<QString>(normalized(*localizedLabel)) : std::nullopt;

    for (size_t index = 0; index < queue.size(); ++index) {
        const auto timeout = callTimeout();
        if (!timeout || index > size_t(kMaxProcessed - 1) || cancel.isCancelled())
            return reading;
        Item item = queue[index];
        const quint64 key = tree.hash(item.node);
        if (visited.contains(key))
            continue;
        visited.insert(key);
        ++reading.processed;
        const auto basics = tree.basics(item.node, *timeout);
        if (!basics[0].text)
            return reading;
        for (size_t i = 1; i < basics.size(); ++i) {
            if (!acceptable(basics[i].error))
                return reading;
        }
        const QString role = *basics[0].text;
        if (basics[1].flag.value_or(false))
            continue;
        if (kSkippedRoles.contains(role))
            continue;
        const QString identifier = (basics[3].text ? *basics[3].text : basics[2].text.value_or(QString())).toLower();
        if (std::any_of(kSkippedFragments.cbegin(), kSkippedFragments.cend(),
                        [&](const QString &fragment) { return identifier.contains(fragment); }))
            continue;
        if (app == RosterApp::MeetInChrome && role == QLatin1String("AXWebArea")) {
            if (prefix + QString::number(tree.hash(item.node)) != *call.contextID)
                continue; // another tab
            const SpeakerAXTree::Value address = tree.url(item.node, *timeout);
            std::optional<QUrl> url = address.url;
            if (!url && address.text)
                url = QUrl(*address.text);
            if (!url)
                return reading;
            if (url->scheme() != QLatin1String("https") || url->host().toLower() != kMeetHost)
                return reading;
            if (meetCode(*url) != call.code)
                return reading;
            item.inScope = true;
        }
        QStringList classes;
        if (basics[4].texts)
            classes = *basics[4].texts;
        else if (basics[4].text)
            classes = basics[4].text->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);

        bool readChildren = !kLeafRoles.contains(role);
        if (item.inScope) {
            const bool container = kContainerRoles.contains(role);
            bool startsTile = false;
            if (app == RosterApp::Teams)
                startsTile = std::any_of(kTeamsTilePrefixes.cbegin(), kTeamsTilePrefixes.cend(),
                                         [&](const QString &p) { return identifier.startsWith(p); });
            else if (app == RosterApp::MeetInChrome)
                startsTile = classes.contains(kMeetTileClass);
            if (startsTile) {
                item.tile = key;
                tiles.insert(key, Tile{});
            }
            const bool marker = (app == RosterApp::MeetInChrome && classes.contains(kMeetMarkerClass))
                || (app == RosterApp::Teams && classes.contains(kTeamsMarkerClass));
            const bool nameElement = kNameIdentifiers.contains(identifier);
            const bool valueIndicator = role == QLatin1String("AXValueIndicator");

            bool readTexts = false;
            bool lookForMarker = false;
            if (app == RosterApp::Zoom) {
                readTexts = (item.tile && nameElement) || container || valueIndicator;
            } else {
                readTexts = marker || (item.tile && (startsTile || valueIndicator || nameElement));
                lookForMarker = readTexts && !(nameElement && !marker && !startsTile && !valueIndicator);
            }
            if (readTexts) {
                const auto pair = tree.texts(item.node, *timeout);
                for (const auto &v : pair) {
                    if (!acceptable(v.error))
                        return reading;
                }
                const std::optional<QString> title = pair[0].text;
                const std::optional<QString> description = pair[1].text;
                QStringList texts;
                for (const auto &t : {title, description}) {
                    if (t && !t->isEmpty() && t->size() <= kLongestText)
                        texts.append(*t);
                }
                const std::vector<QUuid> found = contacts(texts);
                const QSet<QUuid> labels(found.cbegin(), found.cend());

                if (app == RosterApp::Zoom) {
                    // The tile test takes the title whatever its length: a long title still names
                    // a tile, and one that names nobody keeps it anonymous.
                    const QString normalTitle = title ? normalized(*title) : QString();
                    if (!normalTitle.isEmpty() && !activeSpeakerName(normalTitle, label)) {
                        if (container) {
                            item.tile = key;
                            tiles.insert(key, Tile{labels, false, !contact(normalTitle)});
                        }
                    } else if (container && !labels.isEmpty()) {
                        item.tile = key;
                        tiles.insert(key, Tile{labels, false, false});
                    }
                    for (int which = 0; which < 2; ++which) {
                        const std::optional<QString> &raw = which == 0 ? title : description;
                        if (!raw || raw->size() > kLongestText)
                            continue;
                        const auto name = activeSpeakerName(normalized(*raw), label);
                        if (!name)
                            continue;
                        if (name->isEmpty()) {
                            if (!item.tile || *item.tile == key)
                                ambiguous = true;
                            else
                                tiles[*item.tile].active = true;
                            continue;
                        }
                        if (which == 0)
                            continue; // a name in the title says nothing
                        if (!item.tile) {
                            item.tile = key;
                            if (!tiles.contains(key))
                                tiles.insert(key, Tile{});
                        }
                        Tile &tile = tiles[*item.tile];
                        tile.active = true;
                        if (const auto id = contact(*name))
                            tile.labels.insert(*id);
                        else
                            tile.anonymousLabel = true;
                    }
                } else {
                    if (startsTile || (nameElement && item.tile)) {
                        Tile &tile = tiles[*item.tile];
                        tile.labels.unite(labels);
                        if (nameElement && title && !title->isEmpty() && !contact(*title))
                            tile.anonymousLabel = true;
                        if (containsSelfLabel(texts))
                            tile.anonymousLabel = true;
                    }
                    if (lookForMarker) {
                        std::vector<QString> examined;
                        if (description)
                            examined.push_back(*description);
                        if (title && !startsTile)
                            examined.push_back(*title);
                        for (const QString &text : examined) {
                            if (text.size() > kLongestText)
                                continue;
                            const auto name = speakingName(normalized(text));
                            if (!name)
                                continue;
                            if (!item.tile) {
                                ambiguous = true;
                                continue;
                            }
                            Tile &tile = tiles[*item.tile];
                            tile.active = true;
                            if (!name->isEmpty()) {
                                if (const auto id = contact(*name))
                                    tile.labels.insert(*id);
                                else
                                    tile.anonymousLabel = true;
                            }
                        }
                    }
                }
            }
        }
        if (!readChildren)
            continue;
        const SpeakerAXTree::Value children = tree.children(item.node, *timeout);
        if (!acceptable(children.error))
            return reading;
        if (!children.elements)
            continue;
        if (queue.size() + children.elements->size() > size_t(kMaxQueued))
            return reading;
        for (const AXElement &child : *children.elements)
            queue.push_back(Item{child, item.inScope, item.tile});
    }

    reading.tiles = int(tiles.size());
    if (ambiguous)
        return reading;
    const Tile *activeTile = nullptr;
    for (const Tile &tile : std::as_const(tiles)) {
        if (tile.active) {
            if (activeTile)
                return reading;
            activeTile = &tile;
        }
    }
    if (!activeTile || activeTile->anonymousLabel || activeTile->labels.size() != 1)
        return reading;
    const QUuid speaker = *activeTile->labels.cbegin();
    int holders = 0;
    for (const Tile &tile : std::as_const(tiles)) {
        if (tile.labels.contains(speaker))
            ++holders;
    }
    if (holders != 1)
        return reading;
    reading.contact = speaker;
    return reading;
}

MeetingSpeakerDirectory::Reading MeetingSpeakerDirectory::activeSpeaker(const MeetingSpeakerCall &call,
                                                                        const std::optional<MeetingSpeakerDirectory> &directory,
                                                                        const std::function<std::optional<QString>(qint32)> &applicationID,
                                                                        SpeakerAXTree &tree,
                                                                        std::optional<Duration> deadline,
                                                                        const CancellationToken &cancel, const Clock &clock)
{
    const auto app = rosterApp(call);
    if (!app)
        return {};
    const auto running = applicationID ? applicationID(*call.mainPID) : std::nullopt;
    if (!running || running->compare(call.bundleID, Qt::CaseInsensitive) != 0)
        return {};
    if (!directory)
        return {};
    // No call application here ships a localised active-speaker label: the fixed lists apply.
    return directory->readActiveSpeaker(tree, call, *app, std::nullopt, deadline.value_or(readDeadline(clock)), cancel, clock);
}

Duration MeetingSpeakerDirectory::readDeadline(const Clock &clock)
{
    return clock.now() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(kReadSeconds));
}

} // namespace qh
