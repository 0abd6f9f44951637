// A fake UEFI firmware for host tests, laid out exactly like the real
// tables (the host tests are 32-bit ARM programs, so the layouts match).
//
// Constructing a fake_firmware installs it: fw_systab points at its system
// table until the fake is destroyed, which also restores the stub's
// settings. One fake may exist at a time; a test fixture owns it.
//
// The fake records every service call in order, can fail any call on
// request, refuses (and notes) every boot-services call after a successful
// ExitBootServices, notes every one but GetMemoryMap and ExitBootServices
// after a failed one, and notes anything else a firmware would not forgive:
// frees of memory it never handed out, waits that could never end, calls
// of services it does not implement. Tests assert violations() is empty.
//
// Memory: pool allocations come from a pool arena; pages come from a page
// space that is, by default, one conventional region of real memory.
// set_memory_map() replaces the page space with descriptors of the test's
// choice, which need not be backed: write only to pages the default space
// handed out. Time is a fake clock in 100 ns units that advances only
// through Stall and WaitForEvent.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_cpu.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_loaded_image.h"
#include "proto/efi_runtime_services.h"
#include "proto/efi_simple_text_in.h"
#include "proto/efi_simple_text_out.h"
#include "proto/efi_system_table.h"
#include "stub_settings.h"

namespace fakefw {

struct fw_call {
	std::string name;
	std::vector<uint64_t> args;  // the service's integer arguments, in order
	std::u16string text;         // OutputString's text, a variable's name
};

struct fw_variable {
	uint32_t attributes;
	std::vector<uint8_t> data;
};

struct fw_options {
	uint32_t page_bytes = 64u << 20;  // conventional memory for AllocatePages
	uint32_t pool_bytes = 8u << 20;   // memory for AllocatePool
};

class fake_firmware {
public:
	fake_firmware() : fake_firmware(fw_options{}) {}
	explicit fake_firmware(const fw_options &options);
	~fake_firmware();
	fake_firmware(const fake_firmware &) = delete;
	fake_firmware &operator=(const fake_firmware &) = delete;

	EFI_SYSTEM_TABLE *systab() { return &st_; }
	EFI_BOOT_SERVICES *boot_services() { return &bs_; }
	EFI_RUNTIME_SERVICES *runtime_services() { return &rt_; }
	// The handle that carries the loaded image's protocol.
	EFI_HANDLE image_handle() const { return image_handle_; }
	EFI_LOADED_IMAGE_PROTOCOL &loaded_image() { return loaded_image_; }
	// Sets LoadOptions/LoadOptionsSize to a copy of the units (no NUL added).
	void set_load_options(const std::u16string &units);

	// --- call record
	const std::vector<fw_call> &calls() const { return calls_; }
	std::vector<std::string> call_names() const;
	size_t count(const std::string &name) const;
	void clear_calls() { calls_.clear(); }
	const std::vector<std::string> &violations() const { return violations_; }

	// --- failure injection: after `skip` more calls of the service (by
	// name, e.g. "AllocatePool", "OutputString"), the next `times` calls
	// return status without any effect.
	void fail(const std::string &service, EFI_STATUS status, uint32_t skip = 0,
		  uint32_t times = 1);

	// --- console
	const std::vector<std::u16string> &output() const { return output_; }
	std::u16string output_text() const;
	void clear_output() { output_.clear(); }
	// A key that ReadKeyStroke returns once the clock reaches `at`.
	void queue_key(EFI_INPUT_KEY key, uint64_t at = 0);
	uint64_t now() const { return now_; }

	// --- memory
	void set_memory_map(const std::vector<EFI_MEMORY_DESCRIPTOR> &map);
	// The stride GetMemoryMap reports and writes (40 by default). Larger
	// descriptors are padded with zeros; smaller ones, 0 included, are cut.
	void set_descriptor_size(uint32_t bytes) { desc_size_ = bytes; }
	std::vector<EFI_MEMORY_DESCRIPTOR> memory_map() const;
	uint32_t map_key() const { return map_key_; }
	// The next `times` ExitBootServices calls find the map changed since
	// the caller read it, as when a firmware event allocates meanwhile.
	void disturb_map_before_exit(uint32_t times) { disturb_exit_ = times; }
	size_t live_pool() const { return pool_live_.size(); }
	// Every block FreePool took back, in order, with its bytes as FreePool
	// found them (the allocation rounded up to 8 bytes), so a test can see
	// what a caller left in memory it gave back.
	struct freed_block {
		const void *addr;
		std::vector<uint8_t> bytes;
	};
	const std::vector<freed_block> &freed_pool() const { return freed_pool_; }
	bool pool_is_live(const void *p) const;
	// Pool memory the firmware takes for an answer that the caller frees
	// (a protocol's result buffer): not recorded as a call. NULL when the
	// pool is exhausted.
	void *answer_pool(uint32_t size) { return pool_alloc(size, EfiBootServicesData); }
	// Pages that AllocatePages handed out and FreePages has not taken back.
	uint64_t allocated_pages() const;

	// --- protocols and configuration tables
	EFI_HANDLE add_handle();
	void add_protocol(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);
	// Replaces the configuration table as it is, duplicates included.
	void set_config_tables(const std::vector<EFI_CONFIGURATION_TABLE> &tables);
	const std::vector<EFI_CONFIGURATION_TABLE> &config_tables() const { return config_; }
	void *config_table(const EFI_GUID &guid) const;

	// --- variables
	void set_variable(const std::u16string &name, const EFI_GUID &guid, uint32_t attributes,
			  const std::vector<uint8_t> &data);
	const fw_variable *variable(const std::u16string &name, const EFI_GUID &guid) const;

	// --- exit and runtime
	bool exited() const { return exited_; }
	bool virtual_map_set() const { return virtual_map_set_; }
	const std::vector<EFI_MEMORY_DESCRIPTOR> &virtual_map() const { return virtual_map_; }

	// For protocol fakes in their own files (fake_<topic>.cpp): records a
	// call of a protocol member like a boot service's, with failure rules
	// and refusal after exit; false: return *ret without any effect.
	bool protocol_call(const char *name, std::vector<uint64_t> args, EFI_STATUS *ret)
	{
		return begin(name, std::move(args), true, ret);
	}

	struct services;  // the service entry points (fake_firmware.cpp)
	friend struct services;

private:
	struct region {
		uint64_t start;
		uint64_t pages;
		uint32_t type;
		uint64_t attribute;
		bool owned;  // handed out by AllocatePages
	};
	struct fail_rule {
		uint32_t skip;
		uint32_t times;
		EFI_STATUS status;
	};
	struct event;
	struct handle;

	bool begin(const char *name, std::vector<uint64_t> args, bool boot, EFI_STATUS *ret);
	void violation(const std::string &what) { violations_.push_back(what); }
	void tables_changed();

	void set_range(uint64_t start, uint64_t pages, uint32_t type, bool owned);
	bool range_all(uint64_t start, uint64_t pages, bool owned, uint32_t type) const;
	void fill_junk(uint64_t start, uint64_t bytes);
	EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN pages,
				  EFI_PHYSICAL_ADDRESS *memory);
	EFI_STATUS free_pages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
	void *pool_alloc(uint32_t size, uint32_t type);
	bool pool_free(void *p);

	bool event_ready(event *ev);
	bool key_waiting() const;
	event *find_event(EFI_EVENT ev);
	handle *find_handle(EFI_HANDLE h);

	EFI_SYSTEM_TABLE st_;
	EFI_BOOT_SERVICES bs_;
	EFI_RUNTIME_SERVICES rt_;
	EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL con_out_;
	SIMPLE_TEXT_OUTPUT_MODE con_mode_;
	EFI_SIMPLE_TEXT_INPUT_PROTOCOL con_in_;
	EFI_LOADED_IMAGE_PROTOCOL loaded_image_;
	EFI_HANDLE image_handle_ = nullptr;
	std::u16string load_options_;

	stub_option_set saved_options_;
	uint64_t saved_virt_base_;
	uint8_t saved_identity_map_;

	std::vector<fw_call> calls_;
	std::vector<std::string> violations_;
	std::map<std::string, std::vector<fail_rule>> fail_rules_;

	std::vector<std::u16string> output_;
	struct queued_key {
		EFI_INPUT_KEY key;
		uint64_t at;
	};
	std::vector<queued_key> keys_;
	uint64_t now_ = 0;

	uint8_t *arena_ = nullptr;
	uint32_t page_bytes_;
	uint32_t pool_bytes_;
	uintptr_t page_base_;
	uintptr_t pool_base_;
	std::vector<region> regions_;
	std::map<uintptr_t, uint32_t> pool_free_;  // address -> bytes
	std::map<uintptr_t, uint32_t> pool_live_;  // address -> bytes
	std::vector<freed_block> freed_pool_;
	uint32_t desc_size_ = sizeof(EFI_MEMORY_DESCRIPTOR);
	uint32_t map_key_ = 1;
	uint32_t disturb_exit_ = 0;
	bool exit_failed_ = false;  // an ExitBootServices call has failed

	std::vector<std::unique_ptr<event>> events_;
	event *key_event_ = nullptr;
	std::vector<std::unique_ptr<handle>> handles_;
	std::vector<EFI_CONFIGURATION_TABLE> config_;
	std::map<std::pair<std::u16string, std::string>, fw_variable> variables_;

	bool exited_ = false;
	bool virtual_map_set_ = false;
	std::vector<EFI_MEMORY_DESCRIPTOR> virtual_map_;
};

bool guid_equal(const EFI_GUID &a, const EFI_GUID &b);

}  // namespace fakefw
