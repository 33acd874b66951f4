#pragma once

#include "vhelpdialog.h"

class QLabel;
class QLineEdit;

// A one-line text input with a prompt (dialog 442).
class VDlgInputLine : public VHelpDialog
{
    Q_OBJECT
public:
    VDlgInputLine(QWidget *parent, const QString &text, const QString &prompt);

    // The text; after OK the edited one.
    QString Text() const { return m_text; }

    static constexpr int kTemplateId = 442;
    static constexpr int kEditId = 3244;
    static constexpr int kPromptId = 3242;

protected:
    bool ValidateAndSave() override;

private:
    QString m_text;
    QLineEdit *m_edit = nullptr;
    QLabel *m_prompt = nullptr;
};
