/* The small-call benchmark's two C programs in one file, built by
 * bench/small_calls.py with the system compiler:
 *
 *   raw_exchange responder DIR TAIL [REQUEST_OUT]
 *       A terminal that answers at once. It listens on DIR/halvex_write and
 *       DIR/halvex_read, takes connections in pairs (first halvex_write, then
 *       halvex_read) and serves each pair on a thread of its own: every frame
 *       read from halvex_read is answered on halvex_write with a reply frame
 *       of the same request id, whose payload is a prefixed ServiceMessage
 *       (request id, kind 2) followed by the bytes of the file TAIL (the
 *       Status section and the body section). The first request received is
 *       written to REQUEST_OUT, so that the raw clients send the same bytes
 *       as the module.
 *
 *   raw_exchange client DIR REQUEST CALLS THREADS
 *       The same exchange without the module: each thread opens its own pair
 *       of pipes, then CALLS times writes the frame of the file REQUEST with
 *       a fresh id and reads its reply frame whole. Prints one JSON line: the
 *       median and the minimum time of one call (single thread) and the calls
 *       per second of all threads together.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

enum { HEADER_SIZE = 24, MAX_FRAME = 1 << 20 };

static void die(const char *what) {
    perror(what);
    exit(1);
}

static int read_all(int fd, uint8_t *p, size_t n) {
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        p += r;
        n -= (size_t)r;
    }
    return 0;
}

static int write_all(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return -1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

static uint32_t get_le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static void put_le16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void put_le64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static uint64_t get_le64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

static size_t put_varint(uint8_t *p, uint64_t v) {
    size_t n = 0;
    while (v >= 0x80) {
        p[n++] = (uint8_t)(v | 0x80);
        v >>= 7;
    }
    p[n++] = (uint8_t)v;
    return n;
}

static uint8_t *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    if (!f) die(path);
    uint8_t *data = malloc(MAX_FRAME);
    *size = fread(data, 1, MAX_FRAME, f);
    fclose(f);
    return data;
}

static struct sockaddr_un pipe_address(const char *dir, const char *name) {
    struct sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s/%s", dir, name);
    return a;
}

/* ---- responder ---------------------------------------------------------- */

static const uint8_t *TAIL;
static size_t TAIL_SIZE;
static const char *REQUEST_OUT;
static pthread_mutex_t DUMP_LOCK = PTHREAD_MUTEX_INITIALIZER;

struct pair {
    int to_module;    /* halvex_write */
    int from_module;  /* halvex_read */
};

static void *serve_pair(void *arg) {
    struct pair p = *(struct pair *)arg;
    free(arg);
    uint8_t *in = malloc(MAX_FRAME);
    uint8_t *out = malloc(MAX_FRAME + 64);
    for (;;) {
        if (read_all(p.from_module, in, 4) != 0) break;
        uint32_t length = get_le32(in);
        if (length < HEADER_SIZE || length > MAX_FRAME) break;
        if (read_all(p.from_module, in + 4, length - 4) != 0) break;
        if (REQUEST_OUT) {
            pthread_mutex_lock(&DUMP_LOCK);
            if (REQUEST_OUT) {
                FILE *f = fopen(REQUEST_OUT, "wb");
                if (f) {
                    fwrite(in, 1, length, f);
                    fclose(f);
                }
                REQUEST_OUT = NULL;
            }
            pthread_mutex_unlock(&DUMP_LOCK);
        }
        const uint64_t id = get_le64(in + 8);
        uint8_t message[16];
        size_t m = 0;
        message[m++] = 0x30; /* request_id = 6, varint */
        m += put_varint(message + m, id);
        message[m++] = 0x38; /* kind = 7 */
        message[m++] = 0x02;
        size_t n = HEADER_SIZE;
        out[n++] = 0x08;
        n += put_varint(out + n, m);
        memcpy(out + n, message, m);
        n += m;
        memcpy(out + n, TAIL, TAIL_SIZE);
        n += TAIL_SIZE;
        put_le32(out, (uint32_t)n);
        put_le16(out + 4, 1);
        put_le16(out + 6, 1001);
        put_le64(out + 8, id);
        memset(out + 16, 0, 8);
        if (write_all(p.to_module, out, n) != 0) break;
    }
    close(p.to_module);
    close(p.from_module);
    free(in);
    free(out);
    return NULL;
}

static int listen_on(const char *dir, const char *name) {
    struct sockaddr_un a = pipe_address(dir, name);
    unlink(a.sun_path);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) die("socket");
    if (bind(fd, (struct sockaddr *)&a, sizeof a) != 0) die("bind");
    if (listen(fd, 64) != 0) die("listen");
    return fd;
}

__attribute__((noreturn)) static void responder(const char *dir, const char *tail, const char *request_out) {
    TAIL = read_file(tail, &TAIL_SIZE);
    REQUEST_OUT = request_out;
    int write_listener = listen_on(dir, "halvex_write");
    int read_listener = listen_on(dir, "halvex_read");
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        struct pair *p = malloc(sizeof *p);
        p->to_module = accept(write_listener, NULL, NULL);
        if (p->to_module < 0) die("accept");
        p->from_module = accept(read_listener, NULL, NULL);
        if (p->from_module < 0) die("accept");
        pthread_t t;
        if (pthread_create(&t, NULL, serve_pair, p) != 0) die("pthread_create");
        pthread_detach(t);
    }
}

/* ---- client ------------------------------------------------------------- */

static const char *DIR_;
static const uint8_t *REQUEST;
static size_t REQUEST_SIZE;
static long CALLS;
static pthread_mutex_t CONNECT_LOCK = PTHREAD_MUTEX_INITIALIZER;
static pthread_barrier_t START;

struct worker {
    int index;
    double *times; /* per call, seconds; thread 0 only */
    int failed;
};

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int connect_to(const char *name) {
    struct sockaddr_un a = pipe_address(DIR_, name);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) die("socket");
    if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) die("connect");
    return fd;
}

static void *run_client(void *arg) {
    struct worker *w = arg;
    /* One pair at a time, so that the responder pairs them up in order. */
    pthread_mutex_lock(&CONNECT_LOCK);
    int from_terminal = connect_to("halvex_write");
    int to_terminal = connect_to("halvex_read");
    pthread_mutex_unlock(&CONNECT_LOCK);
    uint8_t *request = malloc(REQUEST_SIZE);
    memcpy(request, REQUEST, REQUEST_SIZE);
    uint8_t *reply = malloc(MAX_FRAME);
    pthread_barrier_wait(&START);
    for (long i = 0; i < CALLS; ++i) {
        const uint64_t id = ((uint64_t)w->index << 40) | (uint64_t)(i + 1);
        put_le64(request + 8, id);
        double t0 = w->times ? now() : 0;
        if (write_all(to_terminal, request, REQUEST_SIZE) != 0 || read_all(from_terminal, reply, 4) != 0) {
            w->failed = 1;
            break;
        }
        uint32_t length = get_le32(reply);
        if (length < HEADER_SIZE || length > MAX_FRAME || read_all(from_terminal, reply + 4, length - 4) != 0 ||
            get_le64(reply + 8) != id) {
            w->failed = 1;
            break;
        }
        if (w->times) w->times[i] = now() - t0;
    }
    close(from_terminal);
    close(to_terminal);
    free(request);
    free(reply);
    return NULL;
}

static int compare_doubles(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static int client(const char *dir, const char *request, long calls, int threads) {
    DIR_ = dir;
    REQUEST = read_file(request, &REQUEST_SIZE);
    CALLS = calls;
    pthread_barrier_init(&START, NULL, (unsigned)threads + 1);
    pthread_t *t = calloc((size_t)threads, sizeof *t);
    struct worker *w = calloc((size_t)threads, sizeof *w);
    double *times = calloc((size_t)calls, sizeof *times);
    for (int i = 0; i < threads; ++i) {
        w[i].index = i;
        w[i].times = threads == 1 ? times : NULL;
        if (pthread_create(&t[i], NULL, run_client, &w[i]) != 0) die("pthread_create");
    }
    pthread_barrier_wait(&START);
    double t0 = now();
    int failed = 0;
    for (int i = 0; i < threads; ++i) {
        pthread_join(t[i], NULL);
        failed |= w[i].failed;
    }
    double elapsed = now() - t0;
    if (failed) {
        fprintf(stderr, "a call failed\n");
        return 1;
    }
    printf("{\"calls_per_second\": %.1f", (double)calls * threads / elapsed);
    if (threads == 1) {
        qsort(times, (size_t)calls, sizeof *times, compare_doubles);
        printf(", \"median\": %.9f, \"min\": %.9f", times[calls / 2], times[0]);
    }
    printf("}\n");
    return 0;
}

int main(int argc, char **argv) {
    if (argc >= 4 && strcmp(argv[1], "responder") == 0) responder(argv[2], argv[3], argc > 4 ? argv[4] : NULL);
    if (argc == 6 && strcmp(argv[1], "client") == 0) return client(argv[2], argv[3], atol(argv[4]), atoi(argv[5]));
    fprintf(stderr, "usage: raw_exchange responder DIR TAIL [REQUEST_OUT] | client DIR REQUEST CALLS THREADS\n");
    return 2;
}
