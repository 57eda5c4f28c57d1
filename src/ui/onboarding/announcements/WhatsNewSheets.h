#pragma once

#include "ui/design/tokens/QHMotion.h"
#include "ui/onboarding/announcements/WhatsNewEntry.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qh {

class FeatureScene;
class QHAnimator;
class QHButton;
class QHHoverTracker;
class QHIconButton;

// An entry's illustration: the dark backdrop with the entry's scene scaled and centred over it,
// clipped to the frame (rounded at the top for the sheet's hero, all round for a thumbnail).
// Drawn only: hidden from assistive technologies.
class WhatsNewHero final : public QWidget {
    Q_OBJECT
public:
    struct Placement {
        double scale = 1;
        double offset = 0; // downward
    };
    WhatsNewHero(WhatsNewEntry::Scene scene, bool compact, QWidget *parent = nullptr);
    ~WhatsNewHero() override;

    static Placement placement(WhatsNewEntry::Scene scene, bool compact);
    WhatsNewEntry::Scene scene() const { return m_scene; }
    bool isCompact() const { return m_compact; }
    FeatureScene *featureScene() const { return m_art; }
    // Where the scene is drawn inside the hero.
    QRectF sceneRect() const;
    void setCornerRadii(double top, double bottom);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WhatsNewEntry::Scene m_scene;
    bool m_compact;
    FeatureScene *m_art;
    double m_topRadius = 0;
    double m_bottomRadius = 0;
};

// The card's 1-point border, laid over everything the card holds (the hero's picture runs to the
// card's edge, and the line frames it too). Drawn only: the pointer and assistive technologies
// pass through it.
class AnnouncementSheetOutline final : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementSheetOutline(QWidget *sheet);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The card both announcement sheets draw (500 wide, 16 px corners, the border inside, over the
// content) and take the keyboard with when they show, so that Return reaches their default button.
class AnnouncementSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;
    // The least room kept above and below the sheet in the window it stands in.
    static constexpr int windowMargin = 16;
    explicit AnnouncementSheet(QWidget *parent = nullptr);

    // 500 wide and as tall as its texts wrapped at that width need, so nothing is compressed;
    // in a window too short for that, the window's height less the margins (the texts then end
    // in an ellipsis instead of running off the window).
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AnnouncementSheetOutline *m_outline = nullptr;
};

// The what's-new sheet: pages through entries (newest first) one at a time: the hero with the
// close button, the page counter, title, message, points, and "Learn More", "Next" and the
// entry's action (Return presses it). It never closes itself: acting and closing are the
// presenter's.
class WhatsNewView final : public AnnouncementSheet {
    Q_OBJECT
public:
    static constexpr int heroHeight = 244;

    struct Actions {
        std::function<void(const WhatsNewEntry::Action &)> onAction;
        std::function<void()> onClose;
        std::function<void(const QUrl &)> openUrl;
        // The application's preferred language ("en" when it has none).
        QString languageCode = QStringLiteral("en");
    };

    WhatsNewView(QList<WhatsNewEntry> entries, Actions actions, QWidget *parent = nullptr);

    int index() const { return m_index; }
    const WhatsNewEntry &currentEntry() const;
    // "2 of 3"; empty for a single entry.
    QString counterText() const;
    QUrl releaseNotesUrl() const;
    // Turns to the following entry (nothing on the last).
    void next();
    // The page turn's animation for a reduce-motion setting.
    static QHAnimation pageTurnAnimation(bool reduceMotion);
    std::optional<QHAnimation> lastPageTurn() const { return m_lastTurn; }
    bool hasWideButtonRow() const { return m_wideButtons; }

    WhatsNewHero *hero() const { return m_hero; }
    QHIconButton *closeButton() const { return m_close; }
    QHButton *learnMoreButton() const { return m_learnMore; }
    QHButton *nextButton() const { return m_next; }
    QHButton *actionButton() const { return m_action; }
    QWidget *counterLabel() const { return m_counter; }

private:
    void buildPage();

    QList<WhatsNewEntry> m_entries;
    Actions m_actions;
    int m_index = 0;
    QVBoxLayout *m_column;
    QWidget *m_page = nullptr;
    WhatsNewHero *m_hero = nullptr;
    QHIconButton *m_close = nullptr;
    QWidget *m_counter = nullptr;
    QHButton *m_learnMore = nullptr;
    QHButton *m_next = nullptr;
    QHButton *m_action = nullptr;
    bool m_wideButtons = true;
    std::optional<QHAnimation> m_lastTurn;
    QHAnimator *m_turn;
};

// One offered entry of the welcome back: thumbnail, title, message (two lines at most), chevron;
// clicking it runs `action`.
// Not a kit control: a whole entry row (thumbnail, two lines, chevron) pressed as one.
class WelcomeBackEntryRow final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize thumbnailSize{96, 64};
    WelcomeBackEntryRow(const WhatsNewEntry &entry, std::function<void()> action, QWidget *parent = nullptr);

    const WhatsNewEntry &entry() const { return m_entry; }
    WhatsNewHero *thumbnail() const { return m_thumbnail; }
    bool isHovered() const;
    QColor fillColor() const;
    // The message's lines as drawn: at most two, the second ending in an ellipsis when words
    // were left out.
    QStringList messageLines() const;
    int messageLineCount() const;
    QHHoverTracker *hoverTracker() const { return m_hover; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double textWidth(int width) const;

    WhatsNewEntry m_entry;
    WhatsNewHero *m_thumbnail;
    QHHoverTracker *m_hover;
    QHAnimator *m_amount;
};

// The welcome back: the greeting (or, with nothing new, how to dictate), up to three entries to
// try, and "Start Dictating" (Return), which closes like the close button.
class WelcomeBackView final : public AnnouncementSheet {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const WhatsNewEntry::Action &)> onAction;
        std::function<void()> onClose;
    };
    // `dictationKey`: the short label of the dictation key, empty for none.
    WelcomeBackView(QList<WhatsNewEntry> entries, const QString &dictationKey, Actions actions, QWidget *parent = nullptr);

    QString message() const { return m_message; }
    QList<WelcomeBackEntryRow *> rows() const { return m_rows; }
    QHButton *startButton() const { return m_start; }
    QAbstractButton *closeButton() const { return m_close; }

private:
    Actions m_actions;
    QString m_message;
    QList<WelcomeBackEntryRow *> m_rows;
    QHButton *m_start;
    QAbstractButton *m_close;
};

} // namespace qh
