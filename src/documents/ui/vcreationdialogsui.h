#pragma once

#include "vdocdialogs.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

// The window layer's side of the document operations' dialogs.
class VCreationDialogsUi : public VDocumentDialogs
{
public:
    explicit VCreationDialogsUi(QWidget *parent = nullptr) : m_parent(parent) {}

    int RegisterInternal(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int mode) override;
    int RegisterOutgoing(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int mode) override;
    int CardSheet(VDocumentRecord &record, int &source, QString &path, VCardResult &result) override;
    int CardSheetInMode(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int mode) override;
    int ChooseNewDocumentKind(int &kind, int32_t hFolder, const QString &path) override;
    int AddDocuments(VDocCreateParams &options) override;
    bool ChooseFiles(QStringList &paths, const QString &startFolder) override;
    bool ChooseFolder(QString &path) override;
    bool ShiftHeld() const override;
    void ChooseMasterDocument(const QList<VCreatedDocument> &created) override;

private:
    QWidget *m_parent;
};

// The progress window of an import: the one registered for the program
// (VImportProgress::SetFactory), else the plain window below.
std::unique_ptr<VImportProgress> MakeImportProgress(QWidget *parent);

// The progress of an import with its stop button.
class VImportProgressWindow : public QDialog, public VImportProgress
{
    Q_OBJECT
public:
    enum : int { kTextId = 3790, kBarId = 3791, kStopId = 2 };

    explicit VImportProgressWindow(QWidget *parent = nullptr);

    void Begin(int32_t files) override;
    void Step(const QString &path) override;
    bool Stored(int32_t number) override;
    void End() override;

    bool StopRequested() const { return m_stop; }

private:
    QLabel *m_text = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_stopButton = nullptr;
    bool m_stop = false;
};

// Registers the dialogs and the add-files tree with the document operations.
void InstallDocumentDialogs(QWidget *parent = nullptr);
