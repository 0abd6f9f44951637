/*
 * Sends text, a command-line request and the exit reason to the semihosting host, with each
 * function ending in the one trap in call().
 */
#include "semihost.h"

namespace {

constexpr uint32_t SYS_WRITE0 = 0x04;
constexpr uint32_t SYS_GET_CMDLINE = 0x15;
constexpr uint32_t SYS_EXIT = 0x18;
constexpr uint32_t EXIT_PASS = 0x20026;  // ADP_Stopped_ApplicationExit
constexpr uint32_t EXIT_FAIL = 0x20024;  // ADP_Stopped_RunTimeErrorUnknown

uint32_t call(uint32_t op, uint32_t arg)
{
	register uint32_t r0 asm("r0") = op;
	register uint32_t r1 asm("r1") = arg;
	// r0 carries the operation in and the result out. lr is clobbered because an SVC taken in SVC
	// mode overwrites it.
	asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory", "lr");
	return r0;
}

}  // namespace

void sh_write(const char *text)
{
	(void)call(SYS_WRITE0, reinterpret_cast<uintptr_t>(text));
}

void sh_write_hex(uint32_t value)
{
	char text[11] = "0x";
	for (int i = 0; i < 8; ++i) {
		// Highest nibble first: i = 0 shifts by 28, i = 7 by 0.
		uint32_t nibble = (value >> (28 - 4 * i)) & 0xF;
		text[2 + i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
	}
	text[10] = 0;
	sh_write(text);
}

bool sh_cmdline(char *buf, uint32_t size)
{
	volatile uint32_t block[2] = {reinterpret_cast<uintptr_t>(buf), size};
	return call(SYS_GET_CMDLINE, reinterpret_cast<uintptr_t>(block)) == 0;
}

void sh_exit(bool pass)
{
	// In A32 state the reason travels in r1 itself.
	(void)call(SYS_EXIT, pass ? EXIT_PASS : EXIT_FAIL);
	for (;;) {
	}
}
