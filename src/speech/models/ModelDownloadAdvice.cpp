#include "speech/models/ModelDownloadAdvice.h"

#include <QCoreApplication>

namespace qh {

QString modelDownloadAdvice(ModelDownloadCause cause)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("ModelDownloadAdvice", text); };
    switch (cause) {
    case ModelDownloadCause::Offline:
        return tr("This computer seems to be offline. Connect to the internet, then try again.");
    case ModelDownloadCause::ServerUnreachable:
        return tr("The download server can’t be reached. Check your connection or proxy, then try again.");
    case ModelDownloadCause::ConnectionLost:
        return tr("The connection dropped during the download. Try again to continue from where it stopped.");
    case ModelDownloadCause::ServerError: return tr("The download server answered with an error. Try again later.");
    case ModelDownloadCause::DiskFull:
        return tr("The disk is full, so the download couldn’t be saved. Free up space and try again.");
    case ModelDownloadCause::DiskError:
        return tr("The download couldn’t be saved on this computer. Check that your home folder is writable, then try "
                  "again.");
    case ModelDownloadCause::Damaged: return tr("The download arrived damaged and was removed. Try again.");
    case ModelDownloadCause::Unknown: break;
    }
    return tr("The download didn’t finish. Try again.");
}

} // namespace qh
