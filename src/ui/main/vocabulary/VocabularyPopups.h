#pragma once

#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHPopupCard.h"
#include "ui/main/pagekit/PageCards.h"
#include "vocabulary/dictionary/ListImport.h"
#include "vocabulary/dictionary/PersonalDictionaryData.h"

#include <functional>

namespace qh {

class ListText;
class PersonalDictionaryStore;
class QHSwitch;
class QHTextArea;

// "Add to Dictionary": one or more words, comma-separated. `onAdd` gets the trimmed text and says
// whether anything was added; when nothing was, the popup stays with its duplicate warning, which
// any edit of the text takes away.
class AddVocabularyPopup : public QHPopupCard {
    Q_OBJECT
public:
    AddVocabularyPopup(const QString &text, std::function<bool(const QString &)> onAdd, std::function<void()> onCancel,
                       QWidget *parent = nullptr);

    QHPopupTextField *field() const { return m_field; }
    ListText *hint() const { return m_hint; }
    bool showsDuplicateWarning() const { return m_warning; }
    void submit();

private:
    void setWarning(bool warning);

    QHPopupTextField *m_field;
    ListText *m_hint;
    std::function<bool(const QString &)> m_onAdd;
    bool m_warning = false;
};

// "Edit Word": the word's text; saving keeps every other field of the entry.
class EditVocabularyPopup : public QHPopupCard {
    Q_OBJECT
public:
    EditVocabularyPopup(const VocabularyWord &entry, std::function<void(const VocabularyWord &)> onSave,
                        std::function<void()> onCancel, QWidget *parent = nullptr);

    QHPopupTextField *field() const { return m_field; }
    void submit();

private:
    QHPopupTextField *m_field;
    VocabularyWord m_entry;
    std::function<void(const VocabularyWord &)> m_onSave;
};

// The form of both replacement popups: "When I say" (60 characters at most), "Quillhaven writes"
// (4000) and "Use this replacement".
class ReplacementPopupForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int phraseLimit = 60;
    static constexpr int textLimit = 4000;

    ReplacementPopupForm(const QString &original, const QString &replacement, bool isEnabled, QWidget *parent = nullptr);

    QHPopupTextField *phraseField() const { return m_phrase; }
    QHTextArea *textArea() const { return m_text; }
    QHSwitch *enabledSwitch() const { return m_switch; }
    QString original() const;
    QString replacement() const;
    bool isEnabled() const;
    // Both texts, trimmed, non-empty.
    bool canSubmit() const;

    std::function<void()> onSubmit;

Q_SIGNALS:
    void changed();
    void originalChanged();

private:
    QHPopupTextField *m_phrase;
    QHTextArea *m_text;
    QHSwitch *m_switch;
};

class AddReplacementPopup : public QHPopupCard {
    Q_OBJECT
public:
    AddReplacementPopup(const ListEntryDraft &draft, std::function<bool(const QString &, const QString &, bool)> onAdd,
                        std::function<void()> onCancel, QWidget *parent = nullptr);

    ReplacementPopupForm *form() const { return m_form; }
    bool showsDuplicateWarning() const { return !m_warning->isHidden(); }
    void submit();

private:
    ReplacementPopupForm *m_form;
    ListText *m_warning;
    std::function<bool(const QString &, const QString &, bool)> m_onAdd;
};

class EditReplacementPopup : public QHPopupCard {
    Q_OBJECT
public:
    EditReplacementPopup(const WordReplacement &entry, std::function<void(const WordReplacement &)> onSave,
                         std::function<void()> onCancel, QWidget *parent = nullptr);

    ReplacementPopupForm *form() const { return m_form; }
    void submit();

private:
    ReplacementPopupForm *m_form;
    WordReplacement m_entry;
    std::function<void(const WordReplacement &)> m_onSave;
};

// The cards the window shows for the pages' requests, each calling the store and closing itself.
PageCard dictionaryAddCard(PersonalDictionaryStore *store, const ListEntryDraft &draft);
PageCard dictionaryEditCard(PersonalDictionaryStore *store, const VocabularyWord &word);
PageCard replacementAddCard(PersonalDictionaryStore *store, const ListEntryDraft &draft);
PageCard replacementEditCard(PersonalDictionaryStore *store, const WordReplacement &rule);

} // namespace qh
