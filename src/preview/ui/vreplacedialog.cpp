/*
 * Builds a modeless find-and-replace form and turns its button clicks into signals. The receiver
 * of a signal reads the texts and flags back through the getters, so they are the values in the
 * fields at that moment. Every change of the search text passes through UpdateButtons, which keeps
 * the three request buttons disabled while it is empty.
 */
#include "vreplacedialog.h"

#include "vcontrolid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VReplaceDialog::VReplaceDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Заменить"));
    setModal(false);
    auto *grid = new QGridLayout(this);

    auto *findLabel = new QLabel(QStringLiteral("&Что:"), this);
    m_find = new QLineEdit(this);
    // The limit holds for SetFindText too: a longer string is cut to its first 255 characters.
    m_find->setMaxLength(255);
    SetControlId(m_find, kFindTextId);
    findLabel->setBuddy(m_find);
    auto *replaceLabel = new QLabel(QStringLiteral("&Чем:"), this);
    m_replace = new QLineEdit(this);
    m_replace->setMaxLength(255);
    SetControlId(m_replace, kReplaceTextId);
    replaceLabel->setBuddy(m_replace);
    m_wholeWord = new QCheckBox(QStringLiteral("Только &слово целиком"), this);
    SetControlId(m_wholeWord, kWholeWordId);
    m_matchCase = new QCheckBox(QStringLiteral("С у&четом регистра"), this);
    SetControlId(m_matchCase, kMatchCaseId);

    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(m_replace, 1, 1);
    grid->addWidget(m_wholeWord, 2, 0, 1, 2);
    grid->addWidget(m_matchCase, 3, 0, 1, 2);
    // The empty fifth row takes the spare height, so the fields stay together at the top when the
    // window grows.
    grid->setRowStretch(4, 1);

    auto *buttons = new QVBoxLayout;
    m_findNext = new QPushButton(QStringLiteral("&Найти далее"), this);
    SetControlId(m_findNext, kFindNextId);
    // Enter in either field presses this button, as long as it is enabled.
    m_findNext->setDefault(true);
    m_replaceOne = new QPushButton(QStringLiteral("&Заменить"), this);
    SetControlId(m_replaceOne, kReplaceId);
    m_replaceAll = new QPushButton(QStringLiteral("Заменить &все"), this);
    SetControlId(m_replaceAll, kReplaceAllId);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    SetControlId(cancel, kCancelId);
    for (QPushButton *button : {m_findNext, m_replaceOne, m_replaceAll, cancel})
        buttons->addWidget(button);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 5, 1);

    connect(m_findNext, &QPushButton::clicked, this, &VReplaceDialog::FindNextRequested);
    connect(m_replaceOne, &QPushButton::clicked, this, &VReplaceDialog::ReplaceRequested);
    connect(m_replaceAll, &QPushButton::clicked, this, &VReplaceDialog::ReplaceAllRequested);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_find, &QLineEdit::textChanged, this, &VReplaceDialog::UpdateButtons);
    // The field starts empty without a textChanged signal, so the first state has to be set by
    // hand.
    UpdateButtons();
    m_find->setFocus();
}

QString VReplaceDialog::FindText() const
{
    return m_find->text();
}

QString VReplaceDialog::ReplaceText() const
{
    return m_replace->text();
}

QTextDocument::FindFlags VReplaceDialog::Flags() const
{
    // With neither box ticked the flags stay empty, which QTextDocument::find takes as a forward
    // search that ignores case and matches inside words.
    QTextDocument::FindFlags flags;
    if (m_wholeWord->isChecked())
        flags |= QTextDocument::FindWholeWords;
    if (m_matchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    return flags;
}

void VReplaceDialog::SetFindText(const QString &text)
{
    // A text that differs from the present one emits textChanged, which updates the buttons;
    // selecting it lets the user's typing replace it.
    m_find->setText(text);
    m_find->selectAll();
}

void VReplaceDialog::UpdateButtons()
{
    // Nothing to look for: nothing to do.
    const bool any = !m_find->text().isEmpty();
    m_findNext->setEnabled(any);
    m_replaceOne->setEnabled(any);
    m_replaceAll->setEnabled(any);
}
