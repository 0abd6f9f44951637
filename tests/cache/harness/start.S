// Vectors and reset code of the cache harness. Any exception other than
// reset reports where it came from and ends the run as a failure.
	.syntax unified
	.arch armv4
	.arm
	.section .text.vectors, "ax", %progbits
	.global _start
_start:
	b	reset
	b	on_undef
	b	on_svc
	b	on_pabort
	b	on_dabort
	b	on_other
	b	on_irq
	b	on_other

reset:
	mov	r0, #0xD3			// SVC, IRQ and FIQ masked
	msr	cpsr_c, r0
	ldr	sp, =__svc_stack_top
	mov	r0, #0xDB			// undefined-instruction mode
	msr	cpsr_c, r0
	ldr	sp, =__exc_stack_top
	mov	r0, #0xD7			// abort mode
	msr	cpsr_c, r0
	ldr	sp, =__exc_stack_top
	mov	r0, #0xD3
	msr	cpsr_c, r0
	bl	harness_main
1:	b	1b

	.macro trap kind, back
	sub	r1, lr, #\back
	mov	r0, #\kind
	bl	harness_trap
	.endm
on_undef:	trap 1, 4
on_svc:		trap 2, 4
on_pabort:	trap 3, 4
on_dabort:	trap 4, 8
on_irq:		trap 5, 4
on_other:	trap 6, 4
	.ltorg
