/*
 * Builds the requested dialog buttons from left to right in the order Ok, Cancel, Help, giving
 * each a fixed size and a control id. Buttons not asked for stay null, and PlaceAt relies on that
 * to work out the row's width.
 */
#include "vdialogbuttonrow.h"

#include "vcontrolid.h"
#include "vhelpdialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

VDialogButtonRow::VDialogButtonRow(QDialog *dialog, Buttons buttons, unsigned helpTopic) : QWidget(dialog)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    // The stretch comes before the buttons, so spare width collects on the left.
    layout->addStretch(1);
    auto add = [&](const QString &text, int id) {
        auto *button = new QPushButton(text, this);
        button->setFixedSize(kButtonWidth, kButtonHeight);
        SetControlId(button, id);
        layout->addWidget(button);
        return button;
    };
    if (buttons & Ok) {
        m_ok = add(QStringLiteral("Ok"), 1);
        m_ok->setDefault(true);
        if (dialog)
            connect(m_ok, &QPushButton::clicked, dialog, &QDialog::accept);
    }
    if (buttons & Cancel) {
        m_cancel = add(QStringLiteral("Отмена"), 2);
        if (dialog)
            connect(m_cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    }
    if (buttons & Help) {
        m_help = add(QStringLiteral("Помощь"), VHelpDialog::kHelpButtonId);
        if (helpTopic != 0)
            connect(m_help, &QPushButton::clicked, this, [helpTopic] { ShowHelpTopic(helpTopic); });
    }
}

void VDialogButtonRow::PlaceAt(int right, int top)
{
    const int count = (m_ok ? 1 : 0) + (m_cancel ? 1 : 0) + (m_help ? 1 : 0);
    // Three buttons need 3 * 86 + 2 * 8 = 274 pixels; with right at 400 the row starts at 126.
    const int width = count == 0 ? 0 : count * kButtonWidth + (count - 1) * kSpacing;
    setGeometry(right - width, top, width, kButtonHeight);
}
