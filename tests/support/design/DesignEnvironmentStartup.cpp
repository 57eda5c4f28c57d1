// Linked into every test executable whose tests reach the design kit (QuillhavenHelpers.cmake):
// the kit's environment is installed as each test's application object is built, as the
// application and the screen renderer install theirs. A test without an application object
// (QTEST_APPLESS_MAIN) has none, and the kit's services stop it with a message.
#include "ui/design/QHDesignEnvironment.h"

#include <QCoreApplication>

namespace {

void installDesignEnvironment()
{
    qh::QHDesignEnvironment::install();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDesignEnvironment)
