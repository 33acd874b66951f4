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
    // A whole request, and every block of a transfer, must arrive within
    // this however slowly it trickles.
    int requestMs = 120000;

    // Connections one address may hold, and of those how many not logged in.
    // The local socket counts as one address.
    int maxPerAddress = 64;
    int maxUnauthenticatedPerAddress = 16;

    // Login throttling: failures from one address (or for one account)
    // before each further attempt has to wait, the first wait (doubling with
    // each failure up to maxDelayMs), and the failures after which the
    // account is locked for lockoutMs. A success clears its account and
    // address.
    int freeFailures = 3;
    int firstDelayMs = 1000;
    int maxDelayMs = 30000;
    int lockoutFailures = 10;
    int lockoutMs = 60000;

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
