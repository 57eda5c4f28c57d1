#include "input/TripleTapDetector.h"

#include <QTest>

using namespace qh;
using D = TripleTapDetector::Decision;

Q_DECLARE_METATYPE(qh::TripleTapDetector::Decision)
struct TapStep {
    char kind;
    double time;
    D decision;
};
Q_DECLARE_METATYPE(QList<TapStep>)

class tst_TripleTapDetector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<QList<TapStep>>("steps");
        QTest::newRow("triple tap")
            << QList<TapStep>{{'D', 0.00, D::Pass}, {'U', 0.10, D::Pass}, {'D', 0.35, D::SecondTap},
                              {'U', 0.45, D::Swallow}, {'D', 0.70, D::TripleTap}, {'U', 0.80, D::Swallow}};
        QTest::newRow("third press too late after the first")
            << QList<TapStep>{{'D', 0.00, D::Pass}, {'U', 0.10, D::Pass}, {'D', 0.35, D::SecondTap},
                              {'U', 0.45, D::Swallow}, {'D', 0.95, D::Pass}};
        // Every tap short and every gap short, but the third press 0.92 s after the first.
        QTest::newRow("third press past the whole sequence's limit")
            << QList<TapStep>{{'D', 0.00, D::Pass}, {'U', 0.20, D::Pass}, {'D', 0.40, D::SecondTap},
                              {'U', 0.64, D::Swallow}, {'D', 0.92, D::Pass}};
        QTest::newRow("first tap held too long")
            << QList<TapStep>{{'D', 0.00, D::Pass}, {'U', 0.30, D::Pass}, {'D', 0.40, D::Pass}};
        QTest::newRow("gap too long")
            << QList<TapStep>{{'D', 0.00, D::Pass}, {'U', 0.10, D::Pass}, {'D', 0.41, D::Pass}};
        QTest::newRow("limits are inclusive")
            << QList<TapStep>{{'D', 2.25, D::Pass}, {'U', 2.5, D::Pass}, {'D', 2.8, D::SecondTap}};
        QTest::newRow("long second tap breaks the sequence")
            << QList<TapStep>{{'D', 0.00, D::Pass}, {'U', 0.10, D::Pass}, {'D', 0.30, D::SecondTap},
                              {'U', 0.60, D::Swallow}, {'D', 0.70, D::Pass}};
        QTest::newRow("release without press") << QList<TapStep>{{'U', 1.0, D::Pass}};
    }

    void sequences()
    {
        QFETCH(QList<TapStep>, steps);
        TripleTapDetector detector;
        for (int i = 0; i < steps.size(); ++i) {
            const auto &s = steps[i];
            const D got = s.kind == 'D' ? detector.keyDown(s.time) : detector.keyUp(s.time);
            QVERIFY2(got == s.decision, qPrintable(QStringLiteral("step %1").arg(i)));
        }
    }

    void keyTestModelNotifiesOnlyOnChange()
    {
        DictationKeyTestModel model;
        int pressedChanges = 0;
        connect(&model, &DictationKeyTestModel::isPressedChanged, this, [&] { ++pressedChanges; });
        model.setPressed(true);
        model.setPressed(true);
        model.setPressed(false);
        QCOMPARE(pressedChanges, 2);
    }
};

QTEST_APPLESS_MAIN(tst_TripleTapDetector)
#include "tst_TripleTapDetector.moc"
