#include "ui/meetings/summary/SummaryBlocks.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHIconButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

class tst_SummaryBlocks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void foldControlReadsTitleOrState_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("folded");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("titled, expanded") << QStringLiteral("Roadmap") << false << QStringLiteral("Roadmap") << QStringLiteral("Expanded");
        QTest::newRow("titled, folded") << QStringLiteral("Roadmap") << true << QStringLiteral("Roadmap") << QStringLiteral("Collapsed");
        QTest::newRow("untitled, expanded") << QString() << false << QStringLiteral("Collapse section") << QStringLiteral("Expanded");
        QTest::newRow("untitled, folded") << QString() << true << QStringLiteral("Expand section") << QStringLiteral("Collapsed");
    }

    void foldControlReadsTitleOrState()
    {
        QFETCH(QString, title);
        QFETCH(bool, folded);
        QFETCH(QString, label);
        QFETCH(QString, value);
        SummaryHeading heading(title);
        heading.setFolded(folded);
        QAccessibleInterface *fold = QAccessible::queryAccessibleInterface(heading.foldButton());
        QVERIFY(fold);
        QCOMPARE(fold->text(QAccessible::Name), label);
        QCOMPARE(fold->text(QAccessible::Value), value);
        // Folded points right (no turn), expanded points down.
        QTRY_COMPARE(heading.foldButton()->turn(), folded ? 0.0 : 1.0);
    }

    void anEditableTitleEditsWithoutFolding()
    {
        SummaryHeading heading(QStringLiteral("Roadmap"));
        auto *editor = new QLineEdit;
        heading.setEditableTitle(editor);
        QSignalSpy toggles(&heading, &SummaryHeading::toggleRequested);
        heading.resize(600, 48);
        heading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heading));
        // Only the chevron is left in the fold control.
        QCOMPARE(heading.foldButton()->sizeHint().width(), 20);
        QTest::mouseClick(editor, Qt::LeftButton);
        QCOMPARE(toggles.count(), 0);
        QTest::mouseClick(heading.foldButton(), Qt::LeftButton, {}, QPoint(8, heading.foldButton()->height() / 2));
        QCOMPARE(toggles.count(), 1);
    }

    // The hover fill reaches 4 beyond the label, but the label keeps the row's 12-point inset and
    // the 8-point gap to the next item.
    void theFoldLabelKeepsItsPlaceInTheRow()
    {
        SummaryHeading heading(QStringLiteral("Roadmap"));
        auto *editor = new QLineEdit;
        heading.setEditableTitle(editor);
        auto *accessory = new QWidget;
        accessory->setFixedSize(30, 20);
        heading.setAccessory(accessory);
        heading.resize(600, 48);
        heading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heading));
        SummaryFoldButton *fold = heading.foldButton();
        QCOMPARE(fold->x() + 4, 12);
        QCOMPARE(editor->x() - (fold->geometry().right() + 1 - 4), 8);
        QCOMPARE(accessory->x() - (editor->geometry().right() + 1), 8);
    }

    void theBulletIsHiddenFromAssistiveTechnologies()
    {
        for (int depth : {1, 2}) {
            SummaryBulletMarker marker(depth);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&marker);
            QVERIFY(face);
            QVERIFY(face->state().invisible);
            QVERIFY(face->text(QAccessible::Name).isEmpty());
        }
    }

    void theCopyControlShowsOnlyUnderThePointer()
    {
        SummaryHeading heading(QStringLiteral("Roadmap"));
        QSignalSpy copies(&heading, &SummaryHeading::copyRequested);
        QVERIFY(!heading.copyShows());
        heading.copyButton()->click();
        QCOMPARE(copies.count(), 1);
        QCOMPARE(heading.copyButton()->accessibleName(), QStringLiteral("Copy Section"));
    }

    void bulletMarkerByDepth_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("square");
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("first level") << 1 << false;
        QTest::newRow("detail") << 2 << true;
        QTest::newRow("deeper") << 3 << true;
    }

    void bulletMarkerByDepth()
    {
        QFETCH(int, depth);
        QFETCH(bool, square);
        SummaryBulletMarker marker(depth);
        QCOMPARE(marker.drawsSquare(), square);
        QCOMPARE(marker.sizeHint().width(), 16);
    }
};

QTEST_MAIN(tst_SummaryBlocks)
#include "tst_SummaryBlocks.moc"
