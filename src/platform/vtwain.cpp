/*
 * Drives a scanner through the SANE library, loaded at run time. InitTwain loads the library,
 * OpenManager starts it, OpenSource opens a device, and Acquire or AcquireToFile scans; after the
 * loading, a later step opens the earlier ones itself, and closing goes the other way. TransferOne
 * reads one sheet and MakeDib turns it into a bitmap without a file header, which goes to
 * CopyImage or, through WriteBitmapFile, to a file. Events are processed during the reading, so
 * m_enabled and m_device may change in the middle of a sheet. m_status keeps the last result for
 * StatusText.
 */
#include "vtwain.h"
#include "vfilewriter.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QEvent>
#include <QFile>

#include <cerrno>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

// The scanning library's C interface, as its published standard fixes it
// (version 1): only what this client calls.
namespace {

using SaneWord = int32_t;
using SaneHandle = void *;

// The status codes this client compares or sets itself; others pass through m_status as plain
// numbers. kSaneInvalid and kSaneUnsupported also stand for failures found here, such as no source
// or a bitmap that could not be written.
enum SaneStatus : int {
    kSaneGood = 0,
    kSaneUnsupported = 1,
    kSaneCancelled = 2,
    kSaneEof = 5,
    kSaneNoDocs = 7,
    kSaneInvalid = 4,
};

// The order and types of the fields must match the library's own structure, as it hands out
// pointers to it.
struct SaneDevice
{
    const char *name;
    const char *vendor;
    const char *model;
    const char *type;
};

enum SaneFrame : int { kFrameGray = 0, kFrameRgb = 1 };

// Filled in by the library, so the layout is fixed. bytesPerLine can exceed what the pixels need,
// and lines may be -1 when the length of the sheet is not known beforehand.
struct SaneParameters
{
    SaneFrame format;
    SaneWord lastFrame;
    SaneWord bytesPerLine;
    SaneWord pixelsPerLine;
    SaneWord lines;
    SaneWord depth;
};

// The type decides how a value is read: a fixed value counts in 65536ths, so 300.0 is stored as
// 19660800.
enum SaneValueType : int { kTypeBool = 0, kTypeInt = 1, kTypeFixed = 2, kTypeString = 3 };

// constraint points to different data by constraintType: a range, a word list with its count in
// front, or a string list ended by null. size is in bytes, for strings including the terminating
// zero.
struct SaneOptionDescriptor
{
    const char *name;
    const char *title;
    const char *desc;
    SaneValueType type;
    int unit;
    SaneWord size;
    SaneWord cap;
    int constraintType;
    const void *constraint;
};

constexpr int kActionGet = 0;
constexpr int kActionSet = 1;

using AuthCallback = void (*)(const char *, char *, char *);
using InitFn = int (*)(SaneWord *, AuthCallback);
using ExitFn = void (*)();
using GetDevicesFn = int (*)(const SaneDevice ***, SaneWord);
using OpenFn = int (*)(const char *, SaneHandle *);
using CloseFn = void (*)(SaneHandle);
using OptionFn = const SaneOptionDescriptor *(*)(SaneHandle, SaneWord);
using ControlFn = int (*)(SaneHandle, SaneWord, int, void *, SaneWord *);
using ParametersFn = int (*)(SaneHandle, SaneParameters *);
using StartFn = int (*)(SaneHandle);
using ReadFn = int (*)(SaneHandle, unsigned char *, SaneWord, SaneWord *);
using CancelFn = void (*)(SaneHandle);
using StatusTextFn = const char *(*)(int);

QString &ConfiguredLibrary()
{
    static QString name = QStringLiteral("libsane.so.1");
    return name;
}

// A batch that never runs out (a flatbed delivers a page for every start)
// still ends.
constexpr int kMaxBatch = 1000;

// Bitmap headers are little-endian, so the bytes are placed one by one, whatever the host's order:
// 300 becomes 2C 01. The caller must have made room.
void PutLe16(QByteArray &bytes, qsizetype at, uint16_t value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void PutLe32(QByteArray &bytes, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

uint32_t GetLe32(const QByteArray &bytes, qsizetype at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// The high byte of a sixteen-bit sample in the host's byte order.
char HighByte(const char *sample)
{
    // Copied rather than cast, because a sample may lie at an odd address; 0x1234 gives 0x12 on
    // either kind of host.
    uint16_t value = 0;
    std::memcpy(&value, sample, sizeof value);
    return char(value >> 8);
}

// Rows as the library delivers them (top-down) into a packed bitmap.
QByteArray MakeDib(const SaneParameters &p, const QByteArray &data, int lines, int resolution)
{
    const bool rgb = p.format == kFrameRgb;
    const int bits = rgb ? 24 : (p.depth == 1 ? 1 : 8);
    const int width = p.pixelsPerLine;
    // Rows fill up to a multiple of four bytes: 101 colour pixels are 2424 bits, (2424 + 31) / 32
    // is 76, and the row takes 304 bytes for 303 used.
    const int stride = ((width * bits + 31) / 32) * 4;
    const int paletteEntries = bits == 24 ? 0 : (1 << bits);
    // 40 header bytes plus 4 for each palette entry: 40 in colour, 48 for line art, 1064 for grey.
    const qsizetype headerSize = 40 + qsizetype(paletteEntries) * 4;
    QByteArray dib(headerSize + qsizetype(stride) * lines, '\0');
    PutLe32(dib, 0, 40);
    PutLe32(dib, 4, uint32_t(width));
    PutLe32(dib, 8, uint32_t(lines));
    PutLe16(dib, 12, 1);
    PutLe16(dib, 14, uint16_t(bits));
    PutLe32(dib, 20, uint32_t(stride * lines));
    // An inch is 254 tenths of a millimetre, so 300 dpi gives 3000000 / 254 = 11811 dots per
    // metre; an unknown resolution of 0 stays 0.
    const uint32_t perMetre = uint32_t(resolution * 10000 / 254);
    PutLe32(dib, 24, perMetre);
    PutLe32(dib, 28, perMetre);
    PutLe32(dib, 32, uint32_t(paletteEntries));
    for (int i = 0; i < paletteEntries; ++i) {
        // Line art: a set bit is black.
        const int level = bits == 1 ? (i == 0 ? 255 : 0) : i;
        const qsizetype at = 40 + qsizetype(i) * 4;
        dib[at] = dib[at + 1] = dib[at + 2] = char(level);
    }
    const int bytesPerSample = p.depth == 16 ? 2 : 1;
    for (int y = 0; y < lines; ++y) {
        const char *src = data.constData() + qsizetype(y) * p.bytesPerLine;
        // A positive height means the bottom row comes first, so with 100 lines source row 0 goes
        // to row 99.
        char *dst = dib.data() + headerSize + qsizetype(lines - 1 - y) * stride;
        if (bits == 1) {
            std::memcpy(dst, src, size_t((width + 7) / 8));
        } else if (bits == 8) {
            for (int x = 0; x < width; ++x) {
                // Sixteen-bit samples come in the host's byte order: keep the high byte.
                const char *sample = src + qsizetype(x) * bytesPerSample;
                dst[x] = bytesPerSample == 2 ? HighByte(sample) : *sample;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const char *sample = src + (qsizetype(x) * 3 + c) * bytesPerSample;
                    const char value = bytesPerSample == 2 ? HighByte(sample) : *sample;
                    dst[qsizetype(x) * 3 + (2 - c)] = value; // blue, green, red
                }
            }
        }
    }
    return dib;
}

} // namespace

// The library's handle and its entry points, filled in by InitTwain. A Library kept in m_library
// is complete, so the methods call its pointers without testing them.
struct VTwain::Library
{
    void *module = nullptr;
    InitFn init = nullptr;
    ExitFn exit = nullptr;
    GetDevicesFn getDevices = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    OptionFn option = nullptr;
    ControlFn control = nullptr;
    ParametersFn parameters = nullptr;
    StartFn start = nullptr;
    ReadFn read = nullptr;
    CancelFn cancel = nullptr;
    StatusTextFn statusText = nullptr;

    bool Complete() const
    {
        return init && exit && getDevices && open && close && option && control && parameters && start && read
               && cancel && statusText;
    }
};

VTwain::VTwain(QObject *window)
{
    if (window)
        InitTwain(window);
}

VTwain::~VTwain()
{
    ReleaseTwain();
}

void VTwain::SetLibraryName(const QString &name)
{
    ConfiguredLibrary() = name;
}

QString VTwain::LibraryName()
{
    return ConfiguredLibrary();
}

bool VTwain::InitTwain(QObject *window)
{
    if (IsValidDriver())
        return true;
    if (!window)
        return false;
    m_window = window;
    // RTLD_NOW makes unresolved symbols fail here, not in the middle of a scan; RTLD_LOCAL keeps
    // the library's names out of the program's.
    void *module = dlopen(QFile::encodeName(ConfiguredLibrary()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return false;
    auto library = std::make_unique<Library>();
    library->module = module;
    const auto resolve = [module](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(module, name));
    };
    resolve(library->init, "sane_init");
    resolve(library->exit, "sane_exit");
    resolve(library->getDevices, "sane_get_devices");
    resolve(library->open, "sane_open");
    resolve(library->close, "sane_close");
    resolve(library->option, "sane_get_option_descriptor");
    resolve(library->control, "sane_control_option");
    resolve(library->parameters, "sane_get_parameters");
    resolve(library->start, "sane_start");
    resolve(library->read, "sane_read");
    resolve(library->cancel, "sane_cancel");
    resolve(library->statusText, "sane_strstatus");
    if (!library->Complete()) {
        dlclose(module); // not the library: nothing of it ran
        return false;
    }
    m_library = std::move(library);
    return true;
}

bool VTwain::IsValidDriver() const
{
    return m_library != nullptr;
}

void VTwain::ReleaseTwain()
{
    if (!m_library)
        return;
    CloseManager();
    // The module stays mapped: the library's backends keep process-wide
    // state that does not survive being unloaded and loaded again.
    m_library.reset();
}

bool VTwain::Record(int status)
{
    m_status = status;
    return status == kSaneGood;
}

QString VTwain::StatusText() const
{
    if (m_status == kSaneGood)
        return QString();
    if (!m_library)
        return QStringLiteral("Unable to load Twain Driver.");
    const char *text = m_library->statusText(m_status);
    return text ? QString::fromLocal8Bit(text) : QString::number(m_status);
}

bool VTwain::OpenManager()
{
    if (!m_library) {
        m_status = kSaneUnsupported;
        return false;
    }
    if (m_managerOpen)
        return true;
    SaneWord version = 0;
    // With a null callback the library has no way to ask for the password of a protected device.
    m_managerOpen = Record(m_library->init(&version, nullptr));
    return m_managerOpen;
}

void VTwain::CloseManager()
{
    if (!m_managerOpen)
        return;
    // The device goes first: its handle means nothing after the library's exit.
    CloseSource();
    m_library->exit();
    m_managerOpen = false;
}

QList<VScanSource> VTwain::Sources()
{
    QList<VScanSource> sources;
    if (!OpenManager())
        return sources;
    const SaneDevice **devices = nullptr;
    // The 0 asks for network devices too. The array stays the library's and ends with a null
    // pointer, so the strings are copied out below.
    if (!Record(m_library->getDevices(&devices, 0)) || !devices)
        return sources;
    for (const SaneDevice **device = devices; *device; ++device) {
        const auto text = [](const char *value) { return value ? QString::fromLocal8Bit(value) : QString(); };
        sources.append({text((*device)->name), text((*device)->vendor), text((*device)->model), text((*device)->type)});
    }
    return sources;
}

bool VTwain::SelectDefaultSource()
{
    const QList<VScanSource> sources = Sources();
    m_sourceName = sources.isEmpty() ? QString() : sources.first().name;
    return IsSourceSelected();
}

// Keeps current when it is still listed, else takes the first: with A, B and C, current B gives 1
// and current X gives 0. An empty list gives -1.
int VTwain::PickSource(const QList<VScanSource> &sources, const QString &current)
{
    for (int i = 0; i < sources.size(); ++i) {
        if (sources[i].name == current)
            return i;
    }
    return sources.isEmpty() ? -1 : 0;
}

bool VTwain::SelectSource()
{
    const QString previous = m_sourceName;
    m_sourceName.clear();
    const QList<VScanSource> sources = Sources();
    const int index = PickSource(sources, previous);
    if (index >= 0 && index < sources.size())
        m_sourceName = sources[index].name;
    return IsSourceSelected();
}

// An empty name means the source already selected, or the first one found when none is. Another
// name closes the open device first, since only one is held at a time.
bool VTwain::OpenSource(const QString &name)
{
    if (!name.isEmpty() && name != m_sourceName) {
        CloseSource();
        m_sourceName = name;
    }
    if (SourceOpen())
        return true;
    if (!OpenManager()) {
        m_openFailed = true;
        return false;
    }
    if (!IsSourceSelected())
        SelectDefaultSource();
    if (!IsSourceSelected()) {
        m_status = kSaneInvalid;
        m_openFailed = true;
        return false;
    }
    SaneHandle handle = nullptr;
    const bool opened = Record(m_library->open(QFile::encodeName(m_sourceName).constData(), &handle)) && handle;
    m_device = opened ? handle : nullptr;
    m_openFailed = !opened;
    return SourceOpen();
}

void VTwain::CloseSource()
{
    if (!m_device)
        return;
    // A scan under way is cancelled before the handle is closed; clearing m_enabled and m_device
    // then makes TransferOne stop when it gets control back.
    if (m_enabled)
        m_library->cancel(m_device);
    m_enabled = false;
    m_library->close(m_device);
    m_device = nullptr;
}

bool VTwain::SetOption(const QString &name, const QVariant &value)
{
    if (!SourceOpen())
        return false;
    const QByteArray wanted = name.toLatin1();
    // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks the
    // end.
    for (SaneWord index = 1;; ++index) {
        const SaneOptionDescriptor *option = m_library->option(m_device, index);
        if (!option)
            break;
        if (!option->name || wanted != option->name)
            continue;
        SaneWord info = 0;
        switch (option->type) {
        case kTypeBool:
        case kTypeInt: {
            SaneWord word = option->type == kTypeBool ? SaneWord(value.toBool()) : SaneWord(value.toInt());
            return Record(m_library->control(m_device, index, kActionSet, &word, &info));
        }
        case kTypeFixed: {
            // Fixed-point: 300.5 becomes 300.5 * 65536 = 19693568.
            SaneWord word = SaneWord(value.toDouble() * 65536.0);
            return Record(m_library->control(m_device, index, kActionSet, &word, &info));
        }
        case kTypeString: {
            QByteArray text = value.toString().toLocal8Bit();
            // The text must be shorter than size, so a zero still fits behind it: size 8 takes 7
            // bytes.
            if (option->size <= 0 || text.size() >= option->size) {
                m_status = kSaneInvalid;
                return false;
            }
            // Filled up to the full size, since the library may write back into the buffer up to
            // that length.
            text.resize(option->size, '\0');
            return Record(m_library->control(m_device, index, kActionSet, text.data(), &info));
        }
        default:
            m_status = kSaneUnsupported;
            return false;
        }
    }
    m_status = kSaneUnsupported;
    return false;
}

// name is a source, not an option. The source is opened if need be, and options that are missing
// or unconstrained leave their lists empty, which is still a success.
bool VTwain::OptionChoices(const QString &name, VScanOptionChoices &choices)
{
    choices = {};
    if (!OpenSource(name))
        return false;
    constexpr int kConstraintRange = 1;
    constexpr int kConstraintWordList = 2;
    constexpr int kConstraintStringList = 3;
    // Ranges are offered at the usual steps that fall inside them.
    static constexpr int kUsualResolutions[] = {75, 100, 150, 200, 300, 400, 600, 1200};
    constexpr int kMaxEntries = 64;
    for (SaneWord index = 1;; ++index) {
        const SaneOptionDescriptor *option = m_library->option(m_device, index);
        if (!option)
            break;
        if (!option->name || !option->constraint)
            continue;
        const QByteArray optionName(option->name);
        if (optionName == "resolution" && (option->type == kTypeInt || option->type == kTypeFixed)) {
            const auto dpi = [&](SaneWord word) { return option->type == kTypeFixed ? int(word / 65536) : int(word); };
            if (option->constraintType == kConstraintWordList) {
                const auto *words = static_cast<const SaneWord *>(option->constraint);
                // The first word is the count, so the values start at index 1; the count is held
                // between 0 and 64.
                const int count = qBound(0, int(words[0]), kMaxEntries);
                for (int i = 1; i <= count; ++i)
                    if (const int value = dpi(words[i]); value > 0 && !choices.resolutions.contains(value))
                        choices.resolutions.append(value);
            } else if (option->constraintType == kConstraintRange) {
                const auto *range = static_cast<const SaneWord *>(option->constraint);
                // A range of 50 to 600 offers 75 up to 600; one of 2400 to 4800 holds no usual
                // step, so its upper end 4800 is offered alone.
                const int low = dpi(range[0]);
                const int high = dpi(range[1]);
                for (const int value : kUsualResolutions)
                    if (value >= low && value <= high)
                        choices.resolutions.append(value);
                if (choices.resolutions.isEmpty() && high > 0)
                    choices.resolutions.append(high);
            }
        } else if ((optionName == "mode" || optionName == "source") && option->type == kTypeString
                   && option->constraintType == kConstraintStringList) {
            QStringList &list = optionName == "mode" ? choices.modes : choices.sources;
            const auto *texts = static_cast<const char *const *>(option->constraint);
            for (int i = 0; texts[i] && i < kMaxEntries; ++i)
                list.append(QString::fromLocal8Bit(texts[i]));
        }
    }
    return true;
}

// The base class takes each sheet. An override may answer 0 to take it, 2 to cancel the batch, or
// another value to skip it; TransferOne acts on the answer after reading the sheet.
int VTwain::ShouldTransfer(const VImageInfo &)
{
    return 0;
}

void VTwain::CopyImage(const QByteArray &, const VImageInfo &) {}

// The device must be open. Gives 0 when there is no such option or it cannot be read.
int VTwain::CurrentResolution()
{
    int resolution = 0;
    for (SaneWord index = 1;; ++index) {
        const SaneOptionDescriptor *option = m_library->option(m_device, index);
        if (!option)
            break;
        // The size test matters because the library writes size bytes into word, which holds one
        // SaneWord.
        if (option->name && std::strcmp(option->name, "resolution") == 0
            && (option->type == kTypeInt || option->type == kTypeFixed) && option->size == sizeof(SaneWord)) {
            SaneWord word = 0;
            if (m_library->control(m_device, index, kActionGet, &word, nullptr) == kSaneGood)
                resolution = option->type == kTypeFixed ? int(word / 65536) : int(word);
            break;
        }
    }
    return resolution;
}

// Reads one sheet. Gives 1 with a bitmap in image, 0 for a sheet skipped on ShouldTransfer's
// answer, -1 when the feeder is empty and -2 for a failure or cancel. The caller must have opened
// the device and set m_enabled, or the reading stops after the first chunk.
int VTwain::TransferOne(QByteArray *image, int resolution)
{
    const int started = m_library->start(m_device);
    if (started == kSaneNoDocs) {
        m_status = started;
        return -1;
    }
    if (!Record(started))
        return -2;
    SaneParameters p{};
    if (!Record(m_library->parameters(m_device, &p)))
        return -2;
    // Separate colour passes and deep samples other than 16 bits are not
    // taken: the batch ends as failed rather than with a wrong picture.
    const bool supportedDepth = (p.format == kFrameGray && (p.depth == 1 || p.depth == 8 || p.depth == 16))
                                || (p.format == kFrameRgb && (p.depth == 8 || p.depth == 16));
    if (!supportedDepth || p.pixelsPerLine <= 0 || p.bytesPerLine <= 0) {
        m_status = kSaneUnsupported;
        return -2;
    }
    VImageInfo info;
    info.width = p.pixelsPerLine;
    info.height = p.lines;
    info.bitsPerPixel = p.format == kFrameRgb ? 24 : (p.depth == 1 ? 1 : 8);
    info.resolution = resolution;
    const int answer = ShouldTransfer(info);
    QByteArray data;
    if (p.lines > 0)
        data.reserve(qsizetype(p.bytesPerLine) * p.lines);
    QByteArray chunk(64 * 1024, '\0');
    // Input is held back only while the sheet is read: a box the host raises
    // between sheets (a page that could not be kept) answers its own keys.
    m_readingSheet = true;
    const auto read = qScopeGuard([this] { m_readingSheet = false; });
    for (;;) {
        SaneWord length = 0;
        const int status = m_library->read(m_device, reinterpret_cast<unsigned char *>(chunk.data()),
                                           SaneWord(chunk.size()), &length);
        if (status == kSaneEof)
            break;
        if (!Record(status)) {
            m_library->cancel(m_device);
            return -2;
        }
        if (answer == 0 && length > 0)
            data.append(chunk.constData(), length);
        // Keep the window painting; input is held back by ProcessMessage.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The events just processed may have run CloseSource; the handle must then not be used
        // again.
        if (!m_enabled || !m_device)
            return -2;
    }
    // A cancelled batch still reads the sheet in hand to its end: libraries
    // that stop their reader thread mid-frame can leave their allocator
    // locked for good.
    if (answer == 2) {
        m_status = kSaneCancelled;
        return -2;
    }
    m_status = kSaneGood;
    if (answer != 0)
        return 0;
    // Counted from the bytes that came, not from p.lines; an incomplete last row is dropped: 1000
    // bytes at 300 a row make 3 lines.
    const int lines = int(data.size() / p.bytesPerLine);
    info.height = lines;
    *image = MakeDib(p, data, lines, info.resolution);
    return 1;
}

// Scans up to imageCount sheets, skipped ones included, and hands each taken one to CopyImage. A
// negative count means until the feeder is empty, at most kMaxBatch; 0 scans nothing and gives
// false.
bool VTwain::Acquire(int imageCount, const QString &sourceName)
{
    if (!OpenSource(sourceName))
        return false;
    const int wanted = imageCount < 0 ? kMaxBatch : imageCount;
    // Options cannot be read while the source scans.
    const int resolution = CurrentResolution();
    int transferred = 0;
    bool started = false;
    m_enabled = true;
    for (int i = 0; i < wanted && m_enabled; ++i) {
        QByteArray dib;
        const int result = TransferOne(&dib, resolution);
        if (result < 0) {
            // A feeder that ran empty after the first page ends the batch normally.
            if (result == -1 && started)
                m_status = kSaneGood;
            break;
        }
        started = true;
        if (result == 1) {
            ++transferred;
            VImageInfo info;
            // Size and depth are read back from the bitmap, so they describe what CopyImage gets:
            // a 16-bit grey sheet is announced with 8 bits per pixel.
            info.width = int(GetLe32(dib, 4));
            info.height = int(GetLe32(dib, 8));
            info.bitsPerPixel = int(uint8_t(dib[14]));
            info.resolution = int(GetLe32(dib, 24) * 254 / 10000);
            CopyImage(dib, info);
        }
    }
    // Ends the scan on the library's side; skipped when CloseSource already did so.
    if (m_device && m_enabled)
        m_library->cancel(m_device);
    m_enabled = false;
    if (transferred > 0)
        TransfersFinished();
    return started && m_status == kSaneGood;
}

// Scans a single sheet into path. m_writeError is set only when the writing failed, so 0 with a
// false result points to the source or the scan.
bool VTwain::AcquireToFile(const QString &path, const QString &sourceName)
{
    m_writeError = 0;
    if (!OpenSource(sourceName))
        return false;
    const int resolution = CurrentResolution();
    m_enabled = true;
    QByteArray dib;
    const int result = TransferOne(&dib, resolution);
    if (m_device && m_enabled)
        m_library->cancel(m_device);
    m_enabled = false;
    if (result != 1)
        return false;
    if (!WriteBitmapFile(path, dib)) {
        m_writeError = errno;
        m_status = kSaneInvalid;
        return false;
    }
    return true;
}

// True means the event is to be held back. Only keys, the mouse and shortcuts are, and only while
// a sheet is read; painting and timers go on.
bool VTwain::ProcessMessage(QEvent *event)
{
    if (!m_enabled || !m_readingSheet || !event)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

bool VTwain::WriteBitmapFile(const QString &path, const QByteArray &dib)
{
    if (dib.size() < 40)
        return false;
    const uint32_t colours = GetLe32(dib, 32);
    // Where the pixels start: 14 + 40 = 54 in colour, 62 for line art, 1078 for grey.
    const uint32_t bitsOffset = 14 + 40 + colours * 4;
    QByteArray header(14, '\0');
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header, 2, uint32_t(14 + dib.size()));
    PutLe32(header, 10, bitsOffset);
    const VWriteResult written = VFileWriter::WriteFile(path, header + dib);
    if (!written)
        errno = written.error;
    return written.Ok();
}
