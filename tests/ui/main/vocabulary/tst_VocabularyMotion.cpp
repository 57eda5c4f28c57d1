// The animations of the vocabulary pages' import card, each driven through its view.
#include "motion/MotionCheck.h"

#include "VocabularyFixture.h"

#include "core/EventWait.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/main/vocabulary/DictionaryPage.h"
#include "ui/main/vocabulary/ListImportModal.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QUrl>

using namespace qh;
using namespace qh::motion_check;
using Step = ListImportFlow::Step;

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

struct Card {
    std::shared_ptr<test::VocabularyFixture> fixture = std::make_shared<test::VocabularyFixture>();
    std::shared_ptr<QWidget> window = std::make_shared<QWidget>();
    ListImportModal *modal = nullptr;

    Card()
    {
        window->resize(1126, 798);
        modal = new ListImportModal(ListImportKind::Dictionary, fixture->context(), {}, window.get());
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
    }
    ListImportUploadStep *upload() const { return modal->findChild<ListImportUploadStep *>(); }
    // Reads a file and waits for the review, delivering only the reader's answer: no timer fires
    // and nothing moves on its own meanwhile.
    void readToReview() const
    {
        modal->flow()->read(writeFile(fixture->dir, QStringLiteral("words.csv"), "Quillhaven\nZorur\n"));
        (void)deliverQueuedCallsUntil([this] { return modal->flow()->step() == Step::preview; }, 10000);
    }
    Scene scene(QWidget *moves, std::function<void()> change) const
    {
        Scene s;
        s.root = window;
        s.keep = fixture;
        s.moves = moves;
        s.change = std::move(change);
        return s;
    }
};

// A Dictionary page of one word, whose store then swaps it for another: the new word's row has
// arrived and glows, the text it shows is replaced at once.
Scene arrivingWord()
{
    auto fixture = std::make_shared<test::VocabularyFixture>();
    const QDateTime added(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    fixture->store->setVocabularyWords({test::VocabularyFixture::word(QStringLiteral("Alpha"), added)});
    auto window = std::make_shared<QWidget>();
    window->resize(900, 600);
    // The pages' shared frame draws the rows and their glow.
    VocabularyListPage *page = new DictionaryPage(fixture->context(), window.get());
    page->resize(window->size());
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    Scene s;
    s.root = window;
    s.keep = fixture;
    s.moves = page->list();
    test::VocabularyFixture *f = fixture.get();
    s.change = [f, added] { f->store->setVocabularyWords({test::VocabularyFixture::word(QStringLiteral("Omega"), added)}); };
    return s;
}

const QList<Row> &rows()
{
    static const QList<Row> table{
        {"Dictionary row", "a word arrives", QHMotion::arrivalPulse(), "the row's glow fading out",
         QHReducedMotion::Keep, arrivingWord,
         // The row's text is the new word's at once; the glow fades over the whole row.
         std::nullopt, {QRect(0, 0, 240, 56)}},
        {"import card's drop area", "the pointer enters", QHMotion::ease200(), "the area's fill and border",
         QHReducedMotion::Keep,
         [] {
             Card card;
             QWidget *area = card.upload()->dropArea();
             return card.scene(area, [area] { hoverTracker(area)->setHovered(true); });
         }},
        {"import card's drop area", "a file is dragged over it", QHMotion::ease200(), "the area's fill and border",
         QHReducedMotion::Keep,
         [] {
             Card card;
             ListImportUploadStep *upload = card.upload();
             return card.scene(upload->dropArea(), [upload] { upload->setDragging(true); });
         }},
        {"import card", "a read file brings the review", QHMotion::easeOut200(), "the old step fading out, the new one in",
         QHReducedMotion::Fade,
         [] {
             Card card;
             return card.scene(card.modal, [card] { card.readToReview(); });
         },
         // The card's frame under the steps takes the review's size at once while the steps
         // cross-fade: named until it follows them.
         std::nullopt, {QRect(249, 231, 512, 389)}},
        {"import card", "the review goes back to choosing a file", QHMotion::easeOut200(),
         "the old step fading out, the new one in", QHReducedMotion::Fade,
         [] {
             Card card;
             card.readToReview();
             return card.scene(card.modal, [card] { card.modal->flow()->chooseAnotherFile(); });
         },
         std::nullopt, {QRect(249, 590, 512, 30)}},
        {"import card's error line", "a file of the wrong type is dropped", QHMotion::easeOut200(), "the error line fading in",
         QHReducedMotion::Fade,
         [] {
             Card card;
             ListImportUploadStep *upload = card.upload();
             const QString wrong = writeFile(card.fixture->dir, QStringLiteral("a.txt"), "x");
             return card.scene(upload, [card, upload, wrong] {
                 upload->dropUrls({QUrl::fromLocalFile(wrong)});
                 (void)deliverQueuedCallsUntil([card] { return card.modal->flow()->error().has_value(); }, 10000);
             });
         },
         // The drop area's border takes the error's colour at once: only its hover and drag ease.
         std::nullopt, {QRect(0, 0, 520, 244)}},
    };
    return table;
}

} // namespace

class tst_VocabularyMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { addRows(rows()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = check(rows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // An error turns the border at once: only hover and dragging ease it.
    void anErrorTurnsTheBorderAtOnce()
    {
        Card card;
        QWidget *area = card.upload()->dropArea();
        card.upload()->dropUrls({QUrl::fromLocalFile(writeFile(card.fixture->dir, QStringLiteral("a.txt"), "x"))});
        QVERIFY(deliverQueuedCallsUntil([&] { return card.modal->flow()->error().has_value(); }, 10000));
        const QImage shown = area->grab().toImage();
        env::set(card.window.get(), qhStaticRendering, true);
        QCOMPARE(area->grab().toImage(), shown);
    }

    // With an error shown the border keeps the error's colour under the pointer (only the fill
    // answers the hover); a file dragged over the area still takes the border over.
    void theErrorBorderStaysUnderThePointer()
    {
        Card card;
        QWidget *area = card.upload()->dropArea();
        card.upload()->dropUrls({QUrl::fromLocalFile(writeFile(card.fixture->dir, QStringLiteral("a.txt"), "x"))});
        QVERIFY(deliverQueuedCallsUntil([&] { return card.modal->flow()->error().has_value(); }, 10000));
        env::set(card.window.get(), qhStaticRendering, true);
        // The top edge's middle, where the border is a straight line.
        const auto border = [area] {
            const QImage image = area->grab().toImage();
            return QColor(image.pixel(int(area->width() / 2 * image.devicePixelRatio()), 0));
        };
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 && std::abs(a.blue() - b.blue()) <= 24;
        };
        const QColor error = QHColor::destructiveBorder.resolve(QHDrawContext::of(area).appearance);
        QVERIFY2(near(border(), error), qPrintable(border().name()));
        hoverTracker(area)->setHovered(true);
        QVERIFY2(near(border(), error), qPrintable(border().name()));
        card.upload()->setDragging(true);
        const QColor dragged = QHColor::accentStrong.resolve(QHDrawContext::of(area).appearance);
        QVERIFY2(near(border(), dragged), qPrintable(border().name()));
    }
};

QTEST_MAIN(tst_VocabularyMotion)
#include "tst_VocabularyMotion.moc"
