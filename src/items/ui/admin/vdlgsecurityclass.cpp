/*
 * Supplies two small windows for security classes: one picks the class that replaces a deleted
 * one, the other shows a class's id and name. An adapter runs them modally behind the
 * VSecurityDialogs interface, and InstallSecurityDialogs registers or removes it. The choice goes
 * back through the caller's reference; the deletion itself is not done here.
 */
#include "vdlgsecurityclass.h"

#include "vaccessrights.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vcontrolid.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vsecurityitems.h"
#include "vserversession.h"
#include "vuihelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The buttons belong to the dialog, but the returned row has no owner until the caller adds it to
// its own layout.
QHBoxLayout *Buttons(QDialog *dialog, bool withCancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("Ok"), dialog);
    SetControlId(ok, 1);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(ok);
    if (withCancel) {
        auto *cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
        SetControlId(cancel, 2);
        cancel->setAutoDefault(false);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        row->addWidget(cancel);
    }
    return row;
}

} // namespace

// classId is kept by reference and written only in accept(), so the variable must outlive the
// dialog. The class list is requested here, before the window is shown.
VDlgDeleteSecurityClass::VDlgDeleteSecurityClass(int32_t &classId, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_classId(classId)
{
    setObjectName(QStringLiteral("VDlgDeleteSecurityClass"));
    setWindowTitle(QStringLiteral("Удаление класса безопасности"));
    m_classes = new QComboBox(this);
    SetControlId(m_classes, kClassesId);
    m_objects = new QListWidget(this);
    SetControlId(m_objects, kObjectsId);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Выберите класс безопасности, который будет присвоен объектам взамен удаляемого класса:"), this));
    layout->addWidget(m_classes);
    layout->addWidget(new QLabel(QStringLiteral("Список объектов архива, принадлежащих данному классу безопасности:"),
                                 this));
    layout->addWidget(m_objects, 1);
    layout->addLayout(Buttons(this, true));
    resize(460, 300);

    VServerSession *session = VClientContext::CurrentSession();
    VNameList classes;
    VRequestStatus status;
    // After a failure the box stays empty but the dialog can still be opened; accept() then finds
    // no selection and leaves classId alone.
    if (!session || !session->GetSecurityClasses(classes, status)) {
        AskUser(QStringLiteral("Ошибка: %1").arg(EscapeMarkup(status.GetText())), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    QList<VNameListEntry> sorted = classes.Entries();
    std::sort(sorted.begin(), sorted.end(), [](const VNameListEntry &a, const VNameListEntry &b) {
        return a.GetName().localeAwareCompare(b.GetName()) < 0;
    });
    // Class 1 is preselected. With sorted ids 7, 1, 4 the count is 2 after the second item is
    // added, so selected becomes 1. If no class has id 1, the -1 clears the first entry, which
    // QComboBox selects by itself.
    int selected = -1;
    for (const VNameListEntry &entry : std::as_const(sorted)) {
        m_classes->addItem(entry.GetName(), entry.GetId());
        if (entry.GetId() == 1)
            selected = m_classes->count() - 1;
    }
    m_classes->setCurrentIndex(selected);
}

// Ok without a selection still closes as accepted, and the caller's id keeps its former value.
void VDlgDeleteSecurityClass::accept()
{
    if (m_classes->currentIndex() >= 0)
        m_classId = m_classes->currentData().toInt();
    VHelpDialog::accept();
}

// The id and name are copied into read-only fields, so rights is needed only during construction.
// Ok and Cancel differ solely in the result.
VDlgSecurityClassProperties::VDlgSecurityClassProperties(const VAccessRights &rights, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
{
    setObjectName(QStringLiteral("VDlgSecurityClassProperties"));
    setWindowTitle(QStringLiteral("Свойства класса безопасности"));
    auto *handle = new QLineEdit(QString::number(rights.GetClassId()), this);
    handle->setReadOnly(true);
    SetControlId(handle, kHandleId);
    auto *name = new QLineEdit(this);
    SetTextFromStart(name, rights.GetClassName());
    name->setReadOnly(true);
    SetControlId(name, kNameId);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Хендл:"), handle);
    form->addRow(QStringLiteral("Название:"), name);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(Buttons(this, true));
    resize(360, 140);
}

namespace {

// Each window hangs on whichever window is active at the call, or on none if there is no active
// one. DeleteClass passes its reference straight on, so the chosen id is in place when it returns
// true.
class VSecurityWindowDialogs final : public VSecurityDialogs
{
public:
    bool DeleteClass(int32_t &classId) override
    {
        VDlgDeleteSecurityClass dialog(classId, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }
    bool ClassProperties(const VAccessRights &rights) override
    {
        VDlgSecurityClassProperties dialog(rights, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }
};

} // namespace

// The static object lives until the program ends, so the registered pointer stays valid. Passing
// false registers null in its place.
void InstallSecurityDialogs(bool install)
{
    static VSecurityWindowDialogs dialogs;
    VSecurityDialogs::SetInstance(install ? &dialogs : nullptr);
}
