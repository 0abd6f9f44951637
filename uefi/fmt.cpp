// The formatter's main loop: parses each conversion ("%-08lx") and lays
// out numbers, bytes and UTF-16 text in their fields.

#include "fmt.h"

#include "fmt_digits.h"
#include "fmt_out.h"
#include "fmt_utf16.h"
#include "omrek_string.h"

namespace {

// State of the conversion being written.
constexpr uint8_t FMT_ZERO = 0x01;    // fill numbers with zeros up to the width
constexpr uint8_t FMT_SIGNED = 0x02;  // 'd', 'i'
constexpr uint8_t FMT_PLUS = 0x04;    // '+' before a non-negative signed value
constexpr uint8_t FMT_SPACE = 0x08;   // ' ' before a non-negative signed value
constexpr uint8_t FMT_LEFT = 0x10;    // left-justify
constexpr uint8_t FMT_LOWER = 0x20;   // lower-case hex digits and prefix
constexpr uint8_t FMT_ALT = 0x40;     // '#'
constexpr uint8_t FMT_WIDE = 0x80;    // the text is UTF-16

enum class qualifier { none, hh, h, l, ll };

constexpr int32_t NO_PRECISION = -1;
// Low enough that utf16_measure can add a character's length to its count without wrapping 32
// bits.
constexpr uint32_t UNLIMITED = 0x7FFFFFFF;

struct conv_spec {
	uint8_t flags;
	uint32_t width;
	int32_t precision;  // NO_PRECISION or at least 0
	qualifier qual;
	char conv;
};

// A va_list travels by pointer so that helpers consume arguments in order.
struct fmt_args {
	va_list ap;
};

// Returns 0 without moving when neither a digit nor '*' follows, so "%.s" has precision 0. Digits
// accumulate unsigned, so an overlong number wraps modulo 2^32. A '*' can return a negative value,
// which parse_spec interprets.
int32_t fmt_read_number(const char **fmt, fmt_args *args)
{
	const char *p = *fmt;
	if (*p >= '0' && *p <= '9') {
		uint32_t n = 0;
		while (*p >= '0' && *p <= '9')
			n = n * 10 + static_cast<uint32_t>(*p++ - '0');
		*fmt = p;
		return static_cast<int32_t>(n);
	}
	if (*p == '*') {
		*fmt = p + 1;
		return va_arg(args->ap, int);
	}
	return 0;
}

// Parses what follows '%' (flags, width, precision, qualifier) up to and
// including the conversion character (not past a NUL).
conv_spec parse_spec(const char **fmt, fmt_args *args)
{
	const char *p = *fmt;
	conv_spec s{0, 0, NO_PRECISION, qualifier::none, 0};

	// Flags may come in any order and repeat. Leading zeros are consumed here, so "%-08lx" sets
	// FMT_LEFT and FMT_ZERO and leaves 8 as the width.
	for (;; p++) {
		if (*p == '-')
			s.flags |= FMT_LEFT;
		else if (*p == '+')
			s.flags |= FMT_PLUS;
		else if (*p == ' ')
			s.flags |= FMT_SPACE;
		else if (*p == '#')
			s.flags |= FMT_ALT;
		else if (*p == '0')
			s.flags |= FMT_ZERO;
		else
			break;
	}

	const int32_t width = fmt_read_number(&p, args);
	// A '*' width of -8 means left-justified in 8 columns. Negating as unsigned also handles
	// INT32_MIN, which gives 2^31.
	if (width < 0) {
		s.flags |= FMT_LEFT;
		s.width = 0u - static_cast<uint32_t>(width);
	} else {
		s.width = static_cast<uint32_t>(width);
	}

	if (*p == '.') {
		p++;
		const int32_t precision = fmt_read_number(&p, args);
		s.precision = precision < 0 ? NO_PRECISION : precision;
	}

	if (*p == 'h') {
		p++;
		s.qual = qualifier::h;
		if (*p == 'h') {
			p++;
			s.qual = qualifier::hh;
		}
	} else if (*p == 'l') {
		p++;
		s.qual = qualifier::l;
		if (*p == 'l') {
			p++;
			s.qual = qualifier::ll;
		}
	}

	s.conv = *p;
	if (*p != '\0')
		p++;
	// Left-justification or an explicit precision cancels zero fill, so "%-08lx" is filled with
	// spaces on the right.
	if ((s.flags & FMT_LEFT) != 0 || s.precision >= 0)
		s.flags &= static_cast<uint8_t>(~FMT_ZERO);
	*fmt = p;
	return s;
}

uint32_t field_pad(const conv_spec &s, uint32_t len)
{
	return s.width > len ? s.width - len : 0;
}

void put_number(fmt_out &out, conv_spec s, fmt_args *args)
{
	// The size read must match what the caller passed, or later arguments are taken from the wrong
	// place. Values for hh and h arrive promoted to 32 bits and are narrowed below.
	uint64_t raw;
	if (s.conv == 'p')
		raw = va_arg(args->ap, uint32_t);
	else if (s.qual == qualifier::ll)
		raw = va_arg(args->ap, uint64_t);
	else
		raw = va_arg(args->ap, uint32_t);

	uint64_t mag;
	char sign = 0;
	if ((s.flags & FMT_SIGNED) != 0) {
		int64_t v;
		switch (s.qual) {
		case qualifier::hh:
			// Narrowing before widening restores the sign: 0x1FF under "%hhd" becomes 0xFF, which
			// prints as -1.
			v = static_cast<int8_t>(raw);
			break;
		case qualifier::h:
			v = static_cast<int16_t>(raw);
			break;
		case qualifier::ll:
			v = static_cast<int64_t>(raw);
			break;
		default:
			v = static_cast<int32_t>(static_cast<uint32_t>(raw));
			break;
		}
		if (v < 0) {
			// Negated as unsigned, because INT64_MIN has no positive int64_t counterpart; its
			// magnitude comes out as 2^63.
			mag = 0 - static_cast<uint64_t>(v);
			sign = '-';
		} else {
			mag = static_cast<uint64_t>(v);
			if ((s.flags & FMT_PLUS) != 0)
				sign = '+';
			else if ((s.flags & FMT_SPACE) != 0)
				sign = ' ';
		}
	} else if (s.conv == 'p') {
		mag = raw;
	} else {
		switch (s.qual) {
		case qualifier::hh:
			mag = raw & 0xFF;
			break;
		case qualifier::h:
			mag = raw & 0xFFFF;
			break;
		default:
			mag = raw;
			break;
		}
	}

	char area[FMT_DIGITS_MAX];
	char *const end = area + FMT_DIGITS_MAX;
	const char *digits;
	const bool hex = s.conv == 'x' || s.conv == 'X' || s.conv == 'p';
	if (hex)
		digits = fmt_hex(end, mag, (s.flags & FMT_LOWER) == 0);
	else if (s.conv == 'o')
		digits = fmt_octal(end, mag);
	else
		digits = fmt_decimal(end, mag);
	const uint32_t ndigits = static_cast<uint32_t>(end - digits);

	// From here p is the number of digits to print, leading zeros included. The value 0 produces
	// no digits of its own, so the default of 1 makes it print "0", while "%.0d" prints nothing.
	uint32_t p;
	if (s.precision >= 0)
		p = static_cast<uint32_t>(s.precision);
	else
		p = s.conv == 'p' ? 8 : 1;
	if (ndigits > p)
		p = ndigits;

	uint32_t prefix = 0;
	if ((s.flags & FMT_ALT) != 0) {
		// Octal gets an extra zero only if the precision has not already supplied one: 8 prints as
		// "010" under both "%#o" and "%#.3o". The hex prefix is left out only when no digit is
		// printed.
		if (s.conv == 'o' && ndigits == p)
			p++;
		else if (hex && p > 0)
			prefix = 2;
	}

	const uint32_t lead = (sign != 0 ? 1 : 0) + prefix;
	// Zero fill becomes extra digits, so it lands after the sign and prefix: -42 under "%08d" has
	// lead 1, p grows from 2 to 7, and "-0000042" results. Testing width against lead first keeps
	// the subtraction from wrapping.
	if ((s.flags & FMT_ZERO) != 0 && s.width > lead && s.width - lead > p)
		p = s.width - lead;

	const uint32_t pad = field_pad(s, lead + p);
	if ((s.flags & FMT_LEFT) == 0)
		out.repeat(' ', pad);
	if (sign != 0)
		out.put(sign);
	if (prefix != 0) {
		out.put('0');
		out.put((s.flags & FMT_LOWER) != 0 ? 'x' : 'X');
	}
	out.repeat('0', p - ndigits);
	for (const char *d = digits; d < end; d++)
		out.put(*d);
	if ((s.flags & FMT_LEFT) != 0)
		out.repeat(' ', pad);
}

// Relies on len alone, so text needs no terminator and may contain 0 bytes; put_char passes a
// single byte this way.
void put_bytes(fmt_out &out, const conv_spec &s, const char *text, uint32_t len)
{
	const uint32_t pad = field_pad(s, len);
	if ((s.flags & FMT_LEFT) == 0)
		out.repeat(' ', pad);
	for (uint32_t i = 0; i < len; i++)
		out.put(text[i]);
	if ((s.flags & FMT_LEFT) != 0)
		out.repeat(' ', pad);
}

// Measuring comes first because padding on the left needs the final length. Width and limit count
// UTF-8 bytes, not characters, and utf16_emit must write exactly the len bytes measured, or the
// field loses its alignment.
void put_utf16(fmt_out &out, const conv_spec &s, const char16_t *text, uint32_t limit)
{
	const char16_t *stop;
	const uint32_t len = utf16_measure(text, limit, &stop);
	const uint32_t pad = field_pad(s, len);
	if ((s.flags & FMT_LEFT) == 0)
		out.repeat(' ', pad);
	utf16_emit(out, text, stop);
	if ((s.flags & FMT_LEFT) != 0)
		out.repeat(' ', pad);
}

void put_string(fmt_out &out, const conv_spec &s, fmt_args *args)
{
	const void *ptr = va_arg(args->ap, const void *);
	if (ptr == nullptr) {
		// The placeholder is printed whole or not at all: a precision below 6 leaves only the
		// padding.
		const bool whole = s.precision == NO_PRECISION || s.precision >= 6;
		put_bytes(out, s, "(null)", whole ? 6 : 0);
	} else if ((s.flags & FMT_WIDE) != 0) {
		const uint32_t limit = s.precision == NO_PRECISION
					       ? UNLIMITED
					       : static_cast<uint32_t>(s.precision);
		put_utf16(out, s, static_cast<const char16_t *>(ptr), limit);
	} else {
		const char *text = static_cast<const char *>(ptr);
		// With a precision, at most that many bytes are examined, so "%.4s" accepts a 4-byte array
		// without a terminator.
		const size_t max = s.precision == NO_PRECISION ? static_cast<size_t>(-1)
							       : static_cast<size_t>(s.precision);
		put_bytes(out, s, text, static_cast<uint32_t>(LIB_NAME(strnlen)(text, max)));
	}
}

void put_char(fmt_out &out, const conv_spec &s, fmt_args *args)
{
	const int value = va_arg(args->ap, int);
	if ((s.flags & FMT_WIDE) != 0) {
		// The terminator is required, since utf16_measure looks at the unit after a high
		// surrogate. A value of 0 therefore writes no character here, whereas plain 'c' outputs a
		// 0 byte.
		const char16_t text[2] = {static_cast<char16_t>(value), 0};
		put_utf16(out, s, text, UNLIMITED);
	} else {
		const char byte = static_cast<char>(value);
		put_bytes(out, s, &byte, 1);
	}
}

// Writes one conversion; false for an unsupported conversion character,
// which ends the output.
bool put_conversion(fmt_out &out, conv_spec s, fmt_args *args)
{
	switch (s.conv) {
	case 'd':
	case 'i':
		s.flags |= FMT_SIGNED;
		put_number(out, s, args);
		return true;
	case 'x':
	case 'p':
		s.flags |= FMT_LOWER;
		put_number(out, s, args);
		return true;
	case 'u':
	case 'o':
	case 'X':
		put_number(out, s, args);
		return true;
	case 'c':
	case 's':
		// Only a single 'l' selects UTF-16; "%lls" still reads bytes.
		if (s.qual == qualifier::l)
			s.flags |= FMT_WIDE;
		if (s.conv == 'c')
			put_char(out, s, args);
		else
			put_string(out, s, args);
		return true;
	default:
		return false;
	}
}

}  // namespace

int LIB_NAME(vsnprintf)(char *buf, uint32_t size, const char *fmt, va_list ap)
{
	fmt_out out{buf, size, 0};
	fmt_args args;
	// Works on a copy, leaving the caller's list where it was; it is released below on every way
	// out of the loop.
	va_copy(args.ap, ap);

	for (;;) {
		const char c = *fmt++;
		if (c == '\0')
			break;
		if (c != '%') {
			out.put(c);
			continue;
		}
		// Only an immediate "%%" prints a percent sign; "%5%" reaches put_conversion as an
		// unsupported conversion.
		if (*fmt == '%') {
			fmt++;
			out.put('%');
			continue;
		}
		const conv_spec s = parse_spec(&fmt, &args);
		// The size of an unknown conversion's argument is not known either, so later arguments
		// could not be located. Text already written stays and is terminated.
		if (!put_conversion(out, s, &args))
			break;
	}
	va_end(args.ap);

	// With size 8, 5 bytes of output put the NUL at index 5; 20 bytes put it at index 7, over the
	// last stored byte.
	if (size != 0)
		buf[out.pos < size - 1 ? out.pos : size - 1] = '\0';
	return static_cast<int>(out.pos);
}

int LIB_NAME(snprintf)(char *buf, uint32_t size, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	const int r = LIB_NAME(vsnprintf)(buf, size, fmt, ap);
	va_end(ap);
	return r;
}
