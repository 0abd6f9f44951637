// Helpers of the device-tree tests: source trees written with libfdt's
// sequential writer, property reads, and the console text as ASCII.
#pragma once

#include <libfdt.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_firmware.h"

namespace fdt_test {

inline std::vector<uint8_t> be64(uint64_t v)
{
	std::vector<uint8_t> out;
	for (int s = 56; s >= 0; s -= 8)
		out.push_back(static_cast<uint8_t>(v >> s));
	return out;
}

inline std::vector<uint8_t> be32(uint32_t v)
{
	std::vector<uint8_t> out;
	for (int s = 24; s >= 0; s -= 8)
		out.push_back(static_cast<uint8_t>(v >> s));
	return out;
}

inline std::vector<uint8_t> str(const char *s)
{
	return std::vector<uint8_t>(s, s + std::strlen(s) + 1);
}

struct source_spec {
	bool chosen = true;       // a "chosen" node with bootargs and initrd properties
	int reservations = 0;     // memory-reservation entries
	uint32_t blob_bytes = 0;  // a root property this large, to make the tree big
};

// What the source trees hold, for the checks that they were kept.
constexpr char OLD_BOOTARGS[] = "root=/dev/old";
constexpr uint64_t OLD_INITRD_START = 0x11112222;
constexpr uint64_t OLD_INITRD_END = 0x11113333;

// A source tree: root "compatible", a memory node, optionally "chosen"
// holding "bootargs", both initrd properties and "stdout-path".
inline std::vector<uint8_t> make_source(const source_spec &spec)
{
	std::vector<uint8_t> buf(spec.blob_bytes + 8192);
	void *t = buf.data();
	bool ok = fdt_create(t, static_cast<int>(buf.size())) == 0;
	for (int i = 0; i < spec.reservations; i++)
		ok &= fdt_add_reservemap_entry(t, 0x80000000u + i * 0x100000u, 0x1000) == 0;
	ok &= fdt_finish_reservemap(t) == 0;
	ok &= fdt_begin_node(t, "") == 0;
	ok &= fdt_property_string(t, "compatible", "omrek,test-board") == 0;
	if (spec.blob_bytes != 0) {
		std::vector<uint8_t> blob(spec.blob_bytes, 0x5A);
		ok &= fdt_property(t, "blob", blob.data(), static_cast<int>(blob.size())) == 0;
	}
	ok &= fdt_begin_node(t, "memory@80000000") == 0;
	ok &= fdt_property_string(t, "device_type", "memory") == 0;
	const std::vector<uint8_t> reg = {0x80, 0, 0, 0, 0x10, 0, 0, 0};
	ok &= fdt_property(t, "reg", reg.data(), static_cast<int>(reg.size())) == 0;
	ok &= fdt_end_node(t) == 0;
	if (spec.chosen) {
		ok &= fdt_begin_node(t, "chosen") == 0;
		ok &= fdt_property_string(t, "bootargs", OLD_BOOTARGS) == 0;
		ok &= fdt_property_u64(t, "omrek,initrd-start", OLD_INITRD_START) == 0;
		ok &= fdt_property_u64(t, "omrek,initrd-end", OLD_INITRD_END) == 0;
		ok &= fdt_property_string(t, "stdout-path", "serial0:115200n8") == 0;
		ok &= fdt_end_node(t) == 0;
	}
	ok &= fdt_end_node(t) == 0;
	ok &= fdt_finish(t) == 0;
	if (!ok)
		return {};
	buf.resize(fdt_totalsize(t));
	return buf;
}

// A property's bytes; `found` tells absent from empty.
inline std::vector<uint8_t> prop(const void *fdt, const char *path, const char *name,
				 bool *found = nullptr)
{
	const int node = fdt_path_offset(fdt, path);
	int len = 0;
	const void *v = node < 0 ? nullptr : fdt_getprop(fdt, node, name, &len);
	if (found != nullptr)
		*found = v != nullptr;
	if (v == nullptr)
		return {};
	const auto *b = static_cast<const uint8_t *>(v);
	return std::vector<uint8_t>(b, b + len);
}

inline bool has_prop(const void *fdt, const char *path, const char *name)
{
	bool found = false;
	(void)prop(fdt, path, name, &found);
	return found;
}

// A big-endian value of exactly sizeof(T) bytes; all ones otherwise.
template <typename T>
T prop_be(const void *fdt, const char *path, const char *name)
{
	const std::vector<uint8_t> v = prop(fdt, path, name);
	T r = 0;
	for (uint8_t b : v)
		r = static_cast<T>(r << 8) | b;
	return v.size() == sizeof(T) ? r : static_cast<T>(~T{0});
}

inline uint64_t prop_u64(const void *fdt, const char *path, const char *name)
{
	return prop_be<uint64_t>(fdt, path, name);
}

inline uint32_t prop_u32(const void *fdt, const char *path, const char *name)
{
	return prop_be<uint32_t>(fdt, path, name);
}

// Names of a node's properties, in tree order.
inline std::vector<std::string> prop_names(const void *fdt, const char *path)
{
	std::vector<std::string> names;
	const int node = fdt_path_offset(fdt, path);
	int off = 0;
	fdt_for_each_property_offset(off, fdt, node)
	{
		const char *name = nullptr;
		if (fdt_getprop_by_offset(fdt, off, &name, nullptr) != nullptr)
			names.push_back(name);
	}
	return names;
}

// The console text, with the console's "\r\n" turned back into "\n".
inline std::string console_text(const fakefw::fake_firmware &fw)
{
	std::string out;
	for (char16_t c : fw.output_text()) {
		if (c != u'\r')
			out.push_back(static_cast<char>(c));
	}
	return out;
}

}  // namespace fdt_test
