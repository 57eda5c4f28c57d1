#include "ui/widget/control/WidgetNotepadPreview.h"

#include "ui/widget/control/FloatingWidgetPlatform.h"

#include <QAccessible>
#include <QImage>
#include <QTest>

using namespace qh::widget;

namespace {

// The outline of a 200 by 120 notepad frame, drawn into a transparent image as a compositor
// would show it.
QImage drawnOutline()
{
    const int m = NotepadPreviewOutline::margin;
    NotepadPreviewOutline outline(true);
    outline.resize(200 + 2 * m, 120 + 2 * m);
    QImage image(outline.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    outline.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

class tst_NotepadPreviewOutline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSoftShadowFadesOutBelowTheOutline()
    {
        // Radius 12, 6 down: a blur of that reach still darkens the panel 20 points below the
        // outline, then less and less towards the panel's edge.
        const QImage image = drawnOutline();
        const int m = NotepadPreviewOutline::margin;
        const int x = image.width() / 2;
        const int bottom = m + 120;
        const int near = qAlpha(image.pixel(x, bottom + 4));
        const int mid = qAlpha(image.pixel(x, bottom + 20));
        const int far = qAlpha(image.pixel(x, image.height() - 1));
        QVERIFY2(mid > 0, "the shadow stops short of its radius");
        QVERIFY(near > mid);
        QVERIFY(mid >= far);
        // Black, and no darker than its 18 % (plus the tight 12 % at the edge itself).
        QCOMPARE(qRed(image.pixel(x, bottom + 4)), 0);
        QVERIFY(near <= int(0.30 * 255));
        // Above the outline the shadow, moved down, reaches less far.
        QVERIFY(qAlpha(image.pixel(x, m - 20)) < mid);
    }

    // The preview's window only shows where the notepad will go: a reader's window list finds
    // no window, name or part of it while it shows.
    void previewWindowIsHiddenFromReaders()
    {
        WidgetNotepadPreview preview(std::make_shared<FloatingWidgetPlatform>());
        preview.show(QRect(100, 100, 200, 120));
        QVERIFY(preview.panel());
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(preview.panel());
        QVERIFY(read);
        QVERIFY(read->state().invisible);
        QVERIFY(read->text(QAccessible::Name).isEmpty());
        QCOMPARE(read->childCount(), 0);
    }
};

QTEST_MAIN(tst_NotepadPreviewOutline)
#include "tst_NotepadPreviewOutline.moc"
