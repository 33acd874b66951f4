/*
 * Binds check boxes and radio groups to 32-bit values through pointers. AddCheck and AddRadios
 * record each control with its value, ShowValues copies values into the recorded controls, and
 * TakeValues copies them back. Values are read only in ShowValues, and the bound variables must
 * outlive the page's use of them.
 */
#include "voptionspage.h"

#include "vclientsettings.h"
#include "vcontrolid.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

VOptionsPage::VOptionsPage(int templateId, const QString &title, QWidget *parent)
    : VPropertyPage(templateId, title, parent)
{
}

VClientSettings &VOptionsPage::Settings()
{
    // The sheet refuses to open without loaded settings; a page built
    // outside it still gets an object to read.
    static VClientSettings fallback;
    VClientSettings *settings = VClientSettings::Instance();
    return settings ? *settings : fallback;
}

QCheckBox *VOptionsPage::AddCheck(QBoxLayout *layout, int id, const QString &text, int32_t *value)
{
    // The page is the parent even without a layout, in which case the caller has to place the box.
    auto *box = new QCheckBox(text, this);
    SetControlId(box, id);
    if (layout)
        layout->addWidget(box);
    m_checks.append({box, value});
    return box;
}

QButtonGroup *VOptionsPage::AddRadios(QBoxLayout *layout, const QList<int> &ids, const QStringList &texts,
                                      int32_t *value)
{
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < ids.size(); ++i) {
        auto *radio = new QRadioButton(texts.value(i), this);
        SetControlId(radio, ids[i]);
        if (layout)
            layout->addWidget(radio);
        // The button id is its position in ids, so the order of ids defines the stored values: 1
        // selects the second button.
        group->addButton(radio, i);
    }
    m_radios.append({group, value});
    return group;
}

QGroupBox *VOptionsPage::AddFrame(QBoxLayout *layout, const QString &title, QBoxLayout **inner, int id)
{
    // The layout must already belong to a widget, which becomes the frame's parent.
    auto *frame = new QGroupBox(title, layout->parentWidget());
    if (id)
        SetControlId(frame, id);
    *inner = new QVBoxLayout(frame);
    layout->addWidget(frame);
    return frame;
}

QLabel *VOptionsPage::AddNote(QBoxLayout *layout, const QString &text)
{
    auto *note = new QLabel(text, layout->parentWidget());
    note->setWordWrap(true);
    layout->addWidget(note);
    return note;
}

void VOptionsPage::ShowValues()
{
    for (const Check &check : std::as_const(m_checks)) {
        // Only a value of 2 makes the third state available to the user's clicks.
        check.box->setTristate(*check.value == 2);
        check.box->setCheckState(*check.value == 1   ? Qt::Checked
                                 : *check.value == 2 ? Qt::PartiallyChecked
                                                     : Qt::Unchecked);
    }
    for (const Radios &radios : std::as_const(m_radios)) {
        QAbstractButton *button = radios.group->button(*radios.value);
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
        // a value without a button clears them all.
        radios.group->setExclusive(false);
        for (QAbstractButton *other : radios.group->buttons())
            other->setChecked(other == button);
        radios.group->setExclusive(true);
    }
}

// Call ShowValues first: a check box that was never filled writes 0 over its value.
void VOptionsPage::TakeValues()
{
    for (const Check &check : std::as_const(m_checks)) {
        const Qt::CheckState state = check.box->checkState();
        *check.value = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
    }
    for (const Radios &radios : std::as_const(m_radios)) {
        // checkedId is -1 when nothing is checked, so an unmatched value such as 7 in a two-button
        // group stays 7.
        if (const int checked = radios.group->checkedId(); checked >= 0)
            *radios.value = checked;
    }
}
