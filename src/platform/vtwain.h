#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QEvent;
class QObject;

// A scanner as the scanning library lists it.
struct VScanSource
{
    QString name; // the device name the library opens
    QString vendor;
    QString model;
    QString type;
};

// The values a source offers for the options the scanning dialog sets, in
// the source's own order and spelling; a list the source does not give
// stays empty.
struct VScanOptionChoices
{
    QList<int> resolutions; // dots per inch
    QStringList modes;      // "Color", "Gray", "Lineart", ...
    QStringList sources;    // "Flatbed", "Automatic Document Feeder", ...
};

// What the source tells about the next image before it is transferred.
struct VImageInfo
{
    int width = 0;        // pixels per line
    int height = 0;       // lines; -1 while the source does not know yet
    int bitsPerPixel = 0; // 1, 8 or 24
    int resolution = 0;   // dots per inch, 0 when the source has none
};

// The program's client of the scanning library (SANE, loaded at run time,
// so a machine without it runs the program with scanning off). It opens the
// library's device manager, opens a source (a scanner), runs a batch of
// transfers, and hands each image to the host as a packed device-independent
// bitmap (header, palette, bottom-up rows padded to four bytes). What to do
// with each image and when a batch is over is the host's, through the
// virtual operations. The main window is a host.
class VTwain
{
public:
    // With a window: InitTwain at once.
    explicit VTwain(QObject *window = nullptr);
    virtual ~VTwain();
    VTwain(const VTwain &) = delete;
    VTwain &operator=(const VTwain &) = delete;

    // Loads the library for the window; true when usable. The device
    // manager opens on first use, since it may probe the machine's buses.
    bool InitTwain(QObject *window);
    // The library and every entry the client calls are present.
    bool IsValidDriver() const;
    // Closes source and manager and unloads the library.
    void ReleaseTwain();

    // The library the client loads (a file name or path); tests point it
    // elsewhere. Takes effect at the next InitTwain.
    static void SetLibraryName(const QString &name);
    static QString LibraryName();

    bool DSMOpen() const { return IsValidDriver() && m_managerOpen; }
    bool SourceOpen() const { return DSMOpen() && m_device != nullptr; }
    bool IsSourceSelected() const { return !m_sourceName.isEmpty(); }
    bool IsSourceEnabled() const { return m_enabled; }
    const QString &SelectedSource() const { return m_sourceName; }
    // The library's status of the last call (0 success) and its text.
    int GetStatus() const { return m_status; }
    QString StatusText() const;
    // The last OpenSource failed; the host reads and clears it.
    bool OpenFailed() const { return m_openFailed; }
    void ClearOpenFailed() { m_openFailed = false; }

    // The sources the library finds (opens the manager when needed).
    QList<VScanSource> Sources();
    // The first source becomes the selected one.
    bool SelectDefaultSource();
    // Lets the host pick among the sources (PickSource); true when one is selected.
    virtual bool SelectSource();
    // Opens the named source, or the selected one, or the default one.
    virtual bool OpenSource(const QString &name = QString());
    void CloseSource();
    // Sets an option of the open source by its name ("resolution", "mode",
    // "source", ...): a number, a flag or a text as the option takes it.
    bool SetOption(const QString &name, const QVariant &value);
    // Opens the named source and reads what its options offer; false when
    // it cannot be opened.
    virtual bool OptionChoices(const QString &name, VScanOptionChoices &choices);

    // Runs a batch: up to imageCount images (-1: until the source has no
    // more documents), each offered to ShouldTransfer and handed to
    // CopyImage; TransfersFinished ends a batch that transferred any.
    // Opens the source when needed; false when nothing could be started.
    bool Acquire(int imageCount, const QString &sourceName = QString());
    // One image into a bitmap file; false with the status on failure. A
    // file that could not be written leaves the old one as it was, and
    // WriteError() tells why.
    bool AcquireToFile(const QString &path, const QString &sourceName = QString());
    int WriteError() const { return m_writeError; }

    // Every event of the host's thread is offered here first: while a sheet
    // is read, user input belongs to the scan and is consumed; at any other
    // time (also between the sheets of a batch) nothing is taken.
    bool ProcessMessage(QEvent *event);

    // Writes a packed bitmap as a ".bmp" file; false with errno on failure
    // (the old file stays whole).
    static bool WriteBitmapFile(const QString &path, const QByteArray &dib);

protected:
    // The source the host picks from the list (index), -1 for none. By
    // default the one selected before, else the first.
    virtual int PickSource(const QList<VScanSource> &sources, const QString &current);
    // 0 transfer the image, 1 skip it, 2 cancel the rest of the batch.
    virtual int ShouldTransfer(const VImageInfo &info);
    // One image, as a packed bitmap; the host copies what it keeps.
    virtual void CopyImage(const QByteArray &dib, const VImageInfo &info);
    // The batch is over.
    virtual void TransfersFinished() {}

private:
    struct Library;
    bool OpenManager();
    void CloseManager();
    bool Record(int status);
    // One image of the batch: 1 transferred, 0 skipped, -1 no more
    // documents, -2 failed or cancelled.
    int TransferOne(QByteArray *image, int resolution);
    // The source's resolution in dots per inch, 0 when it has none.
    int CurrentResolution();

    std::unique_ptr<Library> m_library;
    QObject *m_window = nullptr;
    void *m_device = nullptr;
    QString m_sourceName;
    int m_status = 0;
    int m_writeError = 0;
    bool m_managerOpen = false;
    bool m_enabled = false;
    bool m_readingSheet = false;
    bool m_openFailed = false;
};
