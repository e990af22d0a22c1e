// The floor of what a server can cost here: N threads, each with its own
// SO_REUSEPORT listener per port and one epoll, answering every complete
// request head in a read with the fixed, pre-built answer of the port it came
// to (the file named for that port), in one send per read. No parsing beyond
// finding "\r\n\r\n", no logging, no date. Anything a real server does costs
// more than this. A request head that asks for "Connection: close" gets the
// answer and then the close (the answer says "Connection: close", added after
// the status line unless it says so already), so the floor also bounds the
// cost of a new connection per request.
//   floor THREADS PORT=ANSWER_FILE...      (build: cc -O2 -pthread -o floor floor.c)
// bench/compare.sh gives each of its paths a port whose answer is ours to
// that path.
#define _GNU_SOURCE
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

struct answer {
  int port;
  char *bytes, *closing;  // the second says "Connection: close"
  size_t len, closing_len;
};
static struct answer answers[64];
static int n_answers;
static size_t longest;

struct listener { int fd; const struct answer *a; };
struct conn { int fd; const struct answer *a; size_t have; char buf[16384]; };

static void *serve(void *arg) {
  (void)arg;
  int one = 1;
  int ep = epoll_create1(0);
  struct listener *ls = calloc((size_t)n_answers, sizeof *ls);
  for (int i = 0; i < n_answers; i++) {
    ls[i].a = &answers[i];
    ls[i].fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK, 0);
    setsockopt(ls[i].fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(ls[i].fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    struct sockaddr_in6 a = {.sin6_family = AF_INET6, .sin6_port = htons(answers[i].port),
                             .sin6_addr = in6addr_any};
    if (bind(ls[i].fd, (void *)&a, sizeof a) || listen(ls[i].fd, 4096)) { perror("listen"); exit(1); }
    struct epoll_event ev = {.events = EPOLLIN, .data.ptr = &ls[i]};
    epoll_ctl(ep, EPOLL_CTL_ADD, ls[i].fd, &ev);
  }
  char *out = malloc(longest * 64 + 32);
  struct epoll_event evs[256];
  for (;;) {
    int n = epoll_wait(ep, evs, 256, -1);
    for (int i = 0; i < n; i++) {
      void *p = evs[i].data.ptr;
      if (p >= (void *)ls && p < (void *)(ls + n_answers)) {
        struct listener *l = p;
        for (;;) {
          int fd = accept4(l->fd, NULL, NULL, SOCK_NONBLOCK);
          if (fd < 0) break;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          struct conn *c = calloc(1, sizeof *c);
          c->fd = fd;
          c->a = l->a;
          struct epoll_event e = {.events = EPOLLIN, .data.ptr = c};
          epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
        }
        continue;
      }
      struct conn *c = p;
      const struct answer *a = c->a;
      ssize_t r = recv(c->fd, c->buf + c->have, sizeof c->buf - c->have, 0);
      if (r <= 0) {
        if (r < 0 && errno == EAGAIN) continue;
        close(c->fd); free(c); continue;
      }
      c->have += (size_t)r;
      size_t done = 0, k = 0;
      int closing = 0;
      char *q;
      while (!closing && (q = memmem(c->buf + done, c->have - done, "\r\n\r\n", 4)) != NULL && k < 64) {
        closing = memmem(c->buf + done, (size_t)(q - c->buf) - done, "onnection: close", 16) != NULL;
        memcpy(out + k * a->len, a->bytes, a->len);
        k++;
        done = (size_t)(q - c->buf) + 4;
      }
      memmove(c->buf, c->buf + done, c->have - done);
      c->have -= done;
      if (closing) memcpy(out + (k - 1) * a->len, a->closing, a->closing_len);
      if (k) send(c->fd, out, (k - 1) * a->len + (closing ? a->closing_len : a->len), MSG_NOSIGNAL);
      if (closing) { close(c->fd); free(c); }
    }
  }
  return NULL;
}

static int load(struct answer *a, const char *spec) {
  char *eq = strchr(spec, '=');
  if (!eq) return -1;
  a->port = atoi(spec);
  FILE *f = fopen(eq + 1, "rb");
  if (!f) { perror(eq + 1); return -1; }
  fseek(f, 0, SEEK_END); a->len = (size_t)ftell(f); rewind(f);
  a->bytes = malloc(a->len);
  if (fread(a->bytes, 1, a->len, f) != a->len) return -1;
  fclose(f);
  const char *eol = memmem(a->bytes, a->len, "\r\n", 2);
  const char *end = memmem(a->bytes, a->len, "\r\n\r\n", 4);
  if (!eol || !end) { fprintf(stderr, "%s: no head\n", eq + 1); return -1; }
  if (memmem(a->bytes, (size_t)(end - a->bytes), "\r\nConnection: close\r\n", 21) ||
      memmem(a->bytes, (size_t)(end - a->bytes), "\r\nconnection: close\r\n", 21)) {
    a->closing = a->bytes;
    a->closing_len = a->len;
  } else {
    size_t status = (size_t)(eol - a->bytes) + 2;
    static const char field[] = "Connection: close\r\n";
    a->closing_len = a->len + sizeof field - 1;
    a->closing = malloc(a->closing_len);
    memcpy(a->closing, a->bytes, status);
    memcpy(a->closing + status, field, sizeof field - 1);
    memcpy(a->closing + status + sizeof field - 1, a->bytes + status, a->len - status);
  }
  if (a->closing_len > longest) longest = a->closing_len;
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 3 || argc - 2 > 64) { fprintf(stderr, "usage: floor THREADS PORT=ANSWER_FILE...\n"); return 2; }
  int threads = atoi(argv[1]);
  for (int i = 2; i < argc; i++)
    if (load(&answers[n_answers++], argv[i])) return 2;
  pthread_t t[64];
  for (int i = 0; i < threads && i < 64; i++) pthread_create(&t[i], NULL, serve, NULL);
  pthread_join(t[0], NULL);
}
