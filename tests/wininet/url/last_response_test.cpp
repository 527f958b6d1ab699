/*
 * Stores a response with SetLastResponseInfo and reads it back through
 * InternetGetLastResponseInfoA. The length argument works both ways: on entry it is the buffer
 * size, on return the text length without the zero or, if the buffer is too small, the size needed
 * with it. The record belongs to the calling thread.
 */
#include <gtest/gtest.h>
#include <wininet.h>

#include <string>
#include <thread>

#include "../../../platform/wininet/src/last_response.h"

namespace {

TEST(WininetLastResponseInfo, TextThatFitsIsCopiedWithItsZero) {
  wininet::SetLastResponseInfo(403, "HTTP/1.1 403 Forbidden");
  DWORD error = 0;
  char buffer[4097];
  DWORD length = sizeof(buffer);
  ASSERT_TRUE(InternetGetLastResponseInfoA(&error, buffer, &length));
  EXPECT_EQ(error, 403u);
  EXPECT_STREQ(buffer, "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(length, 22u);

  // The 22 characters and their zero fill 23 bytes, the smallest buffer that works.
  char exact[23];
  length = sizeof(exact);
  ASSERT_TRUE(InternetGetLastResponseInfoA(&error, exact, &length));
  EXPECT_STREQ(exact, "HTTP/1.1 403 Forbidden");
}

TEST(WininetLastResponseInfo, TooSmallBufferReportsTheSizeNeeded) {
  wininet::SetLastResponseInfo(503, "HTTP/1.1 503 Service Unavailable");
  DWORD error = 0;
  char buffer[32] = {};  // the text is 32 characters, so its zero does not fit
  DWORD length = sizeof(buffer);
  SetLastError(0);
  EXPECT_FALSE(InternetGetLastResponseInfoA(&error, buffer, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 33u);
  EXPECT_STREQ(buffer, "");
}

TEST(WininetLastResponseInfo, EachThreadSeesOnlyItsOwnResponse) {
  wininet::SetLastResponseInfo(407, "HTTP/1.1 407 Proxy Authentication Required");
  DWORD other_error = 1;
  std::string other_text = "not read";
  DWORD other_length = 0;
  BOOL other_result = FALSE;
  // A thread that has stored nothing gets success with code 0 and an empty text, not an error.
  std::thread([&] {
    char buffer[64] = {'x'};
    DWORD length = sizeof(buffer);
    other_result = InternetGetLastResponseInfoA(&other_error, buffer, &length);
    other_text = buffer;
    other_length = length;
  }).join();
  EXPECT_TRUE(other_result);
  EXPECT_EQ(other_error, 0u);
  EXPECT_EQ(other_text, "");
  EXPECT_EQ(other_length, 0u);

  DWORD error = 0;
  char buffer[64];
  DWORD length = sizeof(buffer);
  // The other thread's read must leave this thread's record in place.
  ASSERT_TRUE(InternetGetLastResponseInfoA(&error, buffer, &length));
  EXPECT_EQ(error, 407u);
}

TEST(WininetLastResponseInfo, MissingArgumentsAreInvalidParameters) {
  char buffer[8];
  DWORD length = sizeof(buffer);
  DWORD error = 0;
  // Each call leaves out one argument and keeps the other valid.
  EXPECT_FALSE(InternetGetLastResponseInfoA(nullptr, buffer, &length));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(InternetGetLastResponseInfoA(&error, buffer, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
