/*
 * Prepares the environment and argument list for one execv that replaces the current process with
 * the test-env script, which gets this executable's path, the test name and the caller's arguments
 * from argv[1] on. Code after the execv runs only when it fails.
 */
#include "TestEnvRelaunch.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qh::test {

int relaunchInTestEnv(const char *desktop, const char *testName, int argc, char *argv[])
{
    ::setenv("QUILLHAVEN_TEST_WAYLAND", desktop, 1);
    const QByteArray script = QUILLHAVEN_SOURCE_DIR "/scripts/test-env";
    // Resolved here because inside the script /proc/self/exe would name another program.
    const QByteArray self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toLocal8Bit();
    std::vector<char *> args{const_cast<char *>(script.constData()), const_cast<char *>(self.constData()),
                             const_cast<char *>(testName)};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(script.constData(), args.data());
    qCritical("cannot run %s", script.constData());
    return 1;
}

} // namespace qh::test
