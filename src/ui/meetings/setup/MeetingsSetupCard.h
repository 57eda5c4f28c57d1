#pragma once

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/meetings/setup/MeetingsSetupCardModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

namespace qh {

class AppDefaults;
class Clock;
class MeetingsExploreCard;
class MeetingsSetup;
class MeetingsSetupChecklistCard;
class QHAnimator;
class QHDialogCenter;
class QHEffectsCenter;

// The sidebar's meetings setup card: the explore card until the user engages, then the
// checklist until every step is done or skipped, then a confetti burst, a pause and a fold to
// nothing; after that it never shows again. It draws what its model's phase says, plays the
// entrance (rising 4 and fading in), and says "All set!" to assistive technology where the
// celebration is skipped. Its height is 0 while nothing shows. It reserves kBleed on every side
// for the explore card's ripple. Main thread.
class MeetingsSetupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBleed = 8;

    struct Services {
        MeetingsSetup &setup;
        AppDefaults &defaults;
        Clock &clock;
        QHDialogCenter &dialogs;
        // Where the confetti goes; none: the window's overlay host's.
        QHEffectsCenter *effects = nullptr;
        // Whether the meetings library holds a meeting (call meetingsChanged() when it may differ).
        std::function<bool()> hasMeetings;
    };

    explicit MeetingsSetupCard(Services services, QWidget *parent = nullptr);
    ~MeetingsSetupCard() override;

    MeetingsSetupCardModel &model() const { return *m_model; }
    void meetingsChanged();

    MeetingsExploreCard *exploreCard() const;
    MeetingsSetupChecklistCard *checklistCard() const;
    // Assistive technology hears announcements through this label.
    QHAnnouncer *announcer() const { return m_announcer; }
    double entrance() const;
    std::optional<double> foldHeight() const { return m_foldHeight; }
    // The height the card asks for now: 0 while it shows nothing.
    int cardHeight(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return cardHeight(width); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void openMeetings();
    void tour();
    // The height the card asks for changed.
    void heightChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildFace();
    // The keyboard on a face that goes with nothing after it moves to what follows the card.
    void focusPastCard();
    void place();
    void updateOpacity();
    void burst(quint64 seed);
    void fold();
    void announce(const QString &text);
    int naturalHeight(int width) const;

    Services m_services;
    MeetingsSetupCardModel *m_model;
    QWidget *m_content;
    QGraphicsOpacityEffect *m_opacity;
    QPointer<QWidget> m_face;
    QHAnnouncer *m_announcer;
    QHAnimator *m_enter;
    QHAnimator *m_fold;
    std::optional<double> m_foldHeight;
    double m_measuredHeight = 0;
    int m_lastHeight = -1;
};

} // namespace qh
