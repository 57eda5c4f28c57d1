#pragma once

#include <QCoreApplication>
#include <QString>

namespace qh {

// The meeting page's texts share one translation context.
inline QString pageTr(const char *text)
{
    return QCoreApplication::translate("MeetingPage", text);
}

} // namespace qh
