#pragma once

#include "vhelpdialog.h"
#include "vuserrecords.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// The properties of a group (dialog 415): its name and member count. The
// caller sends the record to the server afterwards.
class VDlgGroupProperties : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 415;
    static constexpr int kNameId = 1034;
    static constexpr int kMemberCountId = 3027;
    static constexpr int kReadOnlyId = 3017;
    static constexpr int kIdId = 3022;
    static constexpr int kFurtherId = 3021;
    // Flags: bit 1 locks the name (the user is no administrator).
    static constexpr int kNameLocked = 0x2;

    VDlgGroupProperties(VUserInfo &record, int flags, QWidget *parent = nullptr);

    bool IsNameLocked() const { return m_nameLocked; }
    // The reason the last OK was refused, empty when none.
    const QString &Refusal() const { return m_refusal; }

protected:
    bool ValidateAndSave() override;

private:
    VUserInfo &m_record;
    bool m_nameLocked = false;
    int m_unusedFlag = 0;
    QString m_name;
    int32_t m_id = 0;
    int32_t m_memberCount = 0;
    int32_t m_further = 0;
    QString m_refusal;
    QLineEdit *m_nameEdit = nullptr;
    QLabel *m_refusalLabel = nullptr;
};
