// cache_op_entry_for(midr): the table walk of dispatch_cache_op for a given
// ID value, callable from C++ (AAPCS). Returns the matching entry.
	.syntax unified
	.arm
	.text
	.global cache_op_entry_for
	.type cache_op_entry_for, %function
cache_op_entry_for:
	push	{r4, r9, r10, r11, lr}
	mov	r9, r0
	adr	r11, 1f
	b	cache_op_find
1:	mov	r0, r12
	pop	{r4, r9, r10, r11, pc}
	.size cache_op_entry_for, . - cache_op_entry_for
