/*
 * Translates the document list's commands into calls of VDocManipulator and VDocCreator. Each call
 * makes its own operation object on the stack, so an open mode or other setting cannot leak from
 * one command into the next; the chosen program is the one thing kept between calls. The integer
 * results are mostly reduced to bool, and which values count as success differs from call to call.
 * Pasted text is the longest path: it becomes a temporary file first and then a new document.
 */
#include "vdoclistoperations.h"

#include "vaskuser.h"
#include "vcreationdialogsui.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcp1251.h"
#include "vdoccreator.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vfilenames.h"
#include "vfilewriter.h"
#include "vfolderrecords.h"
#include "vsystemerrors.h"
#include "vmarkuptext.h"
#include "vserversession.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cerrno>

namespace C = VDocListCommand;

// A command id without a case here is reported as not offered, even if a method of this class
// could carry it out.
bool VDocListOperations::Offers(int commandId) const
{
    switch (commandId) {
    case C::Edit: case C::View: case C::EndEdit: case C::Publish: case C::CheckOut: case C::CheckIn:
    case C::GetLatest: case C::Delete: case C::SaveAs: case C::Rename: case C::Card:
    case C::Paste: case C::Print: case C::ReplaceContent: case C::CopyDocument:
    case C::NewDocument: case C::NewInternal: case C::NewIncoming: case C::NewOutgoing: case C::ImportFiles:
    case C::SendMail:
        return true;
    default:
        return false;
    }
}

// With no program set, the operation keeps its default open mode.
bool VDocListOperations::OpenDocument(VDocumentRecord &record, int mode)
{
    VDocManipulator operation;
    if (!m_program.isEmpty())
        operation.SetOpenMode(m_program, VDocManipulator::OpenWithProgram);
    return operation.OpenDocument(record, mode, 1, 0) != 0;
}

// The program wins when both program and verb are given, and with neither the default mode stays.
// The program stored by SetProgram is not consulted here.
bool VDocListOperations::OpenDocumentWith(VDocumentRecord &record, int mode, const QString &program,
                                          const QString &verb)
{
    VDocManipulator operation;
    if (!program.isEmpty())
        operation.SetOpenMode(program, VDocManipulator::OpenWithProgram);
    else if (!verb.isEmpty())
        operation.SetOpenMode(verb, VDocManipulator::OpenWithVerb);
    return operation.OpenDocument(record, mode, 1, 0) != 0;
}

bool VDocListOperations::CheckOut(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.CheckOut(record, status, nullptr, 1) != 0;
}

bool VDocListOperations::CheckIn(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.CheckIn(record, status, 1, 0, nullptr) != 0;
}

bool VDocListOperations::Publish(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.UpdateToServer(record, status) != 0;
}

bool VDocListOperations::EndEdit(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.EndEdit(record, status) != 0;
}

bool VDocListOperations::GetLatestVersion(VDocumentRecord &record, QString &path)
{
    VDocManipulator operation;
    return operation.GetLatestVersion(record, &path, VDocManipulator::ModeGet, 1, nullptr, nullptr, 0) != 0;
}

int VDocListOperations::DeleteDocument(const VFolderRecord &folder, VDocumentRecord &record)
{
    VDocManipulator operation;
    // DeleteStop is the answer if the operation comes back without writing a result. Its return
    // value is not used.
    int result = VDocManipulator::DeleteStop;
    operation.DeleteDocument(folder.GetHFolder(), record, &result);
    return result;
}

bool VDocListOperations::NewDocument(const VFolderRecord &folder, int kind)
{
    VDocCreator creator;
    VDocumentRecord record;
    // A kind other than 0 is taken as the category itself and skips the question below. Kind 0
    // starts from internal until the user has chosen.
    record.SetCategory(kind == 0 ? VDocumentRecord::CategoryInternal : kind);
    // Kind 0: the user chooses internal, incoming or outgoing first.
    if (kind == 0 && !creator.ChooseNewDocumentKind(folder.GetHFolder(), record, QString()))
        return false;
    VDocCreateParams options;
    // The creator tells the main window to refill the list with the new
    // document selected.
    return creator.NewDocument(QString(), folder.GetHFolder(), record, options, 0) == 1;
}

bool VDocListOperations::ImportFiles(const VFolderRecord &folder)
{
    // Declared before the creator, which is given the bare pointer: locals are destroyed in
    // reverse order, so the progress outlives its user.
    const std::unique_ptr<VImportProgress> progress = MakeImportProgress(QApplication::activeWindow());
    VDocCreator creator(nullptr, progress.get());
    creator.ImportFiles(folder.GetHFolder(), 0);
    // Success means that at least one document or folder came into being, so an import that
    // stopped halfway still counts.
    return !creator.Created().isEmpty() || !creator.CreatedFolders().isEmpty();
}

bool VDocListOperations::SaveAs(VDocumentRecord &record)
{
    VDocManipulator operation;
    // Only a result of 1 counts as saved; Rename and ShowCard judge theirs the same way, while
    // most of the other operations accept any nonzero value.
    return operation.SaveAs(record) == 1;
}

bool VDocListOperations::Print(VDocumentRecord &record)
{
    VDocManipulator operation;
    return operation.Print(record) != 0;
}

bool VDocListOperations::SendByMail(const QList<VDocumentRecord> &records)
{
    // The operation gets a copy, so changes it makes to the list do not reach the caller's const
    // one.
    QList<VDocumentRecord> mailed = records;
    VDocManipulator operation;
    return operation.SendByMail(mailed, QString()) != 0;
}

bool VDocListOperations::ReplaceContent(VDocumentRecord &record, const QString &file, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.ReplaceContent(record, file, status, 0) != 0;
}

int VDocListOperations::Paste(int kind, const QStringList &items, const VFolderRecord &folder, int keyState)
{
    // Ctrl copies; Alt asks for a link, which documents and folders do not
    // have here, so nothing is moved; without a key they move.
    int flags = VDocManipulator::PasteMove;
    // Ctrl is tested first and wins: a key state of 0x28, with both bits set, copies.
    if (keyState & 0x8)
        flags = VDocManipulator::PasteCopy;
    else if (keyState & 0x20)
        flags = 0;
    VDocManipulator operation;
    return operation.Paste(kind, items, folder.GetHFolder(), flags);
}

bool VDocListOperations::PasteText(const VFolderRecord &folder, const QString &text)
{
    // The text travels as a text file of its own folder, so that no other
    // file of the temporary folder is ever taken or overwritten.
    QTemporaryDir place(QDir::tempPath() + QStringLiteral("/tessivo-paste-XXXXXX"));
    // The temporary folder is removed with its contents when this method returns, so the file must
    // have been taken over by the end of NewDocument.
    const QString path = place.path() + QStringLiteral("/ClipboardText.txt");
    // Windows-1251 as text documents of the archive are kept, unless the
    // text holds characters that code page has not.
    QByteArray bytes = VCp1251::FromUnicode(text);
    VDocCreateParams options;
    // Converting back is the test for lost characters. Cyrillic and Latin text comes back equal
    // and stays in Windows-1251; a text with a Chinese character comes back different, is written
    // as UTF-8, and the encoding option says so. For Windows-1251 the option keeps its default.
    if (VCp1251::ToUnicode(bytes) != text) {
        bytes = text.toUtf8();
        options.encoding = QStringLiteral("UTF-8");
    }
    // A text that could not be written whole makes no document: the user
    // is told why, and nothing reaches the server.
    const VWriteResult written =
        place.isValid() ? VFileWriter::WriteFile(path, bytes, VWriteDurability::Flushed) : VWriteResult{EACCES};
    // If the temporary folder could not be made, no write is tried and EACCES is reported in its
    // place. The check must stand before the creator is used, or a document could be made from a
    // partial file.
    if (!written) {
        ReportFileException(written.error, path);
        return false;
    }
    VDocumentRecord record;
    // The document is named after its own text, not after the fixed name of the temporary file.
    record.SetName(MakeFileNameFromText(text, true));
    record.SetExtension(QStringLiteral(".txt"));
    record.SetCategory(VDocumentRecord::CategoryInternal);
    if (VClientContext *context = VClientContext::Instance())
        record.SetAuthorId(context->UserId());
    VDocCreator creator;
    // Anything but 1 ends the paste before a document is made, and the temporary file goes with
    // its folder.
    if (creator.ChooseNewDocumentKind(folder.GetHFolder(), record, path) != 1)
        return false;
    return creator.NewDocument(path, folder.GetHFolder(), record, options, 1) != 0;
}

int VDocListOperations::CopyWithCard(VDocumentRecord &record)
{
    VDocManipulator operation;
    // The operation's code is handed on unchanged, unlike the neighbours that turn it into bool.
    return operation.CopyWithCard(record);
}

bool VDocListOperations::UpdateFromLocalFile(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.UpdateFromLocalFile(record, status, 1, 0, 0) != 0;
}

QString VDocListOperations::GetWorkDir(const VDocumentRecord &record)
{
    VDocManipulator operation;
    // A query on a const record, answered by a fresh operation like the commands are.
    return operation.GetWorkDir(record);
}

bool VDocListOperations::Rename(VDocumentRecord &record, const QString &name, const QString &comment)
{
    VDocManipulator operation;
    return operation.Rename(record, name, comment) == 1;
}

bool VDocListOperations::ShowCard(VDocumentRecord &record, int flags)
{
    VDocManipulator operation;
    // The flags pass through untouched; their meaning belongs to VDocManipulator.
    return operation.ShowCard(record, flags) == 1;
}
