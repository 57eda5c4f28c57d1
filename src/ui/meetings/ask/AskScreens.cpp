#include "ui/meetings/ask/AskScreens.h"

#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/ask/JoinSplitButton.h"
#include "ui/screens/ScreenBackdrop.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace qh {

namespace {

struct JoinFixture {
    QTemporaryDir dir;
    ManualClock clock;
    MeetingStore store{dir.path(), clock};
    DeferredMeetingProcessor processor;
    std::unique_ptr<MeetingCoordinator> coordinator;
    JoinFixture()
    {
        MeetingCoordinator::Dependencies deps;
        deps.store = &store;
        deps.processor = &processor;
        deps.openURL = [](const QUrl &) { return true; };
        coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), clock);
    }
};

MeetingCalendarEvent sampleEvent(const QUrl &link)
{
    MeetingCalendarEvent e;
    e.identifier = QStringLiteral("design-review");
    e.title = QStringLiteral("Design review");
    e.start = ScreenContext::fixedNow().addSecs(120);
    e.end = e.start.addSecs(1800);
    e.link = link;
    e.meeting = MeetingCatalog::pageMatch(link);
    return e;
}

QWidget *joinScreen(bool menuOpen)
{
    auto fixture = std::make_shared<JoinFixture>();
    auto *page = new ScreenBackdrop;
    auto *grid = new QVBoxLayout(page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(16);
    const QUrl zoom(QStringLiteral("https://us02web.zoom.us/j/123456789"));
    const QUrl other(QStringLiteral("https://example.org/room/42"));
    const struct {
        const char *caption;
        QUrl link;
        bool prominent;
    } rows[] = {{"Prominent, a known service", zoom, true},
                {"Plain, a known service", zoom, false},
                {"Plain, a page nobody recognised", other, false}};
    JoinSplitButton *first = nullptr;
    for (const auto &row : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(16);
        auto *caption = new QLabel(QString::fromUtf8(row.caption));
        caption->setTextFormat(Qt::PlainText);
        caption->setFixedWidth(220);
        line->addWidget(caption);
        auto *button = new JoinSplitButton(row.link, sampleEvent(row.link), true, row.prominent, *fixture->coordinator);
        if (!first)
            first = button;
        line->addWidget(button);
        line->addStretch(1);
        grid->addLayout(line);
    }
    grid->addStretch(1);
    Q_UNUSED(menuOpen);
    QObject::connect(page, &QObject::destroyed, [fixture] {});
    return page;
}

QWidget *fieldScreen()
{
    auto *page = new ScreenBackdrop;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *empty = new AskInputField(QStringLiteral("Ask about this meeting"), AskInputField::Style::standard);
    auto *typed = new AskInputField(QStringLiteral("Ask about this meeting"), AskInputField::Style::standard);
    typed->setText(QStringLiteral("What did we decide about the launch date?"));
    auto *answering = new AskInputField(QStringLiteral("Ask anything"), AskInputField::Style::page);
    answering->setText(QStringLiteral("Who owns the follow-up?"));
    answering->setAnswering(true);
    auto *page2 = new AskInputField(QStringLiteral("Ask anything"), AskInputField::Style::page);
    page2->setText(QStringLiteral("Summarise the week\nand list open questions"));
    for (QWidget *w : {static_cast<QWidget *>(empty), static_cast<QWidget *>(typed), static_cast<QWidget *>(answering),
                       static_cast<QWidget *>(page2)})
        column->addWidget(w);
    column->addStretch(1);
    return page;
}

} // namespace

void registerAskScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meetings-ask-field"), QSize(560, 340), [](ScreenContext &) { return fieldScreen(); });
    catalogue.add(QStringLiteral("meetings-join-button"), QSize(520, 200), [](ScreenContext &) { return joinScreen(false); });
}

} // namespace qh
