/*
 * Keeps a question field, a skill chip and the floating skill lists in step with one model. Input
 * from the field, the search box, the menu or the host changes the model first, and sync() then
 * copies the model's state out to the widgets and tells the host what changed. Asking, stopping,
 * leaving and opening the gallery are handed to the host through callbacks that may be unset. The
 * lists and the note's warning are children of a separate host widget, so they are placed by
 * mapped coordinates and cleaned up by hand. A setter that changes the model has to end in sync(),
 * or the widgets go stale.
 */
#include "ui/meetings/questions/AskComposer.h"

#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/questions/MeetingAskSkillsMenu.h"
#include "ui/design/controls/TokenLabel.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

QString composerText(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("AskComposer", text, comment);
}

// The picker's frame: the background, a hairline and the large shadow; bare for the "/" menu,
// whose list frames itself.
class PickerSurface final : public QWidget {
public:
    explicit PickerSurface(QWidget *parent) : QWidget(parent) {}
    bool framed = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!framed)
            return;
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.fillPath(QHShapeTokens::roundedRect(box, 10), QHColor::background.resolve(look));
        painter.setPen(QPen(QHColor::border.resolve(look), 1));
        painter.drawPath(QHShapeTokens::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
    }
};

// The picker's search glyph, in the tertiary ink.
class SearchGlyph final : public QWidget {
public:
    explicit SearchGlyph(QWidget *parent) : QWidget(parent) { setFixedSize(14, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(painter, QRectF(rect()), QHIconName::search,
                      QHColor::foregroundTertiary.resolve(QHDrawContext::of(this).appearance), {14, {}, false});
    }
};

} // namespace

// The lists' frame and the warning are created without a parent; setOverlayHost() near the end
// gives them one. It runs after the connections and the opacity effect are in place, because it
// already calls sync() and reads the fade's value.
AskComposer::AskComposer(const QString &placeholder, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_placeholder(placeholder)
    , m_field(new AskInputField(placeholder,
                                options.compact ? AskInputField::Style::standard : AskInputField::Style::page, this))
    , m_skillsButton(new QHIconButton(QHIconName::layoutGrid, composerText("Skills"),
                                      {QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm}))
    , m_overlay(new PickerSurface(nullptr))
    , m_searchRow(new QWidget(m_overlay))
    , m_search(new QLineEdit(m_searchRow))
    , m_menu(new MeetingAskSkillsMenu(m_overlay))
    , m_warning(new TokenLabel(QString(), QHColor::destructiveText))
    , m_overlayFade(new QHAnimator(this, 0))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_skillsButton->setIconSizeOverride(14);
    TooltipModifier::attach(m_skillsButton, {composerText("Skills"), std::nullopt}, TooltipDelay::immediate);
    m_skillsButton->setAccessibleName(composerText("Skills"));
    // The field's accessory row: the host's controls (setAccessory), then the Skills button.
    m_accessoryRow = new QWidget;
    auto *accessoryLayout = new QHBoxLayout(m_accessoryRow);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    accessoryLayout->setSpacing(4);
    accessoryLayout->addWidget(m_skillsButton);
    m_field->setAccessory(m_accessoryRow);
    // Toggles by the picker's state, not by whether a list is visible: with the "/" menu showing,
    // a click opens the picker.
    connect(m_skillsButton, &QAbstractButton::clicked, this, [this] { setPickerOpen(!m_model.isPickerOpen()); });

    auto *searchLayout = new QHBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(new SearchGlyph(m_searchRow));
    searchLayout->addWidget(m_search, 1);
    m_search->setFrame(false);
    m_search->setPlaceholderText(composerText("Search skills"));
    m_search->setAccessibleName(composerText("Search skills"));
    m_search->setFont(QHTextStyle{QHFontSpec{QHFontFamily::figtree, 14, 400, false, {}}, 20, 0, false}.font());
    m_search->installEventFilter(this);
    // This also runs when sync() writes the search text. The model then gets back the value it
    // already holds, and the nested sync() returns at once.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model.setSearch(text);
        sync();
    });
    // Needs no sync() of its own: picking and opening the gallery both sync, and an activation of
    // none changes nothing.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { activate(m_model.activation()); });

    auto *overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    overlayLayout->setSpacing(0);
    overlayLayout->addWidget(m_searchRow);
    overlayLayout->addWidget(m_menu);
    // An identifier for finding the lists, not words: a screen reader has nothing to say of the
    // frame around them.
    m_overlay->setObjectName(QStringLiteral("meeting-skills-menu"));
    m_overlay->installEventFilter(this);
    // Without this attribute the frame would get no hover events, and eventFilter() relies on them
    // to know whether the pointer is over the lists.
    m_overlay->setAttribute(Qt::WA_Hover);
    m_overlay->hide();
    // The lists come and go with a fade, their shadow with them.
    auto *opacity = new QGraphicsOpacityEffect(m_overlay);
    // Starts at 0 to match the fade's initial value, so the first opening fades in from nothing.
    opacity->setOpacity(0);
    m_overlay->setGraphicsEffect(opacity);
    connect(m_overlayFade, &QHAnimator::valueChanged, this, &AskComposer::followFade);

    m_warning->setText(composerText("Keep the skill’s note within 1,000 characters."));
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setTextStyle(QHTextStyle{QHFontSpec{QHFontFamily::figtree, 12, 400, false, {}}, 20, 0, false});
    m_warning->hide();
    // The note's limit is said under the field as the typing passes it: heard as it comes.
    QHNoticeAnnouncement::attach(m_warning, [this] { return m_warning->text(); });

    m_menu->onHighlight = [this](int row) {
        m_model.setHighlight(row);
        sync();
    };
    m_menu->onPick = [this](const MeetingAskSkill &skill) { pick(skill); };
    m_menu->onBrowse = [this] { openGallery(false); };
    m_menu->onCreate = [this] { openGallery(true); };

    // fieldKey() answers two things: whether the key was used up, which is returned to the field,
    // and through the last argument what to activate. The activation runs before sync() so that
    // the widgets show its outcome, and sync() runs for unhandled keys too, since the model has
    // seen them.
    m_field->onKey = [this](QKeyEvent *event) {
        AskComposerModel::Activation activation = AskComposerModel::Activation::none;
        const bool handled =
            m_model.fieldKey(event->key(), event->modifiers(), &activation) == AskComposerModel::KeyResult::handled;
        activate(activation);
        sync();
        return handled;
    };
    m_field->onExit = [this] {
        if (onExit)
            onExit();
    };
    connect(m_field, &AskInputField::textChanged, this, [this](const QString &text) {
        // Text written by sync() comes from the model, so it is not sent back to it.
        if (m_syncing)
            return;
        m_model.setText(text);
        sync();
    });
    // Unlike the text, focus is passed on even in the middle of a sync(), since the field may gain
    // or lose it as a result; just the nested sync() is skipped.
    connect(m_field, &AskInputField::focusChanged, this, [this](bool focused) {
        m_model.setFocused(focused);
        sync();
    });
    connect(m_field, &AskInputField::submitted, this, &AskComposer::submit);
    connect(m_field, &AskInputField::stopRequested, this, [this] {
        if (onStop)
            onStop();
    });
    // A press on the text, as on the field's frame or the chip, is a click on the composer.
    m_field->installEventFilter(this);
    // Mouse presses on a scrolling editor's text are delivered to its viewport, so a filter on the
    // field alone would miss them.
    m_field->editor()->viewport()->installEventFilter(this);
    setOverlayHost(parent);
    sync();
}

AskComposer::~AskComposer()
{
    // Closing the window moves the focus and would sync a half-destroyed composer.
    m_syncing = true;
    disconnect(m_field, nullptr, this, nullptr);
    // Under a host other than the composer these would outlive it, so they are deleted here; those
    // parented to the composer go with its children. The null checks cover a host that was
    // destroyed first and took them along.
    if (m_shadow && m_shadow->parent() != this)
        delete m_shadow.data();
    if (m_overlay && m_overlay->parent() != this)
        delete m_overlay.data();
    if (m_warning && m_warning->parent() != this)
        delete m_warning.data();
}

// Takes ownership of the control: inserting it into the row's layout reparents it, and the next
// call deletes it. Null just removes the current one. Index 0 keeps it before the Skills button.
void AskComposer::setAccessory(QWidget *accessory)
{
    auto *row = static_cast<QHBoxLayout *>(m_accessoryRow->layout());
    if (m_accessory) {
        row->removeWidget(m_accessory);
        delete m_accessory.data();
    }
    m_accessory = accessory;
    if (accessory)
        row->insertWidget(0, accessory);
    m_field->relayout();
}

// Replaces the source of skills and listens to it for changes. Null stops the updates but leaves
// the skills already in the model. Nothing is loaded here; showEvent() does that.
void AskComposer::setCatalog(MeetingSkillCatalog *catalog)
{
    if (m_catalog)
        disconnect(m_catalog, nullptr, this, nullptr);
    m_catalog = catalog;
    if (!catalog)
        return;
    m_model.setSkills(catalog->skills(m_options.scope));
    connect(catalog, &MeetingSkillCatalog::personalChanged, this, [this] {
        m_model.setSkills(m_catalog->skills(m_options.scope));
        // The picked skill is held apart from the list, so replacing the list does not update it;
        // it has to be given the new personal skills as well.
        m_model.refreshPickedSkill(m_catalog->personal(), m_options.scope);
        sync();
    });
    sync();
}

// Sets the list directly. With a catalogue attached, its next personalChanged replaces what is set
// here.
void AskComposer::setSkills(std::vector<MeetingAskSkill> skills)
{
    m_model.setSkills(std::move(skills));
    sync();
}

QString AskComposer::text() const
{
    return m_model.text();
}

void AskComposer::setText(const QString &text)
{
    m_model.setText(text);
    sync();
}

void AskComposer::setSkill(std::optional<MeetingAskSkill> skill)
{
    m_model.setSkill(std::move(skill));
    sync();
}

void AskComposer::setPickerOpen(bool open)
{
    m_model.setPickerOpen(open);
    // The search row is made visible by sync(), so the focus is moved to it afterwards, once it
    // can take the keyboard.
    sync();
    if (open)
        m_search->setFocus(Qt::OtherFocusReason);
}

void AskComposer::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    sync();
}

void AskComposer::setInputEnabled(bool enabled)
{
    m_model.setEnabled(enabled);
    sync();
}

void AskComposer::setAnswering(bool answering)
{
    m_model.setAnswering(answering);
    sync();
}

void AskComposer::setFieldFocused(bool focused)
{
    m_field->setFocused(focused);
}

// Moves the lists and the warning to `host`, or to the composer itself when it is null.
// Reparenting hides a widget, so the closing sync() is what brings an open list back and places it
// in the new host's coordinates.
void AskComposer::setOverlayHost(QWidget *host)
{
    m_overlayHost = host ? host : this;
    m_overlay->setParent(m_overlayHost);
    m_warning->setParent(m_overlayHost);
    // The lists float over the page with the large shadow, which follows them about.
    delete m_shadow.data();
    m_shadow = new QHShadowBackdrop(m_overlay, QHShadow::lg,
                                    [](const QRectF &r) { return QHShapeTokens::roundedRect(r, 10); });
    auto *shadowOpacity = new QGraphicsOpacityEffect(m_shadow);
    // followFade() runs only when the fade's value changes, so a shadow made while the lists are
    // fully open has to start at the current value or it would stay at the wrong opacity.
    shadowOpacity->setOpacity(m_overlayFade->value());
    m_shadow->setGraphicsEffect(shadowOpacity);
    sync();
}

// Follows the model and not the label, so the warning is still reported while an open list keeps
// the label hidden.
QString AskComposer::noteWarning() const
{
    return m_model.isNoteTooLong() ? m_warning->text() : QString();
}

// Copies the model to the widgets. The flag stops the signals those writes raise from starting
// another pass. It is cleared before the host's callbacks, the focus request and changed(), so
// that a handler may call a setter and get a full sync() of its own.
void AskComposer::sync()
{
    if (m_syncing)
        return;
    m_syncing = true;
    // Written only on a difference, so text the user has just typed is not set again on top of
    // itself.
    if (m_field->text() != m_model.text())
        m_field->setText(m_model.text());
    // The picker clears its search as it opens or closes: the field shows what the list filters by.
    if (m_search->text() != m_model.search())
        m_search->setText(m_model.search());
    const std::optional<MeetingAskSkill> &skill = m_model.skill();
    //: The questions page's field after a skill is picked
    m_field->setPlaceholder(skill ? composerText("Add details, or press Enter") : m_placeholder);
    m_field->setInputEnabled(m_model.isEnabled());
    m_field->setAnswering(m_model.isAnswering());
    // A picked skill is a question in itself, so the field may then be sent without any text.
    m_field->setCanSubmitEmpty(bool(skill));
    // The chip's accessible name records which skill it was made for, so a new chip is made for
    // the first pick or a changed name and not at each pass. The text compared here has to equal
    // what makeMeetingAskSkillChip() sets, translation included; otherwise the chip would be
    // rebuilt every time.
    if (skill && (!m_chip || m_chip->accessibleName() != QCoreApplication::translate("MeetingAskSkillChip", "Skill: ") + skill->name)) {
        auto *chip = makeMeetingAskSkillChip(*skill);
        connect(chip, &QHChip::removeRequested, this, [this] { setSkill(std::nullopt); });
        chip->installEventFilter(this);
        m_chip = chip;
        m_field->setLeading(chip);
    } else if (!skill && m_chip) {
        m_field->setLeading(nullptr);
        m_chip = nullptr;
    }
    if (m_chip)
        m_chip->setSelected(m_model.isSkillSelectedForRemoval());
    m_skillsButton->setVisible(m_options.showsSkillsButton && m_model.isEnabled() && !skill);
    m_skillsButton->setButtonStyle({QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm, m_model.isPickerOpen()});
    m_field->relayout();

    // True for the picker and for the "/" menu alike; isPickerOpen() tells them apart.
    const bool shown = m_model.skillsShown();
    if (shown) {
        // Lists on their way out fade as they were: their frame and search row leave with them.
        static_cast<PickerSurface *>(m_overlay.data())->framed = m_model.isPickerOpen();
        m_searchRow->setVisible(m_model.isPickerOpen());
        m_menu->setContent(m_model.menuSkills(), m_model.menuQuery(), m_model.highlight(), !m_model.isPickerOpen(), true);
    }
    showOverlay(shown && isVisible());
    // The warning and the lists use the same spot above the field, so the warning waits until no
    // list is shown.
    m_warning->setVisible(!shown && m_model.isNoteTooLong() && isVisible());
    // Has to follow the two visibility changes, because it places only what is visible.
    placeOverlay();
    m_syncing = false;

    // A change made while the composer is off screen is not reported then; the sync() in
    // showEvent() reports it if it still holds. The new value is stored before the call, so a
    // nested sync() does not report it twice.
    if (m_reportedShown != shown && isVisible()) {
        m_reportedShown = shown;
        if (onSkillsShown)
            onSkillsShown(shown);
    }
    // Handled after the flag is cleared, so the sync() that the focus change sets off is not
    // skipped.
    if (m_model.takeFocusRequest())
        m_field->setFocused(true);
    auto state = std::tuple{m_model.text(), m_model.skill(), m_model.isPickerOpen()};
    if (state != m_announced) {
        // Stored before the signal, so a slot that calls a setter with the same values does not
        // set off another changed(). Moving the highlight or typing in the search box is not part
        // of this state and emits nothing.
        m_announced = std::move(state);
        Q_EMIT changed();
    }
}

// Shows or hides the lists through the fade. It is called at each sync(), so it has to do nothing
// when the fade is already heading the right way. Closing only starts the fade; followFade() hides
// the lists when it ends.
void AskComposer::showOverlay(bool shown)
{
    if (!isVisible()) {
        // Nothing to fade while the composer itself is off screen.
        m_overlayFade->run(0, std::nullopt);
        m_overlay->hide();
        return;
    }
    // The frame has to be visible before the fade can be seen. It appears at the opacity the last
    // fade left, which is 0 after a complete one, so it does not flash.
    if (shown && !m_overlay->isVisible())
        m_overlay->show();
    // Closed before its fade-in drew anything: no fade runs to hide it, so it leaves once the
    // change that closed it is done, unless it was shown again meanwhile.
    if (!shown && m_overlay->isVisible() && m_overlayFade->value() <= 0) {
        m_overlayFade->run(0, std::nullopt);
        QMetaObject::invokeMethod(this, [this] {
            if (m_overlay && m_overlayFade->target() <= 0 && m_overlayFade->value() <= 0)
                m_overlay->hide();
        }, Qt::QueuedConnection);
        return;
    }
    // Compares the target and not the value, so a key typed mid-fade does not restart it. A
    // fade-in closed at 0.4 has target 1 and wanted 0, so it turns round from there.
    if (!m_overlay->isVisible() || m_overlayFade->target() == (shown ? 1 : 0))
        return;
    m_overlayFade->animateTo(shown ? 1 : 0, QHMotion::easeOut80(), QHReducedMotion::Fade);
}

// Gives the lists and their shadow the same opacity so they fade as one. The target is checked as
// well as the value before hiding: a fade-in also begins at 0, but with target 1, and must not be
// cut off.
void AskComposer::followFade()
{
    const double opacity = std::clamp(m_overlayFade->value(), 0.0, 1.0);
    for (QWidget *faded : {m_overlay.data(), m_shadow.data()})
        if (faded)
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(faded->graphicsEffect()))
                effect->setOpacity(opacity);
    // Faded out: the lists leave (and take no clicks).
    if (m_overlay && opacity <= 0 && m_overlayFade->target() <= 0)
        m_overlay->hide();
}

// Puts the visible list or warning 8 above the field, in the host's coordinates. Since these are
// not in the composer's layout, this has to run again whenever the field or the list's height may
// have changed.
void AskComposer::placeOverlay()
{
    if (!m_overlayHost)
        return;
    // Placed from the field's rounded shape, not from the halo room the field keeps around it.
    constexpr int halo = int(AskInputField::haloRoom);
    const QPoint topLeft = m_field->mapTo(m_overlayHost, QPoint(halo, halo));
    const int width = m_field->width() - 2 * halo;
    if (m_overlay->isVisible()) {
        const int height = m_overlay->sizeHint().height();
        // The bottom edge stays fixed and the list grows upwards: with the field's shape at 600
        // and a list 240 high, the top is 600 - 8 - 240 = 352.
        m_overlay->setGeometry(topLeft.x(), topLeft.y() - 8 - height, width, height);
        m_overlay->raise();
    }
    if (m_warning->isVisible()) {
        const QSize size = m_warning->sizeHint();
        // Centred over the field at its natural width: a 300 wide label over a 400 wide field
        // starts 50 in. A label wider than the field sticks out equally on both sides.
        m_warning->setGeometry(topLeft.x() + (width - size.width()) / 2, topLeft.y() - 8 - size.height(), size.width(),
                               size.height());
        m_warning->raise();
    }
}

void AskComposer::activate(AskComposerModel::Activation activation)
{
    switch (activation) {
    case AskComposerModel::Activation::none:
        return;
    case AskComposerModel::Activation::pick:
        if (const auto skill = m_model.highlightedSkill())
            pick(*skill);
        return;
    case AskComposerModel::Activation::browse:
        openGallery(false);
        return;
    case AskComposerModel::Activation::create:
        openGallery(true);
        return;
    }
}

void AskComposer::pick(const MeetingAskSkill &skill)
{
    m_model.pick(skill);
    // Deferred: the key press that picked is still being delivered to the field.
    QTimer::singleShot(0, this, [this] { sync(); });
    // Updates the widgets at once; the deferred pass then catches whatever the rest of the key's
    // handling changes in the field.
    sync();
}

// Remembers the text and the selection before anything is closed, since dropping the focus and
// syncing could disturb them. The host is called last, when the composer has settled, and is
// expected to call galleryClosed() afterwards.
void AskComposer::openGallery(bool newSkill)
{
    const QTextCursor cursor = m_field->editor()->textCursor();
    m_galleryReturn = std::tuple{m_model.text(), cursor.anchor(), cursor.position()};
    // The lists close; the "/" menu stays away once the gallery is gone, until the text changes.
    m_model.setPickerOpen(false);
    m_model.dismissSlashMenu();
    m_model.setListHovered(false);
    m_field->setFocused(false);
    sync();
    if (onOpenGallery)
        onOpenGallery(newSkill);
}

// Gives the field its focus back and then restores the selection openGallery() saved. The exchange
// empties the saved state, so a second call only focuses. The restore waits for the event loop so
// that it comes after the focus change, and it is dropped if the text is no longer the one
// remembered.
void AskComposer::galleryClosed()
{
    const auto remembered = std::exchange(m_galleryReturn, std::nullopt);
    m_field->setFocused(true);
    QTimer::singleShot(0, this, [this, remembered] {
        if (!remembered || std::get<0>(*remembered) != m_model.text())
            return;
        QTextCursor cursor = m_field->editor()->textCursor();
        const int length = int(m_model.text().size());
        // Setting the anchor first and then moving with KeepAnchor restores the selection with its
        // direction: anchor 8 and position 3 selects five characters with the caret at their left
        // end.
        cursor.setPosition(std::min(std::get<1>(*remembered), length));
        cursor.setPosition(std::min(std::get<2>(*remembered), length), QTextCursor::KeepAnchor);
        m_field->editor()->setTextCursor(cursor);
    });
}

// The model decides whether there is something to send; an empty result ends the call without
// telling the host.
void AskComposer::submit()
{
    if (const std::optional<AskComposerModel::Ask> ask = m_model.submit(); ask && onAsk)
        onAsk(ask->text, ask->skill);
}

// The first show with a catalogue loads it, once for this composer; a show without one leaves the
// flag unset, so a later show can still load. The closing sync() is needed because the lists, the
// warning and onSkillsShown all wait for the composer to be visible.
void AskComposer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loaded && m_catalog) {
        m_loaded = true;
        // The catalogue is passed as an argument and not captured: a coroutine keeps its
        // parameters in its own frame, while captures would die with this temporary lambda at the
        // first suspension. The guarded pointer covers a catalogue that is already gone.
        [](QPointer<MeetingSkillCatalog> catalog) -> QCoro::Task<void> {
            if (catalog)
                co_await catalog->reload();
        }(m_catalog);
    }
    sync();
}

// Lists parented to another host are not carried along when the composer moves, so they are placed
// again.
void AskComposer::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeOverlay();
}

void AskComposer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

// Watches the lists' frame, the search box, the field, its text and the chip. Only the list keys
// in the search box are consumed; other events are noted and go on to their widget.
bool AskComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_overlay) {
        // The pointer over the list holds the "/" menu open without the keyboard: its leaving
        // is what closes a menu the field no longer holds.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter) {
            m_model.setListHovered(true);
            sync();
        } else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave) {
            m_model.setListHovered(false);
            sync();
        }
    } else if (watched == m_search) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Taken before the line edit sees them: Tab would otherwise move the focus out of the
            // search box, and the arrows belong to the list. Return is absent because it arrives
            // through returnPressed, and other keys go on to edit the search.
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Tab || key == Qt::Key_Escape) {
                AskComposerModel::Activation activation = AskComposerModel::Activation::none;
                m_model.listKey(key, &activation);
                activate(activation);
                sync();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_model.isPickerOpen() && !m_overlay->underMouse()) {
            // A press on the Skills button takes the keyboard before its click lands: that click
            // is what closes the picker, or it would open it again at once.
            QTimer::singleShot(0, this, [this] {
                // Everything is checked again after the focus has settled: it may have come back
                // to the search box, or the pointer may now be over the lists, and then the picker
                // stays open.
                if (m_model.isPickerOpen() && !m_search->hasFocus() && !m_overlay->underMouse() && !m_skillsButton->isDown()) {
                    m_model.setPickerOpen(false);
                    sync();
                }
            });
        }
    } else if (event->type() == QEvent::MouseButtonPress
               && (watched == m_field || watched == m_field->editor()->viewport() || (m_chip && watched == m_chip))) {
        // The press is noted but not consumed, so the text still gets it and can place the caret.
        m_model.clicked();
        sync();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qh

#include "moc_AskComposer.cpp"
