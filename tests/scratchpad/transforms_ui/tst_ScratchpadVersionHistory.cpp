#include "ui/scratchpad/transforms/ScratchpadVersionHistory.h"

#include "motion/MotionCheck.h"
#include "scratchpad/notes/ScratchpadWake.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHShadow.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTranslator>

using namespace qh;

namespace {

class Session final : public ScratchpadSessionPort {
public:
    QUuid note = QUuid::createUuid();
    int flushes = 0;
    bool discarded = false;
    QUuid id() const override { return m_id; }
    QUuid noteID() const override { return note; }
    ScratchpadEditorPort *editor() const override { return nullptr; }
    bool isReadOnly() const override { return false; }
    bool isDirty() const override { return false; }
    bool contentSaveFailed() const override { return false; }
    bool isDiscarded() const override { return discarded; }
    void flush() override { ++flushes; }
    void discard() override { discarded = true; }
    bool applyRewrite(const QString &, const ScratchpadTransformTarget &, bool, const QString &) override { return false; }

private:
    QUuid m_id = QUuid::createUuid();
};

ScratchpadVersion version(ScratchpadVersion::Source source, const QString &text)
{
    ScratchpadVersion v;
    v.source = source;
    v.document = ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(text)}})}};
    v.updatedAt = scratchpadTime(QDateTime::currentDateTime());
    return v;
}

struct History;
QCoro::Task<QList<ScratchpadVersion>> loadVersions(History *h, QUuid note);

// The button in a window's content under its overlay host, as a note's card holds it.
struct History {
    QWidget content;
    QHOverlayHost *host = new QHOverlayHost(&content);
    Session session;
    QObject owner;
    ScratchpadWake gate{&owner};
    QList<QUuid> loads;
    int flushesAtLoad = -1;
    QList<ScratchpadBlocks> restored;
    QList<ScratchpadVersion> log{version(ScratchpadVersion::Source::Initial, QStringLiteral("a")),
                                 version(ScratchpadVersion::Source::Dictated, QStringLiteral("b")),
                                 version(ScratchpadVersion::Source::Typed, QStringLiteral("c"))};
    ScratchpadVersionHistoryButton button{&session, [this](QUuid note) { return loadVersions(this, note); },
                                          [this](const ScratchpadBlocks &blocks) { restored.append(blocks); }};

    History()
    {
        content.resize(400, 420);
        button.setParent(&content);
        button.move(340, 370);
        content.show();
    }
};

// Records the request, then answers the log when the test lets it.
QCoro::Task<QList<ScratchpadVersion>> loadVersions(History *h, QUuid note)
{
    h->loads.append(note);
    h->flushesAtLoad = h->session.flushes;
    co_await h->gate.next();
    co_return h->log;
}

const QList<motion_check::Row> &historyMotion()
{
    using namespace motion_check;
    const auto hovered = [](QWidget *view) {
        Scene scene;
        scene.root = window(view, {340, 80});
        scene.moves = view;
        scene.change = [view] { hoverTracker(view)->setHovered(true); };
        return scene;
    };
    static const QList<Row> table{
        {"version row", "the pointer enters", QHMotion::ease150(), "the row's fill", QHReducedMotion::Keep,
         [hovered] {
             return hovered(new ScratchpadVersionRow(version(ScratchpadVersion::Source::Typed, QStringLiteral("a")),
                                                     QDateTime::currentDateTime()));
         }},
        {"version history button", "the pointer enters", QHMotion::spring150(), "the circle's fill", QHReducedMotion::Fade,
         [hovered] { return hovered(new ScratchpadVersionHistoryButton(nullptr, {}, {})); }},
    };
    return table;
}

} // namespace

// A language whose name for a custom transform is longer than a row has room for.
class LongKindNames final : public QTranslator {
public:
    QString translate(const char *, const char *source, const char *, int) const override
    {
        return QLatin1String(source) == QLatin1String("Custom transform")
            ? QStringLiteral("Benutzerdefinierte Umwandlung nach eigener Anweisung")
            : QString();
    }
    bool isEmpty() const override { return false; }
};

// Rows of the image holding any ink.
bool inkBetween(const QImage &image, int top, int bottom)
{
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

class tst_ScratchpadVersionHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Tab walks the open list's versions, each wearing the kit's ring while it holds the keyboard;
    // a click's focus draws none.
    void rowsWearTheRingOnlyFromTheKeyboard()
    {
        History h;
        h.content.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.content));
        h.button.open();
        h.gate.notify();
        QTRY_VERIFY(h.button.isOpen());
        const QList<ScratchpadVersionRow *> rows = h.button.list()->rows();
        QCOMPARE(rows.size(), 3);
        QList<QImage> rest;
        for (ScratchpadVersionRow *row : rows)
            rest.append(row->grab().toImage());
        rows.first()->setFocus(Qt::MouseFocusReason);
        QVERIFY(rows.first()->hasFocus() && !QHFocusRing::shows(rows.first()));
        QCOMPARE(rows.first()->grab().toImage(), rest.first());

        // Down the list with Tab, back up with Backtab.
        const QList<std::pair<int, Qt::Key>> steps{{1, Qt::Key_Tab}, {2, Qt::Key_Tab}, {1, Qt::Key_Backtab}, {0, Qt::Key_Backtab}};
        for (const auto &[at, key] : steps) {
            for (int i = 0; i < 10 && QApplication::focusWidget() != rows.at(at); ++i)
                QTest::keyClick(QApplication::focusWidget(), key);
            QVERIFY2(QApplication::focusWidget() == rows.at(at), qPrintable(rows.at(at)->text()));
            QVERIFY2(QHFocusRing::shows(rows.at(at)), qPrintable(rows.at(at)->text()));
            QVERIFY2(rows.at(at)->grab().toImage() != rest.at(at), qPrintable(rows.at(at)->text()));
        }
    }
    void motion_data() { motion_check::addRows(historyMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(historyMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The button is the window's round button (32 points, eased hover), as "Delete note" is.
    void theButtonIsTheWindowsRoundButton()
    {
        History h;
        QVERIFY(qobject_cast<ScratchpadCircleButton *>(&h.button));
        QCOMPARE(h.button.size(), QSize(32, 32));
        QCOMPARE(h.button.accessibleName(), QStringLiteral("Version history"));
        QCOMPARE(h.button.findChild<QHHoverTracker *>()->motion(), QHHoverMotion::Ease150);
        // It floats on the round button's shadow, beside it in the card and just under it.
        const QList<QHShadowBackdrop *> shadows = h.content.findChildren<QHShadowBackdrop *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(shadows.size(), 1);
        QVERIFY(shadows.first()->isVisible());
        QVERIFY(shadows.first()->geometry().contains(h.button.geometry()) && shadows.first()->geometry() != h.button.geometry());
        h.button.hide();
        QVERIFY(!shadows.first()->isVisible());
    }

    // A kind's name too long for the row stays on its one line (cut short), never wrapping under
    // itself; the row is drawn taller than it stands here so a second line would show.
    void aLongKindNameKeepsToOneLine()
    {
        LongKindNames words;
        QCoreApplication::installTranslator(&words);
        ScratchpadVersionRow row(version(ScratchpadVersion::Source::TransformCustom, QStringLiteral("x")),
                                 QDateTime::currentDateTime());
        QCoreApplication::removeTranslator(&words);
        QVERIFY(row.text().startsWith(QStringLiteral("Benutzerdefinierte")));
        row.resize(248, 60);
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The first line's box is 21 to 39 (the row's middle less 9); a second would ink below it.
        QVERIFY(inkBetween(image, 21, 39));
        QVERIFY(!inkBetween(image, 41, 60));
    }

    void opensNewestFirstAfterSaving()
    {
        History h;
        h.button.show();
        h.button.open();
        QCOMPARE(h.flushesAtLoad, 1); // saved before the log is read
        QCOMPARE(h.loads, QList<QUuid>{h.session.note});
        QVERIFY(!h.button.isOpen());
        h.gate.notify();
        QTRY_VERIFY(h.button.isOpen());
        QVERIFY(h.button.list());
        QCOMPARE(h.button.list()->rows().size(), 3);
        QStringList labels;
        for (ScratchpadVersionRow *row : h.button.list()->rows())
            labels.append(row->text());
        QCOMPARE(labels, (QStringList{QStringLiteral("Typed edits"), QStringLiteral("Dictated"), QStringLiteral("Created")}));
        // A row puts its version back into the note and closes the list.
        h.button.list()->rows()[1]->click();
        QCOMPARE(h.restored.size(), 1);
        QCOMPARE(ScratchpadDocument{h.restored.first()}.plainText(false), QStringLiteral("b"));
        QVERIFY(!h.button.isOpen());
    }

    // The list is the kit's popover over the window, with its shadow: a click beside it closes
    // it and goes no further.
    void theListIsTheWindowsPopover()
    {
        History h;
        QVERIFY(QTest::qWaitForWindowExposed(&h.content));
        h.button.open();
        h.gate.notify();
        QTRY_VERIFY(h.button.isOpen());
        QHPopoverCenter *popovers = h.host->popovers();
        QVERIFY(popovers->current());
        QCOMPARE(popovers->current()->width, std::optional<double>(260));
        QHPopoverPanelFrame *panel = h.host->popoverLayer()->panel(popovers->current()->id);
        QVERIFY(panel);
        QTRY_VERIFY(h.button.list() && panel->isAncestorOf(h.button.list()));
        QVERIFY(panel->castsShadow());
        QHPopoverLayer *layer = h.host->popoverLayer();
        QVERIFY(layer->isVisible() && !layer->geometry().isEmpty());
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(!h.button.isOpen());
        QVERIFY(h.restored.isEmpty());
    }

    void staleResultsAndRestoresAreDropped()
    {
        History h;
        h.button.show();
        h.button.open();
        h.session.note = QUuid::createUuid(); // the tab shows another note meanwhile
        h.gate.notify();
        QTest::qWait(20);
        QVERIFY(!h.button.isOpen());

        History k;
        k.button.show();
        k.button.open();
        k.gate.notify();
        QTRY_VERIFY(k.button.isOpen());
        const ScratchpadVersion chosen = k.button.versions().first();
        k.session.note = QUuid::createUuid();
        k.button.restore(chosen);
        QVERIFY(k.restored.isEmpty());
        k.session.note = k.loads.first();
        k.session.discarded = true;
        k.button.restore(chosen);
        QVERIFY(k.restored.isEmpty());

        // The tab switching to another note closes an open list and forgets it.
        History m;
        m.button.show();
        m.button.open();
        m.gate.notify();
        QTRY_VERIFY(m.button.isOpen());
        m.session.note = QUuid::createUuid();
        Q_EMIT m.session.noteChanged();
        QVERIFY(!m.button.isOpen());
        QVERIFY(m.button.versions().isEmpty());
    }

    // What the log answers decides the list only while the tab still shows that note, alive:
    // a note discarded (its tab closed) while the log loads opens nothing; an empty log still
    // opens, with the title alone.
    void aLoadedLogOpensOnlyForTheLiveNote_data()
    {
        QTest::addColumn<bool>("discarded");
        QTest::addColumn<bool>("emptyLog");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("rows");
        QTest::newRow("the note is discarded meanwhile") << true << false << false << 0;
        QTest::newRow("an empty log") << false << true << true << 0;
        QTest::newRow("the note stays") << false << false << true << 3;
    }

    void aLoadedLogOpensOnlyForTheLiveNote()
    {
        QFETCH(bool, discarded);
        QFETCH(bool, emptyLog);
        QFETCH(bool, opens);
        QFETCH(int, rows);
        History h;
        if (emptyLog)
            h.log.clear();
        h.button.show();
        h.button.open();
        h.session.discarded = discarded;
        h.gate.notify();
        if (opens) {
            QTRY_VERIFY(h.button.isOpen());
            QTRY_VERIFY(h.button.list());
            QCOMPARE(h.button.list()->rows().size(), rows);
        } else {
            // The load has answered once the awaited wake has run its continuation.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QVERIFY(!h.button.isOpen());
            QVERIFY(h.button.versions().isEmpty());
        }
    }

    // A reader hears each row as it reads, its kind and its time; a transform's own instruction
    // is the row's description.
    void aRowIsHeardWithItsTime()
    {
        const QDateTime now = QDateTime::currentDateTime();
        ScratchpadVersion typed = version(ScratchpadVersion::Source::Typed, QStringLiteral("a"));
        typed.updatedAt = scratchpadTime(now.addSecs(-5 * 60 - 10));
        ScratchpadVersion custom = version(ScratchpadVersion::Source::TransformCustom, QStringLiteral("b"));
        custom.transformPrompt = QStringLiteral("Make it shorter");
        custom.updatedAt = scratchpadTime(now.addSecs(-3 * 3600));
        const ScratchpadVersionRow typedRow(typed, now), customRow(custom, now);
        QCOMPARE(typedRow.accessibleName(), QStringLiteral("Typed edits, ") + ScratchpadVersionRow::relativeText(now.addSecs(-5 * 60 - 10), now));
        QCOMPARE(typedRow.accessibleDescription(), QString());
        QCOMPARE(customRow.accessibleName(), QStringLiteral("Custom transform, ") + ScratchpadVersionRow::relativeText(now.addSecs(-3 * 3600), now));
        QCOMPARE(customRow.accessibleDescription(), QStringLiteral("Make it shorter"));
    }

    void relativeText_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("locale");
        const QString en = QStringLiteral("en_US");
        QTest::newRow("now") << qint64(30) << QStringLiteral("now") << en;
        QTest::newRow("minutes") << qint64(5 * 60 + 10) << QStringLiteral("5 min. ago") << en;
        QTest::newRow("hours") << qint64(3 * 3600) << QStringLiteral("3 hr. ago") << en;
        QTest::newRow("yesterday") << qint64(30 * 3600) << QStringLiteral("yesterday") << en;
        QTest::newRow("days") << qint64(4 * 86400) << QStringLiteral("4 days ago") << en;
        // Older ones read as the notes list reads them.
        QTest::newRow("last week") << qint64(10 * 86400) << QStringLiteral("last week") << en;
        QTest::newRow("last year") << qint64(426 * 86400) << QStringLiteral("last year") << en;
        // In the user's language, as the desktop words it.
        const QString de = QStringLiteral("de_DE");
        QTest::newRow("German minutes") << qint64(5 * 60 + 10) << QStringLiteral("vor 5 Min.") << de;
        QTest::newRow("German yesterday") << qint64(30 * 3600) << QStringLiteral("gestern") << de;
        QTest::newRow("German days") << qint64(4 * 86400) << QStringLiteral("vor 4 Tagen") << de;
        QTest::newRow("German last week") << qint64(10 * 86400) << QStringLiteral("letzte Woche") << de;
    }
    void relativeText()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        QFETCH(QString, locale);
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
        QCOMPARE(ScratchpadVersionRow::relativeText(now.addSecs(-secondsAgo), now, QLocale(locale)), expected);
    }
};

QTEST_MAIN(tst_ScratchpadVersionHistory)
#include "tst_ScratchpadVersionHistory.moc"
