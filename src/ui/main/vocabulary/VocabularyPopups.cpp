/*
 * Builds the popup cards for adding and editing dictionary words and replacement rules, and the
 * PageCard factories that connect them to the store. Text edits feed setValid(); a submit from the
 * field, the form or the card ends in the popup's submit(), which trims the text and passes it to
 * a callback. The add callbacks answer whether anything was stored: on true the factory has closed
 * the card, on false the popup stays and shows a warning. The edit callbacks answer nothing and
 * close the card. Since a callback may destroy the popup that called it, code after such a call
 * has to check that the popup still exists.
 */
#include "ui/main/vocabulary/VocabularyPopups.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/vocabulary/VocabularyTexts.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "core/UnicodeText.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qh {

namespace {

QString trimmed(const QString &text)
{
    return unicode::trimmedWhitespace(text);
}

// Gives the field the keyboard once the card is on screen.
void focusWhenShown(QHTextField *field)
{
    // The zero timer fires on the next pass of the event loop, when the constructor has returned
    // and the caller has had its chance to show the card. The field is the timer's context object,
    // so nothing runs if the field is destroyed first.
    QTimer::singleShot(0, field, [field] { field->setFocused(true); });
}

// The layout makes the items children of the new widget. That widget itself has no parent yet, so
// the caller has to give it one or add it to a layout.
QWidget *column(int spacing, std::initializer_list<QWidget *> items)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item);
    return w;
}

} // namespace

// --- Dictionary ---

AddVocabularyPopup::AddVocabularyPopup(const QString &text, std::function<bool(const QString &)> onAdd,
                                       std::function<void()> onCancel, QWidget *parent)
    : QHPopupCard(tr("Add to Dictionary"), tr("Add"), false, 460, nullptr, parent)
    , m_field(new QHPopupTextField(tr("Word or name"), tr("Word or name")))
    , m_hint(new ListText(tr("To add several at once, separate them with commas."), QHTextStyle::caption,
                          QHColor::foregroundTertiary))
    , m_onAdd(std::move(onAdd))
{
    // Set before textChanged is connected, so the handler below doesn't see the starting text and
    // validity has to be worked out here: a start text of two spaces trims to nothing and leaves
    // the card invalid.
    m_field->setText(text);
    setValid(!trimmed(text).isEmpty());
    // This column becomes the field's parent widget, and setWarning() finds the layout through
    // that parent. Wrapping the field in another container would send the new hint there instead.
    auto *formWidget = column(6, {m_field, m_hint});
    formWidget->setParent(this);
    // The card lays its form out; it was built empty so the field could be made first.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, formWidget);
    connect(m_field, &QHTextField::textChanged, this, [this](const QString &value) {
        setValid(!trimmed(value).isEmpty());
        // The hint line stays the same line as the user types (a reader reviewing it keeps its
        // place); only the duplicate's warning gives way to it.
        if (m_warning)
            setWarning(false);
    });
    // Both the field's and the card's signal lead to the same slot, which checks for empty text
    // itself and so doesn't depend on validity having been checked before.
    connect(m_field, &QHTextField::submitted, this, &AddVocabularyPopup::submit);
    connect(this, &QHPopupCard::submitted, this, &AddVocabularyPopup::submit);
    // Calling an empty std::function throws, so a popup made without a cancel callback needs the
    // test.
    connect(this, &QHPopupCard::cancelled, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    focusWhenShown(m_field);
}

// Replaces the hint label instead of changing its text, since colour and announcement go with the
// state. The old label is deleted at once, so a pointer taken from hint() is no longer valid after
// this call.
void AddVocabularyPopup::setWarning(bool warning)
{
    m_warning = warning;
    delete m_hint;
    m_hint = new ListText(warning ? tr("Already in your dictionary. To change its spelling, edit the existing word.")
                                  : tr("To add several at once, separate them with commas."),
                          QHTextStyle::caption, warning ? QHColor::warning : QHColor::foregroundTertiary);
    // The duplicate's warning takes the hint's place as Add is refused: heard as it comes.
    if (warning)
        QHNoticeAnnouncement::attach(m_hint, [hint = m_hint] { return hint->text(); });
    // Deleting the old label also took it out of the layout, which leaves only the field;
    // appending therefore puts the new one back directly under it.
    static_cast<QVBoxLayout *>(m_field->parentWidget()->layout())->addWidget(m_hint);
}

void AddVocabularyPopup::submit()
{
    const QString text = trimmed(m_field->text());
    if (text.isEmpty())
        return;
    // m_onAdd may close the card and with it destroy this object. The guarded pointer turns null
    // in that case, and setWarning() is then skipped.
    QPointer<AddVocabularyPopup> self = this;
    // Without a callback nothing counts as added, so the popup shows its warning just as it does
    // for a duplicate.
    const bool added = m_onAdd && m_onAdd(text);
    if (self)
        setWarning(!added);
}

EditVocabularyPopup::EditVocabularyPopup(const VocabularyWord &entry, std::function<void(const VocabularyWord &)> onSave,
                                         std::function<void()> onCancel, QWidget *parent)
    : QHPopupCard(tr("Edit Word"), tr("Save"), false, 460, nullptr, parent)
    , m_field(new QHPopupTextField(tr("Word or name"), tr("Word or name")))
    , m_entry(entry)
    , m_onSave(std::move(onSave))
{
    // The whole entry is kept in m_entry while only its text goes into the field, so submit() can
    // return the fields that the popup doesn't show.
    m_field->setText(entry.word);
    setValid(!trimmed(entry.word).isEmpty());
    auto *formWidget = column(6, {m_field});
    formWidget->setParent(this);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, formWidget);
    connect(m_field, &QHTextField::textChanged, this, [this](const QString &value) { setValid(!trimmed(value).isEmpty()); });
    connect(m_field, &QHTextField::submitted, this, &EditVocabularyPopup::submit);
    connect(this, &QHPopupCard::submitted, this, &EditVocabularyPopup::submit);
    connect(this, &QHPopupCard::cancelled, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    focusWhenShown(m_field);
}

void EditVocabularyPopup::submit()
{
    // Trimming comes before the empty check, so a field holding only spaces saves nothing and
    // leaves the popup open.
    const QString text = trimmed(m_field->text());
    if (text.isEmpty())
        return;
    // Works on a copy, so m_entry stays as it was opened and a second submit starts from the same
    // values. No member is touched after the callback, which is why this needs no guard against
    // the popup being destroyed.
    VocabularyWord changed = m_entry;
    changed.word = text;
    if (m_onSave)
        m_onSave(changed);
}

// --- Replacements ---

ReplacementPopupForm::ReplacementPopupForm(const QString &original, const QString &replacement, bool isEnabled,
                                           QWidget *parent)
    : QWidget(parent)
    , m_phrase(new QHPopupTextField(tr("When I say"), tr("my email")))
    , m_text(new QHTextArea(tr("Quillhaven writes"), vocabularytexts::exampleEmailAddress(), 10, textLimit))
    , m_switch(new QHSwitch(tr("Use this replacement")))
{
    // The starting values go in before the signals are connected, so the form emits nothing while
    // it is being built. The popups therefore call canSubmit() once themselves after creating it.
    m_phrase->setText(original);
    m_text->setText(replacement);
    m_switch->setChecked(isEnabled);
    // The row below has its own visible label; with the switch's label shown too, the same words
    // would appear twice.
    m_switch->setLabelHidden(true);

    auto *phraseGroup = column(6, {new ListText(tr("When I say"), QHTextStyle::bodyMedium, QHColor::foreground), m_phrase,
                                   new ListText(tr("Separate different ways of saying it with commas."),
                                                QHTextStyle::caption, QHColor::foregroundTertiary)});
    auto *textGroup = column(6, {new ListText(tr("Quillhaven writes"), QHTextStyle::bodyMedium, QHColor::foreground), m_text});
    auto *switchRow = new QWidget;
    auto *row = new QHBoxLayout(switchRow);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch factor of 1 gives the label all spare width and keeps the switch at the row's
    // end.
    row->addWidget(new ListText(tr("Use this replacement"), QHTextStyle::bodyMedium, QHColor::foreground), 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    TooltipModifier::attach(switchRow, {tr("When off, it\u2019s saved but not applied."), std::nullopt});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(phraseGroup);
    layout->addWidget(textGroup);
    layout->addWidget(switchRow);

    connect(m_phrase, &QHTextField::textChanged, this, [this](const QString &value) {
        // At most 60 user-perceived characters.
        const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(value);
        // The test counts n characters as n + 1 boundaries. With 60 characters there are 61 and
        // the text passes; with 61 there are 62, and the text is cut at bounds[60]. Cutting at a
        // boundary keeps a letter and its combining accents together, which a plain left(60) might
        // split.
        if (bounds.size() > size_t(phraseLimit) + 1) {
            // Relies on setText raising textChanged again with the shortened value: that inner
            // call emits the two signals, and the return stops this one from emitting them a
            // second time.
            m_phrase->setText(value.left(bounds[phraseLimit]));
            return;
        }
        // Only the phrase field emits this one. AddReplacementPopup hides its duplicate warning on
        // it, so editing the replacement text leaves the warning standing.
        Q_EMIT originalChanged();
        Q_EMIT changed();
    });
    // The switch is not connected to changed(), since its state has no part in canSubmit(); it is
    // read when the popup submits.
    connect(m_text, &QHTextArea::textChanged, this, &ReplacementPopupForm::changed);
    // A submit from the phrase goes on only once there is replacement text. The "this->" is needed
    // because the constructor's parameter of the same name hides the method.
    connect(m_phrase, &QHTextField::submitted, this, [this] {
        if (!trimmed(this->replacement()).isEmpty() && onSubmit)
            onSubmit();
    });
    connect(m_text, &QHTextArea::submitted, this, [this] {
        if (onSubmit)
            onSubmit();
    });
    focusWhenShown(m_phrase);
}

QString ReplacementPopupForm::original() const
{
    return m_phrase->text();
}

QString ReplacementPopupForm::replacement() const
{
    return m_text->text();
}

bool ReplacementPopupForm::isEnabled() const
{
    return m_switch->isChecked();
}

bool ReplacementPopupForm::canSubmit() const
{
    return !trimmed(original()).isEmpty() && !trimmed(replacement()).isEmpty();
}

AddReplacementPopup::AddReplacementPopup(const ListEntryDraft &draft,
                                         std::function<bool(const QString &, const QString &, bool)> onAdd,
                                         std::function<void()> onCancel, QWidget *parent)
    : QHPopupCard(tr("Add Replacement"), tr("Add"), false, 640, nullptr, parent)
    , m_form(new ReplacementPopupForm(draft.said, draft.written, true))
    , m_warning(new ListText(tr("You already have a replacement for this phrase."), QHTextStyle::caption, QHColor::warning))
    , m_onAdd(std::move(onAdd))
{
    // An explicit hide() keeps the label hidden when the card is shown, and makes isHidden() true
    // even before that, which showsDuplicateWarning() reads.
    m_warning->hide();
    // Said under the form as Add is refused, while the focus stays in the form: heard each time.
    QHNoticeAnnouncement::attach(m_warning, [this] { return m_warning->text(); });
    auto *content = column(8, {m_form, m_warning});
    content->setParent(this);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, content);
    setValid(m_form->canSubmit());
    connect(m_form, &ReplacementPopupForm::changed, this, [this] { setValid(m_form->canSubmit()); });
    connect(m_form, &ReplacementPopupForm::originalChanged, m_warning, &QWidget::hide);
    // The form is a child of this card, so the callback it holds can't outlive the captured
    // pointer.
    m_form->onSubmit = [this] { submit(); };
    connect(this, &QHPopupCard::submitted, this, &AddReplacementPopup::submit);
    connect(this, &QHPopupCard::cancelled, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
}

void AddReplacementPopup::submit()
{
    const QString original = trimmed(m_form->original());
    const QString replacement = trimmed(m_form->replacement());
    // Checked again here because the text area forwards its submit without looking at either text.
    if (original.isEmpty() || replacement.isEmpty())
        return;
    // As in AddVocabularyPopup::submit(), the callback may destroy the popup, and the warning
    // label goes with it.
    QPointer<AddReplacementPopup> self = this;
    const bool added = m_onAdd && m_onAdd(original, replacement, m_form->isEnabled());
    if (self) {
        m_warning->setVisible(!added);
        // After a second refusal in a row the label is already visible, so setVisible() changes
        // nothing and the announcement has to be asked for.
        if (!added)
            QHNoticeAnnouncement::of(m_warning)->sayAgain();
    }
}

EditReplacementPopup::EditReplacementPopup(const WordReplacement &entry, std::function<void(const WordReplacement &)> onSave,
                                           std::function<void()> onCancel, QWidget *parent)
    : QHPopupCard(tr("Edit Replacement"), tr("Save"), false, 640, nullptr, parent)
    , m_form(new ReplacementPopupForm(entry.originalText, entry.replacementText, entry.isEnabled))
    , m_entry(entry)
    , m_onSave(std::move(onSave))
{
    // The form goes straight into the card without a warning label, because onSave reports no
    // refusal that could be shown.
    m_form->setParent(this);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, m_form);
    setValid(m_form->canSubmit());
    connect(m_form, &ReplacementPopupForm::changed, this, [this] { setValid(m_form->canSubmit()); });
    m_form->onSubmit = [this] { submit(); };
    connect(this, &QHPopupCard::submitted, this, &EditReplacementPopup::submit);
    connect(this, &QHPopupCard::cancelled, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
}

void EditReplacementPopup::submit()
{
    if (!m_form->canSubmit())
        return;
    // Starting from the stored entry keeps its id and dateAdded; only the three values on the form
    // are replaced.
    WordReplacement changed = m_entry;
    changed.originalText = trimmed(m_form->original());
    changed.replacementText = trimmed(m_form->replacement());
    changed.isEnabled = m_form->isEnabled();
    if (m_onSave)
        m_onSave(changed);
}

// --- cards ---

PageCard dictionaryAddCard(PersonalDictionaryStore *store, const ListEntryDraft &draft)
{
    // The factory and its callbacks run later, when the store may be gone. The guarded pointer
    // then reads as null, nothing is added and the card stays open.
    QPointer<PersonalDictionaryStore> held = store;
    return {[held, draft](QWidget *parent, std::function<void()> close) -> QWidget * {
                return new AddVocabularyPopup(
                    draft.said,
                    [held, close](const QString &text) {
                        // One new word is enough to close the card: of three words with two
                        // already known, the count is 1. Only a count of 0 keeps it open with the
                        // warning.
                        const int added = held ? held->addWords(text) : 0;
                        if (added > 0)
                            close();
                        return added > 0;
                    },
                    close, parent);
            },
            {},
            QStringLiteral("dictionaryAdd"),
            QVariant::fromValue(draft)};
}

namespace {

// The card holds the word as it was when it opened; meanwhile a correction may have taught the
// store more about it (a heard-as form, a rejected one). The edit changes the text alone.
VocabularyWord withEditedText(const PersonalDictionaryStore &store, const VocabularyWord &changed)
{
    // Matched by id, because the text is the very thing the edit may have changed.
    for (const VocabularyWord &current : store.vocabularyWords()) {
        if (current.id == changed.id) {
            VocabularyWord out = current;
            out.word = changed.word;
            return out;
        }
    }
    // No word with this id is left in the store, for instance because it was deleted while the
    // card was open; the popup's own copy is passed on.
    return changed;
}

} // namespace

PageCard dictionaryEditCard(PersonalDictionaryStore *store, const VocabularyWord &word)
{
    QPointer<PersonalDictionaryStore> held = store;
    return {[held, word](QWidget *parent, std::function<void()> close) -> QWidget * {
                return new EditVocabularyPopup(
                    word,
                    [held, close](const VocabularyWord &changed) {
                        // The current entry is looked up at the moment of saving, so what the
                        // store learned while the card was open is kept.
                        if (held)
                            held->updateWord(withEditedText(*held, changed));
                        close();
                    },
                    close, parent);
            },
            {},
            QStringLiteral("dictionaryEdit"),
            QVariant::fromValue(word)};
}

PageCard replacementAddCard(PersonalDictionaryStore *store, const ListEntryDraft &draft)
{
    QPointer<PersonalDictionaryStore> held = store;
    return {[held, draft](QWidget *parent, std::function<void()> close) -> QWidget * {
                return new AddReplacementPopup(
                    draft,
                    [held, close](const QString &original, const QString &replacement, bool enabled) {
                        // A store that is gone counts as a refusal, so the card stays open just as
                        // it does for a phrase that already has a rule.
                        const bool added = held && held->addReplacement(original, replacement, enabled);
                        if (added)
                            close();
                        return added;
                    },
                    close, parent);
            },
            {},
            QStringLiteral("replacementAdd"),
            QVariant::fromValue(draft)};
}

PageCard replacementEditCard(PersonalDictionaryStore *store, const WordReplacement &rule)
{
    QPointer<PersonalDictionaryStore> held = store;
    return {[held, rule](QWidget *parent, std::function<void()> close) -> QWidget * {
                return new EditReplacementPopup(
                    rule,
                    [held, close](const WordReplacement &changed) {
                        // The rule is passed on as the popup built it, from the copy taken when
                        // this card was made. The card closes afterwards even if the store is
                        // gone.
                        if (held)
                            held->updateReplacement(changed);
                        close();
                    },
                    close, parent);
            },
            {},
            QStringLiteral("replacementEdit"),
            QVariant::fromValue(rule)};
}

} // namespace qh

#include "moc_VocabularyPopups.cpp"
