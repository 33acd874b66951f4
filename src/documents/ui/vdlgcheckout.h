#pragma once

#include "vhelpdialog.h"

#include <QDateTime>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTimeEdit;
class VDatePicker;
class VDocumentRecord;
class VTakeRecord;

// "Редактирование документа" (dialog 440): with which intentions and until
// when a document is taken for editing, or whether to open it only for
// viewing instead. OK fills the take record; Cancel leaves it alone.
class VDlgCheckOut : public VHelpDialog
{
    Q_OBJECT
public:
    // now: the moment the dialog proposes from; invalid means the clock's.
    VDlgCheckOut(const VDocumentRecord *document, VTakeRecord *take, QWidget *parent = nullptr,
                 const QDateTime &now = QDateTime());

    bool ViewOnly() const { return m_viewOnly != 0; }

    static constexpr int kTemplateId = 440;
    static constexpr int kIconId = 3267;
    static constexpr int kNameId = 3268;
    static constexpr int kIntentionsId = 3197;
    static constexpr int kReturnDateId = 3154;
    static constexpr int kReturnTimeId = 3155;
    static constexpr int kViewOnlyId = 1035;
    static constexpr int kMaxIntentions = 255;

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    void OnReturnDateChanged();

    const VDocumentRecord *m_document = nullptr;
    VTakeRecord *m_take = nullptr;
    QString m_name;
    QDateTime m_now;
    int m_viewOnly = 0;

    QLabel *m_icon = nullptr;
    QPlainTextEdit *m_intentions = nullptr;
    VDatePicker *m_returnDate = nullptr;
    QTimeEdit *m_returnTime = nullptr;
    QCheckBox *m_viewOnlyBox = nullptr;
};
