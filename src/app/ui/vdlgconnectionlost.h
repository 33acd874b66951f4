#pragma once

#include "vhelpdialog.h"

#include <cstdint>

// Shown after the connection to the server was lost (dialog 512): the user
// reconnects (result 0) or ends the program (result 1). Closing it any other
// way means reconnecting.
class VDlgConnectionLost : public VHelpDialog
{
    Q_OBJECT
public:
    VDlgConnectionLost(QWidget *parent, const QString &error, int32_t &result);

    static constexpr int kTemplateId = 512;
    static constexpr int kErrorId = 3343;
    static constexpr int kReconnectId = 3535;
    static constexpr int kQuitId = 3346;

private:
    int32_t &m_result;
};
