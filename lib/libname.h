// Link names of the shared string, memory and division routines.
//
// In the image these are the C-library names that the compiler, libfdt and
// the decoder call. Host tests link the same code next to the C library, so
// there each routine carries the prefix "omrek_" and is compared with the
// C library's own.
#pragma once

#ifdef OMREK_LIB_PREFIXED
#define LIB_NAME(name) omrek_##name
#else
#define LIB_NAME(name) name
#endif
