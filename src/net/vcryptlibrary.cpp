/*
 * Finds libcelmask.so in a list of folders, loads it and hands each engine call on through a
 * function pointer looked up by name. Load has to succeed first: until it sets m_complete, the
 * engine calls return 0 without touching their buffers. The folder list is shared by the whole
 * process and guarded by a mutex, while the pointers and the flag belong to one object and have no
 * lock.
 */
#include "vcryptlibrary.h"

#include "vmodules.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <mutex>

namespace {

std::mutex g_foldersLock;
QStringList g_folders;

// A name the library does not export gives a null pointer, which Load relies on to spot a missing
// function. The cast checks nothing, so T has to match the exported signature.
template <typename T>
T Resolve(QLibrary &library, const char *name)
{
    return reinterpret_cast<T>(library.resolve(name));
}

} // namespace

VCryptLibrary::~VCryptLibrary()
{
    // QLibrary's own destructor leaves the library in memory, so it is unloaded here.
    Unload();
}

void VCryptLibrary::SetSearchFolders(const QStringList &folders)
{
    std::lock_guard lock(g_foldersLock);
    g_folders = folders;
}

QStringList VCryptLibrary::SearchFolders()
{
    {
        // The list is copied under the lock, so Load can walk its copy while another thread sets
        // new folders.
        std::lock_guard lock(g_foldersLock);
        if (!g_folders.isEmpty())
            return g_folders;
    }
    return VModules::DefaultFolders();
}

bool VCryptLibrary::Load()
{
    // A library that loaded but lacks a function does not stop here; it is unloaded and searched
    // for again.
    if (m_library.isLoaded() && m_complete)
        return true;
    Unload();
    m_refusal.clear();
    for (const QString &folder : SearchFolders()) {
        const QString path = folder + QStringLiteral("/libcelmask.so");
        if (!QFileInfo(path).isFile())
            continue;
        // The library sees every password: one another user could have put
        // or changed is never loaded.
        QString untrusted;
        QString told;
        if (!VModules::IsTrustedPart(path, &untrusted, &told)) {
            qWarning().noquote() << "encryption library not used:" << untrusted;
            // The first refusal is kept, even when a later folder then supplies the library and
            // Load returns true.
            if (m_refusal.isEmpty())
                m_refusal = told;
            continue;
        }
        m_library.setFileName(path);
        // A file that fails to load only moves the search on. The first one that loads ends it,
        // even if it turns out to lack a function.
        if (m_library.load())
            break;
    }
    if (!m_library.isLoaded())
        return false;
    m_encryptionInit = Resolve<CelmaskEncryptionInit>(m_library, "EncryptionInit");
    m_generatePKCkeys = Resolve<CelmaskGeneratePKCkeys>(m_library, "GeneratePKCkeys");
    m_generateSKCkey = Resolve<CelmaskGenerateSKCkey>(m_library, "GenerateSKCkey");
    m_encryptSKCkey = Resolve<CelmaskEncryptSKCkey>(m_library, "EncryptSKCkey");
    m_decryptSKCkey = Resolve<CelmaskDecryptSKCkey>(m_library, "DecryptSKCkey");
    m_encryptBlock = Resolve<CelmaskBlock>(m_library, "EncryptBlock");
    m_decryptBlock = Resolve<CelmaskBlock>(m_library, "DecryptBlock");
    m_setEncryptSKCkey = Resolve<CelmaskSetKey>(m_library, "SetEncryptSKCkey");
    m_setDecryptSKCkey = Resolve<CelmaskSetKey>(m_library, "SetDecryptSKCkey");
    // With eight of the nine found the flag stays false, and even those eight are not called.
    m_complete = m_encryptionInit && m_generatePKCkeys && m_generateSKCkey && m_encryptSKCkey && m_decryptSKCkey
        && m_encryptBlock && m_decryptBlock && m_setEncryptSKCkey && m_setDecryptSKCkey;
    return m_complete;
}

void VCryptLibrary::Unload()
{
    // The pointers lead into the library's code, so they are cleared before it goes.
    Forget();
    if (m_library.isLoaded())
        m_library.unload();
}

void VCryptLibrary::Forget()
{
    m_complete = false;
    m_encryptionInit = nullptr;
    m_generatePKCkeys = nullptr;
    m_generateSKCkey = nullptr;
    m_encryptSKCkey = nullptr;
    m_decryptSKCkey = nullptr;
    m_encryptBlock = nullptr;
    m_decryptBlock = nullptr;
    m_setEncryptSKCkey = nullptr;
    m_setDecryptSKCkey = nullptr;
}

int VCryptLibrary::EncryptionInit(char *identifier, int *version)
{
    return m_complete ? m_encryptionInit(identifier, version) : 0;
}

int VCryptLibrary::GeneratePKCkeys(unsigned char *keyPair)
{
    return m_complete ? m_generatePKCkeys(keyPair) : 0;
}

int VCryptLibrary::GenerateSKCkey(unsigned char *sessionKey)
{
    return m_complete ? m_generateSKCkey(sessionKey) : 0;
}

int VCryptLibrary::EncryptSKCkey(const unsigned char *sessionKey, unsigned char *block,
                                 const unsigned char *peerPublicKey)
{
    return m_complete ? m_encryptSKCkey(sessionKey, block, peerPublicKey) : 0;
}

int VCryptLibrary::DecryptSKCkey(const unsigned char *block, unsigned char *sessionKey,
                                 const unsigned char *privateKey)
{
    return m_complete ? m_decryptSKCkey(block, sessionKey, privateKey) : 0;
}

int VCryptLibrary::EncryptBlock(const unsigned char *in, unsigned char *out, int count)
{
    return m_complete ? m_encryptBlock(in, out, count) : 0;
}

int VCryptLibrary::DecryptBlock(const unsigned char *in, unsigned char *out, int count)
{
    return m_complete ? m_decryptBlock(in, out, count) : 0;
}

int VCryptLibrary::SetEncryptSKCkey(const unsigned char *sessionKey)
{
    return m_complete ? m_setEncryptSKCkey(sessionKey) : 0;
}

int VCryptLibrary::SetDecryptSKCkey(const unsigned char *sessionKey)
{
    return m_complete ? m_setDecryptSKCkey(sessionKey) : 0;
}
