#pragma once

#include "vhelpdialog.h"

class QLineEdit;

// Renames a column (474 "Переименовать колонку"): OK takes the text exactly
// as typed, the empty text included.
class VDlgRenameColumn : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 474;
    static constexpr int kNameId = 3304;

    VDlgRenameColumn(const QString &name, QWidget *parent = nullptr);
    QString Name() const { return m_name; }
    QLineEdit *NameEdit() const { return m_edit; }

protected:
    bool ValidateAndSave() override;

private:
    QString m_name;
    QLineEdit *m_edit = nullptr;
};
