// Opening documents: viewing, editing, starting the application, fetching.
#include "vdocmanipulator.h"

int VDocManipulator::OpenDocument(VDocumentRecord &, int, int, int) { SetOpenMode(QString(), 0); return 0; }
int VDocManipulator::OpenFile(VDocumentRecord &, int) { return 0; }
int VDocManipulator::OpenForEdit(VDocumentRecord &, int) { return 0; }
int VDocManipulator::RunApplication(const QString &, int, VDocumentRecord &, int) { return 0; }
int VDocManipulator::GetLatestVersion(VDocumentRecord &, QString *, int, int, VPartArray *, VRequestStatus *, int) { return 0; }
int VDocManipulator::FetchFiles(VDocumentRecord &, QString *, int, int, VPartArray *, VRequestStatus *, int) { return 0; }
int VDocManipulator::PlaceFile(VDocumentRecord &, QString *, int, int, VRequestStatus *) { return 0; }
int VDocManipulator::CollectCompoundParts(const VDocumentRecord &, VPartArray &, VRequestStatus &) { return 0; }
int VDocManipulator::StartProgram(const QString &, const QString &, const QString &, const QString &, VDocumentRecord &) { return 0; }
int VDocManipulator::RunServerCommandLine(const QString &, const QString &, const QString &, VDocumentRecord &) { return 0; }
