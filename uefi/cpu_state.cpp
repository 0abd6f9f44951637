// Until the processor-state record exists, every processor is accepted and
// nothing is recorded.
#include "cpu_state.h"

EFI_STATUS check_cpu_entry()
{
	return EFI_SUCCESS;
}

void record_cpu_handoff() {}
