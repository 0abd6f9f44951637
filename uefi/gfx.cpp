// Graphics set-up: the graphics output to use, the mode the command line
// asks for, and the screen information that tells the kernel where the
// frame buffer lies and how its pixels are laid out.

#include "gfx.h"

#include "gfx_info.h"
#include "gfx_modes.h"
#include "gfx_request.h"
#include "log.h"
#include "omrek_string.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_console_device.h"
#include "stub_settings.h"

STUB_DATA gfx_request_set gfx_request = {GFX_REQ_NONE, 0, 0, 0, 0};

namespace {

// One record, so that one address reaches both. The firmware takes GUIDs
// through non-const pointers but never writes them.
struct gfx_guids {
	EFI_GUID table;
	EFI_GUID console_out;
};
constexpr gfx_guids GUIDS = {GFX_INFO_TABLE_GUID, EFI_CONSOLE_OUT_DEVICE_GUID};

EFI_GUID *guid(const EFI_GUID &g)
{
	return const_cast<EFI_GUID *>(&g);
}

// The direct formats' colour fields, as masks.
constexpr EFI_PIXEL_BITMASK RGB_MASKS = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
constexpr EFI_PIXEL_BITMASK BGR_MASKS = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// Of the outputs whose current mode is usable, the one on the console-output
// handle, else the first; NULL when there is none.
EFI_GRAPHICS_OUTPUT_PROTOCOL *choose_output(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handles,
					    uint32_t count, EFI_GUID *gop_guid)
{
	EFI_GRAPHICS_OUTPUT_PROTOCOL *first = nullptr;
	for (uint32_t i = 0; i < count; i++) {
		void *iface;
		if (bs->HandleProtocol(handles[i], gop_guid, &iface) != EFI_SUCCESS)
			continue;
		auto *gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(iface);
		if (!gfx_usable(gop->Mode->Info->PixelFormat))
			continue;
		void *marker;
		if (bs->HandleProtocol(handles[i], guid(GUIDS.console_out), &marker) == EFI_SUCCESS)
			return gop;
		if (first == nullptr)
			first = gop;
	}
	return first;
}

bool matches_request(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info)
{
	const gfx_request_set &r = gfx_request;
	return info.HorizontalResolution == r.mode_or_width &&
	       info.VerticalResolution == r.height &&
	       (r.pixel_format < 0 || static_cast<uint32_t>(r.pixel_format) == info.PixelFormat) &&
	       (r.depth == 0 || r.depth == gfx_mode_depth(info));
}

// The mode the request selects; the current one unless a request finds
// another. One walk over the modes serves every kind: a number queries its
// mode alone; a resolution takes the first usable match after the current
// mode; "auto" the largest area, then the most bits per pixel (of equals
// the current mode, then the lowest number); "list" shows every mode that
// answers. Modes that cannot be queried are passed over.
uint32_t choose_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop)
{
	const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *m = gop->Mode;
	const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &now = *m->Info;
	const uint32_t cur = m->Mode;
	const uint32_t max = m->MaxMode;
	const uint32_t kind = gfx_request.kind;
	const uint32_t n = gfx_request.mode_or_width;
	if (kind == GFX_REQ_LIST) {
		gfx_list_head(max);
	} else if (kind == GFX_REQ_MODE) {
		if (n == cur)
			return cur;
		if (n >= max) {
			gfx_error("Requested mode is invalid");
			return cur;
		}
	} else if (kind == GFX_REQ_RES) {
		if (matches_request(now))
			return cur;
	} else if (kind != GFX_REQ_AUTO) {
		return cur;
	}

	uint32_t best = cur;
	uint32_t best_area = now.HorizontalResolution * now.VerticalResolution;
	uint8_t best_depth = gfx_mode_depth(now);
	for (uint32_t i = 0; i < max; i++) {
		if (kind == GFX_REQ_MODE ? i != n : (i == cur && kind != GFX_REQ_LIST))
			continue;
		UINTN size;
		EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info;
		if (gop->QueryMode(gop, i, &size, &info) != EFI_SUCCESS)
			info = nullptr;
		// Fields beyond a shorter answer would be read from outside it.
		const bool answered = info != nullptr && size >= sizeof(*info);
		bool take = false;
		if (!answered) {
			if (kind == GFX_REQ_MODE)
				gfx_error("Couldn't get mode information");
		} else if (kind == GFX_REQ_LIST) {
			gfx_list_line(i, cur, *info);
		} else if (!gfx_usable(info->PixelFormat)) {
			if (kind == GFX_REQ_MODE)
				gfx_error("Invalid PixelFormat");
		} else if (kind == GFX_REQ_MODE) {
			best = n;
		} else if (kind == GFX_REQ_RES) {
			take = matches_request(*info);
		} else {
			const uint32_t area = info->HorizontalResolution * info->VerticalResolution;
			const uint8_t depth = gfx_mode_depth(*info);
			if (area > best_area || (area == best_area && depth > best_depth)) {
				best = i;
				best_area = area;
				best_depth = depth;
			}
		}
		// Every answer goes back to the pool, read or not.
		if (info != nullptr)
			(void)fw_systab->BootServices->FreePool(info);  // nothing to do if refused
		if (take)
			return i;
		if (kind == GFX_REQ_MODE)
			break;
	}
	if (kind == GFX_REQ_LIST)
		gfx_list_wait();
	else if (kind == GFX_REQ_RES)
		gfx_error("Couldn't find requested mode");
	return best;
}

void fill_record(gfx_info *r, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *m)
{
	const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info = *m->Info;
	const EFI_PIXEL_BITMASK &masks = info.PixelFormat == PixelBitMask ? info.PixelInformation
					 : info.PixelFormat == PixelRedGreenBlueReserved8BitPerColor
						 ? RGB_MASKS
						 : BGR_MASKS;
	// The record holds the four fields in the order of the four masks,
	// each as its width, then its lowest bit.
	const auto *mask = reinterpret_cast<const uint32_t *>(&masks);
	uint8_t *field = reinterpret_cast<uint8_t *>(r) + offsetof(gfx_info, red_bits);
	uint32_t depth = 0;
	for (uint32_t i = 0; i < GFX_COLOUR_FIELDS; i++, field += 2) {
		gfx_mask_field(mask[i], field + 1, field);
		depth += *field;
	}

	// The kernel's fields are 16 bits wide: larger values keep their low
	// bits, and the size follows from what is stored.
	const uint16_t height = static_cast<uint16_t>(info.VerticalResolution);
	const uint16_t line_bytes = static_cast<uint16_t>(info.PixelsPerScanLine * depth / 8);
	const uint32_t base_high = static_cast<uint32_t>(m->FrameBufferBase >> 32);
	r->video_type = GFX_VIDEO_TYPE_EFI;
	r->width = static_cast<uint16_t>(info.HorizontalResolution);
	r->height = height;
	r->depth = static_cast<uint16_t>(depth);
	r->fb_base_low = static_cast<uint32_t>(m->FrameBufferBase);
	r->fb_size = static_cast<uint32_t>(line_bytes) * height;
	r->line_bytes = line_bytes;
	r->pages = 1;
	r->caps = GFX_CAP_ALWAYS | (base_high != 0 ? GFX_CAP_BASE_HIGH : 0);
	r->fb_base_high = base_high;
}

}  // namespace

[[gnu::noinline]] void gfx_error(const char *what)
{
	log_printf(LVL_MARK LVL_ERROR "ERROR: %s\n", what);
}

gfx_info *gfx_info_create()
{
	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	void *p;
	if (bs->AllocatePool(EfiRuntimeServicesData, sizeof(gfx_info), &p) != EFI_SUCCESS)
		return nullptr;
	LIB_NAME(memset)(p, 0, sizeof(gfx_info));
	if (bs->InstallConfigurationTable(guid(GUIDS.table), p) != EFI_SUCCESS) {
		(void)bs->FreePool(p);  // nothing to do if refused
		return nullptr;
	}
	return static_cast<gfx_info *>(p);
}

EFI_STATUS gfx_configure(gfx_info *info, const EFI_GUID *gop_guid, uint32_t handles_size)
{
	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	void *buf;
	EFI_STATUS status = bs->AllocatePool(EfiLoaderData, handles_size, &buf);
	if (status != EFI_SUCCESS)
		return status;
	auto *handles = static_cast<EFI_HANDLE *>(buf);
	EFI_GUID *gop_id = const_cast<EFI_GUID *>(gop_guid);
	UINTN size = handles_size;
	status = bs->LocateHandle(ByProtocol, gop_id, /*SearchKey=*/nullptr, &size, handles);
	if (status == EFI_SUCCESS) {
		// Never more handles than the buffer holds, whatever size comes back.
		const uint32_t bytes = size < handles_size ? size : handles_size;
		EFI_GRAPHICS_OUTPUT_PROTOCOL *gop =
			choose_output(bs, handles, bytes / sizeof(EFI_HANDLE), gop_id);
		if (gop == nullptr) {
			status = EFI_NOT_FOUND;
		} else {
			const uint32_t sel = choose_mode(gop);
			if (sel != gop->Mode->Mode && gop->SetMode(gop, sel) != EFI_SUCCESS)
				gfx_error("Failed to set requested mode");
			// What is current now: the new mode, or the old one.
			fill_record(info, gop->Mode);
		}
	}
	(void)bs->FreePool(handles);  // nothing to do if refused
	return status;
}

void gfx_info_drop(gfx_info *info)
{
	if (info == nullptr)
		return;
	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	// A table the firmware still lists must not point at freed memory: the
	// record is freed only once it is no longer installed.
	if (bs->InstallConfigurationTable(guid(GUIDS.table), /*Table=*/nullptr) == EFI_SUCCESS)
		(void)bs->FreePool(info);  // nothing to do if refused
}
