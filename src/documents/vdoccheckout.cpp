// Taking a document for editing, releasing it, ending the edit.
#include "vdocmanipulator.h"

int VDocManipulator::CheckOut(VDocumentRecord &, VRequestStatus &, VPartArray *, int) { return 0; }
int VDocManipulator::CheckOutOne(VDocumentRecord &, VRequestStatus &) { return 0; }
int VDocManipulator::CheckIn(VDocumentRecord &, VRequestStatus &, int, int, VPartArray *) { return 0; }
int VDocManipulator::CheckInOne(VDocumentRecord &, VRequestStatus &, int, int) { return 0; }
int VDocManipulator::EndEdit(VDocumentRecord &, VRequestStatus &) { return 0; }
void VDocManipulator::RefreshDocumentRecord(VDocumentRecord &, VRequestStatus &) {}
