#pragma once

#include "vhelpdialog.h"
#include "vuserrecords.h"

class QLabel;
class QLineEdit;

// The user's card as the administrator edits it: login name, full name,
// description and e-mail address. Mode 0 edits, 1 fills in a new user, 2
// only shows. The caller sends the record to the server afterwards.
class VDlgUserProperties : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kNameId = 1001;
    static constexpr int kFullNameId = 1002;
    static constexpr int kDescriptionId = 1003;
    static constexpr int kEmailId = 1004;

    VDlgUserProperties(VUserInfo &record, int mode, const QString &groupName, QWidget *parent = nullptr);

    const QString &Refusal() const { return m_refusal; }

protected:
    bool ValidateAndSave() override;

private:
    VUserInfo &m_record;
    int m_mode = 0;
    QString m_refusal;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_fullName = nullptr;
    QLineEdit *m_description = nullptr;
    QLineEdit *m_email = nullptr;
    QLabel *m_refusalLabel = nullptr;
};
