/*
 * Runs the UEFI entry so that a hand-over, which does not return to its caller, still ends in
 * run_entry: uefi_handoff stores its arguments in handoff, then jumps back.
 */
#include "entry_support.h"

#include <csetjmp>

#include "entry.h"
#include "fdt_guard.h"
#include "handover.h"
#include "size_word.h"

namespace entry_support {

handoff_call handoff;
uint32_t size_word = DEFAULT_SIZE_WORD;

namespace {

std::jmp_buf back;

}  // namespace

void reset()
{
	handoff = {};
	size_word = DEFAULT_SIZE_WORD;
}

bool run_entry(fakefw::fake_firmware &fw, EFI_STATUS *status)
{
	if (setjmp(back) != 0)
		return true;
	*status = uefi_image_entry(fw.image_handle(), fw.systab());
	return false;
}

}  // namespace entry_support

extern "C" void fdt_guard_bind(void) {}

extern "C" uint32_t payload_size_word(void)
{
	return entry_support::size_word;
}

extern "C" void uefi_handoff(uint32_t dest, uint32_t fdt, uint32_t fdt_size)
{
	entry_support::handoff = {true, dest, fdt, fdt_size};
	// Valid only while run_entry is active, since its frame holds the setjmp.
	std::longjmp(entry_support::back, 1);
}
