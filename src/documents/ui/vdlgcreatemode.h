#pragma once

#include "vhelpdialog.h"

class QLabel;
class QRadioButton;
class VDocumentRecord;

// "Режим создания документа" (dialog 435): whether a new file is made from
// the document on the server or from the file in the local cache, when the
// two differ.
class VDlgCreateMode : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kFromServer = 0;
    static constexpr int kFromLocalFile = 1;

    VDlgCreateMode(QWidget *parent, const VDocumentRecord *document, int proposedChoice);

    int GetChoice() const { return m_choice; }
    // The cached file of the document's current edition; empty when none.
    const QString &CachedPath() const { return m_cachedPath; }

    static constexpr int kTemplateId = 435;
    static constexpr int kIconId = 3267;
    static constexpr int kNameId = 3268;
    static constexpr int kServerId = 3511;
    static constexpr int kLocalId = 3519;
    static constexpr int kExplanationId = 3710;
    static constexpr int kFileId = 3354;

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    const VDocumentRecord *m_document = nullptr;
    QString m_name;
    int m_choice = kFromServer;
    QString m_cachedPath;

    QLabel *m_icon = nullptr;
    QLabel *m_explanation = nullptr;
    QRadioButton *m_server = nullptr;
    QRadioButton *m_local = nullptr;
};
