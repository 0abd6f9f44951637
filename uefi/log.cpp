// Level filtering, the prefix and the truncation note of log_printf.

#include "log.h"

#include <stdarg.h>

#include "console.h"
#include "fmt.h"
#include "stub_settings.h"

namespace {

constexpr uint32_t LOG_BUFFER_SIZE = 256;

}  // namespace

int log_printf(const char *fmt, ...)
{
	const int32_t level = stub_options.opt_log_level;
	const char mark = LVL_MARK[0];
	const char *text = fmt;

	if (fmt[0] == mark && fmt[1] >= '0' && fmt[1] <= '7') {
		// The comparison is strict: an LVL_ERROR message, '3', appears from opt_log_level 4
		// upwards.
		if (!(fmt[1] - '0' < level))
			return 0;
		con_write_utf8("EFI stub: ");
		text = fmt + 2;
	} else if (fmt[0] == mark && fmt[1] == LVL_CONT[0]) {
		if (level < 0)
			return 0;
		text = fmt + 2;
	} else if (level < 0) {
		return 0;
	}

	char buf[LOG_BUFFER_SIZE];
	va_list ap;
	va_start(ap, fmt);
	const int r = LIB_NAME(vsnprintf)(buf, LOG_BUFFER_SIZE, text, ap);
	va_end(ap);
	con_write_utf8(buf);

	// r counts the whole formatted text without its NUL: 255 still fits the buffer, 256 was cut.
	// The cast turns a negative result into a large value, so that also ends in -1.
	if (static_cast<uint32_t>(r) <= LOG_BUFFER_SIZE - 1)
		return r;
	con_write_utf8("[Message truncated]\n");
	return -1;
}
