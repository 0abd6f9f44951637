// The processor behind the stub's register reads in host tests
// (cpu_regs.h): tests set fake_cpu_regs to the state they want and read
// back how often each register was read.
//
// Every fake_firmware starts from the processor as AAVMF32 starts an EFI
// application on a Cortex-A15: SVC mode with IRQ and FIQ masked, MMU on,
// long descriptors supported; and with no processor-state record yet.
#pragma once

#include <cstdint>

#include "cpu_regs.h"

namespace fakefw {

constexpr uint32_t CPSR_SVC = 0x600001D3;
constexpr uint32_t CPSR_HYP = 0x600001DA;
constexpr uint32_t CPSR_SYS = 0x600001DF;
constexpr uint32_t SCTLR_AAVMF = 0x00C5187D;   // measured under AAVMF32
constexpr uint32_t HSCTLR_UBOOT = 0x00001005;  // measured under U-Boot in HYP mode
constexpr uint32_t ID_MMFR0_A15 = 0x10201105;  // VMSA 5

// Sets the registers above (HSCTLR 0), clears the read counts and
// cpu_state_ptr.
void reset_cpu_state();

}  // namespace fakefw
