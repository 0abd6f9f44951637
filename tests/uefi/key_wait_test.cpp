// The key wait on the fake clock: a key, the time limit, no console input,
// and each firmware call failing, with the timer closed on every path
// after it was made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_firmware.h"
#include "key_wait.h"
#include "proto/efi_boot_services.h"

namespace {

using fakefw::fake_firmware;

constexpr uint32_t TIMEOUT_US = 2000000;  // 2 s
constexpr uint64_t TIMEOUT_TICKS = 20000000;

enum class setup { key_at_1s, no_key, no_con_in, fail };

struct wait_case {
	const char *name;
	setup how;
	const char *failing;  // the service that fails, with setup::fail
	EFI_STATUS status;
	uint64_t clock;
	std::vector<std::string> calls;
};

const std::vector<std::string> KEY_CALLS = {"CreateEvent", "SetTimer", "WaitForEvent",
					    "ReadKeyStroke", "CloseEvent"};

// clang-format off
const wait_case kCases[] = {
	{"Key", setup::key_at_1s, nullptr, EFI_SUCCESS, 10000000, KEY_CALLS},
	{"Timeout", setup::no_key, nullptr, EFI_TIMEOUT, TIMEOUT_TICKS,
	 {"CreateEvent", "SetTimer", "WaitForEvent", "CloseEvent"}},
	{"NoConsoleInput", setup::no_con_in, nullptr, EFI_UNSUPPORTED, 0, {}},
	{"CreateEventFails", setup::fail, "CreateEvent", EFI_OUT_OF_RESOURCES, 0, {"CreateEvent"}},
	{"SetTimerFails", setup::fail, "SetTimer", EFI_INVALID_PARAMETER, 0,
	 {"CreateEvent", "SetTimer", "CloseEvent"}},
	{"WaitFails", setup::fail, "WaitForEvent", EFI_UNSUPPORTED, 0,
	 {"CreateEvent", "SetTimer", "WaitForEvent", "CloseEvent"}},
	{"ReadFails", setup::fail, "ReadKeyStroke", EFI_DEVICE_ERROR, 10000000, KEY_CALLS},
};
// clang-format on

class KeyWait : public ::testing::TestWithParam<wait_case> {
protected:
	fake_firmware fw;
};

TEST_P(KeyWait, EndsAsTheFirmwareAnswers)
{
	const wait_case &c = GetParam();
	if (c.how == setup::key_at_1s || c.how == setup::fail)
		fw.queue_key({0x17, u'q'}, 10000000);
	if (c.how == setup::no_con_in)
		fw.systab()->ConIn = nullptr;
	if (c.how == setup::fail)
		fw.fail(c.failing, c.status);
	EFI_INPUT_KEY key = {0xAAAA, 0xBBBB};
	EXPECT_EQ(fw_key_wait(TIMEOUT_US, &key), c.status);
	EXPECT_EQ(fw.call_names(), c.calls);
	EXPECT_EQ(fw.now(), c.clock);
	if (c.status == EFI_SUCCESS) {
		EXPECT_EQ(key.ScanCode, 0x17);
		EXPECT_EQ(key.UnicodeChar, u'q');
	} else {
		EXPECT_EQ(key.ScanCode, 0xAAAA);  // written only on success
	}
	EXPECT_TRUE(fw.violations().empty()) << fw.violations().front();

	const auto &calls = fw.calls();
	if (calls.empty())
		return;
	// A timer event without notification; then the relative trigger in
	// 100 ns units; the timer closed is the one set.
	EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{EVT_TIMER, 0}));
	if (calls.size() > 1) {
		ASSERT_EQ(calls[1].args.size(), 3u);
		EXPECT_EQ(calls[1].args[1], TimerRelative);
		EXPECT_EQ(calls[1].args[2], static_cast<uint64_t>(TIMEOUT_US) * 10);
		EXPECT_EQ(calls.back().name, "CloseEvent");
		EXPECT_EQ(calls.back().args[0], calls[1].args[0]);
	}
	if (calls.size() > 2 && calls[2].name == "WaitForEvent")
		EXPECT_EQ(calls[2].args, std::vector<uint64_t>{2});  // the key and the timer
}

INSTANTIATE_TEST_SUITE_P(Answers, KeyWait, ::testing::ValuesIn(kCases),
			 [](const auto &info) { return std::string(info.param.name); });

// Both signalled at once: the key wins.
TEST(KeyWaitOrder, KeyBeforeTimerWhenBothAreReady)
{
	fake_firmware fw;
	fw.queue_key({0, u'k'}, 0);
	EFI_INPUT_KEY key;
	EXPECT_EQ(fw_key_wait(0, &key), EFI_SUCCESS);
	EXPECT_EQ(key.UnicodeChar, u'k');
}

}  // namespace
