// The fake's LocateDevicePath and LoadFile2 providers, which the initrd
// tests rely on.

#include <gtest/gtest.h>

#include "fake_device_path.h"
#include "fake_firmware.h"
#include "fake_load_file2.h"

using fakefw::fake_firmware;
using fakefw::lf2_provider;

namespace {

constexpr EFI_GUID kA = {0xA, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr EFI_GUID kB = {0xB, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr EFI_GUID kProto = {0xC, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};

// Two vendor nodes, then the end node.
std::vector<uint8_t> two_nodes(const EFI_GUID &first, const EFI_GUID &second)
{
	// A vendor node is 20 bytes (4 of header, 16 of GUID) and the end node 4. Cutting the first
	// end node lets the second path follow directly: 20 + 20 + 4 = 44 bytes. With it left in, the
	// path would end after the first node.
	std::vector<uint8_t> p = fakefw::vendor_media_path(first);
	p.resize(p.size() - 4);
	const std::vector<uint8_t> rest = fakefw::vendor_media_path(second);
	p.insert(p.end(), rest.begin(), rest.end());
	return p;
}

EFI_DEVICE_PATH_PROTOCOL *as_path(std::vector<uint8_t> &bytes)
{
	return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(bytes.data());
}

TEST(FakeDevicePath, LocateFindsTheLongestMatchAndMovesPastIt)
{
	fake_firmware fw;
	std::vector<uint8_t> short_path = fakefw::vendor_media_path(kA);
	std::vector<uint8_t> long_path = two_nodes(kA, kB);
	std::vector<uint8_t> other_path = two_nodes(kA, kA);
	// Nothing calls through this interface, so one dummy address serves both handles.
	int iface = 0;
	EFI_HANDLE h_short = fw.add_handle();
	fw.add_protocol(h_short, EFI_DEVICE_PATH_PROTOCOL_GUID, short_path.data());
	fw.add_protocol(h_short, kProto, &iface);
	EFI_HANDLE h_long = fw.add_handle();
	fw.add_protocol(h_long, EFI_DEVICE_PATH_PROTOCOL_GUID, long_path.data());
	fw.add_protocol(h_long, kProto, &iface);
	// The best match of all, but without the protocol.
	EFI_HANDLE h_bare = fw.add_handle();
	fw.add_protocol(h_bare, EFI_DEVICE_PATH_PROTOCOL_GUID, long_path.data());

	EFI_BOOT_SERVICES *bs = fw.boot_services();
	EFI_GUID proto = kProto;
	std::vector<uint8_t> query = two_nodes(kA, kB);
	EFI_DEVICE_PATH_PROTOCOL *p = as_path(query);
	EFI_HANDLE h = nullptr;
	ASSERT_EQ(bs->LocateDevicePath(&proto, &p, &h), EFI_SUCCESS);
	EXPECT_EQ(h, h_long);
	// Both nodes matched, and 20 + 20 = 40.
	EXPECT_EQ(reinterpret_cast<uint8_t *>(p), query.data() + 40);  // at the end node

	// A second node that no handle has: the one-node handle, the rest left.
	p = as_path(other_path);
	ASSERT_EQ(bs->LocateDevicePath(&proto, &p, &h), EFI_SUCCESS);
	EXPECT_EQ(h, h_short);
	// One 20-byte node matched, so the path now starts at its second node.
	EXPECT_EQ(reinterpret_cast<uint8_t *>(p), other_path.data() + 20);

	std::vector<uint8_t> unknown = fakefw::vendor_media_path(kB);
	p = as_path(unknown);
	EXPECT_EQ(bs->LocateDevicePath(&proto, &p, &h), EFI_NOT_FOUND);
	// A failed search must leave the caller's path pointer where it was.
	EXPECT_EQ(p, as_path(unknown));
	EXPECT_TRUE(fw.violations().empty());
}

TEST(FakeLoadFile2, AnswersTheSizeThenLoads)
{
	fake_firmware fw;
	lf2_provider disk({1, 2, 3, 4, 5});
	std::vector<uint8_t> path = fakefw::vendor_media_path(kA);
	disk.install(fw, path);
	EFI_LOAD_FILE2_PROTOCOL *lf2 = disk.protocol();
	// The end node alone is what remains of the path once LocateDevicePath has matched the
	// provider's whole device path.
	std::vector<uint8_t> end(path.end() - 4, path.end());
	UINTN size = 0;
	EXPECT_EQ(lf2->LoadFile(lf2, as_path(end), 0, &size, nullptr), EFI_BUFFER_TOO_SMALL);
	EXPECT_EQ(size, 5u);
	uint8_t buf[8] = {};
	size = sizeof(buf);
	// This call and the next are refused before the size is written, so size still holds 8 for the
	// load after them. The second fails because it passes the full 24-byte path instead of the
	// 4-byte remainder.
	EXPECT_EQ(lf2->LoadFile(lf2, as_path(end), 1, &size, buf), EFI_UNSUPPORTED);
	EXPECT_EQ(lf2->LoadFile(lf2, as_path(path), 0, &size, buf), EFI_NOT_FOUND);
	EXPECT_EQ(lf2->LoadFile(lf2, as_path(end), 0, &size, buf), EFI_SUCCESS);
	EXPECT_EQ(size, 5u);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), disk.data());
	// Refused calls count as well: one size query, two refusals and one load.
	EXPECT_EQ(disk.calls().size(), 4u);
}

}  // namespace
