#pragma once

#include "vaccessrights.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vpropertysheet.h"
#include "vsignaturerecords.h"

#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class VHistoryComboBox;

// The rights dialog of an object ("Права на объект"), opened from the
// access pages of the property sheets. The administration windows register
// it; without one the pages' "Редактировать..." button is disabled.
using VObjectRightsEditor = std::function<void(QWidget *parent, const QString &name, bool folder, int32_t handle)>;
void SetObjectRightsEditor(VObjectRightsEditor editor);
bool HasObjectRightsEditor();
void EditObjectRights(QWidget *parent, const QString &name, bool folder, int32_t handle);

// Reads the current user's rights on an object (its security class, then
// that class's rights); a failure is shown in a plain box and gives false.
bool ReadGrantedRights(const VURL &object, VAccessRights &rights);

// "Основные": name, type, author, dates, holder, folder, compound mark,
// importance and short comment.
class DocPropMain : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 487;
    enum : int {
        kStructureId = 3077, kIconId = 3285, kTypeId = 3287, kAuthorId = 3282, kCreatedId = 3283, kSizeId = 3286,
        kVersionId = 3288, kNameId = 3284, kCompoundId = 3199, kHolderId = 3389, kCommentId = 3615,
        kFolderId = 3465, kImportantId = 3379,
    };
    explicit DocPropMain(VDocumentRecord *document, QWidget *parent = nullptr);
    bool OnApply() override;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_comment = nullptr;
    QLineEdit *m_folder = nullptr;
    QCheckBox *m_important = nullptr;
    QPushButton *m_structure = nullptr;
    QLabel *m_holder = nullptr;
    QLabel *m_compound = nullptr;

protected:
    void OnInitDialog() override;

private:
    void OnStructure();
    VDocumentRecord *m_document;
    bool m_commentModified = false;
};

// "Файл": the document's file, its cached copy, the working folder and the
// two command lines.
class DocPropFile : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 484;
    enum : int {
        kWorkingDirId = 3758, kChooseDirId = 3074, kRemoveId = 3078, kIconId = 3267, kArchiveId = 3035,
        kCompressedId = 3036, kHiddenId = 3037, kReadOnlyId = 3038, kSystemId = 3039, kNameId = 3269,
        kSizeId = 3352, kFileId = 3354, kDirectoryId = 3407, kTypeId = 3729, kEditCommandId = 3173,
        kViewCommandId = 3174,
    };
    explicit DocPropFile(VDocumentRecord *document, QWidget *parent = nullptr);
    bool OnKillActive() override;
    bool OnApply() override;
    void OnOK() override;

    bool IsCached() const { return m_cached; }
    const QString &DirectoryText() const { return m_directory; }
    const QString &SizeText() const { return m_size; }

    VHistoryComboBox *m_workingDir = nullptr;
    QPushButton *m_chooseDir = nullptr;
    QPushButton *m_remove = nullptr;
    QLineEdit *m_editCommand = nullptr;
    QLineEdit *m_viewCommand = nullptr;
    QLineEdit *m_directoryEdit = nullptr;
    QLineEdit *m_sizeEdit = nullptr;
    QCheckBox *m_attributes[5] = {};

protected:
    void OnInitDialog() override;

private:
    void FillFileState();
    void UpdateRemoveButton();
    void ShowFileState();
    void OnRemoveFromCache();
    void OnChooseWorkingDir();

    VDocumentRecord *m_document;
    bool m_cached = false;
    bool m_attributeValues[5] = {};
    QString m_directory;
    QString m_size;
    QString m_editLine;
    QString m_viewLine;
    bool m_editModified = false;
    bool m_viewModified = false;
};

// "Версии": the active version, its texts, the versions dialog and the mark
// that versions are not kept.
class DocPropVersion : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 491;
    enum : int {
        kContentId = 3294, kCommentId = 3296, kNumberId = 3298, kAuthorId = 3301, kCreatedId = 3302,
        kKeyWordsId = 3299, kEditionId = 3297, kNotKeptId = 3380, kDetailsId = 3295,
    };
    explicit DocPropVersion(VDocumentRecord *document, QWidget *parent = nullptr);
    bool OnApply() override;
    void OnOK() override;

    QPlainTextEdit *m_comment = nullptr;
    QPlainTextEdit *m_content = nullptr;
    QPlainTextEdit *m_keyWords = nullptr;
    QCheckBox *m_notKept = nullptr;
    QPushButton *m_details = nullptr;

protected:
    void OnInitDialog() override;

private:
    void OnDetails();
    VDocumentRecord *m_document;
    bool m_commentModified = false;
};

// "Доступ": the document's reference and the current user's rights on it.
class DocPropSecurity : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 488;
    enum : int { kReferenceId = 3293, kEditId = 3289 };
    // The boxes: control id and right bit, in the page's order.
    static const QList<QPair<int, int>> &Boxes();

    explicit DocPropSecurity(VDocumentRecord *document, QWidget *parent = nullptr);
    bool OnSetActive() override;

    QCheckBox *Box(int controlId) const;
    QPushButton *m_edit = nullptr;
    QLineEdit *m_reference = nullptr;

private:
    VDocumentRecord *m_document;
    QList<QCheckBox *> m_boxes;
};

// "Подпись": whether the document is signed, by whom, when, with which
// resolution.
class DocPropSign : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 489;
    enum : int {
        kIconId = 3267, kDateLabelId = 3678, kMessageId = 3629, kSignerId = 3628, kResolutionId = 3627,
        kDateId = 3626, kSignerLabelId = 3680, kResolutionLabelId = 3679, kNameId = 3269,
    };
    explicit DocPropSign(VDocumentRecord *document, QWidget *parent = nullptr);
    void ShowSignatureFields(bool show);

    QLineEdit *m_message = nullptr;
    QLineEdit *m_signer = nullptr;
    QPlainTextEdit *m_resolution = nullptr;
    QLineEdit *m_date = nullptr;
    int MessageTemplateTop() const { return kMessageTop; }

protected:
    void OnInitDialog() override;

private:
    static constexpr int kMessageTop = 120;
    VDocumentRecord *m_document;
    QList<QWidget *> m_signatureFields;
};

// "Разное": the statistics of the document's file and its state in the
// server's text recognition.
class DocPropStat : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 490;
    enum : int { kIconId = 3267, kListId = 3402, kNameId = 3269, kStatusId = 1204, kStrategyId = 1205 };
    explicit DocPropStat(VDocumentRecord *document, QWidget *parent = nullptr);

    bool AddRow(int row, const QString &label, const QString &value);
    bool AddNumberRow(int row, const QString &label, int32_t value);
    void ShowRecognitionState();
    static QString StatusName(int status);
    static QString StrategyName(int strategy);

    QTreeWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_strategy = nullptr;

protected:
    void OnInitDialog() override;

private:
    VDocumentRecord *m_document;
    VDocumentStatistics m_statistics;
};
