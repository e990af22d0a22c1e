// The server's response writer, driven by a handler's script (header changes,
// statuses, writes, writes of compiled-in files, flushes) over a connection
// kept in memory that takes the bytes in pieces, or none for a while, or
// fails. What reaches the wire is read back by a parser of its own
// (response_reader.h): one answer, framed as its fields say, holding the
// bytes the writer accepted; the bytes sent from in-memory files are the
// bytes the queue holds; and a HEAD request gets the head of its GET.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/response_reader.h"
#include "platform/fs/sealed_copy.h"
#include "platform/fs/tree.h"
#include "platform/http/status.h"
#include "platform/http/wire/response_serializer.h"

namespace {

using http::OutputQueue;

constexpr std::size_t kAll = SIZE_MAX;

// The connection's side in memory. A send takes at most `room` bytes (then
// the socket is full) in system calls of at most `cut` bytes; bytes that
// have an in-memory file are read from it, as sendfile(2) does.
struct StubConnection final : http::ResponseSerializer::Transport {
  enum class Mode { Takes, Full, Fails };
  Mode mode = Mode::Takes;
  bool prompt = false;  // a flushed answer goes out while the handler runs on
  bool closing = false;
  std::size_t cut = kAll;
  std::size_t room = kAll;
  bool failed = false;
  std::string wire;
  OutputQueue* handed = nullptr;
  base::Error meanwhile;

  base::Error send_now(OutputQueue& out) override {
    FUZZ_CHECK(handed == nullptr);  // a queue handed off is not the writer's to send
    return send(out, room);
  }
  void hand_off(OutputQueue& out) override {
    FUZZ_CHECK(handed == nullptr);
    handed = &out;
    if (prompt) meanwhile = send(out, room);
  }
  base::Error take_back() override {
    FUZZ_CHECK(handed != nullptr);
    handed = nullptr;
    return std::exchange(meanwhile, {});
  }
  bool must_close() override { return closing; }

  base::Error send(OutputQueue& out, std::size_t budget) {
    if (mode == Mode::Fails) {
      failed = true;
      return base::Error(std::make_error_code(std::errc::broken_pipe));
    }
    if (mode == Mode::Full) return {};
    const std::string queued = Pending(out);
    const std::size_t start = wire.size();
    while (!out.empty() && budget > 0) {
      std::size_t n = std::min(cut, budget);
      int fd;
      std::int64_t offset;
      std::size_t len;
      if (out.file_front(fd, offset, len)) {
        n = std::min(n, len);
        std::string got(n, '\0');
        // A sealed file never ends early.
        FUZZ_CHECK(::pread(fd, got.data(), n, offset) == static_cast<ssize_t>(n));
        wire += got;
      } else {
        iovec iov[64];
        bool file_next;
        const int k = out.gather_to_file(iov, 64, file_next);
        FUZZ_CHECK(k > 0);
        std::size_t took = 0;
        for (int i = 0; i < k && took < n; ++i) {
          const std::size_t part = std::min(iov[i].iov_len, n - took);
          wire.append(static_cast<const char*>(iov[i].iov_base), part);
          took += part;
        }
        n = took;
      }
      out.consume(n);
      budget -= n;
    }
    // The bytes that came out of files are the ones the queue holds in memory:
    // a head and the file behind it are spliced where they belong.
    FUZZ_CHECK(std::string_view(wire).substr(start) ==
               std::string_view(queued).substr(0, wire.size() - start));
    FUZZ_CHECK(out.size() == queued.size() - (wire.size() - start));
    return {};
  }

  // What the queue holds, read from memory only.
  static std::string Pending(const OutputQueue& out) {
    static iovec iov[4096];
    const int k = out.gather(iov, static_cast<int>(std::size(iov)));
    std::string s;
    for (int i = 0; i < k; ++i) s.append(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
    FUZZ_CHECK(s.size() == out.size());
    return s;
  }
};

// Compiled-in files: bytes that live as long as the process, no run of which
// repeats at another offset, so that a misplaced piece shows. Three have a
// sealed copy on their node, as the trees give their larger files.
struct Files {
  std::string bytes[4];
  fs::SealedCopy copies[3];
  fs::Node nodes[4];
  Files() {
    const std::size_t sizes[4] = {20000, 6000, 300, 9000};
    std::uint32_t x = 12345;
    for (int k = 0; k < 4; ++k) {
      bytes[k].resize(sizes[k]);
      for (char& c : bytes[k]) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
      }
    }
    for (int k = 0; k < 4; ++k)
      nodes[k] = fs::Node{"f", false, bytes[k], 0, 0, k < 3 ? &copies[k] : nullptr};
    fs::SealCopies(nodes);
  }
};

const Files& StaticFiles() {
  static const Files files;
  return files;
}

// The input, read a byte or a run at a time; zeros once it is used up.
struct Script {
  std::string_view in;
  std::uint8_t u8() {
    if (in.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(in.front());
    in.remove_prefix(1);
    return b;
  }
  std::string_view take(std::size_t n) {
    std::string_view s = in.substr(0, std::min(n, in.size()));
    in.remove_prefix(s.size());
    return s;
  }
};

constexpr std::string_view kNames[] = {
    "Content-Length",
    "content-length",
    "Transfer-Encoding",
    "Connection",
    "Content-Type",
    "content-type",
    "Date",
    "X-Cache",
    "Location",
    "Bad Name",
    "",
    "X\r\nInjected",
};
constexpr bool IsTypeName(std::string_view n) {
  return n == "Content-Type" || n == "content-type";
}

constexpr int kStatuses[] = {200, 200, 201, 204, 206, 301, 302, 304,  400, 404, 412, 416,
                             500, 503, 100, 101, 103, 199, 99,  1000, 0,   600, 999, -1};

constexpr std::string_view kSniffed[] = {
    "<!doctype html>", "<div class=\"t\">",
    "%PDF-",           "\xEF\xBB\xBF",
    "GIF89a",          std::string_view("\0\1bin", 5),
    " \t\n ",          "<?xml ",
    "{\"a\":1}",
};

// What one run of the script did, as the handler and the client saw it.
struct Run {
  std::string wire;
  int status = 0;
  bool closes = false;
  bool failed = false;
  std::vector<bool> refused;     // per write: whether the writer refused it
  std::string body;              // the bytes of the writes it accepted
  std::size_t accepted = 0;      // their count, HEAD or not
  std::size_t before_flush = 0;  // of them, accepted before the first flush
  bool typed = false;            // the handler touched Content-Type
  // The handler changed the map after a write or a flush: a change that
  // counts for HEAD, which commits when the handler flushes or returns, may
  // come too late for its GET.
  bool late_fields = false;
};

struct Setup {
  http::ExchangeInfo info;
  bool prompt = false;
  bool closing = false;
  std::size_t cut = kAll;
  std::size_t room = kAll;
};

Run Play(std::string_view ops, const Setup& setup) {
  const Files& files = StaticFiles();
  StubConnection conn;
  conn.prompt = setup.prompt;
  conn.closing = setup.closing;
  conn.cut = setup.cut;
  conn.room = setup.room;
  http::ResponseSerializer w;
  w.start(setup.info, &conn);
  Run run;
  bool flushed = false;
  bool wrote_any = false;
  std::string scratch;

  auto wrote = [&](std::string_view data, base::Error err) {
    wrote_any = true;
    run.refused.push_back(static_cast<bool>(err));
    if (err) return;
    run.accepted += data.size();
    if (!flushed) run.before_flush += data.size();
    if (!setup.info.head) run.body.append(data);
  };

  Script s{ops};
  for (int step = 0; step < 40 && !s.in.empty(); ++step) {
    const std::uint8_t op = s.u8();
    if (op % 13 <= 3 && (wrote_any || flushed)) run.late_fields = true;
    switch (op % 13) {
      case 0:
      case 1: {
        const bool add = op % 13 == 1;
        const std::string_view name = kNames[s.u8() % std::size(kNames)];
        const std::string_view value = s.take(s.u8() % 24);
        run.typed |= IsTypeName(name);
        if (add)
          w.header().add(name, value);
        else
          w.header().set(name, value);
        break;
      }
      case 2: {
        const std::string_view name = kNames[s.u8() % std::size(kNames)];
        run.typed |= IsTypeName(name);
        w.header().del(name);
        break;
      }
      case 3: {
        const std::uint8_t kind = s.u8();
        std::size_t n = files.bytes[kind / 2 % 4].size();
        if (kind % 2) {
          n = std::size_t{s.u8()} << 8;
          n = (n | s.u8()) % 30000;
        }
        w.header().set("Content-Length", std::to_string(n));
        break;
      }
      case 4: {
        const std::uint8_t v = s.u8();
        w.write_header(v < std::size(kStatuses) ? kStatuses[v] : v * 4);
        break;
      }
      case 5: {
        const std::string_view data = s.take(s.u8());
        wrote(data, w.write(data));
        break;
      }
      case 6: {
        std::size_t n = std::size_t{s.u8()} * 64;
        n += s.u8();
        scratch.assign(kSniffed[s.u8() % std::size(kSniffed)]);
        while (scratch.size() < n) scratch.push_back(static_cast<char>('a' + scratch.size() % 26));
        scratch.resize(n);
        wrote(scratch, w.write(scratch));
        break;
      }
      case 7: {
        const fs::Node& f = files.nodes[s.u8() % 4];
        std::size_t from = 0;
        std::size_t length = f.size();
        if (const std::uint8_t part = s.u8(); part >= 128) {
          from = f.size() * (part - 128) / 128;
          length = (f.size() - from) * s.u8() / 255;
        }
        wrote(f.data.substr(from, length), w.write_file(f, from, length));
        break;
      }
      case 8: {
        // The script's own bytes stay valid until the answer is finished.
        const std::string_view data = s.take(s.u8());
        wrote(data, w.write_static(data));
        break;
      }
      case 9:
        flushed = true;
        w.flush();
        break;
      case 10: {
        const std::uint8_t m = s.u8() % 8;
        conn.mode = m < 5   ? StubConnection::Mode::Takes
                    : m < 7 ? StubConnection::Mode::Full
                            : StubConnection::Mode::Fails;
        break;
      }
      case 11: {
        const std::string_view data = kSniffed[s.u8() % std::size(kSniffed)];
        wrote(data, w.write(data));
        break;
      }
      case 12:
        if (s.u8() % 2)
          wrote({}, w.write_static({}));
        else
          wrote({}, w.write({}));
        break;
    }
  }
  w.finish();
  run.failed = conn.failed;
  // After the handler the connection sends what is left, however long it
  // takes; a send that fails then is the connection's to handle.
  conn.mode = StubConnection::Mode::Takes;
  conn.send(w.output(), kAll);
  FUZZ_CHECK(w.output().empty());
  run.wire = std::move(conn.wire);
  run.status = w.status();
  run.closes = w.closes();
  return run;
}

bool HasClose(const fuzz::Answer& a) {
  for (std::string_view v : a.values("Connection"))
    for (std::size_t at = 0; at <= v.size();) {
      std::size_t comma = std::min(v.find(',', at), v.size());
      std::string_view item = v.substr(at, comma - at);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      if (fuzz::Answer::SameName(item, "close")) return true;
      at = comma + 1;
    }
  return false;
}

// The answer of one run, checked against what the handler did.
fuzz::Answer Check(const Run& run, const Setup& setup) {
  fuzz::Answer a = fuzz::ReadAnswer(run.wire, setup.info.head);
  FUZZ_CHECK(a.status == run.status);
  FUZZ_CHECK(a.version == (setup.info.http11 ? 11 : 10));
  // An answer whose end the client learns from the closing must close. (A
  // handler's Connection field may read as "close" to a client and not to the
  // writer, once a NUL in it became a space: the client closes, which does
  // no harm.)
  if (a.framing == fuzz::Answer::Framing::UntilClose || a.cut_short) FUZZ_CHECK(run.closes);
  // A connection that closes after an HTTP/1.1 answer says so in the head, but
  // when the body fell short of its length, which the head could not know.
  if (run.closes && setup.info.http11 && !a.cut_short) FUZZ_CHECK(HasClose(a));
  if (!setup.info.keep_alive || setup.closing) FUZZ_CHECK(run.closes);
  if (!http::BodyAllowedForStatus(a.status)) FUZZ_CHECK(run.accepted == 0);
  // The body is what the writer accepted, no more and no less.
  FUZZ_CHECK(a.body == run.body);
  // A body that leaves before the first flush is sniffed; an empty one is not.
  if (!run.typed && http::BodyAllowedForStatus(a.status))
    FUZZ_CHECK(a.values("Content-Type").empty() == (run.before_flush == 0));
  return a;
}

// The fields that do not depend on how the body is framed or when it is sent.
std::vector<std::pair<std::string_view, std::string_view>> Unframed(const fuzz::Answer& a) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  for (const auto& f : a.fields)
    if (!fuzz::Answer::SameName(f.first, "Date") &&
        !fuzz::Answer::SameName(f.first, "Content-Length") &&
        !fuzz::Answer::SameName(f.first, "Transfer-Encoding") &&
        !fuzz::Answer::SameName(f.first, "Connection"))
      out.push_back(f);
  return out;
}

void Refusal(Script s) {
  constexpr int kRefusals[] = {400, 408, 413, 417, 431, 500, 501, 503, 505};
  StubConnection conn;
  http::ResponseSerializer w;
  http::ExchangeInfo info;
  info.http11 = s.u8() % 2;
  w.start(info, &conn);
  w.header().set("X-Cache", "left over");
  const int status = kRefusals[s.u8() % std::size(kRefusals)];
  const std::string_view retry = s.u8() % 2 ? "5" : "";
  w.refuse(status, s.in, &conn, retry);
  conn.send(w.output(), kAll);
  const fuzz::Answer a = fuzz::ReadAnswer(conn.wire, false);
  FUZZ_CHECK(a.status == status && a.version == 11);
  FUZZ_CHECK(a.framing == fuzz::Answer::Framing::Length && HasClose(a) && w.closes());
  FUZZ_CHECK(a.body.starts_with(std::to_string(status) + " "));
  FUZZ_CHECK(a.values("X-Cache").empty());
  FUZZ_CHECK(a.values("Retry-After").size() == (retry.empty() ? 0u : 1u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script s{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::uint8_t flags = s.u8();
  if (flags & 0x20) {
    Refusal(s);
    return 0;
  }
  const std::uint8_t sizes = s.u8();
  constexpr std::size_t kCuts[] = {kAll, 7, 1000, 4099};
  constexpr std::size_t kRooms[] = {kAll, kAll, 0, 1, 100, 4096, 5000, 70000};
  Setup setup;
  setup.info.head = flags & 0x01;
  setup.info.http11 = !(flags & 0x02);
  setup.info.keep_alive = !(flags & 0x04);
  setup.info.keep_alive_10 = !setup.info.http11 && setup.info.keep_alive;
  setup.prompt = flags & 0x08;
  setup.closing = flags & 0x10;
  setup.cut = kCuts[flags >> 6];
  setup.room = kRooms[sizes % 8];

  const Run run = Play(s.in, setup);
  if (run.failed) {
    FUZZ_CHECK(run.closes);
    return 0;
  }
  const fuzz::Answer answer = Check(run, setup);
  if (setup.info.head) return 0;

  // The same handler asked with HEAD: the same refusals, status and fields,
  // and the length its GET has.
  Setup as_head = setup;
  as_head.info.head = true;
  const Run head = Play(s.in, as_head);
  if (head.failed) return 0;
  const fuzz::Answer h = Check(head, as_head);
  FUZZ_CHECK(head.refused == run.refused);
  FUZZ_CHECK(h.status == answer.status);
  if (!run.late_fields) FUZZ_CHECK(Unframed(h) == Unframed(answer));
  const auto length = h.values("Content-Length");
  if (!length.empty() && http::BodyAllowedForStatus(h.status)) {
    const auto get_length = answer.values("Content-Length");
    FUZZ_CHECK(length[0] == (get_length.empty() ? std::to_string(answer.body.size())
                                                : std::string(get_length[0])));
  }
  return 0;
}
