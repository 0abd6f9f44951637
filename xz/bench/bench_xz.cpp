// bench_xz PAYLOAD [ROUNDS]: decodes PAYLOAD (one .xz stream) with this
// decoder in single-call mode and with liblzma's single-call buffer
// decoder, alternately, ROUNDS times each (default 5), checks that both
// give the same bytes, and prints the best throughput of each and
//   ratio <this decoder's throughput / liblzma's>
#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "xz_host.h"

namespace {

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// liblzma's single-call decode; returns the output size or 0 on failure.
size_t liblzma_decode(const std::vector<uint8_t> &in, std::vector<uint8_t> *out) {
  uint64_t memlimit = UINT64_MAX;
  size_t in_pos = 0, out_pos = 0;
  const lzma_ret r = lzma_stream_buffer_decode(&memlimit, 0, nullptr, in.data(), &in_pos,
                                               in.size(), out->data(), &out_pos, out->size());
  return r == LZMA_OK ? out_pos : 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_xz PAYLOAD [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? atoi(argv[2]) : 5;
  std::vector<uint8_t> in;
  if (!xz_host::read_file(argv[1], &in)) {
    perror(argv[1]);
    return 2;
  }
  // Size the output from the stream itself: grow until liblzma fits.
  std::vector<uint8_t> ref(in.size() * 8);
  size_t size;
  while ((size = liblzma_decode(in, &ref)) == 0) {
    if (ref.size() > (size_t{1} << 32)) {
      fprintf(stderr, "liblzma cannot decode %s\n", argv[1]);
      return 1;
    }
    ref.resize(ref.size() * 2);
  }
  std::vector<uint8_t> out(size);
  std::vector<uint8_t> lz(size);
  double best_ours = 1e30, best_lzma = 1e30;
  for (int i = 0; i < rounds; ++i) {
    double t0 = now_seconds();
    const xz_host::decode_result r = xz_host::decode(in.data(), in.size(), out.data(), out.size());
    double t1 = now_seconds();
    if (r.ret != XZ_STREAM_END || r.out_pos != size) {
      fprintf(stderr, "decoder failed: %s\n", xz_host::ret_name(r.ret));
      return 1;
    }
    if (t1 - t0 < best_ours) best_ours = t1 - t0;
    t0 = now_seconds();
    const size_t n = liblzma_decode(in, &lz);
    t1 = now_seconds();
    if (n != size) {
      fprintf(stderr, "liblzma failed\n");
      return 1;
    }
    if (t1 - t0 < best_lzma) best_lzma = t1 - t0;
  }
  if (memcmp(out.data(), lz.data(), size) != 0) {
    fprintf(stderr, "outputs differ\n");
    return 1;
  }
  const double mb = static_cast<double>(size) / 1e6;
  printf("payload %s: %zu bytes packed, %zu unpacked, best of %d rounds\n", argv[1], in.size(),
         size, rounds);
  printf("omrek xz decoder: %.1f MB/s (%.1f ms)\n", mb / best_ours, best_ours * 1e3);
  printf("liblzma %s: %.1f MB/s (%.1f ms)\n", lzma_version_string(), mb / best_lzma,
         best_lzma * 1e3);
  printf("ratio %.3f\n", best_lzma / best_ours);
  return 0;
}
