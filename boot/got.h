// Access to the image's address table `got`: ten words that hold the
// addresses of the decompressor's variables, the payload and boot_halt.
// The start-up code moves each word by the load offset once; code that
// runs after that reaches those objects through these words only.
#pragma once

#include <stdint.h>

#include "layout.h"

extern "C" {
// Defined at the start of .data; hidden so that its own address is taken
// PC-relatively.
extern uint32_t got[GOT_WORDS] __attribute__((visibility("hidden")));
}

// The object whose address got word `index` holds.
template <typename T>
inline T &got_object(uint32_t index)
{
	return *reinterpret_cast<T *>(static_cast<uintptr_t>(got[index]));
}

// The address held in got word `index`.
inline uintptr_t got_address(uint32_t index)
{
	return static_cast<uintptr_t>(got[index]);
}
