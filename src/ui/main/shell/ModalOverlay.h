#pragma once

#include "core/Clock.h"
#include "ui/main/pagekit/PageCards.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class QHAnimator;
class QHModalFocus;

// The main window's one modal card. Cases that carry data keep it in `payload` (a draft, a word,
// a replacement, a list-import kind, an announcement, a search seed, a folder-editor mode); two
// modals are equal when the case and the payload are.
struct AppModal {
    enum class Kind {
        dictionaryAdd, dictionaryEdit, replacementAdd, replacementEdit, listImport, announcement,
        meetingSearch, meetingFolderEditor, settings, whatsNewLibrary, shortcuts, voiceCommands,
    };
    Kind kind = Kind::settings;
    QVariant payload;

    static AppModal of(Kind kind, QVariant payload = {}) { return {kind, std::move(payload)}; }
    bool operator==(const AppModal &other) const { return kind == other.kind && payload == other.payload; }
};
QString toRawValue(AppModal::Kind kind);
std::optional<AppModal::Kind> appModalKindFromRaw(const QString &raw);

// Which card is up: at most one. present() shows a modal only while none is up and says whether
// it did; there is no queue. The root view replaces or clears the card through setActiveModal().
// Main thread.
class ModalOverlayController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModalOverlayController)
public:
    explicit ModalOverlayController(std::optional<AppModal> activeModal = std::nullopt, QObject *parent = nullptr);
    const std::optional<AppModal> &activeModal() const { return m_active; }
    bool isPresenting() const { return m_active.has_value(); }
    bool present(const AppModal &modal);
    void setActiveModal(const std::optional<AppModal> &modal);
Q_SIGNALS:
    void activeModalChanged();

private:
    std::optional<AppModal> m_active;
};

// The modal layer over the window's content: the scrim (the `scrim` colour over the whole
// window) and the card centred on it. A click on the scrim, or Escape while the focus is in the
// card, runs onDismiss; clicks on the card do not. The keyboard stays in the card while it shows.
// Every change animates with one spring: a card fades and grows from 0.9 as it comes to an empty
// layer and shrinks back as it goes, the scrim fading with it; a card replacing another is a change
// of content in place: the old one fades out where it stands while the new one fades in, over a
// scrim that stays (under reduce motion the cards only fade). A leaving
// card takes no input: clicks and keys reach the page at once. The layer takes the content's
// whole rectangle.
class ModalLayer : public QWidget {
    Q_OBJECT
public:
    // A card with this property (a corner radius) gets the xl shape shadow behind it.
    static constexpr const char *shadowRadiusProperty = "qhModalShadowRadius";
    explicit ModalLayer(QWidget *content, const Clock &clock = SystemClock::monotonic());
    // Shows `card` (the layer owns it), replacing the one shown; none closes the layer.
    void setCard(QWidget *card);
    // Takes every card down at once, a leaving one too (before the services they use go).
    void clear();
    QWidget *card() const { return m_card; }
    // The card on its way out, while it is.
    QWidget *leavingCard() const { return m_leaving; }
    std::function<void()> onDismiss;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool isOnScrim(const QPointF &position) const;
    void place();
    void placeCard(QWidget *card);
    void applyAppearance(QWidget *card, double value, bool inPlace);
    void beginLeaving(bool inPlace);
    void finishLeaving();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_card;
    QPointer<QWidget> m_leaving;
    QHAnimator *m_scrim;  // the scrim's opacity
    QHAnimator *m_appear; // the shown card's transition
    QHAnimator *m_leave;  // the leaving card's transition
    QHModalFocus *m_focus;
    // A card that replaced another, or left for another, only fades.
    bool m_appearInPlace = false;
    bool m_leaveInPlace = false;
    bool m_pressedOnScrim = false;
    // The last click on the scrim closed the card: its double click's second press is no click.
    bool m_closedByClick = false;
};

} // namespace qh

