// A library by the encryption library's name that lacks most of its entry
// points: the transports must treat it as missing.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int EncryptionInit(char *identifier, int *version)
{
    std::strcpy(identifier, "CMSK X25519 AES-128-CTR");
    *version = 1;
    return 1;
}

extern "C" __attribute__((visibility("default"))) int GeneratePKCkeys(unsigned char *)
{
    return 1;
}
