// Waiting for a key on the console input, with a time limit.
#pragma once

#include "proto/efi_simple_text_in.h"

// Ten seconds: the mode list's wait for a key, and the pause after a wait
// that failed.
constexpr uint32_t KEY_WAIT_US = 10000000;

// Waits up to timeout_us microseconds for a key on fw_systab's ConIn and
// reads it into *key. EFI_SUCCESS with the key; EFI_TIMEOUT when the time
// ran out first; EFI_UNSUPPORTED without console input; otherwise the
// failing firmware call's status. The timer event exists only during the
// call.
[[nodiscard]] EFI_STATUS fw_key_wait(uint32_t timeout_us, EFI_INPUT_KEY *key);
