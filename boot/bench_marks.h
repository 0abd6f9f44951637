// Time stamps for the boot benchmark, compiled in only with
// OMREK_BENCH_MARKS: each mark writes "OMREK-BENCH <name>=<count>" with the
// generic timer's virtual count through semihosting. The shipped image has
// none of this.
#pragma once

#ifdef OMREK_BENCH_MARKS
extern "C" void bench_mark(const char *name);
#define BENCH_MARK(name) bench_mark(name)
#else
#define BENCH_MARK(name) ((void)0)
#endif
