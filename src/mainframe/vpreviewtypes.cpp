/*
 * Chooses preview viewers by file name alone, without opening the file. Accepts asks the test
 * registered for a kind and falls back to the built-in rule, which reads the extension lists of
 * the settings. A registered test replaces that rule entirely instead of adding to it. Viewer
 * factories have no fallback, and Clear returns everything to the built-in state.
 */
#include "vpreviewtypes.h"

#include "vclientsettings.h"
#include "vhooks.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

struct Registry
{
    QHash<int, VPreviewTypes::FileTest> tests;
    VPreviewTypes::FileTest office;
    QHash<int, VPreviewTypes::ViewerFactory> factories;
};

VHookSlot<Registry> &Instance()
{
    static VHookSlot<Registry> slot;
    return slot;
}

QString Suffix(const QString &fileName)
{
    // Only the last extension counts, in lower case: "Report.TAR.GZ" gives ".gz", and a name
    // without a dot gives an empty string.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// Extension lists of the settings: ".a;.b" or "a b", either way.
bool InList(const QString &list, const QString &suffix)
{
    if (suffix.isEmpty())
        return false;
    // ".BMP; gif" becomes ".bmp" and "gif", and the loop adds the missing dot. Whole items are
    // compared, so ".htm" does not take ".html".
    const QStringList items = list.toLower().split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    for (QString item : items) {
        if (!item.startsWith(QLatin1Char('.')))
            item.prepend(QLatin1Char('.'));
        if (item == suffix)
            return true;
    }
    return false;
}

bool DefaultTest(int kind, const QString &fileName)
{
    const QString suffix = Suffix(fileName);
    const VClientSettings *settings = VClientSettings::Instance();
    switch (kind) {
    case kPreviewRichText: {
        // Without settings both switches count as on. With settings, a switch that is off does not
        // exclude its extensions: ".txt" is still accepted when m_ViewExt_RichView lists it.
        const bool text = !settings || settings->m_Show3dEye_TextFilesIn_RichEditView;
        const bool rtf = !settings || settings->m_Show3dEye_RtfFilesIn_RichEditView;
        if (text && (suffix == QLatin1String(".txt") || suffix == QLatin1String(".log")))
            return true;
        if (rtf && suffix == QLatin1String(".rtf"))
            return true;
        return settings && InList(settings->m_ViewExt_RichView, suffix);
    }
    case kPreviewHtml:
        return settings && InList(settings->m_ViewExt_HtmlView, suffix);
    case kPreviewBitmap:
        return settings && InList(settings->m_ViewExt_DibView, suffix);
    case kPreviewPcx:
        return settings && InList(settings->m_ViewExt_PCXView, suffix);
    // Other kinds, such as kPreviewOrderForm, accept files only through a registered test.
    default:
        return false;
    }
}

} // namespace

void VPreviewTypes::SetFileTest(int kind, FileTest test)
{
    Instance().Update([&](Registry &registry) { registry.tests.insert(kind, std::move(test)); });
}

void VPreviewTypes::SetOfficeTest(FileTest test)
{
    Instance().Update([&](Registry &registry) { registry.office = std::move(test); });
}

bool VPreviewTypes::Accepts(int kind, const QString &fileName)
{
    // An empty function, whether never set or set on purpose, selects the built-in rule.
    const FileTest test = Instance().Get().tests.value(kind);
    return test ? test(fileName) : DefaultTest(kind, fileName);
}

bool VPreviewTypes::IsOfficeFileForHtmlView(const QString &fileName)
{
    // Until an office test is registered no file counts as one.
    const FileTest test = Instance().Get().office;
    return test && test(fileName);
}

void VPreviewTypes::SetViewerFactory(int kind, ViewerFactory factory)
{
    Instance().Update([&](Registry &registry) { registry.factories.insert(kind, std::move(factory)); });
}

VPreviewTypes::ViewerFactory VPreviewTypes::Factory(int kind)
{
    // The result is empty when no viewer is registered for the kind, so test it before calling.
    return Instance().Get().factories.value(kind);
}

void VPreviewTypes::Clear()
{
    Instance().Set(Registry());
}
