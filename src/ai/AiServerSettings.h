#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace qh {

class AppDefaults;

// Where AI runs when this copy has no AI service address: on this computer (the application's
// own service with a local model) or on the user's own OpenAI-compatible server, whose address
// and model are kept here. Its keys are not: they live in the desktop's Secret Service, one for
// each server origin (AiServerKeys), and only the origins a key was given for are remembered, so
// a key that cannot be read is told apart from none, and a new address never gets another
// server's key. Plain http to another computer is used only once the user confirmed it for that
// host. Main thread.
class AiServerSettings final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiServerSettings)

public:
    enum class Where { thisComputer, server };
    Q_ENUM(Where)

    // What the service is told to use.
    struct Server {
        QUrl baseUrl; // as the user gave it, e.g. "https://host/v1"
        QString model;
        bool insecureHttpConfirmed = false;
    };

    explicit AiServerSettings(AppDefaults &defaults, QObject *parent = nullptr);

    Where where() const;
    void setWhere(Where where);
    bool usesServer() const { return where() == Where::server; }

    QUrl baseUrl() const;
    QString host() const { return baseUrl().host(); }
    // Trims the text; an address without a scheme is taken as https; what is no http(s)
    // address clears it.
    void setBaseUrl(const QString &text);
    QString model() const;
    void setModel(const QString &model);
    // The server's origin: "scheme://host:port", lower case, the port always written; empty
    // without an address. A key belongs to one origin.
    QString origin() const { return originOf(baseUrl()); }
    // Whether a key was given for `origin` (the current address's by default).
    bool keyGiven() const { return keyGiven(origin()); }
    bool keyGiven(const QString &origin) const;
    void setKeyGiven(const QString &origin, bool given);
    // The origin that the one key kept for every server before keys were kept by origin belongs
    // to (the address set then); empty once that key was moved under it, or when there was none.
    QString unmovedKeyOrigin() const;
    void keyMoved();

    // An address and a model are set.
    bool isConfigured() const { return baseUrl().isValid() && !host().isEmpty() && !model().isEmpty(); }
    // Plain http to a host other than this computer.
    bool isInsecure() const;
    // Insecure and not confirmed for this host: nothing may be sent there.
    bool needsConfirmation() const { return isInsecure() && !insecureHttpConfirmed(); }
    bool insecureHttpConfirmed() const;
    // The user confirmed plain http to the current host.
    void confirmInsecureHttp();
    // The server's host is this computer (loopback): nothing sent to it leaves the machine.
    bool isOnThisComputer() const;

    // The server to use; none while it is not configured or needs confirmation.
    std::optional<Server> server() const;

    // The address as typed: empty for none; "https://" added when no scheme was given.
    static QUrl parseAddress(const QString &text);
    static bool isLoopbackHost(const QString &host);
    static QString originOf(const QUrl &url);
    // The origin as the user reads it: "https://ai.example.org", the port only when not the
    // scheme's own.
    static QString displayOrigin(const QString &origin);

Q_SIGNALS:
    void changed();

private:
    // Keeps the key given for every server, before keys were kept by origin, for the address set
    // at the time.
    void moveOldKeyFlag();

    AppDefaults *m_defaults;
};

} // namespace qh
