// The program's body stream: header block first, decoding, discarding, and the file it creates.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <vcl/exception.h>

#include "body_sink.h"
#include "run_program.h"

namespace {

std::string Gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(text.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(OrvaneBodySink, WritesTheHeaderBlockFirstAndDecodesInPieces) {
  const tool_test::TTempDir dir("orvane_sink");
  const std::string path = dir.Path() + "/out";
  const std::string text(100000, 'x');
  const std::string packed = Gzip(text);
  {
    TBodySink sink(path);
    sink.OnStart([](TBodySink& s) {
      s.WriteRaw("HTTP/1.1 200 OK\r\n\r\n");
      s.Decode();
    });
    const size_t half = packed.size() / 2;
    sink.WriteBuffer(packed.data(), static_cast<int64_t>(half));
    sink.WriteBuffer(packed.data() + half, static_cast<int64_t>(packed.size() - half));
    EXPECT_EQ(sink.Position(), static_cast<int64_t>(packed.size()));  // what the component gave
    EXPECT_TRUE(sink.Finish(true));
  }
  EXPECT_TRUE(tool_test::ReadFile(path) == "HTTP/1.1 200 OK\r\n\r\n" + text);
}

TEST(OrvaneBodySink, ReportsABodyThatIsNotCompressed) {
  const tool_test::TTempDir dir("orvane_sink");
  TBodySink sink(dir.Path() + "/out");
  sink.OnStart([](TBodySink& s) { s.Decode(); });
  EXPECT_THROW(sink.WriteBuffer("not gzip at all", 15), EStreamError);
  EXPECT_TRUE(sink.DecodingFailed());
  EXPECT_NE(sink.Error().find("cannot decompress"), std::string::npos);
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
