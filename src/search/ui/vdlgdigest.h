#pragma once

#include "vhelpdialog.h"

#include <functional>

class QLineEdit;
class VHistoryComboBox;

// Asks the server for a digest on a subject (a compilation of excerpts) and
// opens it, saved as an HTML page, with the desktop's program for pages. The
// dialog stays open for the next subject until "Закрыть".
class VDlgDigest : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 102;
    enum ControlId { Subject = 1009, Count = 1010, DigestButton = 32813 };

    explicit VDlgDigest(QWidget *parent = nullptr);

    // Runs one digest with the fields as they are; true when the page was
    // written and handed to its program.
    bool OnDigest();
    // The page of the last digest.
    QString LastPage() const { return m_lastPage; }

    // Who opens a written page: the desktop's program by default; tests
    // put their own in.
    using VPageOpener = std::function<bool(const QString &path)>;
    static void SetPageOpener(VPageOpener opener);

    QString GetLayoutKey() const override { return QStringLiteral("VDlgDigest"); }

private:
    VHistoryComboBox *m_subject = nullptr;
    QLineEdit *m_count = nullptr;
    QString m_lastPage;
};

// The folder the digest pages go to: private to this user.
QString DigestFolder();
