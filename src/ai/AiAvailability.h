#pragma once

#include "ai/AiCertificateTrust.h"
#include "ai/AiServerProbe.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh {

class AiLocalModels;
class AiServerKeys;
class AiServerSettings;
class AiServiceSupervisor;

// Whether the AI service can be reached at all, and if not, why and what would change that.
// Every feature that sends text to the AI service (dictation enhancement, styles, meeting notes
// and questions, scratchpad transforms) and every page that tells the user what is sent reads
// this one answer instead of guessing. A service on this computer (loopback) is reached as it
// is; a remote one needs an access token, which lives in the desktop's Secret Service. Without a
// service address the application's own service answers, with the local model or the user's
// own server (which needs an address and a model, a confirmation for plain http elsewhere, and
// the key when one was given).
// Main thread.
class AiAvailability final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiAvailability)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY changed)

public:
    enum class State {
        checking,        // the token has not been read yet
        available,
        notConfigured,   // this copy has no AI service address
        noSecretService, // no Secret Service on the session bus to hold the token
        signedOut,       // a Secret Service, but no access token in it
        // AI on this computer (the application's own service, when no address is set):
        noModel,       // no model chosen yet
        downloading,   // no model chosen yet, and one is downloading
        starting,      // the service starts or loads its model; requests wait for it
        failed,        // the service could not start; reason() says why
        // AI on the user's own server (through the same service):
        serverNotSet,      // no server address or model yet
        serverUnconfirmed, // plain http to another computer, not confirmed
        keyMissing,        // a key was given but the Secret Service does not hand it out
        // The AI service's TLS certificate was refused; reason() says where to check and trust it.
        untrustedCertificate,
    };
    Q_ENUM(State)

    struct Sources {
        // The AI service's address; none when this copy has none.
        std::optional<QUrl> serviceUrl;
        // Whether a Secret Service answers on the session bus; unset means none does.
        std::function<bool()> secretServiceReachable;
        // Whether an access token is stored; unset means none is.
        std::function<QCoro::Task<bool>()> hasToken;
        // AI on this computer, used when there is no service address: the service this
        // application runs, and whether a model is chosen. changed() follows both.
        AiServiceSupervisor *localService = nullptr;
        AiLocalModels *localModels = nullptr;
        // Where AI runs without a service address: this computer or the user's server, which
        // the same service reaches. None: always this computer.
        AiServerSettings *server = nullptr;
        // The keyring of the servers' keys: while no Secret Service answers, a server a key was
        // given for is keyMissing, so nothing is sent to it as if it needed none. refresh() looks
        // again (a keyring that started since). None: only a failed start says so.
        AiServerKeys *serverKeys = nullptr;
        // The certificates the connections to the service address, or to the user's server,
        // accept, and those they refused. changed() follows it. None: no certificate is ever
        // said to be refused.
        AiCertificateTrust *certificates = nullptr;
    };

    // The supervisor's failure code when the key of the user's server cannot be read.
    static constexpr char kServerKeyMissing[] = "ai_server_key_missing";

    explicit AiAvailability(Sources sources, QObject *parent = nullptr);
    ~AiAvailability() override;

    State state() const { return m_state; }
    // Requests can be sent: the service answers, or (on this computer) starts for them.
    bool isAvailable() const { return m_state == State::available || m_state == State::starting; }
    // Neither known to work nor still being checked: the user is told why.
    bool isUnavailable() const { return !isAvailable() && m_state != State::checking; }
    // Whether AI runs on this computer: text sent to it never leaves the machine.
    bool isOnThisComputer() const { return m_onThisComputer; }
    // The host of the user's server when AI runs there; empty otherwise. Text sent to AI goes to
    // it (on this computer when it is a loopback host).
    QString serverHost() const;
    // Whether the user's server has been reached since it was set: it answered the service's
    // start (its models listed) or the AI pane's check, and nothing failed since.
    bool serverReached() const { return m_serverReached; }
    // What the AI pane's check of the user's server found. An answer counts as the server
    // reached; a failure makes AI unavailable, saying why, until a check or a start of the
    // service gets through or the server changes (refresh() starts the service to try again).
    void noteServerCheck(const AiServerProbe::Outcome &outcome);
    // The user's server at `origin` listed `models` for the AI pane: an answer too, so it counts
    // as reached, unless a check found it failing (which holds until a check or a start gets
    // through). Choosing another of the models it listed keeps it reached; another address, key
    // or model changes that.
    void noteServerListed(const QString &origin, const QStringList &models);
    // Where a reason is read: the AI pane itself says "below" where other pages send the user to
    // Settings › AI Enhancement.
    enum class Place { elsewhere, aiSettings };
    // Why AI features cannot work and what would enable them; empty unless unavailable.
    QString reason(Place place = Place::elsewhere) const;
    static QString reasonFor(State state, Place place = Place::elsewhere);
    // Whether what would make AI usable is set in Settings › AI Enhancement: a sign-in, a model,
    // the user's server, its permission or key, a certificate to trust. False while AI can be
    // used, and where waiting or the desktop helps (a download, a start, no keyring running).
    // Pages that fail for it offer the way there rather than a try that would fail the same.
    bool isMendedInSettings() const;
    // One line for places that only have room for a sentence: "AI features are off here. <reason>"
    QString notice() const;

    // Reads the Secret Service and the token again (after a token was stored or removed, or
    // when a page that shows the state opens); on this computer a failed start is tried again.
    // Emits changed() when the state moves.
    void refresh();

Q_SIGNALS:
    void changed();
    // The model that answers may be another now: a model on this computer chosen, imported or
    // removed, or the user's server or its model changed. Work that only another model can do
    // (a meeting too long for the last one's window) may try again.
    void modelChanged();

private:
    QCoro::Task<void> check(quint64 generation);
    void setState(State state);
    void followLocalService();
    bool usesServer() const;
    // A key was given for the user's server, and no Secret Service answers to hand it out.
    bool serverKeyUnreachable() const;
    // The last check of the user's server failed, and the service has said nothing since.
    bool checkFailed() const;
    std::optional<AiCertificateTrust::Problem> certificateProblem() const;

    Sources m_sources;
    State m_state = State::checking;
    quint64 m_generation = 0;
    bool m_onThisComputer = false;
    bool m_serverReached = false;
    // The last check of the user's server failed: why, in the service's words and the user's.
    QString m_checkFailure;
    QString m_checkMessage;
    // What the user's server last listed, and for which address and key.
    QString m_listedOrigin;
    bool m_listedWithKey = false;
    QStringList m_listedModels;
};

} // namespace qh
