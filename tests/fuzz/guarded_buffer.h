// A buffer of fuzz-target inputs that ends at an inaccessible page: data
// placed at its end is followed by the guard, so any read or write past it
// faults at once, in sanitized code and in libraries built without it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

class guarded_buffer {
public:
	explicit guarded_buffer(size_t capacity) : capacity_(capacity)
	{
		const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		const size_t span = (capacity + page - 1) / page * page;
		void *p = mmap(nullptr, span + page, PROT_READ | PROT_WRITE,
			       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (p == MAP_FAILED ||
		    mprotect(static_cast<uint8_t *>(p) + span, page, PROT_NONE) != 0)
			abort();
		end_ = static_cast<uint8_t *>(p) + span;
	}
	guarded_buffer(const guarded_buffer &) = delete;
	guarded_buffer &operator=(const guarded_buffer &) = delete;

	size_t capacity() const { return capacity_; }

	// The n bytes right in front of the guard (n at most the capacity).
	uint8_t *last(size_t n)
	{
		if (n > capacity_)
			abort();
		return end_ - n;
	}

	// The same, holding a copy of data.
	uint8_t *place(const void *data, size_t n)
	{
		uint8_t *p = last(n);
		if (n != 0)
			memcpy(p, data, n);
		return p;
	}

private:
	size_t capacity_;
	uint8_t *end_;
};
