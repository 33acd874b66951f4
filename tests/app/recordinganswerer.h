#pragma once

#include "vaskuser.h"

#include <QStringList>

// Answers every question with OK and remembers the texts, for as long as it lives.
class RecordingAnswerer : public VAskUser
{
public:
    RecordingAnswerer() { VAskUser::SetInstance(this); }
    ~RecordingAnswerer() override { VAskUser::SetInstance(nullptr); }

    int ShowMessageBox(const QString &text, const QString &, uint32_t style, int, const QList<VMessageBoxButton> &,
                       int) override
    {
        texts.append(text);
        styles.append(style);
        return VMB::IdOk;
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }

    QStringList texts;
    QList<uint32_t> styles;
};
