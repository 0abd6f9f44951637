/*
 * Puts the fake registers and cpu_state_ptr back to one known start state.
 */
#include "fake_cpu.h"

#include "cpu_state.h"

fake_cpu_reg_set fake_cpu_regs;

namespace fakefw {

void reset_cpu_state()
{
	fake_cpu_regs = {{CPSR_SVC, 0}, {SCTLR_AAVMF, 0}, {0, 0}, {ID_MMFR0_A15, 0}};
	cpu_state_ptr = nullptr;
}

}  // namespace fakefw
