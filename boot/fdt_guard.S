// Binds the GOT slot through which the prebuilt libfdt objects read
// __stack_chk_guard. The linker fills that slot with the guard's link-time
// address; at any other load address it must hold the run-time address
// before libfdt runs: on the boot-loader road before the RAM-start search,
// on the UEFI road as the stub's first action. The slot is the only word of
// the compiler's GOT (the image check allows no other).
//
// In: nothing. Out: nothing. Clobbers r0, r1. No stack.

	.syntax unified
	.arm
	.section .text.fdt_guard, "ax", %progbits

	.global fdt_guard_bind
	.hidden fdt_guard_bind
	.type fdt_guard_bind, %function
fdt_guard_bind:
	ldr	r0, .Lgot_base
.Lgot_pc:
	add	r0, pc, r0			// run address of the GOT
	ldr	r1, .Lguard_slot
	add	r0, r0, r1			// run address of the guard's slot
	ldr	r1, .Lguard
.Lguard_pc:
	add	r1, pc, r1			// run address of the guard
	str	r1, [r0]
	bx	lr

	.balign 4
.Lgot_base:	.word	_GLOBAL_OFFSET_TABLE_ - (.Lgot_pc + 8)
.Lguard_slot:	.word	__stack_chk_guard(GOT)
.Lguard:	.word	__stack_chk_guard - (.Lguard_pc + 8)
	.size fdt_guard_bind, . - fdt_guard_bind
