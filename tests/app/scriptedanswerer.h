#pragma once

#include "vaskuser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Answers the program's questions from a script and records every question,
// for the lifetime of the object. An exhausted script answers with the
// default button's fallback (Cancel / No / OK).
class ScriptedAnswerer : public VAskUser
{
public:
    struct Question
    {
        QString text;
        uint32_t style = 0;
        QList<VMessageBoxButton> buttons;
        QString caption;
    };

    explicit ScriptedAnswerer(QList<int> answers = {})
        : m_answers(std::move(answers))
    {
        VAskUser::SetInstance(this);
    }
    ~ScriptedAnswerer() override { VAskUser::SetInstance(nullptr); }

    int ShowMessageBox(const QString &text, const QString &caption, uint32_t style, int,
                       const QList<VMessageBoxButton> &buttons, int) override
    {
        m_questions.append({text, style, buttons, caption});
        if (m_onQuestion)
            m_onQuestion(text);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        switch (style & 0xF) {
        case VMB::RetryCancel:
        case VMB::OkCancel: return VMB::IdCancel;
        case VMB::YesNo: return VMB::IdNo;
        default: return VMB::IdOk;
        }
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }

    void Answer(int id) { m_answers.append(id); }
    // Runs before each answer: a test can change the world the way a user
    // would before pressing Retry.
    void OnQuestion(std::function<void(const QString &)> action) { m_onQuestion = std::move(action); }
    const QList<Question> &Questions() const { return m_questions; }
    int Count() const { return static_cast<int>(m_questions.size()); }
    QString LastText() const { return m_questions.isEmpty() ? QString() : m_questions.last().text; }

private:
    QList<int> m_answers;
    QList<Question> m_questions;
    std::function<void(const QString &)> m_onQuestion;
};
