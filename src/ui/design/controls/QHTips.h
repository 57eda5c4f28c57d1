#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHIcon.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

namespace qh {

class AppDefaults;
class QHAnimator;
class QHIconButton;

// A feature tip: a short hint shown inline until the user acts on it or closes it.
struct QHTip {
    QString id; // stable, stored with the tip's state
    QString title;
    std::optional<QString> message;
    std::optional<QHIconName> icon;
    // How many times the tip may be shown: a view that shows it counts one showing, and once the
    // count is reached no other showing comes (the one on screen stays until its view is left).
    // None: no limit.
    std::optional<int> maxDisplayCount;
};

// Decides when tips are due and remembers the ones that are done. A tip is available while its
// rules hold (eligible; true unless a page says otherwise) and it has not been invalidated.
// Invalidations are kept in the settings ("Quillhaven.Tips.Invalidated", a list of tip ids) when
// the store has settings, so a closed tip stays closed after a restart. Main thread only.
class QHTipStore : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHTipStore)
public:
    enum class Status { pending, available, invalidated };
    enum class Reason { actionPerformed, tipClosed, displayCountExceeded };
    static constexpr const char *settingsKey = "Quillhaven.Tips.Invalidated";

    // A store over `defaults`; none keeps the state in memory only.
    explicit QHTipStore(AppDefaults *defaults = nullptr, QObject *parent = nullptr);
    // The application's store, over the shared settings: the design environment's (defined
    // with it).
    static QHTipStore &shared();

    Status status(const QString &tipId) const;
    bool isAvailable(const QString &tipId) const { return status(tipId) == Status::available; }
    // Whether the tip's rules hold; a page switches it as things happen.
    void setEligible(const QString &tipId, bool eligible);
    void invalidate(const QString &tipId, Reason reason);
    std::optional<Reason> invalidationReason(const QString &tipId) const;
    // A view put the tip on screen; at the tip's display limit the tip is invalidated with the
    // reason displayCountExceeded (the count itself lasts for the run, the invalidation is kept).
    void noteDisplayed(const QHTip &tip);
    // Forgets every invalidation (a "show tips again" command).
    void resetAll();

Q_SIGNALS:
    void statusChanged(const QString &tipId, QHTipStore::Status status);

private:
    void store();

    QPointer<AppDefaults> m_defaults;
    QSet<QString> m_ineligible;
    QHash<QString, Reason> m_invalidated;
    QHash<QString, int> m_displays;
};

// The tip card: a row on a backgroundTertiary rounded rectangle (radius 12), padded 16, items 12
// apart: the icon (18 points on a 32-point `background` square of radius 8) when given, the text
// column (title in bodySemibold, the message in body and neutral500, 2 apart; 6 down when there
// is an icon) and a muted close button with the tooltip "Close". Assistive technologies get one
// grouping named by the title, holding the close button.
class QHTipCard : public QWidget {
    Q_OBJECT
public:
    QHTipCard(const QString &title, const std::optional<QString> &message, std::optional<QHIconName> icon,
              QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    std::optional<QString> message() const { return m_message; }
    void setMessage(const std::optional<QString> &message);
    std::optional<QHIconName> icon() const { return m_icon; }
    void setIcon(std::optional<QHIconName> icon);
    QHIconButton *closeButton() const { return m_close; }

    struct Layout {
        QRectF iconSquare; // empty without an icon
        QRectF title;
        QRectF message;    // empty without a message
        QRectF close;
        double height = 0;
    };
    Layout layoutFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void changed();

    QString m_title;
    std::optional<QString> m_message;
    std::optional<QHIconName> m_icon;
    QHIconButton *m_close;
};

// Watches one tip in a store and shows its card while the tip is available: the card fades in
// and out (spring150; the short fade under reduce motion; at once under static rendering).
// While the tip is not due the view is hidden and takes no space. Closing the card invalidates
// the tip with the reason tipClosed; the card goes when the store reports the change.
class QHTipView : public QWidget {
    Q_OBJECT
public:
    QHTipView(const QHTip &tip, QHTipStore &store, QWidget *parent = nullptr,
              const Clock &clock = SystemClock::monotonic());

    const QHTip &tip() const { return m_tip; }
    bool isAvailable() const { return m_available; }
    QHTipCard *card() const { return m_card; }
    // The card's opacity as drawn now.
    double cardOpacity() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow(bool animated);

    QHTip m_tip;
    QPointer<QHTipStore> m_store;
    bool m_available = false;
    QHTipCard *m_card;
    QHAnimator *m_opacity;
    // This view counted a showing: it keeps the card the count retired until the view is left.
    bool m_displayed = false;
};

} // namespace qh
