// The request body of -d, --data-binary, --data-raw and --json, and the types they imply.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "form_data.h"
#include "request_body.h"

namespace {

using TKind = TDataPart::TKind;

TEST(OrvaneRequestBody, JoinsPiecesAndReadsFilesAsTheirKindSays) {
  const std::string file = testing::TempDir() + "orvane_body.txt";
  // Binary mode keeps \r\n as written. The temporary stream closes at the end of this statement,
  // so the file is complete before it is read.
  std::ofstream(file, std::ios::binary) << "x=1\r\ny=2\n";
  struct Case {
    std::vector<TDataPart> parts;
    std::string bytes;
  };
  // Form pieces are joined with &, JSON pieces with nothing. A file read as Form loses its
  // carriage returns and line feeds, so "x=1\r\ny=2\n" gives "x=1y=2", while Binary keeps each
  // byte and Raw does not open the file at all.
  const Case cases[] = {
      {{{TKind::Form, "a=1"}, {TKind::Form, "b=2"}}, "a=1&b=2"},
      {{{TKind::Form, "@" + file}}, "x=1y=2"},
      {{{TKind::Binary, "@" + file}}, "x=1\r\ny=2\n"},
      {{{TKind::Raw, "@" + file}}, "@" + file},
      {{{TKind::Json, "{\"a\":"}, {TKind::Json, "1}"}}, "{\"a\":1}"},
  };
  for (const Case& c : cases) {
    const auto body = BuildRequestBody(c.parts, {});
    ASSERT_TRUE(body);
    EXPECT_EQ(body->bytes, c.bytes);
  }
  std::remove(file.c_str());
}

TEST(OrvaneRequestBody, ImpliesItsTypeUnlessTheCallerGivesOne) {
  const auto form = BuildRequestBody({{TKind::Form, "a=1"}}, {});
  EXPECT_EQ(form->impliedHeaders,
            std::vector<std::string>{"Content-Type: application/x-www-form-urlencoded"});
  // The caller's header is matched by name without regard to case, and its value does not matter.
  const auto typed = BuildRequestBody({{TKind::Form, "a=1"}}, {"content-type: text/plain"});
  EXPECT_TRUE(typed->impliedHeaders.empty());
  const auto json = BuildRequestBody({{TKind::Json, "{}"}}, {});
  EXPECT_EQ(json->impliedHeaders, (std::vector<std::string>{"Content-Type: application/json",
                                                            "Accept: application/json"}));
  // No pieces means no body at all, which the result keeps apart from a body of zero bytes.
  EXPECT_FALSE(BuildRequestBody({}, {}));
}

// As in curl, a file that cannot be read is an empty piece, named for the warning.
TEST(OrvaneRequestBody, AMissingFileIsAnEmptyPieceAndNamed) {
  const auto body =
      BuildRequestBody({{TKind::Binary, "@/nonexistent/body"}, {TKind::Form, "a=1"}}, {});
  ASSERT_TRUE(body);
  // The empty piece still takes its place in the joining, which is why the body starts with &.
  EXPECT_EQ(body->bytes, "&a=1");
  EXPECT_EQ(body->unreadable, (std::vector<std::string>{"/nonexistent/body"}));
}

TEST(OrvaneFormBody, WritesEachPartAsCurlDoes) {
  const std::string file = testing::TempDir() + "orvane_form.txt";
  std::ofstream(file, std::ios::binary) << "f\n";
  const std::string b = "------------------------0123456789abcdef";
  // The boundary is passed in so that the bytes can be predicted. With @ the part carries a file
  // name, cut to its last component; with < only the content is taken and no file name is written.
  // A quote in a field name becomes %22. For c the type follows the given name o.png, not the .txt
  // file that is read.
  const TRequestBody body = BuildFormBody(
      {"a=1", "q\"=@" + file, "b=<" + file + ";type=text/x", "c=@" + file + ";filename=o.png"}, {},
      b);
  EXPECT_EQ(body.bytes,
            "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + "--" + b +
                "\r\nContent-Disposition: form-data; name=\"q%22\"; "
                "filename=\"orvane_form.txt\"\r\nContent-Type: text/plain\r\n\r\nf\n\r\n" +
                "--" + b +
                "\r\nContent-Disposition: form-data; name=\"b\"\r\nContent-Type: "
                "text/x\r\n\r\nf\n\r\n" +
                "--" + b +
                "\r\nContent-Disposition: form-data; name=\"c\"; filename=\"o.png\"\r\n"
                "Content-Type: image/png\r\n\r\nf\n\r\n--" +
                b + "--\r\n");
  EXPECT_EQ(body.impliedHeaders,
            (std::vector<std::string>{"Content-Type: multipart/form-data; boundary=" + b}));
  EXPECT_TRUE(BuildFormBody({"a=1"}, {"content-type: multipart/mixed"}, b).impliedHeaders.empty());
  // A form is stricter than -d: a file that cannot be read throws instead of becoming an empty
  // piece.
  EXPECT_THROW(BuildFormBody({"a=@/nonexistent/x"}, {}, b), TReadError);
  EXPECT_FALSE(ParseFormField("no-equals"));
}

}  // namespace
