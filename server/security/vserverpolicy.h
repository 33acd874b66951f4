#pragma once

#include <cstdint>

// What the server allows its clients: how long they may take, how many
// connections one address may hold, how fast logins may be guessed, how much
// disk the uploads may fill. The defaults suit a production server; tests
// shorten them.
struct VServerPolicy
{
    // The connection descriptor and key exchange must be done within this.
    int handshakeMs = 10000;
    // A connection with no request under way is closed after this; the
    // client reconnects on its own when it needs the server again.
    int idleMs = 30 * 60 * 1000;
    // A connection must have logged in this long after its descriptor
    // exchange, whatever it asks meanwhile; the client logs in right after
    // connecting.
    int loginMs = 30000;
    // A whole request, and every block of a transfer, must arrive within
    // this however slowly it trickles.
    int requestMs = 120000;

    // Connections one address may hold, and of those how many not logged in.
    // The local socket counts as one address.
    int maxPerAddress = 64;
    int maxUnauthenticatedPerAddress = 16;

    // Login throttling: failures of one address on one account before each
    // further attempt from there has to wait, the first wait (doubling with
    // each failure up to maxDelayMs), and the failures after which that
    // address is locked out of the account for lockoutMs. The failures of
    // all addresses on an account hold its logins back the same way, but
    // never longer than maxAccountDelayMs and without a lock-out. A success
    // clears its address's count and the account's.
    int freeFailures = 3;
    int firstDelayMs = 1000;
    int maxDelayMs = 30000;
    int lockoutFailures = 10;
    int lockoutMs = 60000;
    int maxAccountDelayMs = 5000;

    // Free space an upload must leave on the disk of the data folder: the
    // larger of reserveBytes and reservePercent of the disk.
    int64_t reserveBytes = int64_t(1) << 30;
    int reservePercent = 5;
    // Bytes of content one user may own; 0 for no limit.
    int64_t userQuotaBytes = 0;

    // Whether users who are not administrators may set server constants
    // (the external command interface's SetValue needs it).
    bool usersSetConstants = false;
};
