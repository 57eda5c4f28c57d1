#include "ui/onboarding/container/OnboardingPermissionsView.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHTransitionFrame.h"
#include "ui/onboarding/container/OnboardingComponents.h"
#include "ui/onboarding/container/OnboardingSystemAudioCard.h"
#include "ui/onboarding/container/PermissionGuide.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qh {

namespace {
// The help hint's info mark: 14 px, stroke 2.25, warning colour, centred on the hint's first
// 20 px line; nothing a reader hears (the hint's text says it all).
class HintMark final : public QWidget {
public:
    explicit HintMark(QWidget *parent) : QWidget(parent)
    {
        // Only drawing, like the row's own mark: a reader meets the hint's words, never an unnamed panel.
        qhLeaveOutOfAccessibleTree(this);
        setFixedSize(14, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(p, QRectF(0, 3, 14, 14), QHIconName::info, QHColor::warning.resolve(AppAppearanceAnchor::appearanceOf(this)),
                      {14.0, 2.25, false});
    }
};
} // namespace

PermissionRowCard::PermissionRowCard(bool current, QWidget *parent)
    : QWidget(parent)
    , m_current(current)
{
}

void PermissionRowCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    if (m_current) {
        p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), QHColor::backgroundTertiary.resolve(look));
        return;
    }
    // A 1 px outline drawn inside the card.
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
}

OnboardingPermissionsView::OnboardingPermissionsView(OnboardingFlow &flow, QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new QHTransitionFrame(this, m_flow.clock());
    layout->addWidget(m_frame);
    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    m_frame->replace(content);
    PermissionGuide::Probe probe;
    probe.isGranted = [this](GuidedPermission permission) {
        if (permission != GuidedPermission::accessibility)
            return false;
        m_flow.services().refreshInputPermissions();
        return m_flow.services().permissionStates().accessibility;
    };
    probe.openSettings = [this](GuidedPermission) { m_flow.services().openAccessibilitySettings(); };
    m_guide = new PermissionGuide(std::move(probe), m_flow.clock(), this);
    m_guide->onGranted = [this](GuidedPermission) {
        m_accessibilityRefused = false;
        PermissionGuide::bringAppForward();
        rebuild();
    };
    connect(&m_flow, &OnboardingFlow::changed, this, &OnboardingPermissionsView::rebuild);
    rebuild();
}

void OnboardingPermissionsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The step went away (another step, or the window closed): the guide goes with it. A
    // minimised window keeps it, as the user may be in Settings turning the switch on.
    if (!event->spontaneous())
        m_guide->close();
}

QStringList OnboardingPermissionsView::rowTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *row = m_rows->itemAt(i)->widget(); row && !(row == m_audioReveal && row->isHidden()))
            titles << row->accessibleName();
    return titles;
}

void OnboardingPermissionsView::rebuild()
{
    const OnboardingPermissionStates states = m_flow.services().permissionStates();
    const int current = !states.microphone ? 0 : !states.accessibility ? 1 : !states.pasting ? 2 : 3;
    const bool required = states.microphone && states.accessibility && states.pasting;
    const bool hasAudio = m_flow.services().systemAudio().has_value();
    if (hasAudio && !m_audioReveal) {
        auto *card = new OnboardingSystemAudioCard(m_flow.services(), nullptr, m_flow.clock());
        m_audioReveal = new QHCollapsible(card, required, QHCollapsible::Style::accordion, this, m_flow.clock());
        m_audioReveal->setAccessibleName(card->accessibleName());
        m_rows->addWidget(m_audioReveal);
    }
    if (m_audioReveal) {
        // Offered once dictation has what it needs; it follows the check itself.
        m_audioReveal->setVisible(hasAudio);
        m_audioReveal->setExpanded(required);
    }
    // The flow changes for much that is not shown here (each report of a model download, up to
    // ten a second): the rows stay, with the press, the focus and what a screen reader holds,
    // until what they say changes.
    const RowsShown shown{states.microphone, states.accessibility, states.pasting, states.pastingReason,
                          m_accessibilityRefused, m_microphoneSettingsFailed, m_flow.services().showsScreenRecordingCard()};
    if (m_builtRows == shown)
        return;
    // A hint that comes, goes or changes under the same row fades as the rows do.
    const bool hintChanged = m_builtRows
        && (m_builtRows->accessibilityRefused != shown.accessibilityRefused
            || m_builtRows->microphoneSettingsFailed != shown.microphoneSettingsFailed
            || m_builtRows->pastingReason != shown.pastingReason);
    m_builtRows = shown;
    if (m_builtCurrent && (*m_builtCurrent != current || hintChanged))
        m_frame->crossFade(QHMotion::spring350(), QHReducedMotion::Fade);
    m_builtCurrent = current;
    // The old rows leave the layout now but hide only once the new ones stand, so that the focus
    // one of them held (the "Allow…" just pressed) can be handed on first.
    QList<QWidget *> leaving;
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != m_audioReveal)
            leaving << w;
        delete item;
    }
    // The window's own focus, not the application's: a grant often comes while the user is in
    // the desktop's Settings, and the keyboard is to be in the step on coming back.
    QWidget *focused = windowFocus(this);
    const auto isLeaving = [&leaving](const QWidget *w) {
        return std::any_of(leaving.cbegin(), leaving.cend(), [w](const QWidget *row) { return row == w || row->isAncestorOf(w); });
    };
    const bool focusLeaves = focused && isLeaving(focused);
    QWidget *nextFocus = nullptr;
    struct Row {
        QHIconName icon;
        QString title;
        QString grantedTitle;
        QString detail;
        bool granted;
    };
    const QList<Row> rows{
        {QHIconName::mic, tr("Microphone"), tr("Quillhaven can hear you"), tr("So Quillhaven can hear you while you dictate."),
         states.microphone},
        {QHIconName::hand, tr("Accessibility"), tr("Quillhaven knows where you type"),
         tr("So your text lands in the app and field you’re typing in."), states.accessibility},
        {QHIconName::textCursor, tr("Paste into apps"), tr("Quillhaven can paste for you"),
         tr("So Quillhaven can paste your text for you."), states.pasting},
    };
    bool currentTaken = false;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        const bool current = !r.granted && !currentTaken;
        currentTaken = currentTaken || current;
        auto *row = new PermissionRowCard(current, this);
        // The row's line (mark, texts, button), and under it, across the row, its hint.
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        column->addLayout(line);
        line->addWidget(new OnboardingIcon(r.icon, r.granted, row), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString title = r.granted ? r.grantedTitle : r.title;
        texts->addWidget(new ListText(title, QHTextStyle::bodySemibold, QHColor::foreground, row));
        if (current) {
            texts->addWidget(new ListText(r.detail, QHTextStyle::body, QHColor::neutral500, row));
            QString hint;
            if (i == 0)
                hint = m_microphoneSettingsFailed
                    ? tr("Quillhaven couldn’t open your sound settings. Check that your desktop’s sound server is "
                         "running, then come back.")
                    : tr("The sound server does not answer. Check that PipeWire or PulseAudio runs, then come back.");
            else if (i == 1 && m_accessibilityRefused)
                hint = tr("Turn on assistive technologies in your desktop’s Settings › Accessibility, then come back.");
            else if (i == 2)
                hint = (states.pastingReason.isEmpty() ? QString() : states.pastingReason + QLatin1Char(' '))
                    + tr("Until then, dictation leaves your text on the clipboard to paste yourself.");
            if (!hint.isEmpty()) {
                // What to do next reads as a warning: the info mark in the warning colour leads it.
                auto *help = new QHBoxLayout;
                help->setSpacing(8);
                help->addWidget(new HintMark(row), 0, Qt::AlignTop);
                auto *says = new QVBoxLayout;
                says->setSpacing(6);
                auto *hintText = new ListText(hint, QHTextStyle::caption, QHColor::neutral500, row);
                // Opening the sound settings failed beside the focus (which stays on the button
                // pressed): a reader hears why, once for each press that fails.
                if (i == 0 && m_microphoneSettingsFailed && std::exchange(m_sayMicrophoneFailure, false))
                    QHNoticeAnnouncement::attach(hintText, [hint] { return hint; });
                says->addWidget(hintText);
                if (i == 1 && m_accessibilityRefused) {
                    // The guide hidden or timed out, the hint brings it back beside the Settings it opens.
                    auto *again = new QHButton(tr("Show the Guide Again"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm,
                                                                           QHButtonStyle::Shape::rounded}, row);
                    again->setAccessibleName(tr("Show the Guide Again"));
                    connect(again, &QAbstractButton::clicked, this, [this] {
                        const QPoint from = QCursor::pos();
                        m_flow.services().openAccessibilitySettings();
                        m_guide->showPanel(GuidedPermission::accessibility, from);
                    });
                    says->addWidget(again, 0, Qt::AlignLeft);
                }
                help->addLayout(says, 1);
                column->addLayout(help);
            }
        }
        line->addLayout(texts, 1);
        line->addSpacing(8);
        // A granted row says so by its check and its title alone. The microphone is nothing to
        // allow on Linux: missing, it is the sound server, and the row opens the sound settings.
        if (current && i == 0) {
            auto *open = new QHButton(tr("Open Settings…"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm,
                                                             QHButtonStyle::Shape::pill}, row);
            open->setAccessibleName(tr("Open Settings…"));
            connect(open, &QAbstractButton::clicked, this, [this] {
                const bool failedBefore = m_microphoneSettingsFailed;
                m_microphoneSettingsFailed = !m_flow.services().openMicrophoneSettings();
                m_sayMicrophoneFailure = m_microphoneSettingsFailed;
                // Failing again leaves the rows as they are: the hint that stays says it again.
                if (failedBefore && m_microphoneSettingsFailed)
                    m_builtRows.reset();
                rebuild();
            });
            line->addWidget(open, 0, Qt::AlignVCenter);
            nextFocus = open;
        }
        if (current && (i == 1 || i == 2)) {
            auto *allow = new QHButton(tr("Allow…"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm,
                                                      QHButtonStyle::Shape::pill}, row);
            allow->setAccessibleName(tr("Allow…"));
            if (i == 1) {
                connect(allow, &QAbstractButton::clicked, this, [this] {
                    m_accessibilityRefused = !m_flow.services().allowAccessibility();
                    m_flow.services().refreshInputPermissions();
                    // Refused: the guide says where to switch it on and watches for the grant.
                    if (m_accessibilityRefused)
                        m_guide->guide(GuidedPermission::accessibility, QCursor::pos());
                    rebuild();
                });
            } else {
                // Posting keys is nothing the user grants here: the request looks again (a
                // display server started since with its XTest extension), and until then the
                // row says why and how dictation goes on, and "Set Up Later" moves on.
                connect(allow, &QAbstractButton::clicked, this, [this] {
                    m_flow.services().refreshInputPermissions();
                    rebuild();
                });
            }
            line->addWidget(allow, 0, Qt::AlignVCenter);
            nextFocus = allow;
        }
        row->setAccessibleName(title);
        m_rows->addWidget(row);
        row->show();
    }
    if (m_flow.services().showsScreenRecordingCard()) {
        // Nothing to ask for on X11: window capture works for every application.
        auto *card = new QWidget(this);
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(12);
        line->addWidget(new OnboardingIcon(QHIconName::scanText, true, card), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString title = tr("Screen Recording (Optional)");
        texts->addWidget(new ListText(title, QHTextStyle::bodySemibold, QHColor::foreground, card));
        texts->addWidget(new ListText(tr("So AI Enhancement can see the text in apps that don’t share it, like Google Docs."),
                                      QHTextStyle::caption, QHColor::neutral500, card));
        line->addLayout(texts, 1);
        // At least 8 clear between the texts and the mark, with the row's 12 on both sides of
        // it: Qt spaces a spacer item on one side only.
        line->addSpacing(12);
        line->addSpacing(8);
        // The shared mark, short enough to leave the title its line and the detail its width.
        line->addWidget(new OnboardingGrantedLabel(card), 0, Qt::AlignVCenter);
        card->setAccessibleName(title);
        // Optional, so set a little apart from the three rows dictation needs.
        m_rows->addSpacing(6);
        m_rows->addWidget(card);
        card->show();
    }
    if (m_audioReveal)
        m_rows->addWidget(m_audioReveal);
    if (focusLeaves) {
        // The keyboard stays in the step: on the button of the row now to allow, or, with none
        // left, on what follows in the focus chain (the system-audio card, then Continue).
        if (!nextFocus) {
            for (QWidget *w = focused->nextInFocusChain(); w && w != focused; w = w->nextInFocusChain()) {
                if (!isLeaving(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window())) {
                    nextFocus = w;
                    break;
                }
            }
        }
        if (nextFocus)
            nextFocus->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget *w : std::as_const(leaving)) {
        w->hide();
        w->deleteLater();
    }
}

} // namespace qh

#include "moc_OnboardingPermissionsView.cpp"
