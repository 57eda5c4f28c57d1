// What the setup banner says, offers and shows for each setup state, in a fixed locale.

#include "ui/meetings/setup/MeetingsHomeSetupBannerContent.h"

#include <QLocale>
#include <QTest>

using namespace qh;
using Models = MeetingsSetup::Models;
using SystemAudio = MeetingsSetup::SystemAudio;
using Content = MeetingsHomeSetupBannerContent;

// Lets QTest carry these types in data columns and QFETCH read them back. The macro has to stand
// at global scope, which is why the names are fully qualified.
Q_DECLARE_METATYPE(qh::MeetingsSetup::Models)
Q_DECLARE_METATYPE(qh::MeetingsSetup::SystemAudio)
Q_DECLARE_METATYPE(qh::MeetingsHomeSetupBannerContent::Accessory)

class tst_MeetingsHomeSetupBannerContent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts hold formatted sizes such as "1.5 GB". Under a default locale with a
    // decimal comma the same size would read "1,5 GB" and the rows would fail.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each row gives a models state, a system audio state and the compact flag, followed by the
    // message, detail, accessory and button title expected from them. An empty QString() in the
    // last columns stands for no detail or no button.
    void messages_data()
    {
        QTest::addColumn<Models>("models");
        QTest::addColumn<SystemAudio>("audio");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<Content::Accessory>("accessory");
        QTest::addColumn<QString>("button");
        using A = Content::Accessory;
        const auto checking = SystemAudio::Checking;
        // Sizes are written in decimal units: 1,500,000,000 bytes becomes 1.5 GB, not the 1.4 that
        // counting by 1024 would give.
        QTest::newRow("missing") << Models::missing(1'500'000'000) << SystemAudio::Needed << false
                                 << "Meeting notes need a download first"
                                 << "Needed to take notes. A one-time download of 1.5 GB; after that it works without internet."
                                 << A::Button << "Download";
        // The models come first, even while system audio is being checked.
        QTest::newRow("missing, audio checking, compact") << Models::missing(10) << checking << true << "A download is needed"
                                                          << QString() << A::Button << "Download";
        // The full form leaves the percentage out and puts the amounts in the detail: 250,000,000
        // of 1,000,000,000 bytes reads as "250 MB of 1 GB". There is no button, since the
        // accessory is the bar.
        QTest::newRow("downloading") << Models::downloading({250'000'000, 1'000'000'000}) << SystemAudio::Needed
                                     << false << "Downloading what meeting notes need…"
                                     << "250 MB of 1 GB. You can keep using Quillhaven meanwhile." << A::Progress
                                     << QString();
        // 5 of 1000 is 0.5%, which rounds up to 1%. The compact form carries the percentage in the
        // message because it has no detail.
        QTest::newRow("downloading, compact") << Models::downloading({5, 1000}) << SystemAudio::Needed << true
                                              << "Downloading for meeting notes… 1%" << QString() << A::Progress << QString();
        // A total of zero, as before the size is known, has to read as 0% and must not end in a
        // division by zero.
        QTest::newRow("nothing expected yet") << Models::downloading({0, 0}) << SystemAudio::Needed << true
                                              << "Downloading for meeting notes… 0%" << QString() << A::Progress << QString();
        // This failure carries the bytes to free, 3,000,000,000, so the text can name 3 GB. The
        // headline stays that of missing models; only the detail and the button tell that an
        // attempt failed.
        QTest::newRow("no space") << Models::failedSpace(3'000'000'000) << SystemAudio::Confirmed << false
                                  << "Meeting notes need a download first"
                                  << "There isn’t enough space on this computer. Free up 3 GB and try again." << A::Button
                                  << "Try Again";
        // What stopped the download, and what to do: never "stopped before the end" when nothing came.
        QTest::newRow("offline") << Models::failedDownload(ModelDownloadCause::Offline) << SystemAudio::Confirmed
                                 << false << "Meeting notes need a download first"
                                 << "This computer seems to be offline. Connect to the internet, then try again."
                                 << A::Button << "Try Again";
        // Differs from the offline row in its advice: the proxy is mentioned here, where the
        // computer may well have a connection and only the server is out of reach.
        QTest::newRow("server out of reach")
            << Models::failedDownload(ModelDownloadCause::ServerUnreachable) << SystemAudio::Confirmed << false
            << "Meeting notes need a download first"
            << "The download server can’t be reached. Check your connection or proxy, then try again." << A::Button
            << "Try Again";
        // The one failure text here that promises to continue from where the download stopped, as
        // this cause means that part of it had arrived.
        QTest::newRow("interrupted")
            << Models::failedDownload(ModelDownloadCause::ConnectionLost) << SystemAudio::Confirmed << false
            << "Meeting notes need a download first"
            << "The connection dropped during the download. Try again to continue from where it stopped." << A::Button
            << "Try Again";
        // The disk filled up while saving, so unlike the "no space" row there is no amount to name
        // and the text only asks to free up space.
        QTest::newRow("disk full")
            << Models::failedDownload(ModelDownloadCause::DiskFull) << SystemAudio::Confirmed << false
            << "Meeting notes need a download first"
            << "The disk is full, so the download couldn’t be saved. Free up space and try again." << A::Button
            << "Try Again";
        // The offer says what meetings can do without it, and with which model.
        const auto withFallback = [](Models m) {
            // The argument is taken by value, so the fallback is set on a copy and the state
            // passed in stays as it was.
            m.fallback = QStringLiteral("Balanced");
            return m;
        };
        // Expected after the usual detail, joined by one space. The rows below therefore end their
        // own text with a space before adding it.
        const QString fallback =
            QStringLiteral("Without the download, Balanced transcribes your meetings once you add a dictation "
                           "language it doesn’t cover, such as Japanese.");
        // 1,255,897,319 bytes is 1.2559 GB and is shown as 1.26 GB, rounded to two decimals. The
        // 1.5 GB of the first row shows that no trailing zero is added.
        QTest::newRow("missing, a dictation model to fall back on")
            << withFallback(Models::missing(1'255'897'319)) << SystemAudio::Needed << false
            << "Meeting notes need a download first"
            << "Needed to take notes. A one-time download of 1.26 GB; after that it works without internet. " + fallback
            << A::Button << "Download";
        // The fallback sentence belongs to a failed download as well as to a missing one, after
        // the advice on what to do.
        QTest::newRow("offline, a dictation model to fall back on")
            << withFallback(Models::failedDownload(ModelDownloadCause::Offline)) << SystemAudio::Confirmed << false
            << "Meeting notes need a download first"
            << "This computer seems to be offline. Connect to the internet, then try again. " + fallback << A::Button
            << "Try Again";
        // The fallback is set here too, but it lives in the detail, which the compact form drops,
        // so nothing of it may show.
        QTest::newRow("missing, compact") << withFallback(Models::missing(10)) << SystemAudio::Needed << true
                                          << "A download is needed" << QString() << A::Button << "Download";
        // NotConfirmed here and Needed in the next row lead to the same Allow… button. Only
        // Checking, in the last row, takes the button away.
        QTest::newRow("system audio") << Models::ready() << SystemAudio::NotConfirmed << false << "Meetings can’t hear the others yet"
                                      << "Allow Quillhaven to record the system’s audio so the others appear in your notes, not only you." << A::Button
                                      << "Allow…";
        QTest::newRow("system audio, compact") << Models::ready() << SystemAudio::Needed << true << "The others can’t be heard yet"
                                               << QString() << A::Button << "Allow…";
        // The message is the same as before the check, so starting it only swaps the button for
        // the spinner and the text does not jump.
        QTest::newRow("system audio being checked") << Models::ready() << checking << true << "The others can’t be heard yet"
                                                    << QString() << A::Spinner << QString();
    }
    void messages()
    {
        QFETCH(Models, models);
        QFETCH(SystemAudio, audio);
        QFETCH(bool, compact);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(Content::Accessory, accessory);
        QFETCH(QString, button);
        // The last argument is false in all these rows: the setup is not offered, so the button is
        // the state's own. openSetupReplacesTheAction() covers the other case.
        const Content c = Content::of(models, audio, compact, false);
        QCOMPARE(c.message, message);
        // The detail is optional, and a missing one is read as an empty string so that one column
        // serves both cases. The comparison cannot tell an absent detail from an empty one.
        QCOMPARE(c.detail.value_or(QString()), detail);
        QCOMPARE(c.accessory, accessory);
        QCOMPARE(c.buttonTitle, button);
    }

    void openSetupReplacesTheAction()
    {
        // A failed download would offer Try Again. With the setup offered the title and the action
        // change, while the icon still tells that the models are the matter.
        const Content models = Content::of(Models::failedDownload(), SystemAudio::Needed, true, true);
        QCOMPARE(models.buttonTitle, QStringLiteral("Set Up…"));
        QCOMPARE(models.action, Content::Action::OpenSetup);
        QCOMPARE(models.icon, QHIconName::circleArrowDown);
        // Default-constructed models do not hold the banner at the download: the content moves on
        // to the system audio, with its own action and icon.
        const Content audio = Content::of(Models{}, SystemAudio::Needed, true, false);
        QCOMPARE(audio.action, Content::Action::AllowSystemAudio);
        QCOMPARE(audio.icon, QHIconName::volumeX);
    }

    void percent_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("nothing expected") << qint64(0) << qint64(0) << 0;
        // A negative total is treated like an unknown one. Dividing by it would give 5 / -1 = -5,
        // a fraction below the range a bar can show.
        QTest::newRow("negative total") << qint64(5) << qint64(-1) << 0;
        // 5 / 1000 = 0.005, so 0.5%, which rounds up to 1. Together with the next row, where 99.4%
        // becomes 99, this pins rounding to the nearest whole percent.
        QTest::newRow("a half rounds up") << qint64(5) << qint64(1000) << 1;
        QTest::newRow("99.4 rounds down") << qint64(994) << qint64(1000) << 99;
        // 2000 / 1000 = 2 is cut to 1, so a download larger than announced stays at 100% and does
        // not read 200%.
        QTest::newRow("more than expected") << qint64(2000) << qint64(1000) << 100;
    }
    void percent()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(int, percent);
        const double fraction = Content::downloadFraction({done, total});
        // Checked apart from the percentage, since the bar takes the fraction itself: the limit
        // has to be applied there and not only when rounding.
        QVERIFY(fraction >= 0 && fraction <= 1);
        QCOMPARE(Content::percent(fraction), percent);
    }
};

// Runs without a GUI application, which works because the content is computed from plain values. A
// test that creates a widget could not be added here under this macro.
QTEST_GUILESS_MAIN(tst_MeetingsHomeSetupBannerContent)
#include "tst_MeetingsHomeSetupBannerContent.moc"
