/*
 * Builds the service's configuration from a line of JSON or from command-line arguments, and stops
 * with a message at the first thing that does not hold. Both parsers fill the same
 * AiServiceConfig, read the listening address through one helper, and finish with validate. The
 * parsers judge the form of single values; validate judges the rules that hold whatever the
 * source, such as TLS for addresses beyond this computer. Secrets stand in the JSON itself, while
 * the command line names files to read them from.
 */
#include "ai/service/AiServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qh {

namespace {

// Refusals here all carry this one code; only the message tells them apart.
Error invalid(const QString &message)
{
    return Error{QStringLiteral("config-invalid"), message, {}};
}

// "127.0.0.1:0", "0.0.0.0:8443", "[::1]:9000".
std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString &text)
{
    // The last colon is the port's, since an IPv6 address has colons of its own: "[::1]:9000"
    // splits into "[::1]" and "9000". The test below refuses both a text without a colon (-1) and
    // one without a host (0).
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    // QHostAddress does not read the brackets, so "[::1]" is passed on as "::1".
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    // This reads numeric addresses only and looks up no names, so "localhost:8080" is refused as a
    // null address.
    const QHostAddress address(host);
    // The range is tested before the port is narrowed to 16 bits, where 65536 would turn into 0.
    // Port 0 itself is allowed.
    if (!ok || port > 65535 || address.isNull())
        return std::nullopt;
    return std::make_pair(address, quint16(port));
}

// A missing value means 0, but an explicit null, a string such as "4" or a fraction is refused, so
// a mistyped setting does not pass for a default.
std::optional<int> nonNegative(const QJsonValue &value, int largest)
{
    if (value.isUndefined())
        return 0;
    const double d = value.toDouble(-1);
    // The bounds come before int(d), so the conversion stays in range; 2.5 then fails because
    // int(2.5) is 2.
    if (!value.isDouble() || d < 0 || d > largest || d != int(d))
        return std::nullopt;
    return int(d);
}

Result<QByteArray> readSecretFile(const QString &path, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return invalid(QStringLiteral("The %1 file %2 cannot be read.").arg(what, path));
    // Only the first line counts, up to 4096 bytes. Trimming keeps the newline an editor leaves at
    // the end out of the secret; a blank first line is reported as empty even if more follows.
    const QByteArray first = file.readLine(4096).trimmed();
    if (first.isEmpty())
        return invalid(QStringLiteral("The %1 file %2 is empty.").arg(what, path));
    return first;
}

} // namespace

// Both parsers call this last, on a filled configuration. A rule that must hold for either source
// belongs here.
Status validate(const AiServiceConfig &config)
{
    if (config.token.size() < 16)
        return invalid(QStringLiteral("The token must have at least 16 characters."));
    // The two sides are equal when both paths are given or both are missing, which are the
    // accepted cases.
    if (config.tlsCertificatePath.isEmpty() != config.tlsKeyPath.isEmpty())
        return invalid(QStringLiteral("A TLS certificate needs its key, and a key its certificate."));
    if (!config.tls() && !config.address.isLoopback() && !config.insecureHttp)
        return invalid(QStringLiteral("Listening on %1 without TLS would let other computers read the text: give --tls-cert and "
                                      "--tls-key, or --insecure-http.")
                           .arg(config.address.toString()));
    const AiBackendConfig &b = config.backend;
    // The JSON parser has already refused negative numbers, but the command line takes "-1" as a
    // valid integer, so this is where it is caught.
    if (b.threads < 0 || b.contextTokens < 0)
        return invalid(QStringLiteral("Threads and context tokens cannot be negative."));
    if (b.kind == AiBackendConfig::Kind::Local) {
        if (b.modelPath.isEmpty() || !QDir::isAbsolutePath(b.modelPath))
            return invalid(QStringLiteral("The model must be given as an absolute path."));
    } else {
        const QString scheme = b.baseUrl.scheme().toLower();
        if (!b.baseUrl.isValid() || b.baseUrl.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            return invalid(QStringLiteral("The server address must be an http or https URL."));
        if (b.model.isEmpty())
            return invalid(QStringLiteral("The server’s model must be named."));
    }
    return {};
}

Result<AiServiceConfig> parseStdinConfig(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return invalid(QStringLiteral("The configuration is not a JSON object."));
    const QJsonObject o = doc.object();
    AiServiceConfig config;
    // By default the service listens on loopback only, with port 0, which lets the system choose a
    // free port.
    const auto listen = parseListen(o.value(QLatin1String("listen")).toString(QStringLiteral("127.0.0.1:0")));
    if (!listen)
        return invalid(QStringLiteral("\"listen\" must be HOST:PORT."));
    config.address = listen->first;
    config.port = listen->second;
    // A missing token becomes an empty one, which validate refuses for its length.
    config.token = o.value(QLatin1String("token")).toString().toUtf8();
    // The upper bound is one week, 604800 seconds.
    const auto idle = nonNegative(o.value(QLatin1String("idleExitSeconds")), 7 * 24 * 3600);
    if (!idle)
        return invalid(QStringLiteral("\"idleExitSeconds\" must be a whole number of seconds."));
    config.idleExitSeconds = *idle;
    config.tlsCertificatePath = o.value(QLatin1String("tlsCert")).toString();
    config.tlsKeyPath = o.value(QLatin1String("tlsKey")).toString();
    config.insecureHttp = o.value(QLatin1String("insecureHttp")).toBool();

    const QJsonValue backendValue = o.value(QLatin1String("backend"));
    if (!backendValue.isObject())
        return invalid(QStringLiteral("\"backend\" is missing."));
    const QJsonObject backend = backendValue.toObject();
    const QString kind = backend.value(QLatin1String("kind")).toString();
    AiBackendConfig &b = config.backend;
    // Either number may be left out and is then 0, which validate accepts.
    const auto threads = nonNegative(backend.value(QLatin1String("threads")), 256);
    const auto context = nonNegative(backend.value(QLatin1String("contextTokens")), 16 * 1024 * 1024);
    if (!threads || !context)
        return invalid(QStringLiteral("\"threads\" and \"contextTokens\" must be whole numbers."));
    b.threads = *threads;
    b.contextTokens = *context;
    // The kind decides which of the backend's other keys are read; those of the other kind are
    // ignored.
    if (kind == QLatin1String("local")) {
        b.kind = AiBackendConfig::Kind::Local;
        b.modelPath = backend.value(QLatin1String("model")).toString();
    } else if (kind == QLatin1String("openai")) {
        b.kind = AiBackendConfig::Kind::OpenAi;
        b.baseUrl = QUrl(backend.value(QLatin1String("baseUrl")).toString());
        b.model = backend.value(QLatin1String("model")).toString();
        b.apiKey = backend.value(QLatin1String("apiKey")).toString();
        b.insecureHttpConfirmed = backend.value(QLatin1String("insecureHttp")).toBool();
        for (const QJsonValue &pem : backend.value(QLatin1String("authorities")).toArray())
            b.authorities.append(pem.toString().toUtf8());
        for (const QJsonValue &digest : backend.value(QLatin1String("trustedCertificates")).toArray()) {
            // fromHex skips characters that are not hex digits, so a digest written with colons
            // works too. A full digest is 64 digits, or 32 bytes; a shorter or longer one ends the
            // parsing.
            const QByteArray sha256 = QByteArray::fromHex(digest.toString().toLatin1());
            if (sha256.size() != 32)
                return invalid(QStringLiteral("\"backend.trustedCertificates\" holds SHA-256 digests in hex."));
            b.trustedCertificates.append(sha256);
        }
    } else {
        return invalid(QStringLiteral("\"backend.kind\" must be \"local\" or \"openai\"."));
    }
    // Missing fields surface here: an "openai" backend without "baseUrl" gets through the branch
    // above with an empty URL and is refused now.
    if (Status ok = validate(config); !ok)
        return ok.error();
    return config;
}

// The list must not hold the program's name, as reading starts at its first entry. Options may
// come in any order, because the files and the rules between options are looked at only after the
// loop; a repeated option overwrites the earlier value.
Result<AiServiceConfig> parseCommandLine(const QStringList &arguments)
{
    AiServiceConfig config;
    QString tokenFile;
    QString keyFile;
    bool local = false;
    bool server = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        // These two options stand alone; the others take the next argument as their value.
        const bool flag = arg == QLatin1String("--insecure-http") || arg == QLatin1String("--openai-insecure-http");
        if (!flag && i + 1 >= arguments.size())
            return invalid(QStringLiteral("%1 needs a value.").arg(arg));
        // Moving i here consumes the value, so the loop goes on with the next option: in
        // "--threads 4 --listen ...", i goes from 0 to 1 here and to 2 in the loop.
        const QString value = flag ? QString() : arguments.at(++i);
        bool ok = true;
        if (arg == QLatin1String("--listen")) {
            const auto listen = parseListen(value);
            if (!listen)
                return invalid(QStringLiteral("--listen must be HOST:PORT."));
            config.address = listen->first;
            config.port = listen->second;
        } else if (arg == QLatin1String("--tls-cert")) {
            config.tlsCertificatePath = value;
        } else if (arg == QLatin1String("--tls-key")) {
            config.tlsKeyPath = value;
        } else if (arg == QLatin1String("--token-file")) {
            tokenFile = value;
        } else if (arg == QLatin1String("--model")) {
            local = true;
            config.backend.kind = AiBackendConfig::Kind::Local;
            // validate accepts absolute paths only, so a relative one is resolved against the
            // current directory: "models/a.gguf" started in /srv becomes "/srv/models/a.gguf".
            config.backend.modelPath = QDir::cleanPath(QDir::current().absoluteFilePath(value));
        } else if (arg == QLatin1String("--threads")) {
            config.backend.threads = value.toInt(&ok);
        } else if (arg == QLatin1String("--context-tokens")) {
            config.backend.contextTokens = value.toInt(&ok);
        } else if (arg == QLatin1String("--idle-exit-seconds")) {
            config.idleExitSeconds = value.toInt(&ok);
            // The sign is tested here because validate does not look at this field, as it does for
            // threads and context tokens.
            ok = ok && config.idleExitSeconds >= 0;
        } else if (arg == QLatin1String("--openai-base-url")) {
            server = true;
            config.backend.kind = AiBackendConfig::Kind::OpenAi;
            config.backend.baseUrl = QUrl(value);
        } else if (arg == QLatin1String("--openai-model")) {
            config.backend.model = value;
        } else if (arg == QLatin1String("--openai-key-file")) {
            keyFile = value;
        } else if (arg == QLatin1String("--openai-insecure-http")) {
            config.backend.insecureHttpConfirmed = true;
        } else if (arg == QLatin1String("--insecure-http")) {
            config.insecureHttp = true;
        } else {
            return invalid(QStringLiteral("Unknown option %1 (see --help).").arg(arg));
        }
        // One test serves the numeric options; for the others ok is still true.
        if (!ok)
            return invalid(QStringLiteral("%1 needs a whole number.").arg(arg));
    }
    // The two are equal when neither backend was named or when both were. With both, the kind
    // would depend on which option came last.
    if (local == server)
        return invalid(QStringLiteral("Give either --model or --openai-base-url."));
    if (tokenFile.isEmpty())
        return invalid(QStringLiteral("--token-file is missing: every request must carry the token it holds."));
    auto token = readSecretFile(tokenFile, QStringLiteral("token"));
    if (!token)
        return token.error();
    config.token = *token;
    // The key file is optional, but once named it must be readable and not empty.
    if (!keyFile.isEmpty()) {
        auto key = readSecretFile(keyFile, QStringLiteral("key"));
        if (!key)
            return key.error();
        config.backend.apiKey = QString::fromUtf8(*key);
    }
    if (Status ok = validate(config); !ok)
        return ok.error();
    return config;
}

// The text is kept by hand beside the branches of parseCommandLine, so a new option has to be
// added in both. That function has no branch for --stdin-config: the caller has to recognise that
// mode before parsing the arguments.
QString commandLineHelp()
{
    return QStringLiteral(
        "quillhaven-ai: Quillhaven’s AI service.\n"
        "\n"
        "  quillhaven-ai --stdin-config\n"
        "      reads one line of JSON configuration from standard input (how Quillhaven starts it)\n"
        "\n"
        "  quillhaven-ai --listen HOST:PORT --token-file FILE [--tls-cert FILE --tls-key FILE]\n"
        "                (--model FILE.gguf [--threads N] [--context-tokens N]\n"
        "                 | --openai-base-url URL --openai-model NAME [--openai-key-file FILE]\n"
        "                   [--openai-insecure-http] [--context-tokens N])\n"
        "                [--idle-exit-seconds N] [--insecure-http]\n"
        "      serves a team: every request carries the token in FILE; an address other computers\n"
        "      reach needs TLS unless --insecure-http is given.\n");
}

} // namespace qh
