/*
 * Two table tests: one for the port that selectPort reads from a text, one for the address and
 * time limits that NewServer gives its result. The second sets PORT in the process's own
 * environment and leaves its last value behind.
 */
#include "internal/server/server.h"

#include <gtest/gtest.h>

namespace {

// Text that is not wholly a decimal number gives 8080, and so does zero, even as "-0". Numbers
// beyond 64 bits stop at the nearest end of the range, and no port range is applied: 70000 and -1
// come back as they are.
TEST(SelectPort, Table) {
  struct Case {
    const char* value;
    std::int64_t port;
  } cases[] = {
      {"", 8080},
      {"0", 8080},
      {"abc", 8080},
      {" 8000", 8080},
      {"8000 ", 8080},
      {"0x1F90", 8080},
      {"8000.5", 8080},
      {"+", 8080},
      {"-", 8080},
      {"8000", 8000},
      {"+8000", 8000},
      {"0008000", 8000},
      {"-1", -1},
      {"70000", 70000},
      {"-0", 8080},
      {"9223372036854775807", 9223372036854775807},
      {"99999999999999999999", 9223372036854775807},
      {"-9223372036854775808", INT64_MIN},
      {"-99999999999999999999", INT64_MIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(server::selectPort(c.value), c.port) << '"' << c.value << '"';
}

TEST(NewServer, ListenAddressFromPort) {
  struct Case {
    const char* env;  // null: unset
    const char* addr;
  } cases[] = {
      {nullptr, ":8080"}, {"", ":8080"}, {"+8000", ":8000"}, {"-1", ":-1"}, {"70000", ":70000"}};
  for (const auto& c : cases) {
    // Unsetting matters for the null case, since PORT may be set where the tests run.
    if (c.env)
      setenv("PORT", c.env, 1);
    else
      unsetenv("PORT");
    auto srv = server::NewServer();
    EXPECT_EQ(srv->addr, c.addr) << (c.env ? c.env : "unset");
    EXPECT_EQ(srv->read_timeout, std::chrono::seconds(10));
    EXPECT_EQ(srv->write_timeout, std::chrono::seconds(30));
    EXPECT_EQ(srv->idle_timeout, std::chrono::seconds(60));
    EXPECT_EQ(srv->drain_timeout, std::chrono::seconds(10));
  }
}

}  // namespace
