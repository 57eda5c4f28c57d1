#include "ui/onboarding/container/OnboardingContainerView.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHLanguageSelectionList.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "input/TripleTapDetector.h"
#include "ui/onboarding/container/OnboardingComponents.h"
#include "ui/onboarding/container/OnboardingDownloadStatus.h"
#include "ui/onboarding/container/OnboardingSpeedCard.h"
#include "ui/onboarding/container/OnboardingPermissionsView.h"
#include "ui/onboarding/container/OnboardingSpeechModelView.h"
#include "ui/onboarding/scenes/OnboardingScenePanel.h"
#include "ui/design/controls/QHShortcut.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QPalette>
#include <QScrollArea>

#include <algorithm>
#include <utility>

namespace qh {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Onboarding", text);
}

// A text looked up under a key of its own (as a disambiguation), its English words the default.
QString tr(const char *text, const char *key)
{
    return QCoreApplication::translate("Onboarding", text, key);
}

// The steps whose texts name the dictation key.
bool namesDictationKey(OnboardingStep step)
{
    return step == OnboardingStep::PracticeIntro || step == OnboardingStep::Practice
        || step == OnboardingStep::PracticeEmail || step == OnboardingStep::PracticeList;
}

PracticeExercise exerciseFor(OnboardingStep step)
{
    if (step == OnboardingStep::PracticeEmail)
        return PracticeExercise::Email;
    if (step == OnboardingStep::PracticeList)
        return PracticeExercise::List;
    return PracticeExercise::Message;
}

ListText *small(const QString &text, QWidget *parent)
{
    auto *label = new ListText(text, QHTextStyle::caption, QHColor::neutral500, parent);
    label->setAccessibleName(text);
    return label;
}

// The ready step: a row for each item still open, or what Quillhaven does once none is; open at
// login and the closing captions. The rows follow readiness in place: an item's row stays while
// it is open (its download offer with it), a finished item's row goes and a new one comes in at
// its place, so open at login keeps a press or the keyboard through any of it.
class ReadyStepContent final : public QWidget {
public:
    using Kind = OnboardingNavigation::PendingItem::Kind;

    ReadyStepContent(OnboardingFlow &flow, QWidget *parent)
        : QWidget(parent)
        , m_flow(flow)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_rows = new QVBoxLayout;
        m_rows->setSpacing(16);
        m_allSet = new QWidget(this);
        auto *allSet = new QVBoxLayout(m_allSet);
        allSet->setContentsMargins(0, 0, 0, 0);
        allSet->setSpacing(16);
        allSet->addWidget(new OnboardingFeatureRow(QHIconName::blocks, tr("Any app"),
                                                   tr("Mail, Slack, Notes, your browser or your terminal: the text lands where you’re typing."), m_allSet));
        allSet->addWidget(new OnboardingFeatureRow(QHIconName::house, tr("A short guided tour"),
                                                   tr("Next, see where your transcripts appear and where to change settings."), m_allSet));
        m_rows->addWidget(m_allSet);
        layout->addLayout(m_rows);
        layout->addSpacing(24);

        auto *card = new QWidget(this);
        auto *cardRow = new QHBoxLayout(card);
        cardRow->setContentsMargins(0, 0, 0, 0);
        cardRow->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ListText(tr("Open at login"), QHTextStyle::bodySemibold, QHColor::foreground, card));
        texts->addWidget(small(tr("So your dictation key works as soon as you sign in."), card));
        cardRow->addLayout(texts, 1);
        cardRow->addSpacing(8);
        auto *toggle = new QHSwitch(tr("Open at login"), card);
        toggle->setLabelHidden(true);
        toggle->setChecked(flow.opensAtLogin());
        connect(toggle, &QAbstractButton::toggled, &flow, [&flow](bool on) { flow.setOpensAtLogin(on); });
        cardRow->addWidget(toggle, 0, Qt::AlignVCenter);
        m_loginCard = new QHCard(QHCard::Style::tertiary, 12, 12, card, this);
        layout->addWidget(m_loginCard);
        layout->addSpacing(16);
        layout->addWidget(small(tr("With AI Enhancement on, dictations are cleaned up and meeting notes written by the AI model on "
                                   "this computer, where nothing leaves it, or by the AI server you set up. Your audio never leaves "
                                   "this computer."), this));
        layout->addSpacing(16);
        layout->addWidget(small(tr("You can replay the tour anytime from Help."), this));

        present();
        connect(&flow, &OnboardingFlow::changed, this, [this] { present(); });
    }

private:
    QWidget *makeRow(Kind kind)
    {
        switch (kind) {
        case Kind::SpeechModel: {
            // The download's own progress or offer, whether or not one runs.
            auto *row = new QWidget(this);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(12);
            line->addWidget(new OnboardingIcon(QHIconName::audioLines, false, row), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(6);
            texts->addWidget(new ListText(tr("Speech model"), QHTextStyle::bodySemibold, QHColor::foreground, row));
            texts->addWidget(new OnboardingDownloadStatus(m_flow, row));
            line->addLayout(texts, 1);
            return row;
        }
        case Kind::Permissions:
            return new OnboardingFeatureRow(QHIconName::shield, tr("Permissions"),
                                            tr("Allow the microphone, Accessibility, and pasting in Settings › General."), this);
        case Kind::DictationKey:
            return new OnboardingFeatureRow(QHIconName::keyboard, tr("Dictation key"),
                                            tr("Finish setting up your key in Settings › General."), this);
        }
        return nullptr;
    }

    void present()
    {
        const OnboardingReadiness r = m_flow.readiness();
        QList<Kind> open;
        for (const auto &item : OnboardingNavigation::pendingItems(r.hasSpeechModel, r.isDownloadingModel,
                                                                   r.permissionsGranted, r.dictationKeyReady))
            open << item.kind;
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (open.contains(it.key())) {
                ++it;
                continue;
            }
            m_rows->removeWidget(it.value());
            delete it.value().data();
            it = m_items.erase(it);
        }
        for (qsizetype i = 0; i < open.size(); ++i) {
            QPointer<QWidget> &row = m_items[open[i]];
            if (!row)
                row = makeRow(open[i]);
            if (m_rows->indexOf(row) != int(i)) {
                m_rows->removeWidget(row);
                m_rows->insertWidget(int(i), row);
            }
            row->show();
        }
        m_allSet->setVisible(open.isEmpty());
        // The rows (and a download offer in them) are made after open at login below them: Tab
        // takes them first, as they read.
        QList<QWidget *> inOrder;
        for (const Kind kind : std::as_const(open))
            inOrder << m_items.value(kind);
        inOrder << m_loginCard;
        followTabOrder(inOrder);
    }

    OnboardingFlow &m_flow;
    QVBoxLayout *m_rows;
    QWidget *m_allSet;
    QWidget *m_loginCard = nullptr;
    QMap<Kind, QPointer<QWidget>> m_items;
};

// The key step: the key menu (with the custom shortcut's recorder) or, without one, the chosen
// key's name; the live key test while a key is chosen (the scene panel lights the key cap).
QWidget *keyContent(OnboardingFlow &flow, DictationKeyTestModel *test, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    const QString key = flow.services().dictationKeyName();
    if (QWidget *picker = flow.services().makeDictationKeyPicker(box)) {
        layout->addWidget(picker);
    } else {
        auto *card = new QWidget(box);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new ListText(tr("Dictation key"), QHTextStyle::bodySemibold, QHColor::foreground, card));
        row->addStretch(1);
        auto *name = new ListText(key.isEmpty() ? tr("None") : key, QHTextStyle::body, QHColor::foreground, card);
        name->setAccessibleName(key.isEmpty() ? tr("None") : key);
        row->addWidget(name);
        layout->addWidget(new QHCard(QHCard::Style::tertiary, 12, 12, card, box));
    }
    if (test) {
        auto *testRow = new QWidget(box);
        auto *line = new QHBoxLayout(testRow);
        line->setContentsMargins(2, 0, 2, 0);
        line->setSpacing(10);
        auto *icon = new OnboardingIcon(QHIconName::pointer, test->pressCount() > 0, testRow);
        const auto textFor = [](qint64 presses) {
            return presses > 0 ? tr("Quillhaven detects your key. Here, pressing it won’t start a dictation.")
                               : tr("Press your key now. Does it light up on the right?");
        };
        auto *text = new ListText(textFor(test->pressCount()), QHTextStyle::body, QHColor::neutral500, testRow);
        text->setAccessibleName(text->text());
        // A press answered away from the focus: the detection is heard once, the prompt shown
        // with the step is not.
        QHNoticeAnnouncement *heard = QHNoticeAnnouncement::attach(text, [test, text] {
            return test->pressCount() > 0 ? text->text() : QString();
        });
        // The words turn with the row's short spring: the new ones fade in (at once when static).
        auto *turn = new QHAnimator(text, 1, flow.clock());
        QObject::connect(turn, &QHAnimator::valueChanged, text,
                         [text](double value) { text->setOpacity(std::clamp(value, 0.0, 1.0)); });
        QObject::connect(test, &DictationKeyTestModel::pressCountChanged, text, [test, text, icon, textFor, heard, turn] {
            if (textFor(test->pressCount()) != text->text()) {
                turn->setValue(0);
                turn->animateTo(1, QHMotion::quickSpring(), QHReducedMotion::Fade);
            }
            text->setText(textFor(test->pressCount()));
            // Each later press brings the same words: a name set again is told to a reader again.
            if (text->accessibleName() != text->text())
                text->setAccessibleName(text->text());
            icon->setDone(test->pressCount() > 0);
            heard->wordsChanged();
        });
        line->addWidget(icon, 0, Qt::AlignVCenter);
        line->addWidget(text, 1);
        layout->addWidget(testRow);
        // Without a key there is nothing to test; a key chosen in the menu brings the row.
        testRow->setVisible(!key.isEmpty());
        QObject::connect(&flow, &OnboardingFlow::changed, testRow,
                         [testRow, &flow] { testRow->setVisible(!flow.services().dictationKeyName().isEmpty()); });
    }
    layout->addSpacing(6);
    layout->addWidget(new OnboardingFeatureRow(QHIconName::pointer, tr("Hold to talk"),
                                               tr("Keep the key down while you speak. Let go, and your text is pasted."), box));
    layout->addWidget(new OnboardingFeatureRow(QHIconName::pointer, tr("Tap for hands-free"),
                                               tr("Tap once to start and again to stop, for longer dictations."), box));
    return box;
}

// The microphone step's notice: what is wrong with the test's microphone, on a warning tint; the
// bars are the scene's. Hidden while all is well.
class MicrophoneNoticeView final : public QWidget {
public:
    MicrophoneNoticeView(MicrophoneLevelMonitor *monitor, OnboardingServices &services, QWidget *parent)
        : QWidget(parent)
        , m_monitor(monitor)
        , m_services(services)
        , m_text(new ListText(QString(), QHTextStyle::caption, QHColor::neutral500, this))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(8);
        row->addSpacing(14 + 8); // the icon, painted
        row->addWidget(m_text, 1);
        // The notice is heard by its own name, once; its line says the same.
        qhLeaveOutOfAccessibleTree(m_text);
        // It turns up as the microphone stops being heard, while the focus is elsewhere in the step.
        m_heard = QHNoticeAnnouncement::attach(this, [this] { return accessibleName(); });
        present();
        if (monitor)
            connect(monitor, &MicrophoneLevelMonitor::stateChanged, this, [this] { present(); });
        connect(&services, &OnboardingServices::microphoneChanged, this, [this] { present(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = QHColor::warning.resolve(AppAppearanceAnchor::appearanceOf(this));
        const QColor icon = tint;
        tint.setAlphaF(tint.alphaF() * 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        QHIcon::paint(p, QRectF(10, 11, 14, 14), m_icon, icon, {.size = 14, .stroke = 2.25});
    }

private:
    void present()
    {
        const auto state = m_monitor ? m_monitor->state() : MicrophoneLevelMonitor::State::Idle;
        const auto notice = OnboardingStepViews::microphoneNotice(state, m_services.usesBluetoothMicrophone());
        setVisible(notice.has_value());
        if (!notice)
            return;
        m_icon = notice->icon;
        m_text->setText(notice->text);
        setAccessibleName(notice->text);
        m_heard->wordsChanged();
        update();
    }

    QPointer<MicrophoneLevelMonitor> m_monitor;
    OnboardingServices &m_services;
    ListText *m_text;
    QHNoticeAnnouncement *m_heard = nullptr;
    QHIconName m_icon = QHIconName::micOff;
};

constexpr double stepShift = 24;

// The step that comes in, drawn moved sideways and faded: a widget can't be moved out of its
// place in the layout otherwise.
class StepSlideEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void set(double offset, double opacity)
    {
        m_offset = offset;
        m_opacity = opacity;
        update();
    }
    double offset() const { return m_offset; }
    double opacity() const { return m_opacity; }
    QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(-stepShift, 0, stepShift, 0); }

protected:
    void draw(QPainter *painter) override
    {
        if (m_opacity <= 0)
            return;
        if (m_offset == 0 && m_opacity >= 1) {
            drawSource(painter);
            return;
        }
        QPoint at;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->drawPixmap(QPointF(at) + QPointF(m_offset, 0), picture);
        painter->restore();
    }

private:
    double m_offset = 0;
    double m_opacity = 1;
};

// The picture of the step that leaves, over the column while it moves away and fades.
class LeavingStep final : public QWidget {
public:
    LeavingStep(QPixmap picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(double offset, double opacity)
    {
        m_offset = offset;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(QPointF(stepShift + m_offset, 0), m_picture);
    }

private:
    QPixmap m_picture;
    double m_offset = 0;
    double m_opacity = 1;
};

const QHTextStyle &sampleStyle()
{
    static const QHTextStyle style = [] {
        QHTextStyle s = QHTextStyle::bodyLargeMedium;
        s.spec.italic = true;
        return s;
    }();
    return style;
}

// A practice exercise: the sentence to read, Start/Stop with the key's hint, why a start is
// refused, and after the list the speed card. It follows the dictation and the results in
// place, so a running count-up is not restarted by an unrelated change.
class PracticeStepContent final : public QWidget {
public:
    PracticeStepContent(OnboardingFlow &flow, OnboardingStep step, bool spanish, const QString &keyLabel, QWidget *parent)
        : QWidget(parent)
        , m_flow(flow)
        , m_exercise(exerciseFor(step))
    {
        setObjectName(QStringLiteral("practice"));
        // The speed card sits below the rows with no spacing of the layout's: it owns its gap,
        // so the whole of its room grows as it enters.
        m_outer = new QVBoxLayout(this);
        m_outer->setContentsMargins(0, 0, 0, 0);
        m_outer->setSpacing(0);
        m_layout = new QVBoxLayout;
        m_layout->setSpacing(rowSpacing);
        m_outer->addLayout(m_layout);

        auto *sampleBox = new QWidget(this);
        auto *sampleColumn = new QVBoxLayout(sampleBox);
        sampleColumn->setContentsMargins(0, 0, 0, 0);
        sampleColumn->setSpacing(6);
        auto *say = new ListText(qh::tr("Say:"), QHTextStyle::captionSemibold, QHColor::neutral500, sampleBox);
        sampleColumn->addWidget(say);
        const QString sentence = practiceSampleText(m_exercise, spanish);
        auto *sample = new ListText(sentence, sampleStyle(), QHColor::foreground, sampleBox);
        sample->setObjectName(QStringLiteral("practiceSample"));
        sample->setAccessibleName(sentence);
        sampleColumn->addWidget(sample);
        // Languages chosen elsewhere meanwhile (the tray's menu) choose the sample's language anew.
        connect(&flow.services(), &OnboardingServices::selectedLanguagesChanged, sample, [this, sample] {
            const QString now = practiceSampleText(
                m_exercise, practiceSamplesInSpanish(m_flow.services().selectedLanguages(), QLocale().name().section(QLatin1Char('_'), 0, 0)));
            sample->setText(now);
            // Most such changes leave the sentence as it was, and a name set again is told again.
            if (sample->accessibleName() != now)
                sample->setAccessibleName(now);
        });
        m_layout->addWidget(new QHCard(QHCard::Style::tertiary, 16, 12, sampleBox, this));

        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        m_toggle = new QHButton(QString(), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm,
                                            QHButtonStyle::Shape::rounded, false, false}, this);
        m_toggle->setObjectName(QStringLiteral("practiceToggle"));
        connect(m_toggle, &QAbstractButton::clicked, this, [this] { m_flow.services().toggleDictation(); });
        actions->addWidget(m_toggle, 0, Qt::AlignVCenter);
        if (!keyLabel.isEmpty()) {
            const QString hint = qh::tr("or hold %1 while you speak").arg(keyLabel);
            auto *hintText = new ListText(hint, QHTextStyle::body, QHColor::neutral500, this);
            hintText->setObjectName(QStringLiteral("practiceHint"));
            hintText->setAccessibleName(hint);
            actions->addWidget(hintText, 1, Qt::AlignVCenter);
        } else {
            actions->addStretch(1);
        }
        m_layout->addLayout(actions);

        // Only one of the two shows, and only while a start is refused.
        // The status shows and hides itself with the download; the holder says whether it belongs.
        m_download = new QWidget(this);
        auto *holder = new QVBoxLayout(m_download);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(new OnboardingDownloadStatus(flow, m_download));
        m_layout->addWidget(m_download);
        m_blocker = new ListText(QString(), QHTextStyle::caption, QHColor::warning, this);
        m_blocker->setObjectName(QStringLiteral("practiceStartProblem"));
        m_layout->addWidget(m_blocker);

        presentDictation();
        connect(&flow.services(), &OnboardingServices::dictationChanged, this, [this] { presentDictation(); });
        connect(&flow.services(), &OnboardingServices::readinessChanged, this, [this] { presentDictation(); });
        presentSpeed(false);
        connect(&flow.practice(), &PracticeSession::resultsChanged, this, [this] { presentSpeed(true); });
    }

private:
    void presentDictation()
    {
        const OnboardingDictation d = m_flow.services().dictation();
        const QString title = d.recording ? qh::tr("Stop") : qh::tr("Start");
        // The text is the name a reader hears; setText tells it only when it changes, where a
        // name set beside it would be told twice at each turn (the old one first).
        m_toggle->setText(title);
        m_toggle->setLeadingIcon(d.recording ? QHIconName::square : QHIconName::mic);
        // A running recording can always be stopped, though a new start would be refused.
        m_toggle->setEnabled(!d.processing && (d.recording || !d.startBlocker));
        const bool blocked = !d.recording && !d.processing && d.startBlocker.has_value();
        const bool noModel = !m_flow.readiness().hasSpeechModel;
        m_download->setVisible(blocked && noModel);
        m_blocker->setVisible(blocked && !noModel);
        // A ListText is named by its text, told as the text changes.
        if (blocked && !noModel)
            m_blocker->setText(*d.startBlocker);
    }

    void presentSpeed(bool resultArrived)
    {
        if (m_exercise != PracticeExercise::List)
            return;
        std::optional<PracticeSpeed> speed;
        if (m_flow.practice().hasResult(PracticeExercise::List))
            speed = m_flow.practice().speed();
        if (!speed) {
            // It leaves as it came, shrinking to 90 % as it fades, and takes its room with it.
            if (m_speedCard)
                std::exchange(m_speedCard, nullptr)->leave();
            return;
        }
        // A card already there takes the new speed (its count-up restarts).
        if (m_speedCard) {
            m_speedCard->setSpeed(*speed);
            return;
        }
        m_speedCard = new OnboardingSpeedCard(*speed, this);
        m_speedCard->setLeadingGap(rowSpacing);
        m_outer->addWidget(m_speedCard);
        // A card that comes with a new result enters; one already there when the step opens is
        // simply there.
        if (resultArrived)
            m_speedCard->enter();
    }

    static constexpr int rowSpacing = 16;

    OnboardingFlow &m_flow;
    const PracticeExercise m_exercise;
    QVBoxLayout *m_outer;
    QVBoxLayout *m_layout;
    QHButton *m_toggle;
    QWidget *m_download;
    ListText *m_blocker;
    QPointer<OnboardingSpeedCard> m_speedCard;
};

} // namespace

namespace OnboardingStepViews {

std::optional<MicrophoneNotice> microphoneNotice(MicrophoneLevelMonitor::State state, bool bluetooth)
{
    using S = MicrophoneLevelMonitor::State;
    switch (state) {
    case S::NeedsPermission:
        // Linux asks no permission for the microphone: it is missing while the sound server is.
        return MicrophoneNotice{QHIconName::micOff,
                                tr("Quillhaven can’t hear you while the sound server does not answer. Check that PipeWire or PulseAudio runs.")};
    case S::NoDevice:
        return MicrophoneNotice{QHIconName::micOff, tr("No microphone is connected. Connect one, or use the computer’s own.")};
    case S::Unavailable:
        return MicrophoneNotice{QHIconName::triangleAlert, tr("This microphone can’t be used right now. Choose another one.")};
    case S::NoSignal:
        return MicrophoneNotice{QHIconName::micOff,
                                tr("Nothing is coming from this microphone. Check that it isn’t muted, or choose another one.")};
    case S::Idle:
    case S::Listening:
        if (bluetooth)
            return MicrophoneNotice{QHIconName::headphones,
                                    tr("Bluetooth microphones cut the first words and sound worse. If you can, use the computer’s own or a wired one.")};
        return std::nullopt;
    }
    return std::nullopt;
}

QString title(OnboardingStep step, const OnboardingFlow &flow)
{
    switch (step) {
    case OnboardingStep::Welcome:
        //: Onboarding welcome's serif title, in 72-point serif: keep each line short (two lines of about 11 characters)
        return QCoreApplication::translate("Onboarding", "Talk,\ndon’t type.", "onboarding.welcome.title");
    case OnboardingStep::SpeechModel: return tr("Download a Speech Model");
    case OnboardingStep::Permissions:
        return flow.readiness().permissionsGranted ? tr("Thanks for Trusting Us") : tr("Allow Access");
    case OnboardingStep::Microphone: return tr("Test Your Microphone");
    case OnboardingStep::DictationKey: return tr("Choose Your Dictation Key");
    case OnboardingStep::Languages: return tr("Your Languages");
    // The practice texts have keys of their own: the intro's rows share their titles with the
    // key step's rows, which say something else.
    case OnboardingStep::PracticeIntro: return tr("Hold, speak, let go", "onboarding.practiceIntro.title");
    case OnboardingStep::Practice: return tr("Send a message", "onboarding.practice.message.title");
    case OnboardingStep::PracticeEmail: return tr("Write an email", "onboarding.practice.email.title");
    case OnboardingStep::PracticeList: return tr("Say a list, quietly", "onboarding.practice.list.title");
    case OnboardingStep::Ready: {
        const OnboardingReadiness r = flow.readiness();
        const bool pending = !OnboardingNavigation::pendingItems(r.hasSpeechModel, r.isDownloadingModel,
                                                                 r.permissionsGranted, r.dictationKeyReady).isEmpty();
        return pending ? tr("Almost Ready") : tr("You’re All Set");
    }
    }
    return {};
}

QString readinessShape(OnboardingStep step, const OnboardingFlow &flow)
{
    QString shape = title(step, flow);
    if (step == OnboardingStep::Ready) {
        const OnboardingReadiness r = flow.readiness();
        for (const auto &item : OnboardingNavigation::pendingItems(r.hasSpeechModel, r.isDownloadingModel,
                                                                   r.permissionsGranted, r.dictationKeyReady))
            shape += QLatin1Char('|') + QString::number(int(item.kind));
    }
    return shape;
}

QString subtitle(OnboardingStep step, const OnboardingFlow &flow, const QString &keyLabel)
{
    switch (step) {
    case OnboardingStep::Welcome: return tr("Dictate in any app. Your speech becomes text right on this computer.");
    case OnboardingStep::SpeechModel: return tr("Quillhaven turns your voice into text with a model that runs on this computer.");
    case OnboardingStep::Permissions:
        return flow.readiness().permissionsGranted ? tr("Quillhaven can hear you and type for you. Your audio stays on this computer.")
                                                   : tr("Quillhaven needs these to hear you and to type into other apps.");
    case OnboardingStep::Microphone: return tr("Say a few words. Do the bars on the right move when you speak?");
    case OnboardingStep::DictationKey: return tr("Use it in any app, whenever you want to talk instead of type.");
    case OnboardingStep::Languages:
        return tr("Choose the languages you speak, so your words are recognized and kept in your language.");
    case OnboardingStep::PracticeIntro:
        //: Onboarding: how dictating works; the argument is the dictation key
        return tr("Quillhaven listens while you hold %1 and pastes what you said the moment you let go, in whatever app you are typing in.")
            .arg(keyLabel.isEmpty() ? QStringLiteral("fn") : keyLabel);
    case OnboardingStep::Practice:
        return tr("Hold your key, read the sentence aloud and let go. It lands in the chat on the right.",
                  "onboarding.practice.message.subtitle");
    case OnboardingStep::PracticeEmail:
        return tr("Say it the way it comes, hesitations and second thoughts included.", "onboarding.practice.email.subtitle");
    case OnboardingStep::PracticeList:
        return tr("Speak softly, as you would next to a colleague. Quillhaven still hears every word.",
                  "onboarding.practice.list.subtitle");
    case OnboardingStep::Ready: {
        const OnboardingReadiness r = flow.readiness();
        const bool pending = !OnboardingNavigation::pendingItems(r.hasSpeechModel, r.isDownloadingModel,
                                                                 r.permissionsGranted, r.dictationKeyReady).isEmpty();
        return pending ? tr("Finish these anytime. Home shows what’s left.")
                       : tr("Go to any app, hold your dictation key and start talking.");
    }
    }
    return {};
}

QWidget *make(OnboardingStep step, OnboardingFlow &flow, const QString &keyLabel, bool spanishSamples,
             DictationKeyTestModel *keyTest, MicrophoneLevelMonitor *microphone)
{
    const auto style = step == OnboardingStep::Welcome ? OnboardingStepLayout::Style::splash
                                                       : OnboardingStepLayout::Style::standard;
    auto *view = new OnboardingStepLayout(title(step, flow), subtitle(step, flow, keyLabel), style);
    switch (step) {
    case OnboardingStep::Welcome:
        view->content()->addWidget(new OnboardingFeatureRow(QHIconName::audioLines, tr("Private & Local"),
                                                            tr("Your audio never leaves your computer."), view));
        view->content()->addWidget(new OnboardingFeatureRow(QHIconName::keyboard, tr("One Key, Any App"),
                                                            tr("Hold your dictation key to talk, and the text is pasted where you’re typing."), view));
        view->content()->addWidget(new OnboardingFeatureRow(QHIconName::sparkles, tr("AI Enhancement"),
                                                            tr("Punctuation, capitals and filler words are fixed for you. Only your text, never your audio, goes to the AI model on this computer or to your own AI server."), view));
        break;
    case OnboardingStep::PracticeIntro:
        view->content()->setSpacing(16);
        view->content()->addWidget(new OnboardingFeatureRow(QHIconName::keyboard, tr("Hold to talk", "onboarding.practiceIntro.hold"),
                                                            tr("Keep the key down while you speak.", "onboarding.practiceIntro.holdDetail"), view));
        view->content()->addWidget(new OnboardingFeatureRow(
            QHIconName::lock, tr("Tap for hands-free", "onboarding.practiceIntro.handsFree"),
            tr("Tap the key once to keep listening without holding it, and press it again to stop.", "onboarding.practiceIntro.handsFreeDetail"),
            view));
        view->content()->addWidget(new OnboardingFeatureRow(QHIconName::clipboardCopy, tr("Let go to paste", "onboarding.practiceIntro.paste"),
                                                            tr("Your words appear where the cursor is. Esc cancels.", "onboarding.practiceIntro.pasteDetail"),
                                                            view));
        break;
    case OnboardingStep::Practice:
    case OnboardingStep::PracticeEmail:
    case OnboardingStep::PracticeList:
        view->content()->addWidget(new PracticeStepContent(flow, step, spanishSamples, keyLabel, view));
        break;
    case OnboardingStep::Ready:
        view->content()->addWidget(new ReadyStepContent(flow, view));
        break;
    case OnboardingStep::Permissions:
        view->content()->addWidget(new OnboardingPermissionsView(flow, view));
        break;
    case OnboardingStep::SpeechModel:
        view->content()->addWidget(new OnboardingSpeechModelView(flow, view));
        break;
    case OnboardingStep::DictationKey:
        view->content()->addWidget(keyContent(flow, keyTest, view));
        break;
    case OnboardingStep::Microphone:
        view->content()->setSpacing(14);
        if (QWidget *picker = flow.services().makeMicrophonePicker(view)) {
            auto *card = new QWidget(view);
            auto *column = new QVBoxLayout(card);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(6);
            column->addWidget(new ListText(tr("Microphone"), QHTextStyle::bodySemibold, QHColor::foreground, card));
            column->addWidget(picker);
            view->content()->addWidget(new QHCard(QHCard::Style::tertiary, 12, 12, card, view));
        }
        // Top-aligned, the notice is as tall as its wrapped text at the column's width and takes
        // no spare height; a size policy would cap it at its one-line hint.
        view->content()->addWidget(new MicrophoneNoticeView(microphone, flow.services(), view), 0, Qt::AlignTop);
        if (microphone) {
            // Nothing to allow on Linux: the microphone is missing while the sound server is, and
            // the way on is the desktop's sound settings, as on the permissions step.
            auto *open = new QHButton(tr("Open Settings…"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm,
                                                             QHButtonStyle::Shape::pill}, view);
            open->setObjectName(QStringLiteral("microphoneSettings"));
            open->setAccessibleName(tr("Open Settings…"));
            QObject::connect(open, &QAbstractButton::clicked, &flow, [&flow] { flow.services().openMicrophoneSettings(); });
            const auto follow = [open, microphone] {
                const bool wanted = microphone->state() == MicrophoneLevelMonitor::State::NeedsPermission;
                // Gone once the microphone is heard: the keyboard on it moves on in the step.
                if (!wanted && holdsFocus(open))
                    handFocusToNext(open);
                open->setVisible(wanted);
            };
            follow();
            QObject::connect(microphone, &MicrophoneLevelMonitor::stateChanged, open, follow);
            view->content()->addWidget(open, 0, Qt::AlignLeft);
        }
        view->content()->addWidget(small(tr("Built-in and wired microphones understand you best."), view));
        break;
    case OnboardingStep::Languages: {
        view->content()->setSpacing(14);
        auto *list = new QHLanguageSelectionList(flow.services().selectedLanguages(), 220, view);
        QObject::connect(list, &QHLanguageSelectionList::selectionChanged, &flow,
                         [&flow](const QSet<QString> &codes) { flow.services().setSelectedLanguages(codes); });
        // Changed elsewhere meanwhile (the tray's menu): the list shows it before the next tick.
        QObject::connect(&flow.services(), &OnboardingServices::selectedLanguagesChanged, list,
                         [&flow, list] { list->setSelection(flow.services().selectedLanguages()); });
        view->content()->addWidget(list);
        const QString hintText = tr("You can change them anytime in Settings.");
        auto *hint = new QHLabel(hintText, QHIconName::settings, QHTextStyle::caption, QHColor::neutral500, view);
        hint->setObjectName(QStringLiteral("languagesHint"));
        hint->setAccessibleName(hintText);
        view->content()->addWidget(hint);
        break;
    }
    default: break;
    }
    return view;
}

} // namespace OnboardingStepViews

OnboardingContainerView::OnboardingContainerView(OnboardingFlow &flow, const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
    , m_stepMotion(new QHAnimator(this, 1, clock))
{
    setObjectName(QStringLiteral("onboarding"));
    connect(m_stepMotion, &QHAnimator::valueChanged, this, &OnboardingContainerView::applyStepTransition);
    connect(m_stepMotion, &QHAnimator::finished, this, &OnboardingContainerView::endStepTransition);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_column = new QWidget(this);
    m_column->setFixedWidth(columnWidth);
    m_column->setAutoFillBackground(false);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(columnWidth);
    // The column's padding above and below stays put around the scroll: a step taller than the
    // column scrolls between them, never up under the progress header and Back. At the sides it
    // scrolls with the step, so a step sliding in or out is not cut off at its edges.
    auto *band = new QWidget(this);
    band->setFixedWidth(columnWidth);
    auto *bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(0, 88, 0, 40);
    bandLayout->addWidget(scroll);
    // The column stands on what the container paints (the welcome's own background included).
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    for (QWidget *w : {band, static_cast<QWidget *>(scroll), scroll->viewport(), m_column}) {
        w->setPalette(clear);
        w->setAutoFillBackground(false);
    }
    auto *columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(104, 0, 104, 0);
    columnLayout->setSpacing(24);
    columnLayout->addStretch(1);
    auto *footer = new QVBoxLayout;
    footer->setSpacing(8);
    footer->setContentsMargins(4, 12, 4, 0);
    m_primary = new QHButton(QString(), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::lg,
                                         QHButtonStyle::Shape::rounded, false, true}, m_column);
    m_secondary = new QHButton(QString(), {QHButtonStyle::Variant::ghost, QHButtonStyle::Size::lg,
                                           QHButtonStyle::Shape::rounded, false, true}, m_column);
    footer->addWidget(m_primary);
    footer->addWidget(m_secondary);
    columnLayout->addLayout(footer);
    columnLayout->addStretch(1);
    row->addWidget(band);

    m_scene = new OnboardingScenePanel(clock, this);
    // The key and microphone menus open in the container's own popover layer.
    new QHOverlayHost(this);
    row->addWidget(m_scene, 1);

    m_header = new OnboardingProgressHeader(this);
    m_back = new QHButton(tr("Back"), {QHButtonStyle::Variant::linkSecondary, QHButtonStyle::Size::md}, this);
    m_back->setLeadingIcon(QHIconName::arrowLeft);
    m_back->setLabelGap(4);

    connect(m_primary, &QAbstractButton::clicked, &m_flow, &OnboardingFlow::primaryAction);
    connect(m_secondary, &QAbstractButton::clicked, this, [this] {
        if (m_flow.showsSkipTour())
            m_flow.finish(true);
        else
            m_flow.advance();
    });
    connect(m_back, &QAbstractButton::clicked, &m_flow, &OnboardingFlow::goBack);
    // The primary button is the default action: the keypad's Enter takes it as Return does.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *defaultKey = new QHShortcut(QKeySequence(key), this);
        connect(defaultKey, &QShortcut::activated, this, [this] {
            // The keyboard on one of the window's buttons (tabbed to the practice's Start):
            // Return presses that one, as a button with the focus does on this desktop, not the
            // default beside it, which would take the step and the focus away.
            if (QApplication::focusWidget() != m_primary && pressFocusedButton(this))
                return;
            if (m_primary->isEnabled())
                m_flow.primaryAction();
        });
    }
    auto *backKey = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    connect(backKey, &QShortcut::activated, &m_flow, &OnboardingFlow::goBack);

    connect(&m_flow, &OnboardingFlow::stepChanged, this, &OnboardingContainerView::rebuildStep);
    connect(&m_flow, &OnboardingFlow::changed, this, [this] {
        // Titles and the ready step's open items follow readiness without a step change: a step's
        // own view takes its new heading in place (its content follows the flow itself), so what
        // the user holds in it stays; another's is built again.
        // A dictation key chosen meanwhile (in Settings, opened from the floating widget) is the
        // one a step naming the key says: that step is built again with it.
        const OnboardingSceneInputs now = m_sceneSource ? m_sceneSource() : OnboardingSceneInputs{};
        if (namesDictationKey(m_flow.step()) && now.keyLabel.value_or(QString()) != m_stepKey) {
            rebuildStep();
            return;
        }
        const QString shape = OnboardingStepViews::readinessShape(m_flow.step(), m_flow);
        if (shape != m_stepShape) {
            auto *own = m_stepIsOwn ? qobject_cast<OnboardingStepLayout *>(m_stepView) : nullptr;
            if (!own) {
                rebuildStep();
                return;
            }
            const QString key = m_scene->inputs().keyLabel.value_or(QString());
            own->setHeading(OnboardingStepViews::title(m_flow.step(), m_flow),
                            OnboardingStepViews::subtitle(m_flow.step(), m_flow, key));
            m_stepShape = shape;
        }
        updateButtons();
        refreshSceneInputs();
    });
    // The practice scene says when the dictation records ("Listening…", its pill lit).
    connect(&m_flow.services(), &OnboardingServices::dictationChanged, this, &OnboardingContainerView::refreshSceneInputs);
    // A practice result reaches the buttons through the flow's change; the step shows it itself.
    rebuildStep();
}

void OnboardingContainerView::setStepContentFactory(StepContentFactory factory)
{
    m_factory = std::move(factory);
    rebuildStep();
}

void OnboardingContainerView::setSceneInputsSource(std::function<OnboardingSceneInputs()> source)
{
    m_sceneSource = std::move(source);
    // The steps read live inputs too (the key test).
    rebuildStep();
}

void OnboardingContainerView::refreshSceneInputs()
{
    OnboardingSceneInputs inputs = m_sceneSource ? m_sceneSource() : OnboardingSceneInputs{};
    const OnboardingReadiness r = m_flow.readiness();
    inputs.hasSpeechModel = r.hasSpeechModel;
    inputs.isPermissionGranted = r.permissionsGranted;
    inputs.practice = &m_flow.practice();
    inputs.isListening = m_flow.services().dictation().recording;
    // The first model in list order that downloads.
    for (const OnboardingModel &model : m_flow.services().speechModels()) {
        if (model.progress) {
            inputs.downloadProgress = model.progress;
            break;
        }
    }
    const OnboardingPermissionStates permissions = m_flow.services().permissionStates();
    if (!permissions.microphone)
        inputs.permissionFocus = OnboardingPermissionKind::Microphone;
    else if (!permissions.accessibility)
        inputs.permissionFocus = OnboardingPermissionKind::Accessibility;
    else if (!permissions.pasting)
        inputs.permissionFocus = OnboardingPermissionKind::Pasting;
    m_scene->setInputs(inputs);
}

QWidget *OnboardingContainerView::defaultStepView(OnboardingStep step)
{
    const OnboardingSceneInputs inputs = m_scene->inputs();
    const QString key = inputs.keyLabel.value_or(QString());
    const bool spanish = practiceSamplesInSpanish(m_flow.services().selectedLanguages(),
                                                  QLocale().name().section(QLatin1Char('_'), 0, 0));
    return OnboardingStepViews::make(step, m_flow, key, spanish, inputs.keyTest, inputs.microphone);
}

void OnboardingContainerView::rebuildStep()
{
    const OnboardingStep step = m_flow.step();
    m_scene->setStep(step);
    refreshSceneInputs();
    auto *layout = static_cast<QVBoxLayout *>(m_column->layout());
    QWidget *view = m_factory ? m_factory(step, m_flow) : nullptr;
    m_stepIsOwn = !view;
    if (!view)
        view = defaultStepView(step);
    view->setParent(m_column);
    // A new step slides in; the same step rebuilt for new readiness just changes.
    const bool stepChanged = m_stepView && m_builtStep && *m_builtStep != step && m_stepView->isVisible();
    if (m_stepView) {
        if (stepChanged) {
            startStepTransition(m_stepView);
            m_stepView->hide();
        }
        layout->replaceWidget(m_stepView, view);
        m_stepView->deleteLater();
    } else {
        layout->insertWidget(1, view);
    }
    m_stepView = view;
    m_builtStep = step;
    if (stepChanged) {
        view->setGraphicsEffect(new StepSlideEffect(view));
        m_stepMotion->setValue(0);
        applyStepTransition();
        m_stepMotion->animateTo(1, QHMotion::spring350(), QHReducedMotion::Fade);
        if (!m_stepMotion->isRunning())
            endStepTransition();
    } else if (m_stepMotion->isRunning()) {
        // Rebuilt mid-transition: the new view takes the entering step's place in it.
        view->setGraphicsEffect(new StepSlideEffect(view));
        applyStepTransition();
    }
    m_stepShape = OnboardingStepViews::readinessShape(step, m_flow);
    m_stepKey = m_scene->inputs().keyLabel.value_or(QString());
    view->show();
    m_header->setStep(step);
    updateButtons();
    update();
}

void OnboardingContainerView::startStepTransition(QWidget *leaving)
{
    delete m_leaving.data();
    m_enteringFromRight = m_flow.isMovingForward();
    auto *picture = new LeavingStep(leaving->grab(), m_column);
    const QRect at = leaving->geometry();
    picture->setGeometry(at.adjusted(-int(stepShift), 0, int(stepShift), 0));
    picture->show();
    picture->raise();
    m_leaving = picture;
}

void OnboardingContainerView::applyStepTransition()
{
    const double v = std::clamp(m_stepMotion->value(), 0.0, 1.0);
    // Under reduce motion steps only fade.
    const double shift = m_stepMotion->reduceMotion() ? 0 : stepShift;
    const double side = m_enteringFromRight ? 1 : -1;
    if (auto *effect = m_stepView ? dynamic_cast<StepSlideEffect *>(m_stepView->graphicsEffect()) : nullptr)
        effect->set(side * shift * (1 - v), v);
    if (auto *leaving = static_cast<LeavingStep *>(m_leaving.data()))
        leaving->set(-side * shift * v, 1 - v);
}

void OnboardingContainerView::endStepTransition()
{
    if (m_stepView && dynamic_cast<StepSlideEffect *>(m_stepView->graphicsEffect()))
        m_stepView->setGraphicsEffect(nullptr);
    delete m_leaving.data();
}

OnboardingContainerView::StepMotion OnboardingContainerView::enteringStep() const
{
    if (auto *effect = m_stepView ? dynamic_cast<StepSlideEffect *>(m_stepView->graphicsEffect()) : nullptr)
        return {effect->offset(), effect->opacity()};
    return {};
}

void OnboardingContainerView::updateButtons()
{
    // The buttons are named by their words, told to a reader once as these change: the flow
    // publishes for every report of a running download, and a name set again is told again.
    m_primary->setText(m_flow.primaryTitle());
    m_primary->setEnabled(m_flow.canContinue());
    const bool later = m_flow.showsSetUpLater();
    const bool skip = m_flow.showsSkipTour();
    m_secondary->setText(skip ? tr("Skip Tour") : tr("Set Up Later"));
    // A footer button that goes under the keyboard ("Set Up Later" once the step is ready or has
    // led on, Back on the first step) leaves it on the primary button that stays, rather than to
    // the window, which passes it on to Back.
    const auto handOver = [this](QHButton *leaving, bool stays) {
        if (!stays && holdsFocus(leaving))
            handFocusOver(leaving, m_primary, handOverReason(windowFocus(leaving)));
        leaving->setVisible(stays);
    };
    handOver(m_secondary, later || skip);
    handOver(m_back, m_flow.showsBack());
}

void OnboardingContainerView::placeOverlays()
{
    m_header->setGeometry(0, 0, width(), 60);
    m_header->raise();
    const QSize back = m_back->sizeHint();
    m_back->setGeometry(109, backButtonTop(height()), back.width(), back.height());
    m_back->raise();
}

void OnboardingContainerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_flow.appear();
    placeOverlays();
}

void OnboardingContainerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_flow.disappear();
}

void OnboardingContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void OnboardingContainerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    p.fillRect(rect(), QHColor::background.resolve(look));
    // The welcome's column stands on the secondary background.
    if (m_flow.step() == OnboardingStep::Welcome)
        p.fillRect(QRect(0, 0, columnWidth, height()), QHColor::backgroundSecondary.resolve(look));
}

} // namespace qh

#include "moc_OnboardingContainerView.cpp"
