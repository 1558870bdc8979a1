/* Stand-ins for the few Windows 3.x services the At Work provider relies on: global atoms, shared
 * global memory blocks and the current task. One table per process (this small shared library), so
 * the provider and the program that plays At Work see the same atoms and blocks. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WIN16_API __attribute__((visibility("default")))

/* Atoms: a name (at most 255 bytes) under a number from 0xC000 on, counted per add; 0 = failure. */
WIN16_API uint16_t GlobalAddAtom(const char* name);
/* Copies the name (cut to size - 1, NUL-terminated); returns its length, 0 for an unknown atom. */
WIN16_API uint16_t GlobalGetAtomName(uint16_t atom, char* buffer, int size);
/* Drops one count; the atom goes when none is left. Returns 0. */
WIN16_API uint16_t GlobalDeleteAtom(uint16_t atom);

/* Shared memory: a zero-filled block of size bytes under a handle (0 = failure). */
WIN16_API uint16_t GlobalAlloc(uint32_t size);
WIN16_API void* GlobalLock(uint16_t handle);   /* null for an unknown handle */
WIN16_API uint32_t GlobalSize(uint16_t handle); /* 0 for an unknown handle */
WIN16_API uint16_t GlobalFree(uint16_t handle); /* 0 when freed, the handle when unknown */

/* The calling task: what the host set for the calling thread, 1 when it set nothing. */
WIN16_API uint16_t GetCurrentTask(void);
WIN16_API void Win16SetCurrentTask(uint16_t task);

#ifdef __cplusplus
}
#endif
