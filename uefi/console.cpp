// UTF-8 to UTF-16 conversion for the console, in chunks on the stack.

#include "console.h"

#include "proto/efi_simple_text_out.h"
#include "stub_settings.h"

namespace {

// Units are handed over once this many are pending; one character adds at
// most two (a surrogate pair, or CR and LF), so 127 units and the NUL fit.
constexpr uint32_t CON_FLUSH_AT = 126;
constexpr uint32_t CON_STAGING_UNITS = 130;

uint32_t leading_ones(uint8_t b)
{
	uint32_t n = 0;
	while (n < 8 && (b & (0x80u >> n)) != 0)
		n++;
	return n;
}

// Decodes the n-byte sequence at p (n is 2, 3 or 4); false when a byte is
// not a continuation byte, the form is overlong, or the code point is a
// surrogate or above U+10FFFF. Stops reading at the first bad byte, so it
// never looks past a NUL.
bool decode_utf8(const uint8_t *p, uint32_t n, uint32_t *cp)
{
	uint32_t v = p[0] & (0x7Fu >> n);
	for (uint32_t i = 1; i < n; i++) {
		const uint32_t c = p[i] ^ 0x80u;
		if (c > 0x3F)
			return false;
		v = (v << 6) | c;
	}
	static constexpr uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
	if (v < shortest[n] || v >= 0x110000 || (v >= 0xD800 && v <= 0xDFFF))
		return false;
	*cp = v;
	return true;
}

}  // namespace

EFI_STATUS con_out_utf16(const CHAR16 *text)
{
	if (fw_systab == nullptr || fw_systab->ConOut == nullptr)
		return EFI_UNSUPPORTED;
	EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = fw_systab->ConOut;
	return out->OutputString(out, const_cast<CHAR16 *>(text));
}

void con_write_utf8(const char *text)
{
	CHAR16 units[CON_STAGING_UNITS];
	uint32_t pending = 0;
	const auto *p = reinterpret_cast<const uint8_t *>(text);

	while (*p != 0) {
		const uint8_t b = *p;
		if (b == '\n')
			units[pending++] = u'\r';

		const uint32_t n = leading_ones(b);
		uint32_t cp;
		if (n >= 2 && n <= 4 && decode_utf8(p, n, &cp)) {
			if (cp < 0x10000) {
				units[pending++] = static_cast<CHAR16>(cp);
			} else {
				cp -= 0x10000;
				units[pending++] = static_cast<CHAR16>(0xD800 + (cp >> 10));
				units[pending++] = static_cast<CHAR16>(0xDC00 + (cp & 0x3FF));
			}
			p += n;
		} else {
			units[pending++] = b;
			p++;
		}

		if (pending >= CON_FLUSH_AT || *p == 0) {
			units[pending] = 0;
			// A refused text is lost; the stub goes on without it.
			(void)con_out_utf16(units);
			pending = 0;
		}
	}
}
