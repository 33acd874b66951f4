#pragma once

#include "vregdialoghelpers.h"

#include "vaccessrights.h"
#include "vdocdialogs.h"
#include "vpropertysheet.h"

#include <QString>

#include <cstdint>
#include <limits>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class VDocumentRecord;
class VDocSourceRows;
class VHistoryComboBox;
class VSpinButton;

// "Документ": the registration card of an incoming document. It makes a new
// document from a file, a template or as a paper document with only a
// storage place, shows and changes the card of an existing one, and makes a
// new document as a copy of one. For a new card the sheet's other tabs stay
// hidden until the document is registered.
class DlgIncomingPropDocument : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 505;
    enum : int {
        kIconId = 1006,
        kNameId = 3269,
        kCommentId = 3616,
        kDocKindId = 3270,
        kEncodingId = 3180,
        kCorrespondentId = 3601,
        kCorrespondentNoId = 3604,
        kCreatedDateId = 3213,
        kCreatedTimeId = 3214,
        kRegNoId = 3381,
        kRegNoButtonId = 3135,
        kRegDateId = 3602,
        kRegTimeId = 3603,
        kPagesId = 3760,
        kPagesSpinId = 3761,
        kCopiesId = 3204,
        kCopiesSpinId = 3205,
        kReplyToId = 3413,
        kReplyToButtonId = 3136,
        kAnswerSentId = 1032,
        kAnswerNoId = 3531,
        kAnswerNoButtonId = 3137,
        kAnswerDateId = 3529,
        kAnswerTimeId = 3530,
        kSentToId = 3178,
        kImportantId = 3378,
        kAccessId = 3070,
        kRegisterId = 3525,
        kNextId = 32850,
        kCopyId = 32851,
    };

    // record: the card (written by saving); source, path, result: as the
    // registration dialogs have them; mode: VRegMode (0x2 card, 0x42 copy,
    // else a new document).
    DlgIncomingPropDocument(VDocumentRecord *record, int *source, QString *path, VCardResult *result, int mode,
                            QWidget *parent = nullptr);

    // Checks the card and stores it: true when stored (or stored before),
    // false after a message, the focus on the field at fault.
    bool SaveCard();
    // Takes the second and third tab off the sheet; the pages stay in it.
    void HideRegistrationTabs();
    void ShowRegistrationTabs();

    bool OnApply() override;

    bool IsSaved() const { return m_saved; }
    bool IsCardMode() const { return (m_mode & VRegMode::Card) != 0; }
    bool IsCopyMode() const { return (m_mode & VRegMode::Copy) == VRegMode::Copy; }
    int Choice() const { return m_choice; }
    VDocumentRecord &Record() const { return *m_record; }

    // The "№" buttons: with shift the server's proposal, else the check.
    void CheckRegistrationNumber(int kind, QLineEdit *field, bool shift);
    void OnRegister();
    void OnNext();
    void OnCopy();
    void ApplySource(int choice);

protected:
    void OnInitDialog() override;

private:
    void BuildControls();
    void ApplyAnswerRule();
    bool ProposeNumber(QLineEdit *field, int kind, bool keepText);
    void PrepareNextCard();
    void ResetRecord();
    void ErrorBox(const QString &text, QWidget *focus);
    QString EncodingName() const;
    void OnAccess();
    bool eventFilter(QObject *watched, QEvent *event) override;

    VDocumentRecord *m_record;
    int *m_sourceOut;
    QString *m_path;
    VCardResult *m_result;
    int m_mode = 0;
    int m_choice = 0;
    bool m_saved = false;
    bool m_shiftAtClick = false;
    VAccessRights m_rights;
    bool m_rightsChanged = false;
    VDocSourceRows *m_src = nullptr;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_comment = nullptr;
    VHistoryComboBox *m_docKind = nullptr;
    QComboBox *m_encoding = nullptr;
    VHistoryComboBox *m_correspondent = nullptr;
    QLineEdit *m_correspondentNo = nullptr;
    QDateEdit *m_createdDate = nullptr;
    QTimeEdit *m_createdTime = nullptr;
    QLineEdit *m_regNo = nullptr;
    QDateEdit *m_regDate = nullptr;
    QTimeEdit *m_regTime = nullptr;
    VSpinButton *m_pages = nullptr;
    VSpinButton *m_copies = nullptr;
    QLineEdit *m_replyTo = nullptr;
    QCheckBox *m_answerSent = nullptr;
    QLineEdit *m_answerNo = nullptr;
    QDateEdit *m_answerDate = nullptr;
    QTimeEdit *m_answerTime = nullptr;
    VHistoryComboBox *m_sentTo = nullptr;
    // The three dates of the card over what it stored.
    VCardTimePickers m_regAt;
    VCardTimePickers m_sentAt;
    VCardTimePickers m_answeredAt;
    // "Отправлен ответ:" as the card opened.
    bool m_answerOpened = false;
    // The numbers a card opened with; a number the user left goes back as
    // stored. No card: nothing to keep.
    int32_t m_pagesOpened = kNoCardNumber;
    int32_t m_copiesOpened = kNoCardNumber;
    static constexpr int32_t kNoCardNumber = std::numeric_limits<int32_t>::min();
    // The card's stored encoding and the entry of the list it opened with.
    QString m_storedEncoding;
    int m_encodingShown = -2;
    QCheckBox *m_important = nullptr;
    QCheckBox *m_delete = nullptr;
    QPushButton *m_access = nullptr;
    QPushButton *m_register = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_numberButtons[3] = {};
};
