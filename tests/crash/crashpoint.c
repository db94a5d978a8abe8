// Preloaded into the program by the crash tests: counts the calls that change files (writes,
// flushes to disk, truncations, renames, removals) and ends the process with SIGKILL at a
// chosen one, so a kill lands at an exact, replayable point inside a write.
//
//   CRASH_ARM_LINE=K   counting starts when the K-th line of standard input arrives
//                      (0: from the start)
//   CRASH_AT=N         SIGKILL at the N-th counted call (absent or 0: never)
//   CRASH_AFTER=1      ... just after that call has done its work instead of just before
//   CRASH_COUNT_FILE   where the number of counted calls is written when the process ends
//
// Standard input, output and error are not counted: the answers are not the store's files.
// The real functions are found with dlsym and stored through a void* (the POSIX way).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long kill_at;
static int kill_after;
static long arm_line;
static const char* count_file;
static atomic_long lines_read;
static atomic_long counted;
static atomic_int armed;

__attribute__((constructor)) static void crash_setup(void) {
    const char* v = getenv("CRASH_AT");
    kill_at = v ? atol(v) : 0;
    v = getenv("CRASH_AFTER");
    kill_after = v && strcmp(v, "1") == 0;
    v = getenv("CRASH_ARM_LINE");
    arm_line = v ? atol(v) : 0;
    count_file = getenv("CRASH_COUNT_FILE");
    atomic_store(&armed, arm_line == 0);
}

__attribute__((destructor)) static void crash_report(void) {
    if (!count_file) return;
    FILE* f = fopen(count_file, "w");
    if (!f) return;
    fprintf(f, "%ld\n", atomic_load(&counted));
    fclose(f);
}

static void* real(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

// The number of this call, 0 when it is not counted; SIGKILL when it is the chosen one and
// the kill comes before it.
static long before(int fd) {
    if (fd >= 0 && fd <= 2) return 0;
    if (!atomic_load(&armed)) return 0;
    long n = atomic_fetch_add(&counted, 1) + 1;
    if (n == kill_at && !kill_after) raise(SIGKILL);
    return n;
}

static void after(long n) {
    if (n != 0 && n == kill_at && kill_after) raise(SIGKILL);
}

ssize_t read(int fd, void* buf, size_t count) {
    static ssize_t (*f)(int, void*, size_t);
    if (!f) *(void**)&f = real("read");
    ssize_t r = f(fd, buf, count);
    if (fd == 0 && r > 0 && !atomic_load(&armed)) {
        long lines = 0;
        for (ssize_t i = 0; i < r; ++i) {
            if (((const char*)buf)[i] == '\n') ++lines;
        }
        if (atomic_fetch_add(&lines_read, lines) + lines >= arm_line) atomic_store(&armed, 1);
    }
    return r;
}

#define COUNTED(ret, name, params, args, fd)    \
    ret name params {                           \
        static ret(*f) params;                  \
        if (!f) *(void**)&f = real(#name);      \
        long n = before(fd);                    \
        ret r = f args;                         \
        after(n);                               \
        return r;                               \
    }

COUNTED(ssize_t, write, (int fd, const void* b, size_t c), (fd, b, c), fd)
COUNTED(ssize_t, pwrite, (int fd, const void* b, size_t c, off_t o), (fd, b, c, o), fd)
COUNTED(ssize_t, pwrite64, (int fd, const void* b, size_t c, off_t o), (fd, b, c, o), fd)
COUNTED(ssize_t, writev, (int fd, const struct iovec* v, int c), (fd, v, c), fd)
COUNTED(int, fsync, (int fd), (fd), fd)
COUNTED(int, fdatasync, (int fd), (fd), fd)
COUNTED(int, ftruncate, (int fd, off_t l), (fd, l), fd)
COUNTED(int, ftruncate64, (int fd, off_t l), (fd, l), fd)
COUNTED(int, rename, (const char* a, const char* b), (a, b), -1)
COUNTED(int, renameat, (int d1, const char* a, int d2, const char* b), (d1, a, d2, b), -1)
COUNTED(int, unlink, (const char* p), (p), -1)
COUNTED(int, remove, (const char* p), (p), -1)
COUNTED(int, unlinkat, (int d, const char* p, int fl), (d, p, fl), -1)
