// Registers the program's messages as a second copy of the client would and
// prints two of the ids, for the test that compares them across processes.

#include "vclientmessages.h"

#include <cstdio>

int main()
{
    RegisterClientMessages();
    std::printf("IDS %u %u\n", unsigned(RWM_TEST), unsigned(RWM_CLIENT2CLIENT_ACTIVATE_FIRST_INSTANCE));
    return 0;
}
