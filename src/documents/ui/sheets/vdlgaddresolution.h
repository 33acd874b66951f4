#pragma once

#include "vhelpdialog.h"
#include "vsignaturerecords.h"
#include "vurl.h"

#include <QString>

#include <cstdint>
#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;
class VDocumentRecord;

// "Добавление резолюции": writes one resolution on a document (its text,
// author and date). With an existing resolution it changes that one; its
// text emptied takes the resolution back on the server.
class VDlgAddResolution : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 437;
    static constexpr int kMaxText = 32768;
    // Picks the author; the user directory unless another chooser is set
    // (nullptr restores it). False: cancelled.
    using AuthorChooser = std::function<bool(QWidget *parent, int32_t &userId)>;
    static void SetAuthorChooser(AuthorChooser chooser);
    enum : int {
        kIconId = 3267,
        kNameId = 3316,
        kTextId = 3327,
        kAuthorId = 3534,
        kChooseAuthorId = 3088,
        kDateId = 3230,
        kTimeId = 3717,
    };

    // existing: the resolution to change, or null to add one. Neither the
    // record nor the resolution is owned.
    VDlgAddResolution(VDocumentRecord *record, QWidget *parent, const VResolution *existing = nullptr);

    int32_t AuthorId() const { return m_authorId; }
    // The resolution as it was last sent.
    const VResolution &Sent() const { return m_sent; }

    QPlainTextEdit *TextEdit() const { return m_text; }
    QLineEdit *AuthorField() const { return m_author; }
    QDateEdit *DateEdit() const { return m_date; }
    QTimeEdit *TimeEdit() const { return m_time; }

    // The author picker's answer (IDOK and a user); anything else clears the author.
    void ChooseAuthor();

protected:
    bool ValidateAndSave() override;

private:
    void SetAuthor(int32_t userId);
    void ErrorBox(const QString &text);

    VDocumentRecord *m_record;
    const VResolution *m_existing;
    VURL m_document;
    int32_t m_authorId = 0;
    VResolution m_sent;

    QLabel *m_icon = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLineEdit *m_author = nullptr;
    QDateEdit *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
};
