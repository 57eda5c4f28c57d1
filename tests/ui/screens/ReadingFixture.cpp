// Screens with faults for tst_ScreenReading to find, shown by the same host as the catalogue's
// screens: two icon buttons side by side, one named "Close", one with no name at all; two
// drawn rows that each paint the recovered mark, one whose name says it and one whose does not;
// and a planted fault of each kind a reader hears wrongly (a name joined with doubled
// punctuation, twice; a name its description repeats; a notice whose line says its name again; a
// placeholder drawn beside the field that says it; a hint that stops mid-sentence; a drawn picture
// left in a row), each beside a sound twin.

#include "ReadingHost.h"

#include "ui/design/QHDesignEnvironment.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/screens/ScreenBackdrop.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QVBoxLayout>

using namespace qh;

namespace {

// A row drawn as the history's rows are: one button for assistive technology, its time, its
// text and the recovered mark painted into it.
class MarkedRow final : public QWidget {
public:
    explicit MarkedRow(const QString &name)
    {
        setAccessibleName(name);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(QPointF(8, 24), QStringLiteral("9:41am"));
        QHIcon::paintMark(painter, QRectF(64, 13, 14, 14), QHIconName::rotateCcw, Qt::darkGray, QStringLiteral("Recovered"));
        painter.drawText(QPointF(90, 24), QStringLiteral("Can you send me the slides?"));
    }
};

// A round picture with an initial, as an avatar draws one.
class Picture final : public QWidget {
public:
    explicit Picture(QWidget *parent) : QWidget(parent) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setBrush(Qt::darkCyan);
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
    }
};

// One case in a box of its own, so that neighbours are only the case's own parts.
QWidget *box(QWidget *page, QLayout *into)
{
    auto *box = new QWidget(page);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    into->addWidget(box);
    return box;
}

QLabel *label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    parent->layout()->addWidget(label);
    return label;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QHDesignEnvironment::install();
    ScreenCatalogue catalogue;
    catalogue.add(QStringLiteral("fixture-icon-buttons"), QSize(200, 80), [](ScreenContext &) -> QWidget * {
        auto *page = new ScreenBackdrop();
        auto *row = new QHBoxLayout(page);
        row->addWidget(new QHIconButton(QHIconName::x, QStringLiteral("Close"), {}, page));
        row->addWidget(new QHIconButton(QHIconName::trash, QString(), {}, page));
        return page;
    });
    catalogue.add(QStringLiteral("fixture-row-marks"), QSize(320, 120), [](ScreenContext &) -> QWidget * {
        auto *page = new ScreenBackdrop();
        auto *column = new QVBoxLayout(page);
        column->addWidget(new MarkedRow(QStringLiteral("Transcript, 9:41am, Recovered")));
        column->addWidget(new MarkedRow(QStringLiteral("Transcript, 9:41am")));
        return page;
    });
    catalogue.add(QStringLiteral("fixture-reading-faults"), QSize(520, 420), [](ScreenContext &) -> QWidget * {
        auto *page = new ScreenBackdrop();
        auto *column = new QVBoxLayout(page);
        // Joined punctuation, twice, beside the same parts joined as sentences.
        QWidget *joined = box(page, column);
        for (const char *name : {"Take notes of this call?. Take Notes", "You can keep going with it.. Keep Going",
                                 "Take notes of this call? Take Notes", "Still in the meeting? Keep Going"}) {
            auto *button = new QPushButton(QStringLiteral("Take Notes"), joined);
            button->setAccessibleName(QString::fromUtf8(name));
            joined->layout()->addWidget(button);
        }
        // A name its description repeats, beside one whose description says more.
        QWidget *described = box(page, column);
        label(QStringLiteral("Saved"), described)->setAccessibleDescription(QStringLiteral("Saved"));
        label(QStringLiteral("Copied"), described)->setAccessibleDescription(QStringLiteral("Copied to the clipboard"));
        // A notice whose line says its name again, beside one whose line is left out.
        for (const bool sound : {false, true}) {
            QWidget *notice = box(page, column);
            notice->setAccessibleName(sound ? QStringLiteral("No microphone") : QStringLiteral("The microphone is gone"));
            QLabel *line = label(notice->accessibleName(), notice);
            if (sound)
                qhLeaveOutOfAccessibleTree(line);
        }
        // A placeholder drawn beside the field that says it, beside a title over its field.
        for (const bool sound : {false, true}) {
            QWidget *field = box(page, column);
            label(sound ? QStringLiteral("Title") : QStringLiteral("Write a note"), field);
            auto *edit = new QLineEdit(field);
            edit->setAccessibleName(sound ? QStringLiteral("Title") : QString());
            edit->setAccessibleDescription(sound ? QStringLiteral("Add a title") : QStringLiteral("Write a note"));
            field->layout()->addWidget(edit);
        }
        // A hint that reads on into the button beside it, beside one that says all it means.
        QWidget *hints = box(page, column);
        label(QStringLiteral("Press Enter or"), hints);
        hints->layout()->addWidget(new QPushButton(QStringLiteral("Ask"), hints));
        label(QStringLiteral("Press Enter to ask"), hints);
        // Rows a reader presses, each with a drawn picture: one left in the tree, one left out.
        for (const bool sound : {false, true}) {
            auto *row = new QPushButton(page);
            row->setAccessibleName(sound ? QStringLiteral("Grace") : QStringLiteral("Ada"));
            row->setMinimumHeight(36);
            auto *picture = new Picture(row);
            picture->move(4, 4);
            if (sound)
                qhLeaveOutOfAccessibleTree(picture);
            column->addWidget(row);
        }
        return page;
    });
    std::vector<const Screen *> screens;
    for (const Screen &screen : catalogue.screens())
        screens.push_back(&screen);
    return hostScreensForReading(screens);
}
