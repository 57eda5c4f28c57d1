// A small XSMP session manager for the tests. It listens for clients on ICE, prints the value
// SESSION_MANAGER must hold for them, registers the clients that connect and, on the line
// "logout" on its standard input, asks every client for a shutdown save (SaveYourself: global
// and local, shutdown, no interaction, not fast) and sends Die once all of them answered, as a
// desktop's logout does. "checkpoint" asks for the same save without a shutdown. It prints one
// line for each thing it sees:
//   listening <SESSION_MANAGER value>
//   registered <client id>
//   property <name> <value>          (text values as text, numbers in decimal)
//   save-yourself-done <client id> success=<0|1>
//   die <client id>
//   closed <client id>
// It ends when its standard input closes.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One XSMP client, made in newClient and kept in the list until the process ends. `id` stays empty
// until registerClient runs, and a client without an id is asked for no save and sent no Die.
// `saving` is true from askToSave until saveYourselfDone. After closeClient, `sms` and `ice` must
// not be used again.
struct Client {
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    std::string id;
    bool saving = false;
    bool closed = false;
};

// Held through pointers because newClient hands each Client's address to the callbacks as
// manager_data; that address must not change when the vector grows.
std::vector<std::unique_ptr<Client>> clients;
// Accepted ICE connections whose XSMP set-up (the new client) has not arrived yet.
std::vector<IceConn> accepted;
// True from a logout request until maybeSendDie has sent Die; a checkpoint leaves it false, so its
// answers lead to no Die.
bool loggingOut = false;

// Flushes after each line: stdout into a pipe is block-buffered, and a reader waiting for the line
// would not see it in time.
void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Called after whatever may end the wait: a save asked for, an answer, a closed client. With A
// answered and B still saving it returns at B; once B answers or closes, the next call sends Die
// to A, and to B if it is still open.
void maybeSendDie()
{
    if (!loggingOut)
        return;
    for (const auto &client : clients) {
        if (!client->closed && client->saving)
            return;
    }
    for (const auto &client : clients) {
        if (client->closed || client->id.empty())
            continue;
        say("die " + client->id);
        SmsDie(client->sms);
    }
    // Cleared so that clients closing after their Die do not set off a second round.
    loggingOut = false;
}

void askToSave(bool shutdown)
{
    loggingOut = shutdown;
    for (const auto &client : clients) {
        if (client->closed || client->id.empty())
            continue;
        client->saving = true;
        SmsSaveYourself(client->sms, SmSaveBoth, shutdown ? True : False, SmInteractStyleNone, False);
    }
    // With no registered client nobody will answer, so a logout is finished here instead of
    // staying pending.
    maybeSendDie();
}

// Reached both from a client's own goodbye and from a failed connection; the `closed` flag lets
// only the first call through.
void closeClient(Client *client)
{
    if (client->closed)
        return;
    client->closed = true;
    say("closed " + client->id);
    // The session layer goes first, as it still refers to the ICE connection. With negotiation
    // off, IceCloseConnection closes without asking the peer to agree.
    SmsCleanUp(client->sms);
    IceSetShutdownNegotiation(client->ice, False);
    IceCloseConnection(client->ice);
    // A client that leaves without answering its save must not hold up Die for the others.
    maybeSendDie();
}

// Gives a fresh id whatever previousId the client brought. Both strings are freed here, `id` only
// after the reply and the copy in the Client have been made.
Status registerClient(SmsConn sms, SmPointer data, char *previousId)
{
    auto *client = static_cast<Client *>(data);
    char *id = SmsGenerateClientID(sms);
    client->id = id ? id : "unnamed";
    std::free(previousId);
    SmsRegisterClientReply(sms, id);
    std::free(id);
    say("registered " + client->id);
    return 1;
}

void interactRequest(SmsConn sms, SmPointer, int) { SmsInteract(sms); }
void interactDone(SmsConn, SmPointer, Bool) {}
// A client's own request for a save is ignored; saves begin only with a line on standard input.
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void saveYourselfPhase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }

// A failed save counts as an answer too: `success` is only printed, and the logout goes on.
void saveYourselfDone(SmsConn, SmPointer data, Bool success)
{
    auto *client = static_cast<Client *>(data);
    client->saving = false;
    say("save-yourself-done " + client->id + " success=" + (success ? "1" : "0"));
    maybeSendDie();
}

// Runs inside IceProcessMessages, called from main. Afterwards clientOf no longer finds this
// client, so main does not close it a second time.
void closeConnection(SmsConn, SmPointer data, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    closeClient(static_cast<Client *>(data));
}

// The callback owns the list: each property is freed once printed, and the array last.
void setProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i) {
        const SmProp *property = properties[i];
        std::string value;
        for (int v = 0; v < property->num_vals; ++v) {
            if (v)
                value += ' ';
            const auto *bytes = static_cast<const char *>(property->vals[v].value);
            // A CARD8 value is one raw byte, so a byte 2 prints as "2". Other values carry a
            // length and need not end in a null, hence the append by length; the values "app" and
            // "-x" print as "app -x".
            if (std::strcmp(property->type, SmCARD8) == 0 && property->vals[v].length >= 1)
                value += std::to_string(static_cast<unsigned char>(bytes[0]));
            else
                value.append(bytes, static_cast<size_t>(property->vals[v].length));
        }
        say(std::string("property ") + property->name + ' ' + value);
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

// Properties are printed and not stored, so the answer is an empty list.
void getProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

// Runs inside IceProcessMessages when an accepted connection sets up XSMP. The Client joins the
// list here, still without an id, and its address goes to every callback so that each can find it
// again.
Status newClient(SmsConn sms, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **failureReason)
{
    (void)failureReason;
    auto client = std::make_unique<Client>();
    client->sms = sms;
    client->ice = SmsGetIceConnection(sms);
    SmPointer data = client.get();
    clients.push_back(std::move(client));
    *mask = 0;
    callbacks->register_client.callback = registerClient;
    callbacks->register_client.manager_data = data;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_request.manager_data = data;
    callbacks->interact_done.callback = interactDone;
    callbacks->interact_done.manager_data = data;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_request.manager_data = data;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_phase2_request.manager_data = data;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->save_yourself_done.manager_data = data;
    callbacks->close_connection.callback = closeConnection;
    callbacks->close_connection.manager_data = data;
    callbacks->set_properties.callback = setProperties;
    callbacks->set_properties.manager_data = data;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->delete_properties.manager_data = data;
    callbacks->get_properties.callback = getProperties;
    callbacks->get_properties.manager_data = data;
    return 1;
}

// Any local client may connect: the socket is the test's own.
Bool anyHost(char *) { return True; }

// A client that goes away is closed here instead of ICE's default, which ends the process.
void ignoreIoError(IceConn) {}

// Closed clients are skipped because a later connection may get the address of a freed IceConn.
// Null means that the connection has no open client.
Client *clientOf(IceConn ice)
{
    for (const auto &client : clients) {
        if (client->ice == ice && !client->closed)
            return client.get();
    }
    return nullptr;
}

} // namespace

int main()
{
    IceSetIOErrorHandler(ignoreIoError);
    char error[256] = {};
    // Registers XSMP with ICE, so it comes before any connection is accepted. The anyHost given
    // here admits clients at the XSMP set-up; the one given to the listeners below admits them at
    // the ICE connection.
    if (!SmsInitialize("quillhaven-test", "1.0", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize failed: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "IceListenForConnections failed: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], anyHost);
    char *ids = IceComposeNetworkIdList(count, listeners);
    // Printed once the sockets listen, so a client started on this line can already connect.
    say(std::string("listening ") + ids);
    std::free(ids);

    std::string input;
    for (;;) {
        // Rebuilt each round in a fixed order: standard input, the listeners, then `polled`. With
        // 2 listeners, polled[0] is at fds[3], which is the index 1 + count + c used below.
        std::vector<pollfd> fds;
        fds.push_back({0, POLLIN, 0});
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        // A copy, because `accepted` and `clients` change while the round is handled, and the
        // indexes into `fds` must keep matching.
        std::vector<IceConn> polled = accepted;
        for (const auto &client : clients) {
            if (!client->closed)
                polled.push_back(client->ice);
        }
        for (IceConn ice : polled)
            fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n <= 0)
                break;
            input.append(buffer, static_cast<size_t>(n));
            // A read may end inside a line: "logo" stays in `input` until "ut" and the newline
            // arrive. One read may also bring several lines.
            for (size_t end; (end = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line == "logout")
                    askToSave(true);
                else if (line == "checkpoint")
                    askToSave(false);
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!(fds[1 + i].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(listeners[i], &status);
            if (!ice)
                continue;
            IceConnectStatus connecting;
            // The ICE handshake is driven to its end here, one connection at a time; only an
            // accepted one joins the poll set.
            while ((connecting = IceConnectionStatus(ice)) == IceConnectPending) {
                if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            }
            if (connecting == IceConnectAccepted)
                accepted.push_back(ice);
            else
                IceCloseConnection(ice);
        }
        for (size_t c = 0; c < polled.size(); ++c) {
            if (!(fds[1 + count + c].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            IceConn ice = polled[c];
            const bool failed = IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError;
            const auto waiting = std::find(accepted.begin(), accepted.end(), ice);
            // After this erase `waiting` is no longer valid. It is not used again, since clientOf
            // finds the client and the first branch below is taken.
            if (clientOf(ice) && waiting != accepted.end())
                accepted.erase(waiting); // now a client's
            if (!failed)
                continue;
            if (Client *client = clientOf(ice)) {
                closeClient(client);
            } else if (waiting != accepted.end()) {
                // The connection broke before its XSMP set-up, so there is no Client to close and
                // no "closed" line.
                accepted.erase(waiting);
                IceCloseConnection(ice);
            }
        }
    }
    return 0;
}
