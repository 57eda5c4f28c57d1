#pragma once

namespace qh {

// What stopped a transfer, as far as the user can act on it: the screens say what failed and
// what to do from it.
enum class ModelDownloadCause {
    Unknown,
    Offline, // no network: the server's name cannot be looked up, no route
    ServerUnreachable, // the server (or the proxy) refuses or does not answer the connection
    ConnectionLost, // the connection dropped, or went quiet, during the transfer
    ServerError, // the server answered with an error status
    DiskFull, // the file could not be written: no space left
    DiskError, // the file could not be written or moved otherwise
    Damaged, // the file arrived, but not with its published size or checksum
};

} // namespace qh
