/*
 * Tells the user that the connection was lost, shows the error and lets him choose between
 * reconnecting and quitting. The answer goes into the caller's variable, held by reference, so
 * that variable must outlive the dialog; the dialog's own result code is the same for both
 * buttons.
 */
#include "vdlgconnectionlost.h"

#include "vcontrolid.h"
#include "vprogramcaption.h"
#include "vstringtable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

VDlgConnectionLost::VDlgConnectionLost(QWidget *parent, const QString &error, int32_t &result)
    : VHelpDialog(parent, kTemplateId)
    , m_result(result)
{
    // Preset to reconnecting, so closing the box without pressing either button counts as that
    // choice.
    m_result = 0;
    setWindowTitle(LoadProgramCaption());
    SetSizingBorder(false);
    resize(400, 140);
    auto *text = new QLabel(
        QStringLiteral("Вероятно, Вы потеряли связь с сервером и Вам необходимо подключиться заново."), this);
    text->setWordWrap(true);
    text->setGeometry(12, 12, 376, 40);
    auto *edit = new QLineEdit(FormatText(QStringLiteral("Ошибка: %s"), {error}), this);
    edit->setReadOnly(true);
    edit->setGeometry(12, 58, 376, 24);
    SetControlId(edit, kErrorId);
    auto *reconnect = new QPushButton(QStringLiteral("Подключиться"), this);
    reconnect->setGeometry(112, 100, 130, 26);
    reconnect->setDefault(true);
    SetControlId(reconnect, kReconnectId);
    auto *quit = new QPushButton(QStringLiteral("Завершить работу"), this);
    quit->setGeometry(250, 100, 138, 26);
    SetControlId(quit, kQuitId);
    // Both close the way Cancel does; only the result tells them apart.
    connect(reconnect, &QPushButton::clicked, this, [this] {
        m_result = 0;
        reject();
    });
    connect(quit, &QPushButton::clicked, this, [this] {
        // Written before reject, so the answer is in place when the caller regains control.
        m_result = 1;
        reject();
    });
    reconnect->setFocus();
}
