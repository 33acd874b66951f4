#pragma once

#include "vpropertysheet.h"

#include <QList>

#include <cstdint>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class VClientSettings;

// A page of the options sheet: check boxes and radio groups bound to 32-bit
// values, either the page's own copies of settings members (applied on OK)
// or the settings members themselves (written whenever the page's data is
// taken from its controls).
class VOptionsPage : public VPropertyPage
{
    Q_OBJECT
public:
    VOptionsPage(int templateId, const QString &title, QWidget *parent);

    // The settings the pages edit (the global ones).
    static VClientSettings &Settings();

    // Shows the bound values in the controls / takes them from the controls.
    void ShowValues();
    void TakeValues();

protected:
    // Controls are added to the layout when one is given.
    // A check box: 1 checked, 2 undetermined, anything else unchecked (and
    // taken back as 0).
    QCheckBox *AddCheck(QBoxLayout *layout, int id, const QString &text, int32_t *value);
    // A radio group: the value is the index of the checked button, hidden
    // buttons included; a value that names no button checks none and is
    // kept.
    QButtonGroup *AddRadios(QBoxLayout *layout, const QList<int> &ids, const QStringList &texts, int32_t *value);
    static QGroupBox *AddFrame(QBoxLayout *layout, const QString &title, QBoxLayout **inner, int id = 0);
    static QLabel *AddNote(QBoxLayout *layout, const QString &text);

private:
    struct Check
    {
        QCheckBox *box;
        int32_t *value;
    };
    struct Radios
    {
        QButtonGroup *group;
        int32_t *value;
    };
    QList<Check> m_checks;
    QList<Radios> m_radios;
};

// The note of the pages whose values act at the next start.
inline constexpr char16_t kNextStartNote[] = u"(настройки на этой закладке вступят в силу только при следующем запуске программы)";
