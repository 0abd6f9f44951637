// The PCI bus-master shut-off against fake PCI functions: which functions
// lose their drivers, which bridges stop bus mastering, what is said, and
// that the handle buffer always goes back; then its place in the exit from
// boot services.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_pci.h"
#include "leave_firmware.h"
#include "pci.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

namespace {

using fakefw::fake_firmware;
using fakefw::fake_pci_function;

const std::string LOCATE_FAILED = "EFI stub: ERROR: Failed to locate PCI I/O handles'\r\n";
const std::string ALLOC_FAILED = "EFI stub: ERROR: Failed to allocate memory for 'pci_handle'\r\n";
const std::string WRITE_FAILED = "EFI stub: ERROR: Failed to disable PCI busmastering\r\n";

constexpr uint16_t NET = 0x0200;
constexpr uint16_t VGA = 0x0300;
constexpr uint16_t OTHER_DISPLAY = 0x0380;
constexpr uint16_t BRIDGE = 0x0604;
constexpr uint16_t CMD_ON = 0x0007;   // I/O, memory and bus master
constexpr uint16_t CMD_OFF = 0x0003;  // the same without bus master
constexpr uint32_t NO_FAIL = 0xFFFFFFFF;

std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

// One function: where it sits, what it holds, what fails, and what the
// shut-off must leave.
struct fn_case {
	uint32_t bus;
	uint16_t class_code;
	uint16_t command;
	bool location_fails = false;
	uint32_t read_fails_at = NO_FAIL;  // config offset whose read fails
	bool write_fails = false;
	// Expected:
	bool disconnected = false;
	uint16_t command_after = 0;
};

fn_case fn(uint32_t bus, uint16_t class_code, uint16_t command, bool disconnected,
	   uint16_t command_after)
{
	fn_case f{bus, class_code, command};
	f.disconnected = disconnected;
	f.command_after = command_after;
	return f;
}

template <typename F>
fn_case with(fn_case f, F change)
{
	change(f);
	return f;
}

struct shutoff_case {
	const char *name;
	std::vector<fn_case> functions;
	int null_at = -1;  // a handle whose PCI I/O interface is NULL, before this function
	const char *fail_service = nullptr;  // a boot service answering fail_status once
	EFI_STATUS fail_status = EFI_SUCCESS;
	uint32_t fail_skip = 0;
	// Expected:
	std::string console = "";
	bool buffer = true;  // the handle buffer was allocated (and must be freed)
};

// clang-format off
const shutoff_case kCases[] = {
	{"NoHandlesIsSilent", {}, -1, nullptr, EFI_SUCCESS, 0, "", false},
	{"SizeQuerySucceedingIsSilent", {fn(1, NET, CMD_ON, false, CMD_ON)}, -1, "LocateHandle",
	 EFI_SUCCESS, 0, "", false},
	{"SizeQueryFailing", {fn(1, NET, CMD_ON, false, CMD_ON)}, -1, "LocateHandle",
	 EFI_DEVICE_ERROR, 0, LOCATE_FAILED, false},
	{"AllocationFailing", {fn(1, NET, CMD_ON, false, CMD_ON)}, -1, "AllocatePool",
	 EFI_OUT_OF_RESOURCES, 0, ALLOC_FAILED, false},
	{"SecondLocateFailing", {fn(1, BRIDGE, CMD_ON, false, CMD_ON)}, -1, "LocateHandle",
	 EFI_DEVICE_ERROR, 1, LOCATE_FAILED},
	{"HandlesAddedBetweenTheCalls", {fn(1, BRIDGE, CMD_ON, false, CMD_ON)}, -1, "LocateHandle",
	 EFI_BUFFER_TOO_SMALL, 1, LOCATE_FAILED},
	{"Bus0FunctionsKeepTheirDrivers",
	 {fn(0, NET, CMD_ON, false, CMD_ON), fn(0, OTHER_DISPLAY, CMD_ON, false, CMD_ON)}},
	{"VgaKeptOtherDisplayControllersDisconnected",
	 {fn(1, VGA, CMD_ON, false, CMD_ON), fn(1, OTHER_DISPLAY, CMD_ON, true, CMD_ON),
	  fn(2, NET, CMD_ON, true, CMD_ON)}},
	{"BridgeOffBus0DisconnectedAndStopped", {fn(1, BRIDGE, CMD_ON, true, CMD_OFF)}},
	{"BridgeOnBus0OnlyStopped", {fn(0, BRIDGE, CMD_ON, false, CMD_OFF)}},
	{"OnlyBusMasterCleared", {fn(0, BRIDGE, 0xFFFF, false, 0xFFFB)}},
	{"BusMasterAlreadyClearIsNotWritten", {fn(0, BRIDGE, CMD_OFF, false, CMD_OFF)}},
	{"FailingWriteLeavesTheOtherBridges",
	 {fn(0, BRIDGE, CMD_ON, false, CMD_OFF),
	  with(fn(0, BRIDGE, CMD_ON, false, CMD_ON), [](fn_case &f) { f.write_fails = true; }),
	  fn(3, BRIDGE, CMD_ON, true, CMD_OFF)},
	 -1, nullptr, EFI_SUCCESS, 0, WRITE_FAILED},
	{"EachFailingWriteIsReported",
	 {with(fn(0, BRIDGE, CMD_ON, false, CMD_ON), [](fn_case &f) { f.write_fails = true; }),
	  with(fn(1, BRIDGE, CMD_ON, true, CMD_ON), [](fn_case &f) { f.write_fails = true; })},
	 -1, nullptr, EFI_SUCCESS, 0, WRITE_FAILED + WRITE_FAILED},
	// The bus is not looked at in the second pass: a bridge whose
	// location cannot be read is still stopped.
	{"LocationFailing",
	 {with(fn(1, NET, CMD_ON, false, CMD_ON), [](fn_case &f) { f.location_fails = true; }),
	  with(fn(1, BRIDGE, CMD_ON, false, CMD_OFF), [](fn_case &f) { f.location_fails = true; })}},
	{"ClassReadFailing",
	 {with(fn(1, NET, CMD_ON, false, CMD_ON), [](fn_case &f) { f.read_fails_at = 0x0A; }),
	  with(fn(0, BRIDGE, CMD_ON, false, CMD_ON), [](fn_case &f) { f.read_fails_at = 0x0A; }),
	  fn(0, BRIDGE, CMD_ON, false, CMD_OFF)}},
	{"CommandReadFailing",
	 {with(fn(1, BRIDGE, CMD_ON, true, CMD_ON), [](fn_case &f) { f.read_fails_at = 0x04; }),
	  fn(1, BRIDGE, CMD_ON, true, CMD_OFF)}},
	// HandleProtocol failing for the first handle in the first pass: that
	// handle misses the first pass only.
	{"HandleProtocolFailingSkipsOneHandleOnce",
	 {fn(1, BRIDGE, CMD_ON, false, CMD_OFF), fn(1, BRIDGE, CMD_ON, true, CMD_OFF)}, -1,
	 "HandleProtocol", EFI_UNSUPPORTED, 0},
	// A firmware answering success with a NULL interface: that handle is
	// passed over in both passes, the others are handled.
	{"NullInterfaceSkippedInBothPasses",
	 {fn(1, NET, CMD_ON, true, CMD_ON), fn(1, BRIDGE, CMD_ON, true, CMD_OFF)}, 1},
	{"NullInterfaceFirst", {fn(0, BRIDGE, CMD_ON, false, CMD_OFF)}, 0},
};
// clang-format on

void PrintTo(const shutoff_case &c, std::ostream *os)
{
	*os << c.name;
}

class Shutoff : public ::testing::TestWithParam<shutoff_case> {
protected:
	fake_firmware fw;
	std::vector<std::unique_ptr<fake_pci_function>> functions;
	EFI_HANDLE null_handle = nullptr;

	void install(const shutoff_case &c)
	{
		for (size_t i = 0; i < c.functions.size(); i++) {
			if (c.null_at == static_cast<int>(i))
				add_null_handle();
			const fn_case &f = c.functions[i];
			functions.push_back(std::make_unique<fake_pci_function>(f.bus, f.class_code,
										f.command));
			fake_pci_function &p = *functions.back();
			if (f.location_fails)
				p.location_status = EFI_DEVICE_ERROR;
			if (f.read_fails_at != NO_FAIL)
				p.read_fails[f.read_fails_at] = EFI_DEVICE_ERROR;
			if (f.write_fails)
				p.write_status = EFI_DEVICE_ERROR;
			p.install(fw);
		}
		if (c.null_at == static_cast<int>(c.functions.size()))
			add_null_handle();
	}
	void add_null_handle()
	{
		null_handle = fw.add_handle();
		fw.add_protocol(null_handle, EFI_PCI_IO_PROTOCOL_GUID, nullptr);
	}
};

TEST_P(Shutoff, Row)
{
	const shutoff_case &c = GetParam();
	install(c);
	if (c.fail_service != nullptr)
		fw.fail(c.fail_service, c.fail_status, c.fail_skip);

	pci_dma_shutoff();

	EXPECT_EQ(ascii(fw.output_text()), c.console);
	EXPECT_TRUE(fw.violations().empty()) << fw.violations()[0];
	// The buffer: asked for once, in loader data, for every handle, and
	// given back.
	const bool alloc_fails =
		c.fail_service != nullptr && std::string(c.fail_service) == "AllocatePool";
	ASSERT_EQ(fw.count("AllocatePool"), c.buffer || alloc_fails ? 1u : 0u);
	for (const auto &call : fw.calls()) {
		if (call.name == "AllocatePool") {
			EXPECT_EQ(call.args[0], static_cast<uint64_t>(EfiLoaderData));
			const size_t handles = c.functions.size() + (c.null_at >= 0 ? 1 : 0);
			EXPECT_EQ(call.args[1], handles * sizeof(EFI_HANDLE));
		}
	}
	EXPECT_EQ(fw.count("FreePool"), c.buffer ? 1u : 0u);
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_FALSE(fakefw::disconnected(fw, null_handle));

	// Every disconnect comes before any write to a bridge.
	size_t last_disconnect = 0;
	for (size_t i = 0; i < fw.calls().size(); i++) {
		const fakefw::fw_call &call = fw.calls()[i];
		if (call.name == "DisconnectController") {
			last_disconnect = i + 1;
			EXPECT_EQ(call.args[1], 0u) << "no driver image";
			EXPECT_EQ(call.args[2], 0u) << "no child";
		}
	}
	for (size_t i = 0; i < c.functions.size(); i++) {
		const fn_case &f = c.functions[i];
		const fake_pci_function &p = *functions[i];
		SCOPED_TRACE("function " + std::to_string(i));
		EXPECT_EQ(fakefw::disconnected(fw, p.handle()), f.disconnected);
		EXPECT_EQ(p.command(), f.command_after);
		EXPECT_EQ(p.config16(PCI_CLASS_OFFSET), f.class_code);
		const bool cleared = (f.command & PCI_COMMAND_BUS_MASTER) != 0 &&
				     (f.command_after & PCI_COMMAND_BUS_MASTER) == 0;
		EXPECT_EQ(p.writes(), cleared || f.write_fails ? 1u : 0u);
		for (const auto &a : p.accesses()) {
			EXPECT_EQ(a.width, EfiPciIoWidthUint16);
			EXPECT_EQ(a.count, 1u);
			if (a.write) {
				EXPECT_EQ(a.offset, PCI_COMMAND_OFFSET);
				EXPECT_GE(a.after, last_disconnect);
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, Shutoff, ::testing::ValuesIn(kCases),
			 [](const ::testing::TestParamInfo<shutoff_case> &i) {
				 return std::string(i.param.name);
			 });

// A firmware that claims to have filled more than the buffer holds: only
// the handles inside the buffer are walked.
EFI_STATUS(EFIAPI *real_locate_handle)
(EFI_LOCATE_SEARCH_TYPE, EFI_GUID *, VOID *, UINTN *, EFI_HANDLE *);

EFI_STATUS EFIAPI overstating_locate_handle(EFI_LOCATE_SEARCH_TYPE search, EFI_GUID *guid,
					    VOID *key, UINTN *size, EFI_HANDLE *buffer)
{
	const EFI_STATUS status = real_locate_handle(search, guid, key, size, buffer);
	if (status == EFI_SUCCESS)
		*size += 16 * sizeof(EFI_HANDLE);
	return status;
}

TEST(ShutoffSize, OverstatedFillWalksOnlyTheBuffer)
{
	fake_firmware fw;
	fake_pci_function a(0, BRIDGE, CMD_ON), b(1, NET, CMD_ON);
	a.install(fw);
	b.install(fw);
	real_locate_handle = fw.boot_services()->LocateHandle;
	fw.boot_services()->LocateHandle = overstating_locate_handle;

	pci_dma_shutoff();

	EXPECT_EQ(fw.count("HandleProtocol"), 4u);  // two handles, two passes
	EXPECT_EQ(a.command(), CMD_OFF);
	EXPECT_TRUE(fakefw::disconnected(fw, b.handle()));
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_EQ(ascii(fw.output_text()), "");
}

// ------------------------------------------------- within the exit

EFI_STATUS ok_hook(const memmap_refs *, exit_hook_ctx *)
{
	return EFI_SUCCESS;
}

class ShutoffAtExit : public ::testing::Test {
protected:
	fake_firmware fw;
	fake_pci_function bridge{1, BRIDGE, CMD_ON};
	fake_pci_function device{2, NET, CMD_ON};
	EFI_MEMORY_DESCRIPTOR *map = nullptr;
	uint32_t map_size = 0, desc_size = 0, desc_ver = 0, map_key = 0, buff_size = 0;
	memmap_refs refs = {&map, &map_size, &desc_size, &desc_ver, &map_key, &buff_size};
	exit_hook_ctx ctx = {};

	void SetUp() override
	{
		bridge.install(fw);
		device.install(fw);
	}
	EFI_STATUS exit() { return fw_exit_boot(fw.image_handle(), &refs, &ctx, ok_hook); }
	std::vector<std::string> first_calls(size_t n)
	{
		std::vector<std::string> names = fw.call_names();
		names.resize(n < names.size() ? n : names.size());
		return names;
	}
};

TEST_F(ShutoffAtExit, WithoutTheOptionNothingIsTouched)
{
	stub_options.opt_pci_dma_off = 0;
	EXPECT_EQ(exit(), EFI_SUCCESS);
	EXPECT_EQ(fw.count("LocateHandle"), 0u);
	EXPECT_EQ(fw.count("DisconnectController"), 0u);
	EXPECT_TRUE(bridge.accesses().empty());
	EXPECT_EQ(bridge.command(), CMD_ON);
}

// The shut-off, its buffer released included, lies wholly before the final
// map is read, so it cannot make the map key stale.
TEST_F(ShutoffAtExit, RunsBeforeTheFinalMapRead)
{
	stub_options.opt_pci_dma_off = 1;
	EXPECT_EQ(exit(), EFI_SUCCESS);
	EXPECT_TRUE(fw.exited());
	// clang-format off
	const std::vector<std::string> expected = {
		"LocateHandle", "AllocatePool", "LocateHandle",
		"HandleProtocol", "DisconnectController", "HandleProtocol", "DisconnectController",
		"HandleProtocol", "HandleProtocol", "FreePool",
		// the final map: its buffer, then the read
		"AllocatePool", "GetMemoryMap"};
	// clang-format on
	EXPECT_EQ(first_calls(expected.size()), expected);
	EXPECT_EQ(bridge.command(), CMD_OFF);
	EXPECT_TRUE(fw.violations().empty()) << fw.violations()[0];
}

TEST_F(ShutoffAtExit, NotRepeatedOnTheRetry)
{
	stub_options.opt_pci_dma_off = 1;
	fw.disturb_map_before_exit(1);
	EXPECT_EQ(exit(), EFI_SUCCESS);
	EXPECT_EQ(fw.count("ExitBootServices"), 2u);
	EXPECT_EQ(fw.count("LocateHandle"), 2u);  // size query and fill, once
	EXPECT_EQ(fw.count("DisconnectController"), 2u);
	EXPECT_EQ(bridge.writes(), 1u);
	EXPECT_TRUE(fw.violations().empty()) << fw.violations()[0];
}

}  // namespace
