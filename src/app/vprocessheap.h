#pragma once

// How the client's heap hands memory back to the system. Each document the
// preview shows is built in tens of megabytes that are freed again when the
// next one is chosen; the C library's thresholds start low, so at first every
// such buffer is mapped afresh, copied as it grows and given back on release,
// and the next document pays the kernel for the same pages again.
namespace VProcessHeap {

// From now on, blocks up to 32 MiB come from the heap and up to 64 MiB of
// freed memory at its top stays with the process for the next document:
// the limits the C library itself would reach after the first large
// document, set from the start. Does nothing where the library has no such
// settings.
void KeepFreedMemoryForReuse();

} // namespace VProcessHeap
