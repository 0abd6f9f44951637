// Definitions of the shared stub state, all in initialised data.

#include "stub_settings.h"

STUB_DATA EFI_SYSTEM_TABLE *fw_systab = nullptr;
STUB_DATA stub_option_set stub_options = STUB_OPTIONS_INITIAL;
STUB_DATA uint64_t rt_virt_base = RT_VIRT_BASE_INITIAL;
STUB_DATA uint8_t rt_identity_map = 0;
