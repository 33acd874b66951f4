#pragma once

#include "clientview.h"

// The document list's commands carried out by the document operations
// (VDocManipulator), one operation object per command as they are meant to
// be used. Registered by the program at start-up.
class VDocListOperations : public ClientView::Operations
{
public:
    bool OpenDocument(VDocumentRecord &record, int mode) override;
    bool OpenDocumentWith(VDocumentRecord &record, int mode, const QString &program, const QString &verb) override;
    bool CheckOut(VDocumentRecord &record, VRequestStatus &status) override;
    bool CheckIn(VDocumentRecord &record, VRequestStatus &status) override;
    bool Publish(VDocumentRecord &record, VRequestStatus &status) override;
    bool EndEdit(VDocumentRecord &record, VRequestStatus &status) override;
    bool GetLatestVersion(VDocumentRecord &record, QString &path) override;
    int DeleteDocument(const VFolderRecord &folder, VDocumentRecord &record) override;
    bool NewDocument(const VFolderRecord &folder, int kind) override;
    bool ImportFiles(const VFolderRecord &folder) override;
    bool SaveAs(VDocumentRecord &record) override;
    bool Print(VDocumentRecord &record) override;
    bool SendByMail(const QList<VDocumentRecord> &records) override;
    bool ReplaceContent(VDocumentRecord &record, const QString &file, VRequestStatus &status) override;
    int Paste(int kind, const QStringList &items, const VFolderRecord &folder, int keyState) override;
    bool PasteText(const VFolderRecord &folder, const QString &text) override;
    int CopyWithCard(VDocumentRecord &record) override;
    bool UpdateFromLocalFile(VDocumentRecord &record, VRequestStatus &status) override;
    QString GetWorkDir(const VDocumentRecord &record) override;
    bool Rename(VDocumentRecord &record, const QString &name, const QString &comment) override;
    bool ShowCard(VDocumentRecord &record, int flags) override;
    bool Offers(int commandId) const override;

    // The program documents are opened with, as the open-with choice gives
    // it; empty: the program the desktop has for the file type.
    void SetProgram(const QString &program) { m_program = program; }

private:
    QString m_program;
};
