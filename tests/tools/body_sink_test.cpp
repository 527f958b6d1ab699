// The program's body stream: header block first, discarding, and the file it creates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vcl/exception.h>

#include "body_sink.h"
#include "run_program.h"

namespace {

TEST(OrvaneBodySink, WritesTheHeaderBlockFirstAndTheBodyInPieces) {
  const tool_test::TTempDir dir("orvane_sink");
  const std::string path = dir.Path() + "/out";
  const std::string text(100000, 'x');
  {
    TBodySink sink(path);
    sink.OnStart([](TBodySink& s) { s.WriteRaw("HTTP/1.1 200 OK\n\n"); });
    const size_t half = text.size() / 2;
    sink.WriteBuffer(text.data(), static_cast<int64_t>(half));
    sink.WriteBuffer(text.data() + half, static_cast<int64_t>(text.size() - half));
    EXPECT_EQ(sink.Position(), static_cast<int64_t>(text.size()));
    EXPECT_TRUE(sink.Finish(true));
  }
  EXPECT_TRUE(tool_test::ReadFile(path) == "HTTP/1.1 200 OK\n\n" + text);
}

TEST(OrvaneBodySink, CreatesTheFileOnlyForABodyOrWhenAsked) {
  const tool_test::TTempDir temp("orvane_sink");
  const std::string& dir = temp.Path();
  {
    TBodySink dropped(dir + "/dropped");
    dropped.OnStart([](TBodySink& s) { s.Discard(); });
    dropped.WriteBuffer("error page", 10);
    EXPECT_TRUE(dropped.Finish(false));
    TBodySink empty(dir + "/empty");
    EXPECT_TRUE(empty.Finish(true));
  }
  EXPECT_NE(access((dir + "/dropped").c_str(), F_OK), 0);
  EXPECT_EQ(access((dir + "/empty").c_str(), F_OK), 0);
}

}  // namespace
