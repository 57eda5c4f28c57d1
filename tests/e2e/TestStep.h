#pragma once

// Runs a checking helper of a test (one that fails through QVERIFY, QCOMPARE or QFAIL) and stops
// the calling test function when it failed.

#include <QTest>

#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
