#pragma once

#include "vhelpdialog.h"

#include <cstdint>

class QComboBox;
class QListWidget;
class QLineEdit;
class VAccessRights;

// "Удаление класса безопасности": confirms the deletion of a class and
// names the class its objects get instead (the class 1 at first).
class VDlgDeleteSecurityClass : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 416;
    static constexpr int kClassesId = 3018;
    static constexpr int kObjectsId = 3023;

    // classId: in, the class to delete; out after OK, the class chosen.
    VDlgDeleteSecurityClass(int32_t &classId, QWidget *parent);

    QComboBox *Classes() const { return m_classes; }

public slots:
    void accept() override;

private:
    int32_t &m_classId;
    QComboBox *m_classes = nullptr;
    QListWidget *m_objects = nullptr;
};

// "Свойства класса безопасности": the class's handle and name, read-only.
class VDlgSecurityClassProperties : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 421;
    static constexpr int kHandleId = 3311;
    static constexpr int kNameId = 3312;

    VDlgSecurityClassProperties(const VAccessRights &rights, QWidget *parent);
};

// Registers the two dialogs with the class items; false undoes it.
void InstallSecurityDialogs(bool install = true);
