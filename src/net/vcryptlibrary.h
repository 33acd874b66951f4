#pragma once

#include "celmask/celmask.h"
#include "vcryptengine.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

// The encryption library libcelmask.so, loaded at run time and driven through
// its nine exported functions. Its keys are process-wide: every object of
// this class reaches the same library state.
//
// The library is looked for, in order, in the folders set by
// SetSearchFolders, else in the folder of the running executable and in
// "../lib/tessivo" beside it (the installed layout). Never on the system's
// library path: only our own copy may see the session keys.
class VCryptLibrary : public VCryptEngine
{
public:
    VCryptLibrary() = default;
    ~VCryptLibrary() override;
    VCryptLibrary(const VCryptLibrary &) = delete;
    VCryptLibrary &operator=(const VCryptLibrary &) = delete;

    // Loads the library (again) and looks up the nine functions; false when it
    // is not found or lacks one of them (it then stays loaded until Unload).
    bool Load();
    bool IsComplete() const { return m_complete; }
    void Unload();
    // Why the last Load passed over a library that was there (another user
    // could have changed it), in the user's words; empty when none was.
    QString Refusal() const { return m_refusal; }

    // Replaces the default search folders for the whole process (tests,
    // programs with their own layout); an empty list restores the default.
    static void SetSearchFolders(const QStringList &folders);
    static QStringList SearchFolders();

    int EncryptionInit(char *identifier, int *version) override;
    int GeneratePKCkeys(unsigned char *keyPair) override;
    int GenerateSKCkey(unsigned char *sessionKey) override;
    int EncryptSKCkey(const unsigned char *sessionKey, unsigned char *block,
                      const unsigned char *peerPublicKey) override;
    int DecryptSKCkey(const unsigned char *block, unsigned char *sessionKey,
                      const unsigned char *privateKey) override;
    int EncryptBlock(const unsigned char *in, unsigned char *out, int count) override;
    int DecryptBlock(const unsigned char *in, unsigned char *out, int count) override;
    int SetEncryptSKCkey(const unsigned char *sessionKey) override;
    int SetDecryptSKCkey(const unsigned char *sessionKey) override;

private:
    void Forget();

    QLibrary m_library;
    QString m_refusal;
    bool m_complete = false;
    CelmaskEncryptionInit m_encryptionInit = nullptr;
    CelmaskGeneratePKCkeys m_generatePKCkeys = nullptr;
    CelmaskGenerateSKCkey m_generateSKCkey = nullptr;
    CelmaskEncryptSKCkey m_encryptSKCkey = nullptr;
    CelmaskDecryptSKCkey m_decryptSKCkey = nullptr;
    CelmaskBlock m_encryptBlock = nullptr;
    CelmaskBlock m_decryptBlock = nullptr;
    CelmaskSetKey m_setEncryptSKCkey = nullptr;
    CelmaskSetKey m_setDecryptSKCkey = nullptr;
};
