/*
 * Builds and compares UEFI device paths as plain bytes. path_bytes walks a path node by node and
 * copies it out. path_prefix compares two such copies, so a malformed path on either side gives no
 * match.
 */
#include "fake_device_path.h"

#include <cstring>

namespace fakefw {

namespace {

constexpr size_t MAX_NODES = 64;

uint16_t node_length(const uint8_t *node)
{
	// Little-endian in header bytes 2 and 3: 0x14, 0x00 gives 20.
	return static_cast<uint16_t>(node[2] | node[3] << 8);
}

bool is_end(const uint8_t *node)
{
	return node[0] == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

}  // namespace

std::vector<uint8_t> vendor_media_path(const EFI_GUID &guid)
{
	std::vector<uint8_t> p = {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH),
				  0};
	const auto *g = reinterpret_cast<const uint8_t *>(&guid);
	p.insert(p.end(), g, g + sizeof(EFI_GUID));
	p.insert(p.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
	return p;
}

std::vector<uint8_t> path_bytes(const void *p)
{
	const auto *start = static_cast<const uint8_t *>(p);
	const uint8_t *node = start;
	for (size_t i = 0; i < MAX_NODES; i++) {
		const uint16_t len = node_length(node);
		// A zero length would keep the walk on the same node.
		if (len < sizeof(EFI_DEVICE_PATH_PROTOCOL))
			return {};
		if (is_end(node))
			return std::vector<uint8_t>(start, node + len);
		node += len;
	}
	return {};
}

std::optional<size_t> path_prefix(const void *handle_path, const void *path)
{
	const std::vector<uint8_t> h = path_bytes(handle_path);
	const std::vector<uint8_t> p = path_bytes(path);
	if (h.empty() || p.empty())
		return std::nullopt;
	// For a path that is only an end node this is 0, which matches every well-formed path.
	const size_t covered = h.size() - sizeof(EFI_DEVICE_PATH_PROTOCOL);
	// Both end in an end node, so equal leading bytes up to the handle's
	// end node are equal whole nodes.
	if (p.size() < h.size() || std::memcmp(h.data(), p.data(), covered) != 0)
		return std::nullopt;
	return covered;
}

}  // namespace fakefw
