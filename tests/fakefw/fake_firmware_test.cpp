// The fake firmware's own contract, which the stub's tests rely on.

#include "fake_firmware.h"

#include <gtest/gtest.h>

#include <cstring>

using fakefw::fake_firmware;

namespace {

// The two GUIDs differ only in their last byte, so a lookup that compared anything less than the
// whole GUID would confuse them.
constexpr EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr EFI_GUID kGuidB = {0x11111111, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 12}};

// Reads the map in two steps: a zero-sized call learns the size and stride, and a second call
// fills the buffer. The vectors live on the host's heap, not in the fake's pool, so allocating
// between the calls leaves the map and its size unchanged. On return *key matches the map as just
// read and goes stale at the next firmware allocation.
std::vector<EFI_MEMORY_DESCRIPTOR> read_map(EFI_BOOT_SERVICES *bs, UINTN *key)
{
	UINTN size = 0, desc = 0;
	UINT32 ver = 0;
	EXPECT_EQ(bs->GetMemoryMap(&size, nullptr, key, &desc, &ver), EFI_BUFFER_TOO_SMALL);
	std::vector<uint8_t> buf(size);
	EXPECT_EQ(bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(buf.data()),
				   key, &desc, &ver),
		  EFI_SUCCESS);
	std::vector<EFI_MEMORY_DESCRIPTOR> map;
	// Steps by the reported stride, not sizeof, because descriptors may be padded. With two
	// 48-byte entries, off takes the values 0 and 48, and each copy takes only the leading fields
	// the struct knows.
	for (UINTN off = 0; off < size; off += desc) {
		EFI_MEMORY_DESCRIPTOR d;
		std::memcpy(&d, buf.data() + off, sizeof(d));
		map.push_back(d);
	}
	return map;
}

TEST(FakeFirmware, InstallsItselfAndRestoresTheSettings)
{
	// Copied before the fake exists, so it holds the settings the destructor has to bring back.
	const stub_option_set before = stub_options;
	{
		fake_firmware fw;
		EXPECT_EQ(fw_systab, fw.systab());
		EXPECT_EQ(fw_systab->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
		// Changed while the fake is alive; without these writes the checks after the scope would
		// pass even if nothing were restored.
		stub_options.opt_log_level = -3;
		rt_identity_map = 1;
	}
	EXPECT_EQ(fw_systab, nullptr);
	EXPECT_EQ(stub_options.opt_log_level, before.opt_log_level);
	EXPECT_EQ(rt_identity_map, 0);
}

TEST(FakeFirmware, ExitChecksTheMapKeyAndThenRefusesBootServices)
{
	fake_firmware fw;
	EFI_BOOT_SERVICES *bs = fw.boot_services();
	UINTN key = 0;
	(void)read_map(bs, &key);
	void *p = nullptr;
	ASSERT_EQ(bs->AllocatePool(EfiLoaderData, 16, &p), EFI_SUCCESS);  // changes the map
	// The key was read before the allocation above, so it no longer names the current map.
	EXPECT_EQ(bs->ExitBootServices(fw.image_handle(), key), EFI_INVALID_PARAMETER);
	(void)read_map(bs, &key);
	// This time the key is fresh, and only the simulated firmware activity makes it stale. The
	// count of 1 is used up by the next exit call, so the attempt after that succeeds.
	fw.disturb_map_before_exit(1);
	EXPECT_EQ(bs->ExitBootServices(fw.image_handle(), key), EFI_INVALID_PARAMETER);
	(void)read_map(bs, &key);
	EXPECT_EQ(bs->ExitBootServices(fw.image_handle(), key), EFI_SUCCESS);
	EXPECT_TRUE(fw.exited());
	EXPECT_TRUE(fw.violations().empty());

	// Boot services and the console are gone; runtime services remain,
	// with only the variables that have runtime access.
	EXPECT_EQ(bs->FreePool(p), EFI_UNSUPPORTED);
	EXPECT_EQ(
		fw.systab()->ConOut->OutputString(fw.systab()->ConOut, const_cast<CHAR16 *>(u"x")),
		EFI_UNSUPPORTED);
	// Comparing the whole vector also pins the order and shows that each refused call is noted
	// once.
	EXPECT_EQ(fw.violations(),
		  (std::vector<std::string>{"FreePool after ExitBootServices",
					    "OutputString after ExitBootServices"}));
	// A helper of the fake rather than a service call, so it still works after the exit and adds
	// no violation.
	fw.set_variable(u"Rt", kGuidA,
			EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, {7});
	fw.set_variable(u"Bs", kGuidA, EFI_VARIABLE_BOOTSERVICE_ACCESS, {8});
	uint8_t v = 0;
	UINTN size = 1;
	EXPECT_EQ(fw.runtime_services()->GetVariable(const_cast<CHAR16 *>(u"Rt"),
						     const_cast<EFI_GUID *>(&kGuidA), nullptr,
						     &size, &v),
		  EFI_SUCCESS);
	EXPECT_EQ(v, 7);
	// The variable is stored, but without runtime access it must look absent once boot services
	// are gone.
	EXPECT_EQ(fw.runtime_services()->GetVariable(const_cast<CHAR16 *>(u"Bs"),
						     const_cast<EFI_GUID *>(&kGuidA), nullptr,
						     &size, &v),
		  EFI_NOT_FOUND);
}

// A failed exit may leave boot services half shut down: every call but the
// map read and another exit attempt is noted, whether the key was stale or
// the failure injected.
TEST(FakeFirmware, AfterAFailedExitOnlyMapAndExitAreAllowed)
{
	for (const bool injected : {false, true}) {
		SCOPED_TRACE(injected);
		// A new fake for each pass, since the state left by a failed exit would otherwise carry
		// over into the next case.
		fake_firmware fw;
		EFI_BOOT_SERVICES *bs = fw.boot_services();
		UINTN key = 0;
		(void)read_map(bs, &key);
		if (injected)
			fw.fail("ExitBootServices", EFI_UNSUPPORTED);
		else
			key++;
		// The status depends on the case: the injected one, or the one for a stale key. Only the
		// failure matters here.
		EXPECT_NE(bs->ExitBootServices(fw.image_handle(), key), EFI_SUCCESS);
		(void)read_map(bs, &key);
		EXPECT_TRUE(fw.violations().empty());
		void *p = nullptr;
		EXPECT_EQ(bs->AllocatePool(EfiLoaderData, 16, &p), EFI_SUCCESS);  // still served
		EXPECT_EQ(fw.violations(),
			  std::vector<std::string>{"AllocatePool after a failed ExitBootServices"});
	}
}

TEST(FakeFirmware, InjectedFailuresSkipThenFailThenPass)
{
	fake_firmware fw;
	EFI_BOOT_SERVICES *bs = fw.boot_services();
	// Call 1 is skipped, calls 2 and 3 fail, and call 4 passes because the rule is spent.
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES, /*skip=*/1, /*times=*/2);
	std::vector<EFI_STATUS> got;
	for (int i = 0; i < 4; i++) {
		void *p = nullptr;
		got.push_back(bs->AllocatePool(EfiLoaderData, 8, &p));
	}
	EXPECT_EQ(got, (std::vector<EFI_STATUS>{EFI_SUCCESS, EFI_OUT_OF_RESOURCES,
						EFI_OUT_OF_RESOURCES, EFI_SUCCESS}));
	// Only the two successful calls left a block behind, while the count below includes the failed
	// calls too.
	EXPECT_EQ(fw.live_pool(), 2u);
	EXPECT_EQ(fw.count("AllocatePool"), 4u);
}

TEST(FakeFirmware, PagesFollowTheMapAndPartialFrees)
{
	fake_firmware fw;
	EFI_BOOT_SERVICES *bs = fw.boot_services();
	UINTN key;
	const auto initial = read_map(bs, &key);
	ASSERT_EQ(initial.size(), 1u);
	const uint64_t base = initial[0].PhysicalStart;

	// Below a maximum, top-down; at an address; and an occupied address.
	EFI_PHYSICAL_ADDRESS a = base + 0x10000 - 1;
	// The maximum is inclusive: the last usable byte is base + 0xFFFF. Two pages placed as high as
	// possible take 0xE000 to 0xFFFF.
	ASSERT_EQ(bs->AllocatePages(AllocateMaxAddress, EfiLoaderData, 2, &a), EFI_SUCCESS);
	EXPECT_EQ(a, base + 0xE000);
	EFI_PHYSICAL_ADDRESS b = base + 0x20000;
	ASSERT_EQ(bs->AllocatePages(AllocateAddress, EfiLoaderData, 8, &b), EFI_SUCCESS);
	// The second page of the eight at b, which cover 0x20000 to 0x27FFF.
	EFI_PHYSICAL_ADDRESS c = base + 0x21000;
	EXPECT_EQ(bs->AllocatePages(AllocateAddress, EfiLoaderData, 1, &c), EFI_NOT_FOUND);
	EXPECT_EQ(fw.allocated_pages(), 10u);

	// Head and tail of an allocation go back separately.
	EXPECT_EQ(bs->FreePages(b, 3), EFI_SUCCESS);
	EXPECT_EQ(bs->FreePages(b + 0x7000, 1), EFI_SUCCESS);
	EXPECT_EQ(fw.allocated_pages(), 6u);
	const auto map = read_map(bs, &key);
	// Free space, the two pages at a, free space, the four pages left of b, free space. The freed
	// head and tail must merge with their free neighbours; unmerged there would be seven entries.
	ASSERT_EQ(map.size(), 5u);
	EXPECT_EQ(map[3].PhysicalStart, b + 0x3000);
	EXPECT_EQ(map[3].NumberOfPages, 4u);
	EXPECT_EQ(map[3].Type, EfiLoaderData);
	EXPECT_TRUE(fw.violations().empty());

	// This page went back with the head, so freeing it again is refused and noted.
	EXPECT_EQ(bs->FreePages(b, 1), EFI_NOT_FOUND);
	EXPECT_EQ(fw.violations().size(), 1u);
}

TEST(FakeFirmware, ConfiguredMapWithWideDescriptors)
{
	fake_firmware fw;
	fw.set_descriptor_size(48);
	// The regions touch: 16 pages from 0x80000000 end at 0x80010000. No real memory backs these
	// addresses, so the test only reads descriptors.
	fw.set_memory_map({{EfiConventionalMemory, 0x80000000, 0, 16, EFI_MEMORY_WB},
			   {EfiRuntimeServicesData, 0x80010000, 0, 1, EFI_MEMORY_RUNTIME}});
	UINTN size = 0, key = 0, desc = 0;
	UINT32 ver = 0;
	EXPECT_EQ(fw.boot_services()->GetMemoryMap(&size, nullptr, &key, &desc, &ver),
		  EFI_BUFFER_TOO_SMALL);
	EXPECT_EQ(size, 96u);
	EXPECT_EQ(desc, 48u);
	const auto map = read_map(fw.boot_services(), &key);
	ASSERT_EQ(map.size(), 2u);
	EXPECT_EQ(map[1].PhysicalStart, 0x80010000u);
	EXPECT_EQ(map[1].Attribute, EFI_MEMORY_RUNTIME);
}

TEST(FakeFirmware, TimerAndKeyWaitsRunOnTheFakeClock)
{
	fake_firmware fw;
	EFI_BOOT_SERVICES *bs = fw.boot_services();
	EFI_EVENT timer = nullptr;
	ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
	ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 1000), EFI_SUCCESS);
	// The order matters, as WaitForEvent reports the position in this array: 0 for the key, 1 for
	// the timer.
	EFI_EVENT both[2] = {fw.systab()->ConIn->WaitForKey, timer};
	UINTN index = 9;

	fw.queue_key({0, u'y'}, /*at=*/400);
	ASSERT_EQ(bs->WaitForEvent(2, both, &index), EFI_SUCCESS);
	EXPECT_EQ(index, 0u);
	EXPECT_EQ(fw.now(), 400u);
	EFI_INPUT_KEY key;
	ASSERT_EQ(fw.systab()->ConIn->ReadKeyStroke(fw.systab()->ConIn, &key), EFI_SUCCESS);
	EXPECT_EQ(key.UnicodeChar, u'y');
	EXPECT_EQ(fw.systab()->ConIn->ReadKeyStroke(fw.systab()->ConIn, &key), EFI_NOT_READY);

	// The key has been consumed, so the clock runs on to the timer, due 1000 units after it was
	// set at time 0.
	ASSERT_EQ(bs->WaitForEvent(2, both, &index), EFI_SUCCESS);
	EXPECT_EQ(index, 1u);
	EXPECT_EQ(fw.now(), 1000u);
	EXPECT_EQ(bs->Stall(5), EFI_SUCCESS);
	// Stall takes microseconds and the clock counts 100 ns units, so 5 adds 50.
	EXPECT_EQ(fw.now(), 1050u);
	EXPECT_EQ(bs->CloseEvent(timer), EFI_SUCCESS);

	// Nothing left that could end the wait.
	EXPECT_EQ(bs->WaitForEvent(1, both, &index), EFI_NOT_READY);
	EXPECT_EQ(fw.violations().size(), 1u);
}

TEST(FakeFirmware, ProtocolsAndConfigurationTables)
{
	fake_firmware fw;
	EFI_BOOT_SERVICES *bs = fw.boot_services();
	// Only the addresses of these matter, as distinct values to recognise in the results.
	int iface_a = 0, iface_b = 0;
	EFI_HANDLE h1 = fw.add_handle(), h2 = fw.add_handle();
	fw.add_protocol(h1, kGuidA, &iface_a);
	fw.add_protocol(h2, kGuidA, &iface_b);

	UINTN size = 0;
	EXPECT_EQ(bs->LocateHandle(ByProtocol, const_cast<EFI_GUID *>(&kGuidA), nullptr, &size,
				   nullptr),
		  EFI_BUFFER_TOO_SMALL);
	// Two handles of 4 bytes each on this 32-bit target. The size is then passed on as the buffer
	// size of the next call.
	EXPECT_EQ(size, 8u);
	EFI_HANDLE found[2];
	ASSERT_EQ(bs->LocateHandle(ByProtocol, const_cast<EFI_GUID *>(&kGuidA), nullptr, &size,
				   found),
		  EFI_SUCCESS);
	EXPECT_EQ(found[0], h1);
	EXPECT_EQ(found[1], h2);
	size = 0;
	EXPECT_EQ(bs->LocateHandle(ByProtocol, const_cast<EFI_GUID *>(&kGuidB), nullptr, &size,
				   nullptr),
		  EFI_NOT_FOUND);
	void *out = nullptr;
	EXPECT_EQ(bs->HandleProtocol(h2, const_cast<EFI_GUID *>(&kGuidA), &out), EFI_SUCCESS);
	EXPECT_EQ(out, &iface_b);
	EXPECT_EQ(bs->HandleProtocol(h2, const_cast<EFI_GUID *>(&kGuidB), &out), EFI_UNSUPPORTED);
	EXPECT_EQ(bs->HandleProtocol(fw.image_handle(),
				     const_cast<EFI_GUID *>(&EFI_LOADED_IMAGE_PROTOCOL_GUID), &out),
		  EFI_SUCCESS);
	EXPECT_EQ(out, &fw.loaded_image());

	// Install, replace, remove.
	EFI_GUID g = kGuidB;
	EXPECT_EQ(bs->InstallConfigurationTable(&g, &iface_a), EFI_SUCCESS);
	EXPECT_EQ(bs->InstallConfigurationTable(&g, &iface_b), EFI_SUCCESS);
	// Installing the same GUID twice replaced the pointer instead of adding an entry.
	EXPECT_EQ(fw.systab()->NumberOfTableEntries, 1u);
	EXPECT_EQ(fw.systab()->ConfigurationTable[0].VendorTable, &iface_b);
	EXPECT_EQ(bs->InstallConfigurationTable(&g, nullptr), EFI_SUCCESS);
	// A null table removes the entry, so a second removal finds nothing. That is an ordinary
	// error, not a violation, as the last check shows.
	EXPECT_EQ(bs->InstallConfigurationTable(&g, nullptr), EFI_NOT_FOUND);
	EXPECT_EQ(fw.systab()->NumberOfTableEntries, 0u);
	EXPECT_TRUE(fw.violations().empty());
}

TEST(FakeFirmware, FreePoolRecordsWhatTheBlockHeld)
{
	fake_firmware fw;
	EFI_BOOT_SERVICES *bs = fw.boot_services();
	void *p = nullptr;
	ASSERT_EQ(bs->AllocatePool(EfiLoaderData, 5, &p), EFI_SUCCESS);
	std::memcpy(p, "\x01\x02\x03\x04\x05", 5);
	ASSERT_EQ(bs->FreePool(p), EFI_SUCCESS);
	// Asserted, not merely expected, because the lines below index the first element.
	ASSERT_EQ(fw.freed_pool().size(), 1u);
	EXPECT_EQ(fw.freed_pool()[0].addr, p);
	// Rounded up to 8; the tail keeps the fresh allocation's filler.
	EXPECT_EQ(fw.freed_pool()[0].bytes,
		  (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xA5, 0xA5, 0xA5}));
	// A refused free records nothing.
	EXPECT_EQ(bs->FreePool(p), EFI_INVALID_PARAMETER);
	EXPECT_EQ(fw.freed_pool().size(), 1u);
}

TEST(FakeFirmware, UnimplementedServicesAreNoted)
{
	fake_firmware fw;
	EXPECT_EQ(fw.boot_services()->CalculateCrc32(nullptr, 0, nullptr), EFI_UNSUPPORTED);
	ASSERT_EQ(fw.violations().size(), 1u);
	// The name is the member's offset in the table: a 24-byte header plus 40 pointers of 4 bytes
	// gives 184, or 0xb8.
	EXPECT_EQ(fw.violations()[0], "unimplemented boot services member at 0xb8");
}

}  // namespace
