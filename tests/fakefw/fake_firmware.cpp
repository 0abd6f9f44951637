// The fake firmware's state and its service entry points.

#include "fake_firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "fake_device_path.h"

namespace fakefw {

namespace {

// The firmware tables hold plain function pointers without a context argument, so the service
// functions find their object here. That is why only one fake can exist at a time.
fake_firmware *current = nullptr;

// 64 bits wide, so that pages * PAGE is computed in 64 bits even where UINTN has 32.
constexpr uint64_t PAGE = EFI_PAGE_SIZE;
constexpr uint8_t JUNK = 0xA5;  // fresh allocations are not zeroed

// The raw GUID bytes as a string, zero bytes included because the length is passed. It gives the
// variable store a key that can be compared and ordered.
std::string guid_key(const EFI_GUID *g)
{
	return std::string(reinterpret_cast<const char *>(g), sizeof(EFI_GUID));
}

// Copies up to the terminator, which is left out. s must not be null, so callers check it first.
std::u16string string16(const CHAR16 *s)
{
	std::u16string r;
	while (*s != 0)
		r.push_back(*s++);
	return r;
}

uint64_t addr(const void *p)
{
	return reinterpret_cast<uintptr_t>(p);
}

// Services the fake does not implement: noted as a violation, naming the
// table and the member's offset.
template <const char *Table, size_t Offset, typename F>
struct unimplemented;

// Takes the slot's function pointer type apart, so that call gets exactly the signature the table
// expects. The body comes further down, because it needs the complete services struct.
template <const char *Table, size_t Offset, typename R, typename... A>
struct unimplemented<Table, Offset, R(EFIAPI *)(A...)> {
	static R EFIAPI call(A...);
};

// The same for slots with C variadic arguments, which the pattern above does not match.
template <const char *Table, size_t Offset, typename R, typename... A>
struct unimplemented<Table, Offset, R(EFIAPI *)(A..., ...)> {
	static R EFIAPI call(A..., ...);
};

}  // namespace

bool guid_equal(const EFI_GUID &a, const EFI_GUID &b)
{
	return std::memcmp(&a, &b, sizeof(EFI_GUID)) == 0;
}

// The address of this object is the EFI_EVENT that callers hold. trigger is an absolute time on
// the now_ clock, period a distance; both count in units of 100 ns. A period of 0 means the timer
// fires once.
struct fake_firmware::event {
	uint32_t type;
	EFI_EVENT_NOTIFY notify;
	void *context;
	bool signaled = false;
	bool armed = false;
	uint64_t trigger = 0;
	uint64_t period = 0;
};

// The address of this object is the EFI_HANDLE. The interface pointers are stored as given and are
// not owned.
struct fake_firmware::handle {
	std::vector<std::pair<EFI_GUID, void *>> protocols;
};

// --------------------------------------------------------------- services

struct fake_firmware::services {
	static fake_firmware &fw() { return *current; }

	// Logs the call directly instead of through begin(), so failure rules set with fail() have no
	// effect on unimplemented members. The offset in the text identifies the member within its
	// table.
	static void note_unimplemented(const char *table, size_t offset)
	{
		char what[80];
		std::snprintf(what, sizeof(what), "unimplemented %s member at 0x%zx", table,
			      offset);
		fw().calls_.push_back({what, {}, {}});
		fw().violation(what);
	}

	// --- memory

	static EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type,
					       UINTN pages, EFI_PHYSICAL_ADDRESS *memory)
	{
		// The pattern of all services: begin() logs the call and may answer it through r, in which
		// case nothing else happens. Pointer arguments are read for the log only after a null
		// check.
		EFI_STATUS r;
		if (!fw().begin("AllocatePages", {how, type, pages, memory ? *memory : 0}, true,
				&r))
			return r;
		return fw().allocate_pages(how, type, pages, memory);
	}

	static EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages)
	{
		EFI_STATUS r;
		if (!fw().begin("FreePages", {memory, pages}, true, &r))
			return r;
		return fw().free_pages(memory, pages);
	}

	static EFI_STATUS EFIAPI GetMemoryMap(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key,
					      UINTN *desc_size, UINT32 *version)
	{
		EFI_STATUS r;
		if (!fw().begin("GetMemoryMap", {size ? *size : 0}, true, &r))
			return r;
		if (size == nullptr || desc_size == nullptr)
			return EFI_INVALID_PARAMETER;
		// A snapshot of the regions, from which both the needed size and the contents are taken.
		const std::vector<EFI_MEMORY_DESCRIPTOR> descs = fw().memory_map();
		const uint32_t stride = fw().desc_size_;
		// The stride can differ from sizeof(EFI_MEMORY_DESCRIPTOR), so callers must step by
		// *desc_size. Three descriptors at a stride of 48 need 144 bytes.
		const uint32_t need = static_cast<uint32_t>(descs.size()) * stride;
		*desc_size = stride;
		if (version != nullptr)
			*version = EFI_MEMORY_DESCRIPTOR_VERSION;
		// Stride and version are already written at this point, so a first call with size 0 learns
		// all it needs to allocate a buffer. The key is not handed out on this path.
		if (*size < need || map == nullptr) {
			*size = need;
			return EFI_BUFFER_TOO_SMALL;
		}
		auto *out = reinterpret_cast<uint8_t *>(map);
		for (size_t i = 0; i < descs.size(); i++) {
			// Clears the whole slot first, so the bytes between the descriptor's end and the next
			// stride are zero. The copy is capped at the stride to stay within the slot.
			std::memset(out + i * stride, 0, stride);
			std::memcpy(out + i * stride, &descs[i],
				    std::min<size_t>(stride, sizeof(EFI_MEMORY_DESCRIPTOR)));
		}
		*size = need;
		if (key != nullptr)
			*key = fw().map_key_;
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer)
	{
		EFI_STATUS r;
		if (!fw().begin("AllocatePool", {type, size}, true, &r))
			return r;
		// Conventional memory means free memory, so it is refused as the type of an allocation.
		if (buffer == nullptr || type >= EfiMaxMemoryType || type == EfiConventionalMemory)
			return EFI_INVALID_PARAMETER;
		void *p = fw().pool_alloc(size, type);
		if (p == nullptr)
			return EFI_OUT_OF_RESOURCES;
		*buffer = p;
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI FreePool(VOID *buffer)
	{
		EFI_STATUS r;
		if (!fw().begin("FreePool", {addr(buffer)}, true, &r))
			return r;
		// The lookup is by address among the live blocks, so a second free of the same pointer and
		// a pointer into the middle of a block both end up here.
		if (!fw().pool_free(buffer)) {
			fw().violation("FreePool of a pointer AllocatePool did not return");
			return EFI_INVALID_PARAMETER;
		}
		return EFI_SUCCESS;
	}

	// --- events and time

	static EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify,
					     VOID *context, EFI_EVENT *out)
	{
		EFI_STATUS r;
		if (!fw().begin("CreateEvent", {type, tpl}, true, &r))
			return r;
		if (out == nullptr)
			return EFI_INVALID_PARAMETER;
		// The event is owned by events_, and the caller gets its bare address. The address stays
		// the same when the vector grows, because only the unique_ptr moves.
		auto ev = std::make_unique<event>();
		ev->type = type;
		ev->notify = notify;
		ev->context = context;
		*out = ev.get();
		fw().events_.push_back(std::move(ev));
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI SetTimer(EFI_EVENT ev, EFI_TIMER_DELAY type, UINT64 time)
	{
		EFI_STATUS r;
		if (!fw().begin("SetTimer", {addr(ev), type, time}, true, &r))
			return r;
		// Only events created with EVT_TIMER can be armed.
		event *e = fw().find_event(ev);
		if (e == nullptr || (e->type & EVT_TIMER) == 0 || type > TimerRelative)
			return EFI_INVALID_PARAMETER;
		// Cancelling only disarms. A signal that is already pending stays until a wait or a check
		// consumes it.
		e->armed = type != TimerCancel;
		// time is relative to now: with now_ at 1000, a time of 500 triggers at 1500. A periodic
		// timer has its first trigger one period from now.
		e->trigger = fw().now_ + time;
		e->period = type == TimerPeriodic ? time : 0;
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT *evs, UINTN *index)
	{
		EFI_STATUS r;
		if (!fw().begin("WaitForEvent", {count}, true, &r))
			return r;
		if (count == 0 || evs == nullptr || index == nullptr)
			return EFI_INVALID_PARAMETER;
		// Simulated time: when nothing is ready, the clock jumps to the earliest moment at which
		// one of the events can fire, and the events are looked at again. Tests therefore wait
		// without real delay.
		for (;;) {
			// UINT64_MAX stands for no known future signal.
			uint64_t next = UINT64_MAX;
			for (UINTN i = 0; i < count; i++) {
				event *e = fw().find_event(evs[i]);
				if (e == nullptr)
					return EFI_INVALID_PARAMETER;
				// The events are tried in array order, so the lowest ready index wins. Taking the
				// event clears its signal; for the key event that changes nothing, as it stays
				// ready until the key is read.
				if (fw().event_ready(e)) {
					e->signaled = false;
					*index = i;
					return EFI_SUCCESS;
				}
				if (e->armed)
					next = std::min(next, e->trigger);
				// The key event has no timer of its own; its future signals are the arrival times
				// of the queued keys. With now_ at 0, a timer at 500 and a key at 300, the clock
				// jumps to 300.
				if (e == fw().key_event_) {
					for (const auto &k : fw().keys_)
						next = std::min(next, k.at);
				}
			}
			// No armed timer and no queued key is left, so time alone can't end the wait. Real
			// firmware would hang here; the fake reports it and returns, so the test can fail
			// instead.
			if (next == UINT64_MAX) {
				fw().violation(
					"WaitForEvent on events that can never be signalled");
				return EFI_NOT_READY;
			}
			// The clock does not run backwards, even if next lies in the past.
			fw().now_ = std::max(fw().now_, next);
		}
	}

	static EFI_STATUS EFIAPI SignalEvent(EFI_EVENT ev)
	{
		EFI_STATUS r;
		if (!fw().begin("SignalEvent", {addr(ev)}, true, &r))
			return r;
		event *e = fw().find_event(ev);
		if (e == nullptr)
			return EFI_INVALID_PARAMETER;
		e->signaled = true;
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI CloseEvent(EFI_EVENT ev)
	{
		EFI_STATUS r;
		if (!fw().begin("CloseEvent", {addr(ev)}, true, &r))
			return r;
		auto &evs = fw().events_;
		for (auto it = evs.begin(); it != evs.end(); ++it) {
			// The key event belongs to the firmware and con_in_ keeps pointing to it, so closing
			// it is refused like an unknown event.
			if (it->get() == ev && it->get() != fw().key_event_) {
				evs.erase(it);
				return EFI_SUCCESS;
			}
		}
		return EFI_INVALID_PARAMETER;
	}

	static EFI_STATUS EFIAPI CheckEvent(EFI_EVENT ev)
	{
		EFI_STATUS r;
		if (!fw().begin("CheckEvent", {addr(ev)}, true, &r))
			return r;
		event *e = fw().find_event(ev);
		if (e == nullptr)
			return EFI_INVALID_PARAMETER;
		// event_ready also moves a due timer on, so this check is not a pure read.
		if (!fw().event_ready(e))
			return EFI_NOT_READY;
		// A successful check consumes the signal, as a wait does.
		e->signaled = false;
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI Stall(UINTN us)
	{
		EFI_STATUS r;
		if (!fw().begin("Stall", {us}, true, &r))
			return r;
		// Microseconds to units of 100 ns: a stall of 50 moves the clock by 500. Timers that fall
		// due meanwhile are noticed at the next wait or check.
		fw().now_ += static_cast<uint64_t>(us) * 10;
		return EFI_SUCCESS;
	}

	// --- protocols

	static EFI_STATUS lookup(EFI_HANDLE h, EFI_GUID *guid, VOID **out)
	{
		// Shared by the protocol services, and it logs nothing, so their internal searches don't
		// show up in the recorded calls. An unknown handle gives EFI_INVALID_PARAMETER, a known
		// one without the protocol EFI_UNSUPPORTED.
		handle *hd = fw().find_handle(h);
		if (hd == nullptr || guid == nullptr)
			return EFI_INVALID_PARAMETER;
		for (const auto &[g, iface] : hd->protocols) {
			if (guid_equal(g, *guid)) {
				// Callers that only ask whether the protocol is there pass a null out.
				if (out != nullptr)
					*out = iface;
				return EFI_SUCCESS;
			}
		}
		return EFI_UNSUPPORTED;
	}

	static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE h, EFI_GUID *guid, VOID **out)
	{
		EFI_STATUS r;
		if (!fw().begin("HandleProtocol", {addr(h)}, true, &r))
			return r;
		if (out == nullptr)
			return EFI_INVALID_PARAMETER;
		return lookup(h, guid, out);
	}

	static EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE h, EFI_GUID *guid, VOID **out,
					      EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attrs)
	{
		EFI_STATUS r;
		if (!fw().begin("OpenProtocol", {addr(h), addr(agent), addr(controller), attrs},
				true, &r))
			return r;
		// A pure test for presence is the one case in which no place for the interface is needed.
		if (out == nullptr && attrs != EFI_OPEN_PROTOCOL_TEST_PROTOCOL)
			return EFI_INVALID_PARAMETER;
		return lookup(h, guid, out);
	}

	static EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE h, EFI_GUID *guid, EFI_HANDLE agent,
					       EFI_HANDLE controller)
	{
		EFI_STATUS r;
		if (!fw().begin("CloseProtocol", {addr(h), addr(agent), addr(controller)}, true,
				&r))
			return r;
		// Opens are not tracked, so closing succeeds whenever the protocol is on the handle. Its
		// absence is reported as EFI_NOT_FOUND here, unlike in the open calls.
		const EFI_STATUS s = lookup(h, guid, nullptr);
		return s == EFI_UNSUPPORTED ? EFI_NOT_FOUND : s;
	}

	static std::vector<EFI_HANDLE> matching(EFI_LOCATE_SEARCH_TYPE search, EFI_GUID *guid)
	{
		std::vector<EFI_HANDLE> found;
		for (const auto &h : fw().handles_) {
			// AllHandles is tested first and skips the lookup, so guid may be null in that search.
			// The result is in order of creation.
			if (search == AllHandles || lookup(h.get(), guid, nullptr) == EFI_SUCCESS)
				found.push_back(h.get());
		}
		return found;
	}

	static EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE search, EFI_GUID *guid,
					      VOID *key, UINTN *size, EFI_HANDLE *buffer)
	{
		EFI_STATUS r;
		if (!fw().begin("LocateHandle", {search, addr(key), size ? *size : 0}, true, &r))
			return r;
		// Searches by register notification are refused, since no registration can be made with
		// this fake.
		if (size == nullptr || (search == ByProtocol && guid == nullptr) ||
		    (search != ByProtocol && search != AllHandles))
			return EFI_INVALID_PARAMETER;
		const std::vector<EFI_HANDLE> found = matching(search, guid);
		if (found.empty())
			return EFI_NOT_FOUND;
		const UINTN need = static_cast<UINTN>(found.size() * sizeof(EFI_HANDLE));
		// Sizes are in bytes, not handles. A call with size 0 gets the needed size; the buffer is
		// left untouched until it is large enough.
		if (*size < need || buffer == nullptr) {
			*size = need;
			return EFI_BUFFER_TOO_SMALL;
		}
		std::copy(found.begin(), found.end(), buffer);
		*size = need;
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE search, EFI_GUID *guid,
						    VOID *key, UINTN *count, EFI_HANDLE **buffer)
	{
		EFI_STATUS r;
		if (!fw().begin("LocateHandleBuffer", {search, addr(key)}, true, &r))
			return r;
		if (count == nullptr || buffer == nullptr ||
		    (search == ByProtocol && guid == nullptr) ||
		    (search != ByProtocol && search != AllHandles))
			return EFI_INVALID_PARAMETER;
		const std::vector<EFI_HANDLE> found = matching(search, guid);
		if (found.empty())
			return EFI_NOT_FOUND;
		// The array comes from the fake's pool, so the caller must release it with FreePool. As
		// with other pool allocations, this makes an earlier memory map key stale.
		void *p = fw().pool_alloc(static_cast<uint32_t>(found.size() * sizeof(EFI_HANDLE)),
					  EfiBootServicesData);
		if (p == nullptr)
			return EFI_OUT_OF_RESOURCES;
		std::copy(found.begin(), found.end(), static_cast<EFI_HANDLE *>(p));
		*buffer = static_cast<EFI_HANDLE *>(p);
		*count = static_cast<UINTN>(found.size());
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *guid, VOID *registration, VOID **out)
	{
		EFI_STATUS r;
		if (!fw().begin("LocateProtocol", {addr(registration)}, true, &r))
			return r;
		if (guid == nullptr || out == nullptr)
			return EFI_INVALID_PARAMETER;
		// The first handle in order of creation wins when several carry the protocol.
		for (const auto &h : fw().handles_) {
			if (lookup(h.get(), guid, out) == EFI_SUCCESS)
				return EFI_SUCCESS;
		}
		*out = nullptr;
		return EFI_NOT_FOUND;
	}

	// Of the handles with the protocol and a device path, the one whose
	// path is the longest match of *path's first nodes; *path moves past
	// the nodes it matched.
	static EFI_STATUS EFIAPI LocateDevicePath(EFI_GUID *guid, EFI_DEVICE_PATH_PROTOCOL **path,
						  EFI_HANDLE *device)
	{
		EFI_STATUS r;
		if (!fw().begin("LocateDevicePath", {}, true, &r))
			return r;
		if (guid == nullptr || path == nullptr || *path == nullptr || device == nullptr)
			return EFI_INVALID_PARAMETER;
		EFI_DEVICE_PATH_PROTOCOL *wanted = *path;
		EFI_GUID dp_guid = EFI_DEVICE_PATH_PROTOCOL_GUID;
		EFI_HANDLE best = nullptr;
		size_t best_len = 0;
		// A handle qualifies only when it has both the wanted protocol and a device path. hp is
		// then the path's address.
		for (const auto &h : fw().handles_) {
			void *hp = nullptr;
			if (lookup(h.get(), guid, nullptr) != EFI_SUCCESS ||
			    lookup(h.get(), &dp_guid, &hp) != EFI_SUCCESS)
				continue;
			const std::optional<size_t> len = path_prefix(hp, wanted);
			// The null test on best lets a match of zero bytes count, which a comparison with
			// best_len = 0 alone would reject. On equal lengths the earlier handle stays.
			if (len && (best == nullptr || *len > best_len)) {
				best = h.get();
				best_len = *len;
			}
		}
		// *path and *device are changed only after a match. If the best handle covers the first 20
		// bytes of the path, *path moves on by 20 to the remaining nodes.
		if (best == nullptr)
			return EFI_NOT_FOUND;
		*device = best;
		*path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(
			reinterpret_cast<uint8_t *>(*path) + best_len);
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *h, EFI_GUID *guid,
							  EFI_INTERFACE_TYPE type, VOID *iface)
	{
		EFI_STATUS r;
		if (!fw().begin("InstallProtocolInterface", {type, addr(iface)}, true, &r))
			return r;
		// The arguments are checked before a handle is made, so a refused call with *h null leaves
		// no empty handle behind.
		if (h == nullptr || guid == nullptr || type != EFI_NATIVE_INTERFACE)
			return EFI_INVALID_PARAMETER;
		if (*h == nullptr)
			*h = fw().add_handle();
		else if (fw().find_handle(*h) == nullptr)
			return EFI_INVALID_PARAMETER;
		// A handle holds each GUID at most once through this service. A freshly made handle has no
		// protocols and passes.
		if (lookup(*h, guid, nullptr) == EFI_SUCCESS)
			return EFI_INVALID_PARAMETER;
		fw().add_protocol(*h, *guid, iface);
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver,
						      EFI_HANDLE child)
	{
		EFI_STATUS r;
		if (!fw().begin("DisconnectController",
				{addr(controller), addr(driver), addr(child)}, true, &r))
			return r;
		// No drivers are modelled, so a known controller has nothing to disconnect and counts as
		// done.
		return fw().find_handle(controller) != nullptr ? EFI_SUCCESS
							       : EFI_INVALID_PARAMETER;
	}

	static EFI_STATUS EFIAPI InstallConfigurationTable(EFI_GUID *guid, VOID *table)
	{
		EFI_STATUS r;
		if (!fw().begin("InstallConfigurationTable", {addr(table)}, true, &r))
			return r;
		if (guid == nullptr)
			return EFI_INVALID_PARAMETER;
		auto &cfg = fw().config_;
		for (auto it = cfg.begin(); it != cfg.end(); ++it) {
			// An existing GUID is updated in place or, with a null table, removed. The erase
			// invalidates the iterator, so the function leaves the loop at once.
			if (guid_equal(it->VendorGuid, *guid)) {
				if (table == nullptr)
					cfg.erase(it);
				else
					it->VendorTable = table;
				// The system table holds a raw pointer and a count for this vector, and both must
				// be refreshed after each change.
				fw().tables_changed();
				return EFI_SUCCESS;
			}
		}
		if (table == nullptr)
			return EFI_NOT_FOUND;
		cfg.push_back({*guid, table});
		fw().tables_changed();
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE image, UINTN key)
	{
		EFI_STATUS r;
		if (!fw().begin("ExitBootServices", {addr(image), key}, true, &r))
			return r;
		// Simulates a memory map that changes between GetMemoryMap and the exit. With
		// disturb_exit_ at 1, the first attempt fails even with a fresh key, and a second one with
		// a newly read key succeeds.
		if (fw().disturb_exit_ > 0) {
			fw().disturb_exit_--;
			fw().map_key_++;
		}
		// The key must come from a map read after the last allocation or free. A stale one marks
		// the exit as failed, which limits what begin() accepts from then on.
		if (key != fw().map_key_) {
			fw().exit_failed_ = true;
			return EFI_INVALID_PARAMETER;
		}
		// From here on begin() refuses boot services, while runtime services keep working.
		fw().exited_ = true;
		return EFI_SUCCESS;
	}

	// --- runtime services

	static EFI_STATUS EFIAPI GetVariable(CHAR16 *name, EFI_GUID *guid, UINT32 *attrs,
					     UINTN *size, VOID *data)
	{
		EFI_STATUS r;
		// The false marks a runtime service, which stays callable after ExitBootServices.
		if (!fw().begin("GetVariable", {size ? *size : 0}, false, &r))
			return r;
		if (name == nullptr || guid == nullptr || size == nullptr)
			return EFI_INVALID_PARAMETER;
		// The record that begin() just appended is still the last one, so the name can be added to
		// it.
		fw().calls_.back().text = string16(name);
		const fw_variable *v = fw().variable(string16(name), *guid);
		// After the exit, a variable without runtime access looks as if it did not exist.
		if (v == nullptr ||
		    (fw().exited_ && (v->attributes & EFI_VARIABLE_RUNTIME_ACCESS) == 0))
			return EFI_NOT_FOUND;
		const UINTN need = static_cast<UINTN>(v->data.size());
		// The size test comes before the null test on data, so a query with size 0 and no buffer
		// works: a variable of 4 bytes sets *size to 4 and returns EFI_BUFFER_TOO_SMALL.
		if (*size < need) {
			*size = need;
			return EFI_BUFFER_TOO_SMALL;
		}
		if (data == nullptr && need != 0)
			return EFI_INVALID_PARAMETER;
		std::copy(v->data.begin(), v->data.end(), static_cast<uint8_t *>(data));
		*size = need;
		if (attrs != nullptr)
			*attrs = v->attributes;
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI SetVariable(CHAR16 *name, EFI_GUID *guid, UINT32 attrs, UINTN size,
					     VOID *data)
	{
		EFI_STATUS r;
		if (!fw().begin("SetVariable", {attrs, size}, false, &r))
			return r;
		if (name == nullptr || guid == nullptr || (size != 0 && data == nullptr))
			return EFI_INVALID_PARAMETER;
		fw().calls_.back().text = string16(name);
		const auto key = std::make_pair(string16(name), guid_key(guid));
		// Size 0 or no attributes deletes the variable; deleting one that is not there gives
		// EFI_NOT_FOUND.
		if (size == 0 || attrs == 0) {
			return fw().variables_.erase(key) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
		}
		const auto *bytes = static_cast<const uint8_t *>(data);
		// The data is copied and replaces any earlier value and attributes, so the caller may
		// reuse its buffer.
		fw().variables_[key] = {attrs, std::vector<uint8_t>(bytes, bytes + size)};
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN size, UINTN desc_size, UINT32 version,
						      EFI_MEMORY_DESCRIPTOR *map)
	{
		EFI_STATUS r;
		if (!fw().begin("SetVirtualAddressMap", {size, desc_size, version}, false, &r))
			return r;
		// A call before the exit is an error of the caller and is recorded as well as refused.
		if (!fw().exited_) {
			fw().violation("SetVirtualAddressMap before ExitBootServices");
			return EFI_UNSUPPORTED;
		}
		// The map can be set once only. A call refused for its arguments does not use up that one
		// chance.
		if (fw().virtual_map_set_)
			return EFI_UNSUPPORTED;
		if (map == nullptr || desc_size < sizeof(EFI_MEMORY_DESCRIPTOR) ||
		    version != EFI_MEMORY_DESCRIPTOR_VERSION)
			return EFI_INVALID_PARAMETER;
		const auto *bytes = reinterpret_cast<const uint8_t *>(map);
		// Steps by the caller's desc_size, which may be larger than the structure: size 96 with
		// stride 48 reads at offsets 0 and 48. A partial descriptor at the end is ignored.
		for (UINTN off = 0; off + desc_size <= size; off += desc_size) {
			EFI_MEMORY_DESCRIPTOR d;
			// Copied bytewise, so the entries need no particular alignment.
			std::memcpy(&d, bytes + off, sizeof(d));
			fw().virtual_map_.push_back(d);
		}
		fw().virtual_map_set_ = true;
		return EFI_SUCCESS;
	}

	// --- console

	static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *self, CHAR16 *text)
	{
		EFI_STATUS r;
		if (!fw().begin("OutputString", {}, true, &r))
			return r;
		// Catches callers that pass another object than the table's own console as the first
		// argument.
		if (self != &fw().con_out_ || text == nullptr)
			return EFI_INVALID_PARAMETER;
		fw().calls_.back().text = string16(text);
		// One element per call, so tests can tell separate writes apart as well as read the joined
		// text.
		fw().output_.push_back(string16(text));
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI InputReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN)
	{
		EFI_STATUS r;
		if (!fw().begin("ConIn.Reset", {}, true, &r))
			return r;
		return EFI_SUCCESS;
	}

	static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *self,
					       EFI_INPUT_KEY *key)
	{
		EFI_STATUS r;
		if (!fw().begin("ReadKeyStroke", {}, true, &r))
			return r;
		if (self != &fw().con_in_ || key == nullptr)
			return EFI_INVALID_PARAMETER;
		// A key whose arrival time is still ahead counts as not there. This never waits or moves
		// the clock.
		if (!fw().key_waiting())
			return EFI_NOT_READY;
		*key = fw().keys_.front().key;
		// Removing the key lets the key event go quiet again, unless the next key is due too.
		fw().keys_.erase(fw().keys_.begin());
		return EFI_SUCCESS;
	}
};

// ------------------------------------------------------ unimplemented slots

namespace {

// Named arrays, because a string literal can't be a template argument of type const char *.
constexpr char BOOT[] = "boot services";
constexpr char RUNTIME[] = "runtime services";
constexpr char CONOUT[] = "ConOut";

template <const char *Table, size_t Offset, typename R, typename... A>
R EFIAPI unimplemented<Table, Offset, R(EFIAPI *)(A...)>::call(A...)
{
	fake_firmware::services::note_unimplemented(Table, Offset);
	// A void member has nothing to return; the others answer EFI_UNSUPPORTED converted to their
	// own return type.
	if constexpr (!std::is_void_v<R>)
		return static_cast<R>(EFI_UNSUPPORTED);
}

template <const char *Table, size_t Offset, typename R, typename... A>
R EFIAPI unimplemented<Table, Offset, R(EFIAPI *)(A..., ...)>::call(A..., ...)
{
	fake_firmware::services::note_unimplemented(Table, Offset);
	if constexpr (!std::is_void_v<R>)
		return static_cast<R>(EFI_UNSUPPORTED);
}

// The type of the slot picks the specialization, and its offset makes the function distinct. A
// change of a member's signature in the header therefore needs no change here.
#define FAKE_UNIMPLEMENTED(table, name, type, member) \
	(table).member = \
		&unimplemented<name, offsetof(type, member), decltype((table).member)>::call

}  // namespace

// ------------------------------------------------------------- the fake

fake_firmware::fake_firmware(const fw_options &options)
	: page_bytes_(options.page_bytes & ~static_cast<uint32_t>(PAGE - 1)),
	  pool_bytes_(options.pool_bytes)
{
	// A second instance would redirect the services of the first, so this stops the whole test
	// program.
	if (current != nullptr) {
		std::fprintf(stderr, "fake_firmware: one fake at a time\n");
		std::abort();
	}
	current = this;

	void *mem = nullptr;
	// The arena starts on a 2 MiB boundary, so addresses in it have predictable low bits. The page
	// area comes first and the pool follows directly after it.
	const uint32_t align = 2u << 20;
	if (posix_memalign(&mem, align, page_bytes_ + pool_bytes_) != 0) {
		std::fprintf(stderr, "fake_firmware: no memory for the arena\n");
		std::abort();
	}
	arena_ = static_cast<uint8_t *>(mem);
	page_base_ = reinterpret_cast<uintptr_t>(arena_);
	pool_base_ = page_base_ + page_bytes_;
	// At the start the page area is one free region; page_bytes_ was rounded down to whole pages
	// above. The pool lies outside regions_, so the memory map does not list it.
	regions_.push_back(
		{page_base_, page_bytes_ / PAGE, EfiConventionalMemory, EFI_MEMORY_WB, false});
	if (pool_bytes_ != 0)
		pool_free_[pool_base_] = pool_bytes_;

	// Cleared first, so slots that get no function below, such as the reserved one, are null.
	std::memset(&bs_, 0, sizeof(bs_));
	bs_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
	bs_.Hdr.HeaderSize = sizeof(bs_);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, RaiseTPL);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, RestoreTPL);
	bs_.AllocatePages = services::AllocatePages;
	bs_.FreePages = services::FreePages;
	bs_.GetMemoryMap = services::GetMemoryMap;
	bs_.AllocatePool = services::AllocatePool;
	bs_.FreePool = services::FreePool;
	bs_.CreateEvent = services::CreateEvent;
	bs_.SetTimer = services::SetTimer;
	bs_.WaitForEvent = services::WaitForEvent;
	bs_.SignalEvent = services::SignalEvent;
	bs_.CloseEvent = services::CloseEvent;
	bs_.CheckEvent = services::CheckEvent;
	bs_.InstallProtocolInterface = services::InstallProtocolInterface;
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, ReinstallProtocolInterface);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, UninstallProtocolInterface);
	bs_.HandleProtocol = services::HandleProtocol;
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, RegisterProtocolNotify);
	bs_.LocateHandle = services::LocateHandle;
	bs_.LocateDevicePath = services::LocateDevicePath;
	bs_.InstallConfigurationTable = services::InstallConfigurationTable;
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, LoadImage);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, StartImage);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, Exit);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, UnloadImage);
	bs_.ExitBootServices = services::ExitBootServices;
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, GetNextMonotonicCount);
	bs_.Stall = services::Stall;
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, SetWatchdogTimer);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, ConnectController);
	bs_.DisconnectController = services::DisconnectController;
	bs_.OpenProtocol = services::OpenProtocol;
	bs_.CloseProtocol = services::CloseProtocol;
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, OpenProtocolInformation);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, ProtocolsPerHandle);
	bs_.LocateHandleBuffer = services::LocateHandleBuffer;
	bs_.LocateProtocol = services::LocateProtocol;
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, CalculateCrc32);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, CopyMem);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, SetMem);
	FAKE_UNIMPLEMENTED(bs_, BOOT, EFI_BOOT_SERVICES, CreateEventEx);

	std::memset(&rt_, 0, sizeof(rt_));
	rt_.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
	rt_.Hdr.HeaderSize = sizeof(rt_);
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, GetTime);
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, SetTime);
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, GetWakeupTime);
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, SetWakeupTime);
	rt_.SetVirtualAddressMap = services::SetVirtualAddressMap;
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, ConvertPointer);
	rt_.GetVariable = services::GetVariable;
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, GetNextVariableName);
	rt_.SetVariable = services::SetVariable;
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, GetNextHighMonotonicCount);
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, ResetSystem);
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, UpdateCapsule);
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, QueryCapsuleCapabilities);
	FAKE_UNIMPLEMENTED(rt_, RUNTIME, EFI_RUNTIME_SERVICES, QueryVariableInfo);

	// con_out_ points to this mode record, so its MaxMode of 1 is visible to callers without a
	// QueryMode call.
	std::memset(&con_mode_, 0, sizeof(con_mode_));
	con_mode_.MaxMode = 1;
	std::memset(&con_out_, 0, sizeof(con_out_));
	FAKE_UNIMPLEMENTED(con_out_, CONOUT, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, Reset);
	con_out_.OutputString = services::OutputString;
	FAKE_UNIMPLEMENTED(con_out_, CONOUT, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, TestString);
	FAKE_UNIMPLEMENTED(con_out_, CONOUT, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, QueryMode);
	FAKE_UNIMPLEMENTED(con_out_, CONOUT, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, SetMode);
	FAKE_UNIMPLEMENTED(con_out_, CONOUT, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, SetAttribute);
	FAKE_UNIMPLEMENTED(con_out_, CONOUT, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, ClearScreen);
	FAKE_UNIMPLEMENTED(con_out_, CONOUT, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, SetCursorPosition);
	FAKE_UNIMPLEMENTED(con_out_, CONOUT, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, EnableCursor);
	con_out_.Mode = &con_mode_;

	// The key event is kept in events_ like any other, so WaitForEvent and CheckEvent accept it.
	// event_ready recognises it by key_event_ and asks the key queue instead of its signal flag.
	auto key_event = std::make_unique<event>();
	key_event->type = EVT_NOTIFY_WAIT;
	key_event->notify = nullptr;
	key_event->context = nullptr;
	key_event_ = key_event.get();
	events_.push_back(std::move(key_event));
	con_in_.Reset = services::InputReset;
	con_in_.ReadKeyStroke = services::ReadKeyStroke;
	con_in_.WaitForKey = key_event_;

	// The image gets its own handle with the loaded image protocol on it. The device handle starts
	// without protocols, and tests can add what they need. SystemTable takes only the address of
	// st_, so filling st_ later is fine.
	std::memset(&loaded_image_, 0, sizeof(loaded_image_));
	loaded_image_.Revision = 0x1000;
	loaded_image_.SystemTable = &st_;
	loaded_image_.ImageCodeType = EfiLoaderCode;
	loaded_image_.ImageDataType = EfiLoaderData;
	image_handle_ = add_handle();
	loaded_image_.DeviceHandle = add_handle();
	add_protocol(image_handle_, EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded_image_);

	std::memset(&st_, 0, sizeof(st_));
	st_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
	// UEFI 2.7 in the encoding of the specification: major version in the upper half, then minor
	// times ten, giving 0x00020046.
	st_.Hdr.Revision = (2u << 16) | 70;
	st_.Hdr.HeaderSize = sizeof(st_);
	st_.FirmwareVendor = const_cast<CHAR16 *>(u"Omrek fake firmware");
	st_.ConsoleInHandle = add_handle();
	st_.ConIn = &con_in_;
	st_.ConsoleOutHandle = add_handle();
	st_.ConOut = &con_out_;
	// Standard error shares the console, so its text ends up in output_ too.
	st_.StandardErrorHandle = st_.ConsoleOutHandle;
	st_.StdErr = &con_out_;
	st_.RuntimeServices = &rt_;
	st_.BootServices = &bs_;
	tables_changed();

	// These globals belong to the code under test and outlive this object. Their values are saved
	// here and put back by the destructor, so changes in one test don't leak into the next.
	saved_options_ = stub_options;
	saved_virt_base_ = rt_virt_base;
	saved_identity_map_ = rt_identity_map;
	fw_systab = &st_;
	reset_cpu_state();
}

// Takes back the global pointers and values set for this fake and releases the arena. Pointers
// into the pages or the pool are invalid afterwards. Clearing current last permits the next fake
// to be built.
fake_firmware::~fake_firmware()
{
	fw_systab = nullptr;
	stub_options = saved_options_;
	rt_virt_base = saved_virt_base_;
	rt_identity_map = saved_identity_map_;
	std::free(arena_);
	current = nullptr;
}

void fake_firmware::set_load_options(const std::u16string &units)
{
	// Kept as a member because the image record points into it. The size is in bytes and counts no
	// terminator: two units give 4. Tests that want a terminator counted must put it into units.
	load_options_ = units;
	loaded_image_.LoadOptions = load_options_.empty() ? nullptr : load_options_.data();
	loaded_image_.LoadOptionsSize = static_cast<UINT32>(units.size() * sizeof(CHAR16));
}

// The gate in front of each implemented service. It returns true when the service should run;
// otherwise the answer is in *ret. boot marks services that end with ExitBootServices. The call is
// logged first, so refused and failed calls appear in the record too.
bool fake_firmware::begin(const char *name, std::vector<uint64_t> args, bool boot, EFI_STATUS *ret)
{
	calls_.push_back({name, std::move(args), {}});
	if (boot && exited_) {
		violation(std::string(name) + " after ExitBootServices");
		*ret = EFI_UNSUPPORTED;
		return false;
	}
	// A failed ExitBootServices may have shut boot services down in part;
	// only the map read and another exit attempt are still allowed.
	const std::string n = name;
	// This is recorded as a violation but does not stop the call, unlike a call after a successful
	// exit.
	if (boot && exit_failed_ && n != "GetMemoryMap" && n != "ExitBootServices")
		violation(n + " after a failed ExitBootServices");
	auto it = fail_rules_.find(name);
	if (it == fail_rules_.end())
		return true;
	// Each rule lets skip calls pass, then answers times calls, then is spent. With skip 2 and
	// times 1, the third call gets the status and the fourth runs again. A rule still skipping
	// hands the call to the next rule, so several rules count the same calls down together.
	for (auto &rule : it->second) {
		if (rule.times == 0)
			continue;
		if (rule.skip > 0) {
			rule.skip--;
			continue;
		}
		// The service itself does not run, so its output arguments stay untouched even when the
		// rule's status is EFI_SUCCESS.
		rule.times--;
		*ret = rule.status;
		// An injected failure of the exit has the same consequences as one from a stale key.
		if (it->first == "ExitBootServices" && rule.status != EFI_SUCCESS)
			exit_failed_ = true;
		return false;
	}
	return true;
}

std::vector<std::string> fake_firmware::call_names() const
{
	std::vector<std::string> names;
	for (const auto &c : calls_)
		names.push_back(c.name);
	return names;
}

size_t fake_firmware::count(const std::string &name) const
{
	return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
						 [&](const fw_call &c) { return c.name == name; }));
}

void fake_firmware::fail(const std::string &service, EFI_STATUS status, uint32_t skip,
			 uint32_t times)
{
	// service must be spelled as the name passed to begin(), for example "AllocatePool" or
	// "ConIn.Reset". Rules for one service add up rather than replace each other.
	fail_rules_[service].push_back({skip, times, status});
}

std::u16string fake_firmware::output_text() const
{
	std::u16string all;
	for (const auto &s : output_)
		all += s;
	return all;
}

void fake_firmware::queue_key(EFI_INPUT_KEY key, uint64_t at)
{
	keys_.push_back({key, at});
	// Keeps the queue ordered by arrival, which lets key_waiting look at the front alone. The
	// stable sort leaves keys with equal times in the order they were queued.
	std::stable_sort(keys_.begin(), keys_.end(),
			 [](const queued_key &a, const queued_key &b) { return a.at < b.at; });
}

bool fake_firmware::key_waiting() const
{
	return !keys_.empty() && keys_.front().at <= now_;
}

// Tells whether the event is signalled now and brings its timer up to date. It does not clear the
// signal; the caller does that when it takes the event.
bool fake_firmware::event_ready(event *ev)
{
	if (ev == key_event_)
		return key_waiting();
	if (ev->armed && ev->trigger <= now_) {
		ev->signaled = true;
		// A periodic timer advances by one period for each check, not up to the present. With
		// trigger 100, period 100 and now_ at 250, two checks in a row fire and leave the trigger
		// at 300.
		if (ev->period != 0)
			ev->trigger += ev->period;
		else
			ev->armed = false;
	}
	return ev->signaled;
}

fake_firmware::event *fake_firmware::find_event(EFI_EVENT ev)
{
	// Compares addresses without following ev, so closed or foreign events are recognised as
	// unknown without touching their memory.
	for (const auto &e : events_) {
		if (e.get() == ev)
			return e.get();
	}
	return nullptr;
}

EFI_HANDLE fake_firmware::add_handle()
{
	// Handles are held by unique_ptr, so their addresses stay valid as more are added.
	handles_.push_back(std::make_unique<handle>());
	return handles_.back().get();
}

fake_firmware::handle *fake_firmware::find_handle(EFI_HANDLE h)
{
	for (const auto &hd : handles_) {
		if (hd.get() == h)
			return hd.get();
	}
	return nullptr;
}

void fake_firmware::add_protocol(EFI_HANDLE h, const EFI_GUID &guid, void *interface)
{
	handle *hd = find_handle(h);
	// Wrong use by the test itself, not by the code under test, so it aborts rather than returning
	// a status.
	if (hd == nullptr) {
		std::fprintf(stderr, "fake_firmware: add_protocol on an unknown handle\n");
		std::abort();
	}
	hd->protocols.push_back({guid, interface});
}

void fake_firmware::tables_changed()
{
	// Must run after each change to config_, since growing the vector can move its storage and
	// leave the system table with an old pointer.
	st_.NumberOfTableEntries = static_cast<UINTN>(config_.size());
	st_.ConfigurationTable = config_.empty() ? nullptr : config_.data();
}

void fake_firmware::set_config_tables(const std::vector<EFI_CONFIGURATION_TABLE> &tables)
{
	config_ = tables;
	tables_changed();
}

void *fake_firmware::config_table(const EFI_GUID &guid) const
{
	for (const auto &t : config_) {
		if (guid_equal(t.VendorGuid, guid))
			return t.VendorTable;
	}
	return nullptr;
}

void fake_firmware::set_variable(const std::u16string &name, const EFI_GUID &guid,
				 uint32_t attributes, const std::vector<uint8_t> &data)
{
	variables_[{name, guid_key(&guid)}] = {attributes, data};
}

const fw_variable *fake_firmware::variable(const std::u16string &name, const EFI_GUID &guid) const
{
	// Both name and GUID must match. The result points into the store, so it must not be used
	// after the variable is deleted.
	auto it = variables_.find({name, guid_key(&guid)});
	return it == variables_.end() ? nullptr : &it->second;
}

// ------------------------------------------------------------- memory

void fake_firmware::set_memory_map(const std::vector<EFI_MEMORY_DESCRIPTOR> &map)
{
	// Replaces all regions and marks them as not owned, so pages allocated before no longer count
	// as allocated and can't be freed. The addresses may lie outside the arena, where no real
	// memory stands behind them.
	regions_.clear();
	for (const auto &d : map)
		regions_.push_back({d.PhysicalStart, d.NumberOfPages, d.Type, d.Attribute, false});
	map_key_++;
}

std::vector<EFI_MEMORY_DESCRIPTOR> fake_firmware::memory_map() const
{
	std::vector<EFI_MEMORY_DESCRIPTOR> map;
	// The virtual address is reported as 0. Ownership has no place in the descriptor, so it stays
	// internal.
	for (const auto &r : regions_)
		map.push_back({r.type, r.start, 0, r.pages, r.attribute});
	return map;
}

uint64_t fake_firmware::allocated_pages() const
{
	uint64_t n = 0;
	for (const auto &r : regions_) {
		if (r.owned)
			n += r.pages;
	}
	return n;
}

// Gives [start, start + pages) the type and ownership; the range must lie
// inside the regions. Neighbours of equal kind are merged again.
void fake_firmware::set_range(uint64_t start, uint64_t pages, uint32_t type, bool owned)
{
	// Rebuilds the list in two passes: the first cuts regions at the edges of the range, the
	// second joins neighbours. Giving 2 pages at 0x204000 a new type in a region of 16 pages at
	// 0x200000 yields pieces of 4, 2 and 10 pages.
	const uint64_t end = start + pages * PAGE;
	std::vector<region> out;
	for (const auto &r : regions_) {
		const uint64_t r_end = r.start + r.pages * PAGE;
		if (r_end <= start || r.start >= end) {
			out.push_back(r);
			continue;
		}
		if (r.start < start)
			out.push_back(
				{r.start, (start - r.start) / PAGE, r.type, r.attribute, r.owned});
		const uint64_t s = std::max(r.start, start);
		const uint64_t e = std::min(r_end, end);
		// The overlapping part takes the new type and owner but keeps the attribute of its region.
		out.push_back({s, (e - s) / PAGE, type, r.attribute, owned});
		if (r_end > end)
			out.push_back({end, (r_end - end) / PAGE, r.type, r.attribute, r.owned});
	}
	regions_.clear();
	for (const auto &r : out) {
		if (!regions_.empty()) {
			region &last = regions_.back();
			// Only entries that follow each other in the list and touch in memory are joined.
			// Without this step, repeated allocation and freeing would leave the map ever more
			// fragmented.
			if (last.start + last.pages * PAGE == r.start && last.type == r.type &&
			    last.owned == r.owned && last.attribute == r.attribute) {
				last.pages += r.pages;
				continue;
			}
		}
		regions_.push_back(r);
	}
	// The map has changed, so keys handed out before no longer allow an exit.
	map_key_++;
}

// True when every page of the range lies in regions of the ownership (and,
// for free memory, conventional).
bool fake_firmware::range_all(uint64_t start, uint64_t pages, bool owned, uint32_t type) const
{
	// Jumps from region to region, each time to the end of the one that holds pos, so a range may
	// span several. A gap makes it fail. An empty range gives true, so callers reject zero pages
	// themselves. For owned ranges the type is ignored.
	uint64_t pos = start;
	const uint64_t end = start + pages * PAGE;
	while (pos < end) {
		bool covered = false;
		for (const auto &r : regions_) {
			const uint64_t r_end = r.start + r.pages * PAGE;
			if (pos >= r.start && pos < r_end) {
				if (r.owned != owned || (!owned && r.type != type))
					return false;
				pos = r_end;
				covered = true;
				break;
			}
		}
		if (!covered)
			return false;
	}
	return true;
}

void fake_firmware::fill_junk(uint64_t start, uint64_t bytes)
{
	// Only the page area is real memory; a region from set_memory_map may lie elsewhere, and
	// writing there would crash the test.
	if (start >= page_base_ && start + bytes <= page_base_ + page_bytes_)
		std::memset(reinterpret_cast<void *>(static_cast<uintptr_t>(start)), JUNK, bytes);
}

EFI_STATUS fake_firmware::allocate_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN pages,
					 EFI_PHYSICAL_ADDRESS *memory)
{
	if (memory == nullptr || type >= EfiMaxMemoryType || type == EfiConventionalMemory ||
	    how > AllocateAddress)
		return EFI_INVALID_PARAMETER;
	if (pages == 0)
		return EFI_NOT_FOUND;
	const uint64_t bytes = static_cast<uint64_t>(pages) * PAGE;
	uint64_t start = 0;
	bool found = false;

	if (how == AllocateAddress) {
		start = *memory;
		if ((start & (PAGE - 1)) != 0)
			return EFI_NOT_FOUND;
		// The exact range must be free throughout, though it may cross region borders.
		found = range_all(start, pages, false, EfiConventionalMemory);
	} else {
		// Top-down, as firmware commonly allocates.
		const uint64_t max = how == AllocateMaxAddress ? *memory : UINT64_MAX;
		for (auto it = regions_.rbegin(); it != regions_.rend() && !found; ++it) {
			// A single region has to hold the whole request in this search.
			if (it->owned || it->type != EfiConventionalMemory || it->pages < pages)
				continue;
			// Takes the pages from the region's upper end: 2 pages from a region of 16 at 0x200000
			// start at 0x20E000.
			uint64_t top = it->start + it->pages * PAGE;
			// max is the last address allowed, so the limit is max + 1 rounded down to a page:
			// 0x12345678 gives 0x12345000. UINT64_MAX is left out because adding 1 would wrap to
			// 0.
			if (max != UINT64_MAX && top > ((max + 1) & ~(PAGE - 1)))
				top = (max + 1) & ~(PAGE - 1);
			// The cap may have cut the region too short or even lie below it; the search then goes
			// on with the next lower one.
			if (top >= it->start + bytes) {
				start = top - bytes;
				found = true;
			}
		}
	}
	if (!found)
		return EFI_NOT_FOUND;
	// The range is marked before *memory is written, and the junk exposes callers that rely on
	// zeroed pages.
	set_range(start, pages, type, true);
	fill_junk(start, bytes);
	*memory = start;
	return EFI_SUCCESS;
}

EFI_STATUS fake_firmware::free_pages(EFI_PHYSICAL_ADDRESS memory, UINTN pages)
{
	if ((memory & (PAGE - 1)) != 0 || pages == 0)
		return EFI_INVALID_PARAMETER;
	// Part of an allocation may be freed, and one call may cover several adjacent ones, as long as
	// each page is owned.
	if (!range_all(memory, pages, true, 0)) {
		violation("FreePages of pages AllocatePages did not hand out");
		return EFI_NOT_FOUND;
	}
	set_range(memory, pages, EfiConventionalMemory, false);
	return EFI_SUCCESS;
}

void *fake_firmware::pool_alloc(uint32_t size, uint32_t type)
{
	(void)type;
	// Sizes are rounded up to a multiple of 8, with 8 as the minimum: 13 becomes 16. A request for
	// 0 bytes so gets its own valid address.
	const uint32_t need = std::max<uint32_t>(8, (size + 7) & ~7u);
	// First fit from the lowest address. The block is split and the rest stays free: taking 24
	// bytes from 64 leaves 40 bytes at p + 24.
	for (auto it = pool_free_.begin(); it != pool_free_.end(); ++it) {
		if (it->second < need)
			continue;
		const uintptr_t p = it->first;
		const uint32_t rest = it->second - need;
		pool_free_.erase(it);
		if (rest != 0)
			pool_free_[p + need] = rest;
		pool_live_[p] = need;
		std::memset(reinterpret_cast<void *>(p), JUNK, need);
		// Pool use changes the key as page use does, so a map read before this allocation is no
		// longer good for ExitBootServices.
		map_key_++;
		return reinterpret_cast<void *>(p);
	}
	return nullptr;
}

bool fake_firmware::pool_free(void *ptr)
{
	const auto p = reinterpret_cast<uintptr_t>(ptr);
	auto it = pool_live_.find(p);
	if (it == pool_live_.end())
		return false;
	uintptr_t start = p;
	uint32_t bytes = it->second;
	const auto *block = reinterpret_cast<const uint8_t *>(p);
	// Keeps a copy of the block's last contents, taken before the space can be handed out again,
	// so tests can still inspect it. The copy covers the rounded size, not the size requested.
	freed_pool_.push_back({block, std::vector<uint8_t>(block, block + bytes)});
	pool_live_.erase(it);
	// Merges with the free block that starts right after this one, then with the one that ends
	// right before it. Freeing 8 bytes at 0x1010 between 16 free bytes at 0x1000 and 32 at 0x1018
	// leaves one block of 56 at 0x1000.
	auto next = pool_free_.find(start + bytes);
	if (next != pool_free_.end()) {
		bytes += next->second;
		pool_free_.erase(next);
	}
	// The first free block at or after start; the one before it is the only candidate for the
	// lower neighbour.
	auto prev = pool_free_.lower_bound(start);
	if (prev != pool_free_.begin()) {
		--prev;
		if (prev->first + prev->second == start) {
			start = prev->first;
			bytes += prev->second;
			pool_free_.erase(prev);
		}
	}
	pool_free_[start] = bytes;
	map_key_++;
	return true;
}

bool fake_firmware::pool_is_live(const void *p) const
{
	// True only for the start address of a live block, not for pointers inside it.
	return pool_live_.count(reinterpret_cast<uintptr_t>(p)) != 0;
}

}  // namespace fakefw
