#pragma once

#include "vaccessrights.h"
#include "vdocdialogs.h"
#include "vdocumentrecord.h"
#include "vhelpdialog.h"
#include "vregdialoghelpers.h"

#include <QString>

#include <functional>
#include <limits>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class VDocSourceRows;
class VHistoryComboBox;
class VSpinButton;
class VURL;

// What the registration dialogs ask of windows built elsewhere: the
// template choice, the rights dialog, the working folder of a document and
// the upload of a new document's file. Each has a plain working default.
struct VRegistrationServices
{
    // The template document: handle, name and extension; false: none chosen.
    std::function<bool(QWidget *parent, int32_t &hDoc, QString &name, QString &extension)> chooseTemplate;
    // Edits the rights of the object; false: cancelled.
    std::function<bool(QWidget *parent, const QString &caption, const VURL &object, bool isDocument,
                       VAccessRights &rights)>
        editRights;
    // Gives the document its working folder on the server.
    std::function<bool(VDocumentRecord &record, const QString &folder)> setWorkingDir;
    // Sends the new document's file (1 stored, 0 failed and reported).
    std::function<int(VDocumentRecord &record, const QString &path, const VDocCreateParams &options)> storeNewDocument;

    static VRegistrationServices &Instance();
};

// The common part of the two registration dialogs: the source rows, the
// card fields both have, the working folder, the rights and the creation.
class VDlgRegisterBase : public VHelpDialog
{
    Q_OBJECT
public:
    // Control ids both dialogs share.
    enum : int {
        kIconId = 3267,
        kNameId = 3269,
        kCommentId = 3616,
        kDocKindId = 3270,
        kEncodingId = 3180,
        kAccessId = 3070,
        kImportantId = 3378,
        kNoVersionsId = 3380,
        kTakeId = 3156,
        kDeleteId = 3240,
        kSourcePictureId = 1006,
    };

    // Whether the document was made on the server in this opening.
    bool DocumentCreated() const { return m_created; }

protected:
    VDlgRegisterBase(VDocumentRecord &record, int *source, QString &path, VCardResult &result, int mode,
                     QWidget *parent, int templateId, bool outgoing);

    bool IsCardMode() const { return (m_mode & VRegMode::Card) != 0; }
    bool IsCopyMode() const { return (m_mode & VRegMode::Copy) == VRegMode::Copy; }
    bool IsHeld() const { return m_record.GetHolderId() != 0; }

    // Builds the rows shared by both dialogs from y on; answers the next free y.
    int BuildSourceRows(int y);
    void InitCommon(int historySectionsFirst);
    void ApplySource(int source);
    void OnAccess();
    // Checks of the source; focus moves and false on failure.
    bool CheckSource(bool templateFirst);
    // Checks the name (focus moves to it and false when it is refused); a
    // document not yet made here takes the fields both dialogs share: its
    // category and name, the source's extension, the creation time, the
    // author, comment, kind, importance, encoding and storage place.
    bool TakeNameAndCommonFields(int category, const VServerTime &created);
    // The working-folder step; false keeps the dialog open.
    bool ApplyWorkingFolder(bool onlyWhenChanged);
    // Request 611 with the local rights when they were changed.
    bool SendRights(bool statusTextOnly);
    // Creates the document: 231 in copy mode and for a template, else 204.
    // A document already made in this opening is not made again.
    bool CreateOnServer(bool statusTextOnly);
    void AddHistories();
    // The charset of the selected code page; a card's stored encoding while
    // the list still shows what it opened with, even one the list lacks.
    QString EncodingName() const;
    // Selects the stored encoding when the list has it; a card keeps it.
    void SelectEncoding(const QString &name);
    void ErrorBox(const QString &text, QWidget *focus);
    QString SourceText() const;

    VDocumentRecord &m_record;
    int *m_source;
    QString &m_path;
    VCardResult &m_result;
    int m_mode = 0;
    bool m_outgoing = false;
    int m_choice = 0;
    bool m_created = false;
    VAccessRights m_rights;
    bool m_rightsChanged = false;
    VDocSourceRows *m_src = nullptr;
    QString m_storedEncoding;
    int m_encodingShown = -2;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_comment = nullptr;
    VHistoryComboBox *m_docKind = nullptr;
    QComboBox *m_encoding = nullptr;
    QPushButton *m_access = nullptr;
    QCheckBox *m_important = nullptr;
    QCheckBox *m_delete = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_help = nullptr;
};

// "Регистрация внутреннего документа": internal documents and documents of
// no kind.
class VDlgRegisterInternal : public VDlgRegisterBase
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 410;
    enum : int { kDateId = 3219, kTimeId = 3712 };

    VDlgRegisterInternal(VDocumentRecord &record, int *source, QString &path, VCardResult &result, int mode,
                         QWidget *parent = nullptr);

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    QDateEdit *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    VCardTimePickers m_createdAt;
    QCheckBox *m_noVersions = nullptr;
    QCheckBox *m_take = nullptr;
    QLabel *m_icon = nullptr;
};

// "Регистрация исходящих документов": outgoing documents, with the
// registration numbers and "Следующий" for a run of cards.
class VDlgRegisterOutgoing : public VDlgRegisterBase
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 413;
    enum : int {
        kDateId = 3213,
        kTimeId = 3214,
        kCorrespondentId = 3177,
        kSentToId = 3178,
        kRegNoId = 3443,
        kRegNoButtonId = 3135,
        kPagesId = 3760,
        kPagesSpinId = 3761,
        kCopiesId = 3204,
        kCopiesSpinId = 3205,
        kReplyToId = 3413,
        kReplyToButtonId = 3136,
        kAnswerReceivedId = 1032,
        kAnswerNoId = 3531,
        kAnswerNoButtonId = 3137,
        kAnswerDateId = 3529,
        kAnswerTimeId = 3530,
        kNextId = 32850,
    };

    VDlgRegisterOutgoing(VDocumentRecord &record, int *source, QString &path, VCardResult &result, int mode,
                         QWidget *parent = nullptr);

    // How many cards this opening stored (OK and "Следующий").
    int StoredCount() const { return m_storedCount; }

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The check-and-store routine of OK and "Следующий".
    bool CheckAndStore();
    void OnNext();
    void OnNumberButton(QLineEdit *field, int kind);
    bool ProposeNumber(QLineEdit *field, int kind, bool statusTextOnly);
    void EnableAnswer(bool enabled);
    void SetPickersNow();

    QDateEdit *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    VHistoryComboBox *m_correspondent = nullptr;
    VHistoryComboBox *m_sentTo = nullptr;
    QLineEdit *m_regNo = nullptr;
    VSpinButton *m_pages = nullptr;
    VSpinButton *m_copies = nullptr;
    QLineEdit *m_replyTo = nullptr;
    QCheckBox *m_answerReceived = nullptr;
    QLineEdit *m_answerNo = nullptr;
    QDateEdit *m_answerDate = nullptr;
    QTimeEdit *m_answerTime = nullptr;
    VCardTimePickers m_createdAt;
    VCardTimePickers m_answeredAt;
    // "Получен ответ:" as the card opened.
    bool m_answerOpened = false;
    // The numbers a card opened with; a number the user left goes back as
    // stored. No card: nothing to keep.
    static constexpr int32_t kNoCardNumber = std::numeric_limits<int32_t>::min();
    int32_t m_pagesOpened = kNoCardNumber;
    int32_t m_copiesOpened = kNoCardNumber;
    QPushButton *m_next = nullptr;
    QList<QPushButton *> m_numberButtons;
    bool m_shiftAtClick = false;
    int m_storedCount = 0;
};
