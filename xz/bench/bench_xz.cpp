// bench_xz [-r ROUNDS] NAME=PAYLOAD...: decodes each PAYLOAD (an XZ stream
// followed by its 32-bit little-endian decoded size, as tools/pack_payload.py
// writes it) with this decoder in single-call mode, given the input and
// output the image gives it, and with liblzma's single-call buffer decoder.
//
// Fair terms: both decoders write into output that is already mapped, and
// liblzma's allocations go through an allocator that keeps its blocks, so
// its dictionary stays mapped from one call to the next (the image's
// decoder uses its output as the dictionary). One untimed run of each
// comes first, and both results are compared. Then ROUNDS rounds (default
// 9), each timing one run of both in alternating order. Per payload it
// prints the median time of each and
//   ratio NAME <median of the rounds' ratios liblzma time / this decoder's>
#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "xz_host.h"

namespace {

double now_seconds()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Blocks handed to liblzma are kept for the next request of the same size.
struct kept_block {
	void *p;
	size_t size;
	bool used;
};
std::vector<kept_block> g_kept;

void *keep_alloc(void *, size_t nmemb, size_t size)
{
	const size_t n = nmemb * size;
	for (kept_block &b : g_kept) {
		if (!b.used && b.size == n) {
			b.used = true;
			return b.p;
		}
	}
	void *p = malloc(n == 0 ? 1 : n);
	if (p != nullptr)
		g_kept.push_back({p, n, true});
	return p;
}

void keep_free(void *, void *p)
{
	for (kept_block &b : g_kept) {
		if (b.p == p) {
			b.used = false;
			return;
		}
	}
	free(p);
}

const lzma_allocator kKeepAllocator = {keep_alloc, keep_free, nullptr};

struct payload {
	std::string name;
	std::vector<uint8_t> in;  // stream and size word
	size_t size = 0;          // decoded size
	std::vector<uint8_t> ours, theirs;
};

bool run_ours(payload &p)
{
	const xz_host::decode_result r =
		xz_host::decode(p.in.data(), p.in.size(), p.ours.data(), p.size);
	if (r.ret != XZ_STREAM_END || r.out_pos != p.size) {
		fprintf(stderr, "%s: decoder failed: %s\n", p.name.c_str(),
			xz_host::ret_name(r.ret));
		return false;
	}
	return true;
}

bool run_liblzma(payload &p)
{
	uint64_t memlimit = UINT64_MAX;
	size_t in_pos = 0, out_pos = 0;
	const lzma_ret r =
		lzma_stream_buffer_decode(&memlimit, 0, &kKeepAllocator, p.in.data(), &in_pos,
					  p.in.size() - 4, p.theirs.data(), &out_pos, p.size);
	if (r != LZMA_OK || out_pos != p.size) {
		fprintf(stderr, "%s: liblzma failed (%d)\n", p.name.c_str(), static_cast<int>(r));
		return false;
	}
	return true;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	const size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv)
{
	int rounds = 9;
	std::vector<payload> payloads;
	for (int i = 1; i < argc; ++i) {
		const std::string arg = argv[i];
		if (arg == "-r" && i + 1 < argc) {
			rounds = atoi(argv[++i]);
			continue;
		}
		const size_t eq = arg.find('=');
		if (eq == std::string::npos) {
			fprintf(stderr, "usage: bench_xz [-r ROUNDS] NAME=PAYLOAD...\n");
			return 2;
		}
		payload p;
		p.name = arg.substr(0, eq);
		const std::string path = arg.substr(eq + 1);
		if (!xz_host::read_file(path.c_str(), &p.in) || p.in.size() < 4) {
			perror(path.c_str());
			return 2;
		}
		const uint8_t *w = p.in.data() + p.in.size() - 4;
		p.size = static_cast<size_t>(w[0]) | static_cast<size_t>(w[1]) << 8 |
			 static_cast<size_t>(w[2]) << 16 | static_cast<size_t>(w[3]) << 24;
		p.ours.assign(p.size, 0);
		p.theirs.assign(p.size, 0);
		payloads.push_back(std::move(p));
	}
	if (payloads.empty() || rounds < 1) {
		fprintf(stderr, "usage: bench_xz [-r ROUNDS] NAME=PAYLOAD...\n");
		return 2;
	}
	for (payload &p : payloads) {
		if (!run_ours(p) || !run_liblzma(p))
			return 1;
		if (p.ours != p.theirs) {
			fprintf(stderr, "%s: outputs differ\n", p.name.c_str());
			return 1;
		}
	}
	printf("liblzma %s; %d rounds, medians\n", lzma_version_string(), rounds);
	for (payload &p : payloads) {
		std::vector<double> ours, theirs, ratios;
		for (int r = 0; r < rounds; ++r) {
			double t_ours = 0, t_theirs = 0;
			for (int k = 0; k < 2; ++k) {
				const bool ours_now = (k == 0) == (r % 2 == 0);
				const double t0 = now_seconds();
				if (!(ours_now ? run_ours(p) : run_liblzma(p)))
					return 1;
				(ours_now ? t_ours : t_theirs) = now_seconds() - t0;
			}
			ours.push_back(t_ours);
			theirs.push_back(t_theirs);
			ratios.push_back(t_theirs / t_ours);
		}
		const double mb = static_cast<double>(p.size) / 1e6;
		printf("%-8s %zu -> %zu bytes: omrek %.1f MB/s, liblzma %.1f MB/s\n",
		       p.name.c_str(), p.in.size(), p.size, mb / median(ours), mb / median(theirs));
		printf("ratio %s %.3f\n", p.name.c_str(), median(ratios));
	}
	return 0;
}
