#pragma once

#include "ui/design/tokens/QHMotion.h"
#include "ui/meetings/page/MeetingPageCommands.h"
#include "ui/meetings/page/MeetingPageModel.h"
#include "ui/meetings/transcript/MeetingTranscriptTab.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

class QGraphicsOpacityEffect;

namespace qh {

class AudioPill;
class KeptAudioNotice;
class MeetingComposer;
class MeetingPageHeader;
class MeetingPillsRow;
class MeetingTitleField;
class PageText;
class QHAnimator;
class QHButton;
class QHTabs;
class QHTabsHairline;
class RecordPill;
class TranscriptEditActions;

// Holds one child at most `maxWidth` wide, leading-aligned inside a centred block, with margins.
class MeetingPageColumn final : public QWidget {
    Q_OBJECT
public:
    MeetingPageColumn(QWidget *content, QMargins margins, int maxWidth = 744, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    void setContent(QWidget *content);
    void setMargins(QMargins margins);
    QRect contentRect() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointer<QWidget> m_content;
    QMargins m_margins;
    int m_maxWidth;
};

// The page of one meeting in the main window: header, title and pills, the tab row, the tab's
// content in a scroll area with a fade, the floating way-back button and, at its foot, the
// question composer with the chat drawer and the audio pill or, while this meeting is recorded,
// the record pill. It is built for one document and one
// meeting; another meeting gets a new page. The state and its rules are MeetingPageModel's, the
// commands MeetingPageCommands'; this class lays them out and forwards input. Main thread.
class MeetingPageView final : public QWidget {
    Q_OBJECT
public:
    // `clipboard` takes the page's copies (see MeetingPageModel).
    MeetingPageView(MeetingDocument &document, std::optional<MeetingPageTab> requestedTab, MeetingPageServices services,
                    Pasteboard &clipboard, QWidget *parent = nullptr);
    ~MeetingPageView() override;

    MeetingPageModel &model() const { return *m_model; }
    MeetingPageCommands &commands() const { return *m_commands; }
    MeetingPageHeader *header() const { return m_header; }
    MeetingTitleField *titleField() const { return m_title; }
    QHTabs *tabRow() const { return m_tabs; }
    QWidget *tabContent() const { return m_tabContent; }
    MeetingTranscriptTab *transcriptTab() const { return m_transcript; }
    AudioPill *audioPill() const { return m_audioPill; }
    RecordPill *recordPill() const { return m_recordPill; }
    KeptAudioNotice *keptAudioNotice() const { return m_keptAudio; }
    MeetingComposer *composer() const { return m_composer; }
    QHButton *navigationButton() const { return m_navButton; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The scroll to a highlighted line or to the live end while it moves.
    QHAnimator *scrollMotion() const { return m_scrollMotion; }
    // The cross-fade of a tab switch: the old tab's picture fades out as the new one fades in.
    QHAnimator *tabFade() const { return m_tabFade; }
    bool showsSaveFailure() const;
    // Puts a pill drawn without its service at the page's foot (pictures of a recording page
    // without a running coordinator).
    void showFixedPill(QWidget *pill);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Puts the page-wide hairline on the tab row's own.
    void refresh();
    void rebuildTabs();
    void rebuildContent();
    void rebuildComposer();
    void followReadingOrder();
    // The page takes the keyboard as it opens: a screen reader names it by its meeting's stored title.
    void nameAfterMeeting();
    void layoutStack();
    void updateNavigationButton();
    void updateNearBottom();
    void scrollToLine(const QString &lineID, const std::optional<QHAnimation> &animation);
    void scrollToLiveEnd();
    void scrollTo(int target, const std::optional<QHAnimation> &animation);
    // Starts the switch's cross-fade from `leaving`, the picture of what the old tab showed.
    void crossFadeTab(const QPixmap &leaving);
    void applyTabFade();
    QWidget *buildContent(MeetingPageTab tab);
    QWidget *buildTranscript(QWidget *parent);
    QWidget *buildSummary(QWidget *parent);
    // A tab whose view the page was not given: a short plain note in its place.
    static QWidget *plainTab(const QString &text, QWidget *parent);
    QWidget *processingCard(bool forSummary, QWidget *parent);
    // What the card in place of the notes (or the transcript) says now.
    MeetingProcessingStatus processingCardStatus(bool forSummary) const;
    void addFailedCard(QVBoxLayout &layout, QWidget *box);
    void syncFailedCard();
    void syncRewriteStatus();
    void syncTranscriptInputs();
    // Settings › AI Enhancement, asked for by a card whose notes failed for what is set there.
    void openAiSettings();
    static bool textHasFocus();

    MeetingPageModel *m_model;
    MeetingPageCommands *m_commands;
    TranscriptEditActions *m_editActions;
    MeetingPageHeader *m_header;
    QWidget *m_titleBlock;
    MeetingTitleField *m_title;
    PageText *m_saveFailed;
    MeetingPillsRow *m_pills;
    QWidget *m_tabBlock;
    MeetingPageColumn *m_tabColumn;
    QHTabs *m_tabs = nullptr;
    QHTabsHairline *m_tabHairline;
    QWidget *m_stack;
    QScrollArea *m_scroll;
    // The scroll to a highlighted line or the live end, as it moves.
    QHAnimator *m_scrollMotion = nullptr;
    int m_scrollFrom = 0;
    int m_scrollTo = 0;
    MeetingPageColumn *m_column;
    QWidget *m_skeleton = nullptr;
    QWidget *m_tabContent = nullptr;
    QHAnimator *m_tabFade = nullptr;
    QPointer<QWidget> m_leavingTab;
    QPointer<QGraphicsOpacityEffect> m_tabEffect;
    QPointer<MeetingTranscriptTab> m_transcript;
    // Above the shown tab: the failed processing's card and the notes-rewrite banner.
    QPointer<QWidget> m_failedSlot;
    QPointer<QWidget> m_rewriteSlot;
    QWidget *m_fade;
    QHButton *m_navButton = nullptr;
    // The way-back button's fade (with its shadow), until it has gone.
    QPointer<QObject> m_navFade;
    MeetingPageModel::NavigationButton m_shownNav = MeetingPageModel::NavigationButton::none;
    MeetingComposer *m_composer;
    AudioPill *m_audioPill = nullptr;
    RecordPill *m_recordPill = nullptr;
    KeptAudioNotice *m_keptAudio = nullptr;
    QPointer<QWidget> m_fixedPill;
    std::optional<MeetingPageTab> m_builtTab;
    bool m_builtLive = false;
    bool m_builtHasTranscript = false;
    bool m_builtHasNotes = false;
    bool m_builtLoaded = false;
    QString m_builtGeneration;
    // The library read again after an edit of this meeting.
    SpeakerLabel::LibraryRefresh m_libraryRefresh;
};

} // namespace qh
