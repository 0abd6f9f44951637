#include "halt.h"

extern "C" void emit_message(const char *text)
{
	// No output device: reading the text is all there is to do.
	const volatile char *p = text;
	while (*p != '\0')
		++p;
}

extern "C" void boot_halt(const char *message)
{
	emit_message("\n\n");
	emit_message(message);
	emit_message("\n\n -- System halted");
	for (;;)
		asm volatile("");
}

extern "C" void on_divide_by_zero(void)
{
	boot_halt("Attempting division by 0!");
}

extern "C" void on_buffer_overflow(const char *routine)
{
	(void)routine;
	boot_halt("detected buffer overflow");
}

extern "C" void stack_guard_failed(void)
{
	boot_halt("stack-protector: Kernel stack is corrupted\n");
}
