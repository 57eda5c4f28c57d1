// The kit's drawn texts are named by what they show. A screen reader keeps the name it read
// until it is told of a change, so each new text is told once, and a text set again unchanged
// is not told at all.

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTest>

#include <functional>
#include <memory>

using namespace qh;

namespace {

// A text widget, and how its owner gives it new words.
struct Kind {
    std::function<QWidget *(QWidget *parent, const QString &text)> make;
    std::function<void(QWidget *, const QString &)> set;
};

Kind kind(const QString &name)
{
    if (name == u"QHLabel")
        return {[](QWidget *p, const QString &t) -> QWidget * {
                    return new QHLabel(t, QHIconName::calendar, QHTextStyle::body, QHColor::foreground, p);
                },
                [](QWidget *w, const QString &t) { static_cast<QHLabel *>(w)->setTitle(t); }};
    if (name == u"QHBadge")
        return {[](QWidget *p, const QString &t) -> QWidget * { return new QHBadge(t, QHBadge::Variant::brand, std::nullopt, p); },
                [](QWidget *w, const QString &t) { static_cast<QHBadge *>(w)->setText(t); }};
    if (name == u"QHKeycap")
        return {[](QWidget *p, const QString &t) -> QWidget * { return new QHKeycap(t, p); },
                [](QWidget *w, const QString &t) { static_cast<QHKeycap *>(w)->setLabel(t); }};
    if (name == u"QHMarkdownText")
        return {[](QWidget *p, const QString &t) -> QWidget * { return new QHMarkdownText(t, QHTextStyle::body, 600, p); },
                [](QWidget *w, const QString &t) { static_cast<QHMarkdownText *>(w)->setMarkdown(t); }};
    return {[](QWidget *p, const QString &t) -> QWidget * { return new ListText(t, QHTextStyle::body, QHColor::foreground, p); },
            [](QWidget *w, const QString &t) { static_cast<ListText *>(w)->setText(t); }};
}

// A part read as one element (a metric's value and label read together): its texts are not
// elements of their own.
class OneElement : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class OneElementAccessible final : public QAccessibleWidget {
public:
    explicit OneElementAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *oneElementFactory(const QString &className, QObject *object)
{
    return className == u"OneElement" ? new OneElementAccessible(static_cast<QWidget *>(object)) : nullptr;
}

QString nameOf(QWidget *w)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class tst_ShownTextNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachNewTextIsToldOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("told");
        QTest::addColumn<QString>("heard");
        for (const char *k : {"QHLabel", "QHBadge", "QHKeycap", "QHMarkdownText", "ListText"}) {
            QTest::addRow("%s new", k) << QString::fromLatin1(k) << QStringLiteral("Tomorrow") << 1 << QStringLiteral("Tomorrow");
            QTest::addRow("%s same", k) << QString::fromLatin1(k) << QStringLiteral("Today") << 0 << QStringLiteral("Today");
        }
        // Markup that changes only how the words look leaves the name as it was.
        QTest::addRow("QHMarkdownText bolder") << QStringLiteral("QHMarkdownText") << QStringLiteral("**Today**") << 0
                                               << QStringLiteral("Today");
    }
    void eachNewTextIsToldOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, next);
        QFETCH(int, told);
        QFETCH(QString, heard);
        test::AccessibilityEvents events;
        QWidget window;
        const Kind k = ::kind(kind);
        QWidget *text = k.make(&window, QStringLiteral("Today"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(nameOf(text), QStringLiteral("Today"));
        events.clear();
        k.set(text, next);
        QCOMPARE(events.objects(QAccessible::NameChanged).count(text), told);
        QCOMPARE(nameOf(text), heard);
        // The same words again tell nothing more.
        events.clear();
        k.set(text, next);
        QCOMPARE(events.objects(QAccessible::NameChanged).count(text), 0);
    }

    // A name the owner gave stays the name, so new words change nothing a reader hears; and a
    // text left out of the reader's tree (or inside a part left out) tells no reader.
    void namedOrLeftOutTellsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        for (const char *k : {"QHBadge", "QHKeycap", "QHMarkdownText", "ListText"})
            QTest::addRow("%s named", k) << QString::fromLatin1(k) << QStringLiteral("named");
        for (const char *k : {"QHLabel", "QHBadge", "QHKeycap", "QHMarkdownText", "ListText"}) {
            QTest::addRow("%s left out", k) << QString::fromLatin1(k) << QStringLiteral("left out");
            QTest::addRow("%s inside left out", k) << QString::fromLatin1(k) << QStringLiteral("inside left out");
            QTest::addRow("%s inside one element", k) << QString::fromLatin1(k) << QStringLiteral("inside one element");
        }
    }
    void namedOrLeftOutTellsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        test::AccessibilityEvents events;
        QWidget window;
        static const bool factory = (QAccessible::installFactory(oneElementFactory), true);
        Q_UNUSED(factory);
        QWidget *part = how == u"inside one element" ? new OneElement(&window) : new QWidget(&window);
        const Kind k = ::kind(kind);
        QWidget *text = k.make(part, QStringLiteral("Today"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (how == u"named")
            text->setAccessibleName(QStringLiteral("Starts today"));
        else if (how == u"left out")
            qhLeaveOutOfAccessibleTree(text);
        else if (how == u"inside left out")
            qhLeaveOutOfAccessibleTree(part);
        events.clear();
        k.set(text, QStringLiteral("Tomorrow"));
        QCOMPARE(events.objects(QAccessible::NameChanged).count(text), 0);
        if (how == u"named")
            QCOMPARE(nameOf(text), QStringLiteral("Starts today"));
    }
};

QTEST_MAIN(tst_ShownTextNames)
#include "tst_ShownTextNames.moc"
