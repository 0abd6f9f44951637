// An in-memory volume for the fake firmware: the simple file system
// protocol on a handle, and file protocols for its files and directories,
// answering as a FAT volume of real firmware does unless a test tells a
// file otherwise.
//
// Every member call goes into the fake firmware's call record ("OpenVolume",
// "Open", "GetInfo", "Read", "Close", in order with the boot services), so
// fake_firmware::fail() injects failures per member and calls after
// ExitBootServices are violations. The volume also keeps its own record of
// the names opened and the reads, and notes misuse (a call on a closed
// handle, a handle closed twice) in faults().
//
// A directory's Read returns one EFI_FILE_INFO per call, and 0 bytes at
// its end; into a buffer that is not 4-byte aligned it is a fault, as
// AAVMF32 stops there with a data abort.
//
// Paths are '\'-separated and compared without regard to ASCII case; a
// leading '\' starts at the root. '/' separates nothing: it is part of a
// name, which no file here has. "" opens the directory itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "proto/efi_file.h"
#include "proto/efi_simple_file_system.h"

namespace fakefw {

class fake_volume {
public:
	struct node {
		std::u16string name;
		bool directory = false;
		std::vector<uint8_t> data;
		// What GetInfo reports as FileSize instead of the data's size (a file
		// that shrank after the size was read, sizes beyond 4 GiB). A
		// directory reports its clusters, 4096 bytes, unless this is set.
		std::optional<uint64_t> reported_size;
		uint32_t read_limit = 0;  // the most one Read delivers; 0: no limit
		uint32_t read_extra = 0;  // a Read claims this many bytes more than it wrote
		std::vector<std::unique_ptr<node>> children;
	};

	fake_volume();
	fake_volume(const fake_volume &) = delete;
	fake_volume &operator=(const fake_volume &) = delete;

	// Creates the directories on the way as needed. Returns the new node,
	// whose behaviour a test may change.
	node &add_dir(const std::u16string &path);
	node &add_file(const std::u16string &path, std::vector<uint8_t> data);
	// The node at the path, or NULL; "" is the root.
	const node *find(const std::u16string &path) { return walk(path, false); }

	// Offers the volume on the handle: by default the loaded image's
	// device handle, the volume the image was loaded from.
	void install(fake_firmware &fw);
	void install(fake_firmware &fw, EFI_HANDLE handle);

	struct open_call {
		std::u16string name;  // as passed
		uint64_t mode;
		uint64_t attributes;
		EFI_STATUS status;
		const node *opened;  // the node it opened, or NULL
	};
	struct read_call {
		std::u16string file;  // the name of the node read
		uint32_t asked;
		uint32_t reported;  // what the Read returned in its size
	};
	const std::vector<open_call> &opens() const { return opens_; }
	const std::vector<read_call> &reads() const { return reads_; }
	// Handles opened and not closed, the root directories included.
	size_t open_handles() const;
	uint32_t volumes_opened() const { return volumes_opened_; }
	const std::vector<std::string> &faults() const { return faults_; }

private:
	struct handle {
		EFI_FILE_PROTOCOL proto;  // first: the handle is found from it
		fake_volume *owner;
		node *n;
		uint64_t position;  // bytes read, or directory entries returned
		bool open;
	};

	static handle *from(EFI_FILE_PROTOCOL *self, const char *member);
	handle *new_handle(node *n);
	node *find(node *dir, const std::u16string &path);
	node *walk(const std::u16string &path, bool make_dirs);

	static EFI_STATUS EFIAPI open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *self,
					     EFI_FILE_PROTOCOL **root);
	static EFI_STATUS EFIAPI open(EFI_FILE_PROTOCOL *self, EFI_FILE_PROTOCOL **out,
				      CHAR16 *name, UINT64 mode, UINT64 attributes);
	static EFI_STATUS EFIAPI close(EFI_FILE_PROTOCOL *self);
	static EFI_STATUS EFIAPI read(EFI_FILE_PROTOCOL *self, UINTN *size, VOID *buffer);
	static EFI_STATUS EFIAPI get_info(EFI_FILE_PROTOCOL *self, EFI_GUID *type, UINTN *size,
					  VOID *buffer);

	// This points at proto: the volume is found from it.
	struct fs_iface {
		EFI_SIMPLE_FILE_SYSTEM_PROTOCOL proto;
		fake_volume *owner;
	};

	fake_firmware *fw_ = nullptr;
	fs_iface iface_;
	node root_;
	std::vector<std::unique_ptr<handle>> handles_;
	std::vector<open_call> opens_;
	std::vector<read_call> reads_;
	std::vector<std::string> faults_;
	uint32_t volumes_opened_ = 0;
};

}  // namespace fakefw
