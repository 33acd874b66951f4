#pragma once

#include "vhelpdialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The about box (409): the program's name, version and date, a button to
// the product's web page and one that prepares a letter to the support
// service with the program's and the server's data. OK with Shift held
// shows the developers instead of closing.
class VDlgAbout : public VHelpDialog
{
    Q_OBJECT
public:
    explicit VDlgAbout(QWidget *parent = nullptr);

    QString VersionText() const { return m_versionText; }
    bool CreditsShown() const;

    // "Информация о сервере: ..." with the server's time, its version and
    // the local date; whatever the server cannot answer is left out.
    static QString GetServerInfoText();

    static constexpr int kTemplateId = 409;
    static constexpr int kPictureId = 3054;
    static constexpr int kVersionId = 3001;
    static constexpr int kCreditsId = 3320;
    static constexpr int kWebSiteId = 3081;
    static constexpr int kSupportId = 3082;

public slots:
    void accept() override;

private:
    void ShowCredits();
    void OnWebSite();
    void OnSupportMail();

    QString m_versionText;
    QLabel *m_version = nullptr;
    QPlainTextEdit *m_credits = nullptr;
};
