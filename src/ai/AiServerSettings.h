#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace qh {

class AppDefaults;

// Where AI runs when this copy has no AI service address: on this computer (the application's
// own service with a local model) or on the user's own OpenAI-compatible server, whose address
// and model are kept here. Its key is not: that lives in the desktop's Secret Service, and only
// whether one was given is remembered, so a key that cannot be read is told apart from none.
// Plain http to another computer is used only once the user confirmed it for that host.
// Main thread.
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
    bool keyGiven() const;
    void setKeyGiven(bool given);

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

Q_SIGNALS:
    void changed();

private:
    AppDefaults *m_defaults;
};

} // namespace qh
