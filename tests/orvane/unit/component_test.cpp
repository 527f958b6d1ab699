// The component object: defaults, the owner's part, Text, Success, ResponseHeader and the owned
// lists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "test_support.h"

namespace {

TEST(OrvaneComponent, DefaultsAfterCreate) {
  TForm form(nullptr);
  auto* c = new TOrvane(&form);
  EXPECT_EQ(c->URL(), "");
  EXPECT_EQ(c->HostName(), "localhost");
  EXPECT_EQ(c->Port(), 80);
  EXPECT_FALSE(c->SSL());
  EXPECT_EQ(c->Method(), "GET");
  EXPECT_EQ(c->UserAgent(), "Brackwell WinInet Component");
  EXPECT_EQ(c->ConnectTimeout(), 30000);
  EXPECT_EQ(c->ReceiveTimeout(), 30000);
  EXPECT_EQ(c->SendTimeout(), 30000);
  EXPECT_EQ(c->Timeout(), 0);
  EXPECT_EQ(c->AuthRetries(), 3);
  EXPECT_TRUE(c->DefaultUi());
  EXPECT_TRUE(c->RaiseExceptions());
  EXPECT_FALSE(c->FreeOnTerminate());
  EXPECT_FALSE(c->Busy());
  EXPECT_EQ(c->LastError(), 0u);
  EXPECT_EQ(c->StatusCode(), 0);
  EXPECT_FALSE(c->Success());
  EXPECT_EQ(c->RequestHeaders()->Count(), 0);
  EXPECT_EQ(c->AcceptTypes()->Count(), 0);
  EXPECT_EQ(c->ResponseBody()->Size(), 0);
  // Certificates stay checked by default: only the redirect, keep-alive, no-UI and reload flags.
  EXPECT_EQ(c->InternetFlags().Bits(), 0x0000A0E0u);
  EXPECT_EQ(c->RequestFlags(), 0x8040C200u);
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(c->Owner(), &form);
}

struct OwnerCase {
  const char* name;
  std::function<TComponent*()> makeOwner;
  bool synchronizes;
};

void PrintTo(const OwnerCase& each, std::ostream* out) {
  *out << each.name;
}

class OrvaneOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(OrvaneOwner, DecidesSynchronizeEventsAndRelayReference) {
  std::unique_ptr<TComponent> owner(GetParam().makeOwner());
  const int32_t before = RelayWindowRefCount();
  auto* c = new TOrvane(owner.get());
  EXPECT_EQ(c->SynchronizeEvents(), GetParam().synchronizes);
  EXPECT_EQ(RelayWindowRefCount(), before + (GetParam().synchronizes ? 1 : 0));
  if (GetParam().synchronizes) {
    EXPECT_NE(RelayWindowHandle(), nullptr);
  }
  delete c;
  EXPECT_EQ(RelayWindowRefCount(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, OrvaneOwner,
    ::testing::Values(OwnerCase{"Nil", [] { return nullptr; }, false},
                      OwnerCase{"Form", [] { return new TForm(nullptr); }, true},
                      OwnerCase{"WinControl", [] { return new TWinControl(nullptr); }, true},
                      OwnerCase{"PlainComponent", [] { return new TComponent(nullptr); }, false},
                      OwnerCase{"GraphicControl", [] { return new TGraphicControl(nullptr); },
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrvaneComponent, CreatedInDesignerTakesNoRelayReference) {
  TForm form(nullptr);
  form.SetDesigning(true);
  auto* c = new TOrvane(&form);
  EXPECT_TRUE(c->ComponentState().Contains(csDesigning));
  EXPECT_TRUE(c->SynchronizeEvents());
  EXPECT_EQ(RelayWindowRefCount(), 0);
  EXPECT_EQ(RelayWindowHandle(), nullptr);
}

TEST(OrvaneComponent, InstancesShareOneRelayWindowUntilTheLastIsGone) {
  auto* form = new TForm(nullptr);
  auto* first = new TOrvane(form);
  HWND window = RelayWindowHandle();
  ASSERT_NE(window, nullptr);
  auto* second = new TOrvane(form);
  EXPECT_EQ(RelayWindowHandle(), window);
  EXPECT_EQ(RelayWindowRefCount(), 2);
  delete first;
  EXPECT_TRUE(IsWindow(window));
  second->Free();
  EXPECT_EQ(RelayWindowRefCount(), 0);
  EXPECT_EQ(RelayWindowHandle(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  new TOrvane(form);  // a later first reference makes a new window, destroyed with the owner
  EXPECT_NE(RelayWindowHandle(), nullptr);
  delete form;
  EXPECT_EQ(RelayWindowHandle(), nullptr);
}

TEST(OrvaneComponent, SwitchingSynchronizeEventsKeepsTheReferenceItTookAtCreation) {
  TForm form(nullptr);
  auto* on = new TOrvane(&form);
  auto* off = new TOrvane(nullptr);
  on->SetSynchronizeEvents(false);
  off->SetSynchronizeEvents(true);
  EXPECT_EQ(RelayWindowRefCount(), 1);
  delete off;
  EXPECT_EQ(RelayWindowRefCount(), 1);
  delete on;
  EXPECT_EQ(RelayWindowRefCount(), 0);
}

TEST(OrvaneComponent, TextWritesTheRequestAndReadsTheResponse) {
  TOrvane c(nullptr);
  c.SetText("abc");
  ASSERT_EQ(c.RequestBody()->Size(), 3);
  EXPECT_EQ(std::memcmp(c.RequestBody()->Memory(), "abc", 3), 0);
  EXPECT_EQ(c.RequestBody()->Position(), 3);
  EXPECT_EQ(c.Text(), "");
  const char body[] = {'a', 'b', '\0', 'c', 'd'};
  c.ResponseBody()->Write(body, sizeof(body));
  c.ResponseBody()->SetPosition(1);
  EXPECT_EQ(c.Text(), "ab");
  EXPECT_EQ(c.ResponseBody()->Size(), 5);
  EXPECT_EQ(c.ResponseBody()->Position(), 1);
  c.SetText("");
  EXPECT_EQ(c.RequestBody()->Size(), 0);
}

// Matched as the custom header query matches: any case, the whole name before the colon, blanks
// around the value cut, the Index-th line of the name.
TEST(OrvaneComponent, ResponseHeaderFindsALineByName) {
  TOrvane c(nullptr);
  c.ResponseHeaders()->SetText(
      "HTTP/1.1 200 OK\r\nContent-Type:  application/json \r\nSet-Cookie: a=1\r\n"
      "set-cookie:b=2\r\nX-Empty:\r\nX-Longer-Name: no\r\n");
  const struct {
    const char* name;
    int index;
    const char* value;
  } cases[] = {{"Content-Type", 0, "application/json"},
               {"content-type", 0, "application/json"},
               {"SET-COOKIE", 1, "b=2"},
               {"Set-Cookie", 2, ""},
               {"X-Empty", 0, ""},
               {"X-Longer", 0, ""},
               {"Content-Type:", 0, ""},
               {"HTTP/1.1 200 OK", 0, ""}};
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.name) + " #" + std::to_string(row.index));
    EXPECT_EQ(c.ResponseHeader(row.name, row.index), row.value);
  }
}

TEST(OrvaneComponent, AssignedListsAreCopies) {
  TOrvane c(nullptr);
  TStringList lines;
  lines.Add("X-One: 1");
  lines.Add("X-Two: 2");
  c.SetRequestHeaders(&lines);
  c.SetAcceptTypes(&lines);
  lines.SetStrings(0, "changed");
  EXPECT_EQ(c.RequestHeaders()->Count(), 2);
  EXPECT_EQ(c.RequestHeaders()->Strings(0), "X-One: 1");
  EXPECT_EQ(c.AcceptTypes()->Strings(1), "X-Two: 2");
  EXPECT_NE(c.RequestHeaders(), &lines);
}

TEST(OrvaneComponent, DestroyingANeverUsedComponentClosesItsEvent) {
  auto* c = new TOrvane(nullptr);
  HANDLE done = c->DoneEvent();
  delete c;
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(OrvaneComponent, RegistersOnTheSamplesPageWithItsBitmap) {
  Register();
  const auto classes = PaletteClasses("Samples");
  EXPECT_NE(std::find(classes.begin(), classes.end(), "TOrvane"), classes.end());
  const std::vector<uint8_t>* bitmap = FindResource("BITMAP", "TORVANE");
  ASSERT_NE(bitmap, nullptr);
  ASSERT_GE(bitmap->size(), 54u + 64u + 128u);
  EXPECT_EQ((*bitmap)[0], 'B');
  EXPECT_EQ((*bitmap)[1], 'M');
  int32_t width, height;
  uint16_t bitsPerPixel;
  std::memcpy(&width, bitmap->data() + 18, 4);
  std::memcpy(&height, bitmap->data() + 22, 4);
  std::memcpy(&bitsPerPixel, bitmap->data() + 28, 2);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  EXPECT_EQ(bitsPerPixel, 4);
  EXPECT_EQ(TOrvane(nullptr).ClassName(), "TOrvane");
}

}  // namespace
