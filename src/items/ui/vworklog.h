#pragma once

#include "vurl.h"

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// What the work-log viewer is given: the object, the user (the empty
// reference for any user) and the query settings of the work-log window.
struct VWorkLogQuery
{
    VURL object;
    VURL user;
    int32_t userId = 0;
    int32_t period = 10;
    int32_t detailLevel = 2;
    int32_t operation = 0;
};

// The administration views register the work-log viewer here.
using VWorkLogViewer = std::function<void(const VWorkLogQuery &query, QWidget *parent)>;
void SetWorkLogViewer(VWorkLogViewer viewer);

// Opens the work log of a document, folder or user (user id 0: any user),
// with the period, detail and operation the user last chose.
void ShowWorkLog(const VURL &object, int32_t userId, QWidget *parent);
