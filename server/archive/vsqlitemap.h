#pragma once

#include <atomic>
#include <cstdint>

// The name of the file layer every archive connection opens its database
// with: the operating system's own, except that the pages of a database
// file are read from one mapping of the file shared by all connections of
// the process.
//
// The library's own memory-mapped reading maps the file once per
// connection, and drops the whole mapping whenever another connection has
// written: with a connection per client each of them faults the same pages
// in again and again, and every drop stops all threads of the server while
// the mapping goes. Reading with a system call and a copy per page instead
// costs a request more than the rest of its work. The shared mapping is
// faulted in once, grows with the file, and is unmapped when the last
// connection to the file closes.
//
// Registered on first use; null when it could not be (the operating
// system's layer is used as it is).
const char *VSqliteSharedMapVfs();

// Keeps a database file's shared mapping while it lives, even when no
// connection has the file open: a server that keeps its archive's mapping
// for as long as it runs neither faults every page in anew nor unmaps the
// file under all its threads whenever its last client leaves. Made once a
// connection has opened the file (the library is set up by then); does
// nothing when the file cannot be opened.
class VSqliteSharedMapKeep
{
public:
    explicit VSqliteSharedMapKeep(const char *path);
    ~VSqliteSharedMapKeep();
    VSqliteSharedMapKeep(const VSqliteSharedMapKeep &) = delete;
    VSqliteSharedMapKeep &operator=(const VSqliteSharedMapKeep &) = delete;

    // Maps the file as far as it reaches now (within the most a mapping
    // covers) and has its pages entered into the process's page tables, a
    // few megabytes at a time, reading from the disk those not cached, until
    // done or stop is set. Pages a connection touches first otherwise each
    // cost a fault, and a freshly started server's first long list paid for
    // all of them. Nothing happens where the system cannot populate a
    // mapping without touching it (a page past a file cut short meanwhile
    // would end the process).
    void Populate(const std::atomic<bool> &stop);

private:
    void *m_file = nullptr;
};

// How many mappings of database files the process holds now (for tests):
// one per open database file, plus those kept after the file outgrew them.
int VSqliteSharedMappings();

// The most a new mapping reaches past the file's end (1 GB unless set): a
// test sets 0 to have every growth of the file mapped anew.
void VSqliteSetSharedMapHeadroom(int64_t bytes);
