// Zeroing of secrets in memory that is handed back right afterwards.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes n zero bytes at p through volatile stores, so the compiler keeps
// them even when nothing reads the memory again (a free follows).
void wipe_bytes(void *p, size_t n);

#ifdef __cplusplus
}
#endif
