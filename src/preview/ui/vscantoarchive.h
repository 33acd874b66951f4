#pragma once

#include "cmainframe.h"
#include "vdib.h"
#include "vscansettings.h"

#include <QStringList>

#include <functional>

// Scanning into new documents (F9): the scan sheet, the transfer from the
// scanner the user chose, one temporary file per page in a private folder,
// and when the scanner has delivered its last page one new document per page
// in the target folder, named from the mask, optionally queued for text
// recognition on the server.
class VScanToArchive : public CMainFrame::ScanSink
{
public:
    VScanToArchive();
    ~VScanToArchive() override;

    // Registers the command and the page sink with the main window.
    static void Install();
    static VScanToArchive *Instance();

    // The command on the main window's scanning client.
    void OnScanToArchive(CMainFrame &frame);
    void CopyImage(const QByteArray &dib, const VImageInfo &info) override;
    void TransfersFinished() override;

    VScanParams &Params() { return m_params; }
    const QStringList &ScannedFiles() const { return m_scannedFiles; }
    // The private folder the pages wait in.
    QString TempFolder();
    // The sheet; tests put their own in its place.
    using SheetRunner = std::function<int(QWidget *parent, VScanParams &params)>;
    void SetSheetRunner(SheetRunner runner) { m_sheet = std::move(runner); }
    // The resolver's clock (tests fix the date).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    VScanParams m_params;
    int m_runningNumber = 1;
    VDib m_pageBitmap;
    QStringList m_scannedFiles;
    QString m_tempFolder;
    SheetRunner m_sheet;
    std::function<QDateTime()> m_clock;
};
