/*
 * Presents an in-memory tree of nodes as a read-only UEFI file system. A test builds the tree with
 * add_dir() and add_file() and then calls install(), which the callbacks need because they report
 * to that firmware. OpenVolume and Open create handles that refer to nodes, and Read, GetInfo and
 * Close reach their handle again from the protocol pointer. Opens, reads and misuse are logged in
 * the volume for the test to inspect.
 */
#include "fake_volume.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "proto/efi_file_info.h"

namespace fakefw {

namespace {

constexpr uint64_t DIRECTORY_BYTES = 4096;  // what a FAT directory of one cluster reports
constexpr uint64_t CLUSTER = 4096;

// Folds ASCII letters alone; other characters, accented letters included, have to match exactly.
char16_t fold(char16_t c)
{
	return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool same_name(const std::u16string &a, const std::u16string &b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
		if (fold(a[i]) != fold(b[i]))
			return false;
	return true;
}

std::vector<std::u16string> split(const std::u16string &path)
{
	std::vector<std::u16string> parts;
	std::u16string part;
	for (char16_t c : path) {
		if (c == u'\\') {
			if (!part.empty())
				parts.push_back(part);
			part.clear();
		} else {
			part.push_back(c);
		}
	}
	if (!part.empty())
		parts.push_back(part);
	return parts;
}

std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

uint64_t addr(const void *p)
{
	return reinterpret_cast<uintptr_t>(p);
}

// The record GetInfo writes for n: the fixed part, then the name.
std::vector<uint8_t> info_record(const fake_volume::node &n)
{
	// The size counts the terminating zero. For a.txt that is (5 + 1) * 2 = 12 bytes after the 80
	// of the fixed part, 92 in all.
	const size_t bytes = EFI_FILE_INFO_NAME_OFFSET + (n.name.size() + 1) * sizeof(CHAR16);
	std::vector<uint8_t> out(bytes, 0);
	EFI_FILE_INFO info{};
	info.Size = bytes;
	// A test's reported_size wins over the real size, so GetInfo can disagree with what Read
	// delivers.
	info.FileSize = n.reported_size.value_or(n.directory ? DIRECTORY_BYTES : n.data.size());
	// Rounds up to whole clusters: 5000 bytes give 8192, 4096 stay 4096 and 0 stays 0.
	info.PhysicalSize = (info.FileSize + CLUSTER - 1) / CLUSTER * CLUSTER;
	info.Attribute = n.directory ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE;
	std::memcpy(out.data(), &info, sizeof(info));
	// The name is copied without its terminator, which the zero fill of out supplies.
	std::memcpy(out.data() + EFI_FILE_INFO_NAME_OFFSET, n.name.data(),
		    n.name.size() * sizeof(CHAR16));
	return out;
}

}  // namespace

fake_volume::fake_volume()
{
	root_.directory = true;
	iface_.proto.Revision = 0x00010000;
	iface_.proto.OpenVolume = open_volume;
	iface_.owner = this;
}

// Follows the path from the root, ignoring case. A path without parts yields the root itself. With
// make_dirs, each missing part becomes a directory, the last one included, which add_file() then
// turns into a file; without it a missing part yields NULL.
fake_volume::node *fake_volume::walk(const std::u16string &path, bool make_dirs)
{
	node *at = &root_;
	const auto parts = split(path);
	for (size_t i = 0; i < parts.size(); i++) {
		node *next = nullptr;
		for (auto &c : at->children)
			if (same_name(c->name, parts[i]))
				next = c.get();
		if (next == nullptr) {
			if (!make_dirs)
				return nullptr;
			// Nodes are allocated one by one, so their addresses survive growth of the vector.
			// Handles and the references returned by add_file() and add_dir() depend on that.
			at->children.push_back(std::make_unique<node>());
			next = at->children.back().get();
			next->name = parts[i];
			next->directory = true;
		}
		at = next;
	}
	return at;
}

fake_volume::node &fake_volume::add_dir(const std::u16string &path)
{
	return *walk(path, true);
}

fake_volume::node &fake_volume::add_file(const std::u16string &path, std::vector<uint8_t> data)
{
	node &n = *walk(path, true);
	// The root and a directory with entries are refused, since their children would become
	// unreachable. An empty directory is turned into a file, and an existing file gets the new
	// data.
	if (&n == &root_ || !n.children.empty()) {
		std::fprintf(stderr, "fake_volume: %s is a directory\n", ascii(path).c_str());
		std::abort();
	}
	n.directory = false;
	n.data = std::move(data);
	return n;
}

void fake_volume::install(fake_firmware &fw)
{
	// The device the running image was loaded from, where a loader looks for its own files.
	install(fw, fw.loaded_image().DeviceHandle);
}

void fake_volume::install(fake_firmware &fw, EFI_HANDLE h)
{
	fw_ = &fw;
	fw.add_protocol(h, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &iface_.proto);
}

size_t fake_volume::open_handles() const
{
	// Closed handles stay in the list, so the open flag has to be tested instead of taking the
	// list's size.
	return static_cast<size_t>(std::count_if(handles_.begin(), handles_.end(),
						 [](const auto &h) { return h->open; }));
}

fake_volume::handle *fake_volume::new_handle(node *n)
{
	// Each handle is its own allocation and outlives Close, so a call on a closed one can be noted
	// as a fault instead of touching freed memory.
	auto h = std::make_unique<handle>();
	std::memset(&h->proto, 0, sizeof(h->proto));
	h->proto.Revision = 0x00010000;
	h->proto.Open = open;
	h->proto.Close = close;
	h->proto.Read = read;
	h->proto.GetInfo = get_info;
	// The members the stub has no use for: a call is a fault.
	h->proto.Delete = [](EFI_FILE_PROTOCOL *self) -> EFI_STATUS {
		(void)from(self, "Delete");
		return EFI_UNSUPPORTED;
	};
	h->proto.Write = [](EFI_FILE_PROTOCOL *self, UINTN *, VOID *) -> EFI_STATUS {
		(void)from(self, "Write");
		return EFI_UNSUPPORTED;
	};
	h->proto.GetPosition = [](EFI_FILE_PROTOCOL *self, UINT64 *) -> EFI_STATUS {
		(void)from(self, "GetPosition");
		return EFI_UNSUPPORTED;
	};
	h->proto.SetPosition = [](EFI_FILE_PROTOCOL *self, UINT64) -> EFI_STATUS {
		(void)from(self, "SetPosition");
		return EFI_UNSUPPORTED;
	};
	h->proto.SetInfo = [](EFI_FILE_PROTOCOL *self, EFI_GUID *, UINTN, VOID *) -> EFI_STATUS {
		(void)from(self, "SetInfo");
		return EFI_UNSUPPORTED;
	};
	h->proto.Flush = [](EFI_FILE_PROTOCOL *self) -> EFI_STATUS {
		(void)from(self, "Flush");
		return EFI_UNSUPPORTED;
	};
	h->owner = this;
	h->n = n;
	h->position = 0;
	h->open = true;
	handles_.push_back(std::move(h));
	return handles_.back().get();
}

// The handle behind a member call, or NULL (noted) when it is closed or
// the member is one the stub should not use.
fake_volume::handle *fake_volume::from(EFI_FILE_PROTOCOL *self, const char *member)
{
	// This needs the protocol to sit at the very start of handle.
	auto *h = reinterpret_cast<handle *>(self);
	fake_volume &v = *h->owner;
	const bool known = std::strcmp(member, "Open") == 0 || std::strcmp(member, "Close") == 0 ||
			   std::strcmp(member, "Read") == 0 || std::strcmp(member, "GetInfo") == 0;
	// Tested ahead of the open flag, so a forbidden member on a closed handle is noted once, as
	// the forbidden member.
	if (!known) {
		v.faults_.push_back(std::string("file protocol member ") + member + " called");
		return nullptr;
	}
	if (!h->open) {
		v.faults_.push_back(std::string(member) + " on a closed handle of \"" +
				    ascii(h->n->name) + "\"");
		return nullptr;
	}
	return h;
}

EFI_STATUS EFIAPI fake_volume::open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *self,
					   EFI_FILE_PROTOCOL **root)
{
	fake_volume &v = *reinterpret_cast<fs_iface *>(self)->owner;
	EFI_STATUS r;
	// A false result means the firmware has put a status in r that must be returned at once,
	// before the volume does anything.
	if (!v.fw_->protocol_call("OpenVolume", {}, &r))
		return r;
	if (root == nullptr)
		return EFI_INVALID_PARAMETER;
	v.volumes_opened_++;
	*root = &v.new_handle(&v.root_)->proto;
	return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_volume::open(EFI_FILE_PROTOCOL *self, EFI_FILE_PROTOCOL **out, CHAR16 *name,
				    UINT64 mode, UINT64 attributes)
{
	// Runs before protocol_call(), so misuse is noted even when the firmware makes the call fail.
	// As h may be NULL, the volume is taken from self.
	handle *h = from(self, "Open");
	fake_volume &v = *reinterpret_cast<handle *>(self)->owner;
	EFI_STATUS r;
	const std::u16string as_passed = name != nullptr ? std::u16string(name) : u"";
	if (!v.fw_->protocol_call("Open", {addr(self), mode, attributes}, &r)) {
		v.opens_.push_back({as_passed, mode, attributes, r, nullptr});
		return r;
	}
	// The later exits go through this helper, so opens_ gets one entry per call with its final
	// status.
	auto done = [&](EFI_STATUS status, const node *opened = nullptr) {
		v.opens_.push_back({as_passed, mode, attributes, status, opened});
		return status;
	};
	if (h == nullptr || out == nullptr || name == nullptr)
		return done(EFI_INVALID_PARAMETER);
	if (!h->n->directory)
		return done(EFI_NOT_FOUND);
	// An exact comparison: read combined with write or create is refused too.
	if (mode != EFI_FILE_MODE_READ)
		return done(EFI_WRITE_PROTECTED);  // a read-only medium
	const std::u16string path(name);
	node *n = nullptr;
	// A leading backslash starts at the root, whichever directory the handle is for.
	if (!path.empty() && path[0] == u'\\') {
		n = v.walk(path, false);
	} else {
		// Relative to this directory: look each part up from it.
		n = h->n;
		// An empty name has no parts and reopens this directory with a position of its own. A dot
		// stays in place; two dots get no special treatment and fail unless an entry has that
		// name.
		for (const auto &part : split(path)) {
			node *next = nullptr;
			if (n->directory)
				for (auto &c : n->children)
					if (same_name(c->name, part))
						next = c.get();
			if (next == nullptr && part != u".") {
				n = nullptr;
				break;
			}
			if (next != nullptr)
				n = next;
		}
	}
	if (n == nullptr)
		return done(EFI_NOT_FOUND);
	*out = &v.new_handle(n)->proto;
	return done(EFI_SUCCESS, n);
}

EFI_STATUS EFIAPI fake_volume::close(EFI_FILE_PROTOCOL *self)
{
	handle *h = from(self, "Close");
	fake_volume &v = *reinterpret_cast<handle *>(self)->owner;
	EFI_STATUS r;
	if (!v.fw_->protocol_call("Close", {addr(self)}, &r))
		return r;
	// A second Close ends here, with the fault already noted by from().
	if (h == nullptr)
		return EFI_INVALID_PARAMETER;
	h->open = false;
	return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_volume::read(EFI_FILE_PROTOCOL *self, UINTN *size, VOID *buffer)
{
	handle *h = from(self, "Read");
	fake_volume &v = *reinterpret_cast<handle *>(self)->owner;
	EFI_STATUS r;
	if (!v.fw_->protocol_call("Read", {addr(self), size != nullptr ? *size : 0}, &r))
		return r;
	if (h == nullptr || size == nullptr || (buffer == nullptr && *size != 0))
		return EFI_INVALID_PARAMETER;
	// Kept because *size is both input and output and is overwritten before the read is logged.
	const uint32_t asked = *size;
	node &n = *h->n;
	if (n.directory) {
		// One entry per call; nothing at the end. AAVMF32 writes entries
		// with word-pair stores, which take a data abort at an address
		// that is not word aligned.
		if ((addr(buffer) & 3) != 0) {
			v.faults_.push_back("directory entry read to an unaligned buffer");
			return EFI_DEVICE_ERROR;
		}
		// For a directory the position counts entries, for a file bytes.
		if (h->position >= n.children.size()) {
			*size = 0;
		} else {
			const auto rec = info_record(*n.children[h->position]);
			// The position stays, so a retry with a larger buffer gets the same entry.
			if (asked < rec.size()) {
				*size = static_cast<UINTN>(rec.size());
				v.reads_.push_back({n.name, asked, *size});
				return EFI_BUFFER_TOO_SMALL;
			}
			std::memcpy(buffer, rec.data(), rec.size());
			*size = static_cast<UINTN>(rec.size());
			h->position++;
		}
		v.reads_.push_back({n.name, asked, *size});
		return EFI_SUCCESS;
	}
	// At or past the end nothing is left, and the read succeeds with zero bytes plus any
	// read_extra.
	const uint64_t left = h->position < n.data.size() ? n.data.size() - h->position : 0;
	uint64_t give = std::min<uint64_t>(asked, left);
	if (n.read_limit != 0)
		give = std::min<uint64_t>(give, n.read_limit);
	if (give != 0)
		std::memcpy(buffer, n.data.data() + h->position, give);
	// Moves by the bytes copied, while the reported size adds read_extra. With 10 bytes of data,
	// position 6, 8 asked and a read_limit of 3, 4 are left and 3 are copied, so the position
	// becomes 9; a read_extra of 2 makes the call report 5.
	h->position += give;
	*size = static_cast<UINTN>(give + n.read_extra);
	v.reads_.push_back({n.name, asked, *size});
	return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_volume::get_info(EFI_FILE_PROTOCOL *self, EFI_GUID *type, UINTN *size,
					VOID *buffer)
{
	handle *h = from(self, "GetInfo");
	fake_volume &v = *reinterpret_cast<handle *>(self)->owner;
	EFI_STATUS r;
	if (!v.fw_->protocol_call("GetInfo", {addr(self), size != nullptr ? *size : 0}, &r))
		return r;
	if (h == nullptr || type == nullptr || size == nullptr)
		return EFI_INVALID_PARAMETER;
	if (!guid_equal(*type, EFI_FILE_INFO_ID))
		return EFI_UNSUPPORTED;
	const auto rec = info_record(*h->n);
	// A missing buffer counts as too small, so a caller can ask for the size first and then call
	// again with enough room.
	if (*size < rec.size() || buffer == nullptr) {
		*size = static_cast<UINTN>(rec.size());
		return EFI_BUFFER_TOO_SMALL;
	}
	std::memcpy(buffer, rec.data(), rec.size());
	*size = static_cast<UINTN>(rec.size());
	return EFI_SUCCESS;
}

}  // namespace fakefw
