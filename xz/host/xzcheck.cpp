// xzcheck FILE: decodes FILE with the project's decoder in single-call
// mode and writes the result to standard output. Exit 0 on XZ_STREAM_END;
// otherwise the result's name goes to standard error and the exit is 1.
// The output buffer starts at eight times the input and doubles while
// the decoder reports XZ_BUF_ERROR, up to 1 GiB.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "xz_host.h"

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: xzcheck FILE\n");
		return 2;
	}
	std::vector<uint8_t> in;
	if (!xz_host::read_file(argv[1], &in)) {
		perror(argv[1]);
		return 2;
	}
	constexpr size_t kMaxOut = size_t{1} << 30;
	size_t out_size = in.size() * 8 < (size_t{1} << 20) ? (size_t{1} << 20) : in.size() * 8;
	for (;;) {
		if (out_size > kMaxOut)
			out_size = kMaxOut;
		std::vector<uint8_t> out(out_size);
		const xz_host::decode_result r =
			xz_host::decode(in.data(), in.size(), out.data(), out.size());
		if (r.ret == XZ_BUF_ERROR && out_size < kMaxOut) {
			out_size *= 2;
			continue;
		}
		if (r.ret != XZ_STREAM_END) {
			fprintf(stderr, "%s\n", xz_host::ret_name(r.ret));
			return 1;
		}
		if (fwrite(out.data(), 1, r.out_pos, stdout) != r.out_pos || fflush(stdout) != 0) {
			perror("stdout");
			return 2;
		}
		return 0;
	}
}
