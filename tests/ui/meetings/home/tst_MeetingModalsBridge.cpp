#include "meetings/library/MeetingsNavigator.h"
#include "ui/main/shell/ModalOverlay.h"
#include "ui/meetings/home/MeetingModalsBridge.h"

#include <QTest>

using namespace qh;

class tst_MeetingModalsBridge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestWhileAnotherCardIsUpIsDropped()
    {
        MeetingsNavigator navigator;
        ModalOverlayController modals(AppModal::of(AppModal::Kind::settings));
        MeetingModalsBridge bridge(navigator, modals);
        const QUuid folder = QUuid::createUuidV5(QUuid(), QStringLiteral("folder"));
        navigator.setFolderEditorRequest(FolderEditorMode::edit(folder));
        QCOMPARE(navigator.folderEditorRequest(), std::nullopt);
        QCOMPARE(modals.activeModal(), AppModal::of(AppModal::Kind::settings));
        // Asked again once the settings are closed: the editor opens on that folder.
        modals.setActiveModal(std::nullopt);
        navigator.setFolderEditorRequest(FolderEditorMode::edit(folder));
        QCOMPARE(modals.activeModal(),
                 AppModal::of(AppModal::Kind::meetingFolderEditor, QVariant::fromValue(FolderEditorMode::edit(folder))));
    }

    void equalSeedsTwiceOpenTwice()
    {
        MeetingsNavigator navigator;
        ModalOverlayController modals;
        MeetingModalsBridge bridge(navigator, modals);
        const MeetingSearchSeed seed{QStringLiteral("budget"), std::nullopt};
        const AppModal search = AppModal::of(AppModal::Kind::meetingSearch, QVariant::fromValue(seed));
        for (int i = 0; i < 2; ++i) {
            navigator.setSearchRequest(seed);
            QCOMPARE(navigator.searchRequest(), std::nullopt);
            QCOMPARE(modals.activeModal(), search);
            modals.setActiveModal(std::nullopt);
        }
        // A different payload is a different card.
        navigator.setSearchRequest(MeetingSearchSeed{});
        QVERIFY(!(modals.activeModal() == search));
    }

    void prefilledCreate()
    {
        MeetingsNavigator navigator;
        ModalOverlayController modals;
        MeetingModalsBridge bridge(navigator, modals);
        const QUuid meeting = QUuid::createUuidV5(QUuid(), QStringLiteral("meeting"));
        navigator.setFolderEditorRequest(FolderEditorMode::create(QStringLiteral("Roadmap"), meeting));
        QVERIFY(modals.activeModal());
        const auto mode = modals.activeModal()->payload.value<FolderEditorMode>();
        QCOMPARE(mode.prefill, QStringLiteral("Roadmap"));
        QCOMPARE(mode.fileMeeting, meeting);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingModalsBridge)
#include "tst_MeetingModalsBridge.moc"
