#pragma once

#include "core/Clock.h"
#include "input/FnHotkeyTypes.h"
#include "input/HotkeyTypes.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QHBoxLayout;
class QVBoxLayout;

namespace qh {

class HotkeyManager;
class ListText;
class QHButton;
class QHNoticeAnnouncement;

// What the Fn status shows: icon, tint, texts and the repair buttons, left to right.
struct FnStatusPresentation {
    enum class Button { tryAgain, keyboardSettings, setUpFn, openSettings, allow };
    QHIconName icon;
    const QHColorValue *tint;
    QString title;
    QString explanation; // empty: none
    QList<Button> buttons;
};
FnStatusPresentation fnStatusPresentation(const FnHotkeyMonitoringStatus &status);
QString fnStatusButtonTitle(FnStatusPresentation::Button button);

// Whether the Fn panel of the dictation-key settings is open: Fn chosen and not ready, or
// another key chosen after the system's Fn setting could not be put back.
bool fnStatusPanelExpanded(HotkeyOption selected, const FnHotkeyMonitoringStatus &status);

// Whether Fn works as the dictation key, with the one or two buttons that repair it. Embedded
// (a row under the key picker) or standalone (a tinted card, which after "Allow…" with
// accessibility on offers a restart 3 s after the application comes back). Follows the hotkey
// manager's status. Main thread.
// The status's title and explanation: one element to a reader, named by both, its two texts
// not met again on their own.
class FnStatusTexts final : public QWidget {
    Q_OBJECT
public:
    explicit FnStatusTexts(QWidget *parent = nullptr);
};

class FnHotkeyStatusView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // "Restart Quillhaven": quit and start again.
        std::function<void()> restart;
        // Whether assistive technologies are on now.
        std::function<bool()> accessibilityEnabled;
    };
    FnHotkeyStatusView(HotkeyManager &hotkeys, bool isEmbedded, Actions actions, Clock &clock = SystemClock::monotonic(),
                       QWidget *parent = nullptr);

    bool isEmbedded() const { return m_embedded; }
    bool requestedInputAccess() const { return m_requestedInputAccess; }
    bool offersRestart() const { return m_offersRestart; }
    QString title() const;
    QString explanation() const;
    // The buttons shown now, by title.
    QStringList buttonTitles() const;
    // The status's icon, only drawn.
    QWidget *statusIcon() const { return m_icon; }
    void press(FnStatusPresentation::Button button);
    // The application became active again.
    void applicationActivated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void refresh();
    // Embedded: the buttons beside the texts while the title keeps its line there, else under
    // the texts, so that a narrow row never breaks the title.
    void placeButtons();

    HotkeyManager &m_hotkeys;
    bool m_embedded;
    Actions m_actions;
    Clock &m_clock;
    bool m_requestedInputAccess = false;
    bool m_offersRestart = false;
    std::vector<std::shared_ptr<void>> m_restartChecks;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_buttons;
    QPointer<ListText> m_title;
    QPointer<ListText> m_explanation;
    QPointer<QWidget> m_texts;
    QHNoticeAnnouncement *m_heard = nullptr;
    QPointer<QWidget> m_icon;
    QPointer<QWidget> m_offer;
    QHBoxLayout *m_buttonLayout = nullptr;
    std::map<FnStatusPresentation::Button, QPointer<QHButton>> m_buttonFor;
    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_textColumn = nullptr;
};

} // namespace qh
