#pragma once

#include "vpropertysheet.h"
#include "vuserrecords.h"

#include <cstdint>
#include <optional>

class QLineEdit;
class QPushButton;

// "Свойства пользователя" (page 524): one user's card — name, full name,
// description and contacts — with the buttons for the login password, the
// user's groups and, on the user's own card, the connection profiles.
//
// The page edits a record in memory. Given a record, its apply step only
// writes the fields back and the caller sends the card. Made without one
// (the options of the current user), it reads the current user's card itself
// and sends the changed card to the server when the sheet closes with OK.
class VUserPropertiesPage : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 524;
    static constexpr int kNameId = 3025;
    static constexpr int kFullNameId = 3020;
    static constexpr int kDescriptionId = 3019;
    static constexpr int kIdId = 3022;
    static constexpr int kEmailId = 3733;
    static constexpr int kMailAddressId = 3732;
    static constexpr int kIcqId = 3734;
    static constexpr int kPagingCompanyId = 3737;
    static constexpr int kPagerId = 3736;
    static constexpr int kLoginPasswordId = 3131;
    static constexpr int kSignPasswordId = 3132;
    static constexpr int kGroupsId = 3374;
    static constexpr int kProfilesId = 3801;
    // Mode bit: the card is only shown (a user who is not an administrator).
    static constexpr int kReadOnly = 0x2;
    // The longest text a field of the card keeps.
    static constexpr int kFieldChars = 254;

    VUserPropertiesPage(VUserInfo &record, int mode, const QString &groupName, QWidget *parent = nullptr);
    // The current user's own card, read from the server; sent back after OK.
    explicit VUserPropertiesPage(QWidget *parent = nullptr);

    const VUserInfo &Record() const { return *m_record; }
    int Mode() const { return m_mode; }
    const QString &GroupName() const { return m_groupName; }
    // False when the current user's card could not be read.
    bool IsLoaded() const { return m_loaded; }

    bool OnKillActive() override;
    void OnOK() override;
    bool OnApply() override;

    // The texts the groups dialog is opened with: the full name, or the name
    // when the full name is empty.
    QString GroupsDisplayName() const;

signals:
    // The dialogs of the buttons are about to open (tests close them).
    void DialogOpening(int buttonId);

protected:
    void OnInitDialog() override;

private:
    void Build();
    void Fill();
    void EnableByRights();
    void OnLoginPassword();
    void OnGroups();
    void OnProfiles();
    bool SendOwnRecord();

    std::optional<VUserInfo> m_ownRecord;
    VUserInfo *m_record = nullptr;
    int m_mode = 0;
    QString m_groupName;
    bool m_ownsRecord = false;
    bool m_loaded = true;
    bool m_taken = false;
    int32_t m_icq = 0;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_fullName = nullptr;
    QLineEdit *m_description = nullptr;
    QLineEdit *m_id = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_mailAddress = nullptr;
    QLineEdit *m_icqEdit = nullptr;
    QLineEdit *m_pagingCompany = nullptr;
    QLineEdit *m_pager = nullptr;
    QPushButton *m_loginPassword = nullptr;
    QPushButton *m_signPassword = nullptr;
    QPushButton *m_groups = nullptr;
    QPushButton *m_profiles = nullptr;
};
