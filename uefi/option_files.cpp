// Files named in the load options, loaded back to back into one block of
// pages from the volume the image was loaded from.
//
// The raw UTF-16 load options are searched, not the command line: the
// option is found anywhere, also after a NUL or inside a longer word, and
// a name ends at a NUL, blank or LF, quotes meaning nothing. Each file is
// opened, sized, read and closed before the next option is looked for; the
// volume is opened at the first name and closed at the end. A failure
// closes and releases everything and returns no block.
//
// Sizes are 32-bit: files that together would not fit below the last page
// of the 32-bit space are refused before anything is read, and a read that
// delivers nothing while bytes remain, or more than was asked for, fails
// the load instead of looping or overrunning the block. A directory named
// as a file fails as a read before it is read.

#include "option_files.h"

#include "cmdline.h"
#include "log.h"
#include "memmap.h"
#include "omrek_string.h"
#include "page_count.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_simple_file_system.h"
#include "stub_settings.h"

namespace {

constexpr CHAR16 UNIT_BACKSLASH = u'\\';
constexpr CHAR16 UNIT_SLASH = u'/';

void *at(uint32_t addr)
{
	return reinterpret_cast<void *>(static_cast<uintptr_t>(addr));
}

// Pages for `bytes` below the soft limit when it lies below the hard one
// and has room, else below the hard limit.
EFI_STATUS alloc_block(uint32_t bytes, uint32_t *addr, uint32_t soft_limit, uint32_t hard_limit)
{
	if (soft_limit < hard_limit) {
		const EFI_STATUS status = fw_alloc_below(bytes, addr, soft_limit);
		if (status != EFI_OUT_OF_RESOURCES)
			return status;
	}
	return fw_alloc_below(bytes, addr, hard_limit);
}

// Reads all `bytes` of the file to dst, in as many Reads as it takes. A
// directory or a file that shrank delivers nothing before the end; more
// than was asked for has already been written past the room.
EFI_STATUS read_all(EFI_FILE_PROTOCOL *file, uint8_t *dst, uint32_t bytes)
{
	while (bytes != 0) {
		UINTN got = bytes;
		const EFI_STATUS status = file->Read(file, &got, dst);
		if (status != EFI_SUCCESS)
			return status;
		if (got - 1 >= bytes)  // 0, or more than asked for
			return got == 0 ? EFI_END_OF_FILE : EFI_LOAD_ERROR;
		dst += got;
		bytes -= got;
	}
	return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS load_option_files(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *opt,
			     uint32_t opt_bytes, uint32_t soft_limit, uint32_t hard_limit,
			     uint32_t *addr, uint32_t *size)
{
	if (addr == nullptr || size == nullptr)
		return EFI_INVALID_PARAMETER;

	const CHAR16 *cursor = static_cast<const CHAR16 *>(image->LoadOptions);
	uint32_t options_bytes = image->LoadOptionsSize;
	load_options_hook(&cursor, &options_bytes);
	int32_t remaining = static_cast<int32_t>(options_bytes / 2);  // an odd last byte is ignored
	const int32_t opt_units = static_cast<int32_t>(opt_bytes / 2);

	EFI_FILE_PROTOCOL *root = nullptr;
	EFI_FILE_PROTOCOL *file;
	option_file_info record;
	uint32_t block = 0;
	uint32_t total = 0;
	uint32_t room = 0;  // the bytes of the block's whole pages
	EFI_STATUS status;

	for (;;) {
		// The option must have at least one unit after it.
		int32_t p = 0;
		while (p + opt_units < remaining &&
		       LIB_NAME(memcmp)(cursor + p, opt, opt_bytes) != 0)
			p++;
		if (p + opt_units >= remaining)
			break;

		int32_t i = p + opt_units;
		while (i < remaining && (cursor[i] == UNIT_BACKSLASH || cursor[i] == UNIT_SLASH))
			i++;
		// At most OPTION_FILE_NAME_MAX units are examined; the terminator
		// counts but is not copied.
		const int32_t stop = remaining - i > static_cast<int32_t>(OPTION_FILE_NAME_MAX)
					     ? i + static_cast<int32_t>(OPTION_FILE_NAME_MAX)
					     : remaining;
		CHAR16 *name = record.name;
		while (i < stop) {
			const CHAR16 c = cursor[i++];
			if (c == u'\0' || c == u' ' || c == u'\n')
				break;
			*name++ = c == UNIT_SLASH ? UNIT_BACKSLASH : c;
		}
		*name = u'\0';
		cursor += i;
		remaining -= i;

		if (root == nullptr) {
			void *iface;
			status = fw_systab->BootServices->HandleProtocol(
				image->DeviceHandle,
				const_cast<EFI_GUID *>(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID),
				&iface);
			if (status != EFI_SUCCESS) {
				log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to handle fs_proto\n");
				return status;
			}
			auto *fs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(iface);
			status = fs->OpenVolume(fs, &root);
			if (status != EFI_SUCCESS) {
				log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to open volume\n");
				return status;
			}
		}

		status = root->Open(root, &file, record.name, EFI_FILE_MODE_READ, /*Attributes=*/0);
		if (status != EFI_SUCCESS) {
			log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to open file: %ls\n",
				   record.name);
			goto unwind;
		}
		{
			UINTN info_size = sizeof(record);
			status = file->GetInfo(file, const_cast<EFI_GUID *>(&EFI_FILE_INFO_ID),
					       &info_size, &record);
		}
		if (status != EFI_SUCCESS) {
			log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to get file info\n");
			goto close_file;
		}
		// A directory's Read delivers entries, not bytes of a file, and
		// firmware may write them with accesses that fault at the block's
		// unaligned offsets: it fails as a read before anything is read.
		status = EFI_END_OF_FILE;
		if ((record.info.Attribute & EFI_FILE_DIRECTORY) != 0)
			goto read_failed;
		{
			// A size of 4 GiB or more, or a total past the last page,
			// would wrap to too few pages: no memory can be had for it.
			// total never exceeds the maximum.
			const uint64_t file_size = record.info.FileSize;
			const uint32_t new_total = total + static_cast<uint32_t>(file_size);
			status = EFI_OUT_OF_RESOURCES;
			if (file_size > OPTION_FILES_MAX_BYTES - total)
				goto no_memory;
			if (new_total > room) {
				const uint32_t new_room =
					(new_total + EFI_PAGE_MASK) & ~EFI_PAGE_MASK;
				uint32_t fresh;
				status = alloc_block(new_room, &fresh, soft_limit, hard_limit);
				if (status != EFI_SUCCESS)
					goto no_memory;
				if (block != 0) {
					LIB_NAME(memcpy)(at(fresh), at(block), total);
					fw_free_pages(room, block);
				}
				block = fresh;
				room = new_room;
			}
			uint8_t *dst = static_cast<uint8_t *>(at(block)) + total;
			total = new_total;
			status = read_all(file, dst, static_cast<uint32_t>(file_size));
		}
		if (status != EFI_SUCCESS)
			goto read_failed;
		(void)file->Close(file);  // closing a file opened for reading cannot fail
	}

	*addr = block;
	*size = total;
	if (root != nullptr)
		(void)root->Close(root);
	return EFI_SUCCESS;

no_memory:
	log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to allocate memory for files\n");
	goto close_file;
read_failed:
	log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to read file\n");
close_file:
	(void)file->Close(file);
unwind:
	(void)root->Close(root);
	fw_free_pages(room, block);
	return status;
}
