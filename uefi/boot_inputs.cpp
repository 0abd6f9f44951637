// Until the TPM event log is copied, the firmware is taken to offer none.
#include "boot_inputs.h"

void install_event_log() {}
