#include "vcl/form_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "form_test_classes.h"
#include "vcl/exception.h"

namespace {

class VclFormFile : public testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }

  // A form owning Client1 with every property away from its constructor value.
  static void Fill(TTestForm& form) {
    form.SetName("Form1");
    form.SetCaption("Main 'window'");
    auto* c = new TTestComponent(&form);
    c->SetName("Client1");
    c->SetCount(-7);
    c->SetTimeout(0);
    c->SetEnabled(false);
    c->SetVerbose(true);
    c->SetTitle(std::string("a\r\nb\tc\x7f'q'\x01\xc3\xa9 \0end", 18));
    c->SetURL("http://user:secret@host/");
    c->SetPassword("hunter2");
    c->SetFlags({tfAlpha, tfGamma});
    TStringList lines{"Accept: */*", "", "it's", std::string("\x1b[0m")};
    c->SetLines(&lines);
    c->SetOnDone(TNotifyEvent(&form, &TTestForm::ClientDone));
    c->SetOnFail(TNotifyEvent(&form, &TTestForm::ClientFail));
  }

  static TTestComponent* Client(TComponent& form, int i = 0) {
    return dynamic_cast<TTestComponent*>(form.Components(i));
  }
};

TEST_F(VclFormFile, WritesTheTextFormat) {
  TTestForm form(nullptr);
  Fill(form);
  EXPECT_EQ(WriteComponentRes(&form),
            "object Form1: TTestForm\n"
            "  Caption = 'Main ''window'''\n"
            "  object Client1: TTestComponent\n"
            "    Count = -7\n"
            "    Timeout = 0\n"
            "    Enabled = False\n"
            "    Verbose = True\n"
            "    Title = 'a'#13#10'b'#9'c'#127'''q'''#1'\xc3\xa9 '#0'end'\n"
            "    URL = 'http://user@host/'\n"
            "    Flags = [tfAlpha, tfGamma]\n"
            "    Lines.Strings = (\n"
            "      'Accept: */*'\n"
            "      ''\n"
            "      'it''s'\n"
            "      #27'[0m')\n"
            "    OnDone = ClientDone\n"
            "    OnFail = ClientFail\n"
            "  end\n"
            "end\n");
}

TEST_F(VclFormFile, DefaultsEmptiesSecretsAndForeignEventsAreLeftOut) {
  TTestForm form(nullptr);
  form.SetName("Form1");
  auto* c = new TTestComponent(&form);  // constructor values: Count and Enabled at their defaults
  c->SetPassword("hunter2");
  TTestForm other(nullptr);
  c->SetOnDone(TNotifyEvent(&other, &TTestForm::ClientDone));  // another object's method
  c->SetOnFail(TNotifyEvent(&form, &TTestForm::NotRegistered));
  c->SetFlags({});
  EXPECT_EQ(WriteComponentRes(&form),
            "object Form1: TTestForm\n"
            "  object TTestComponent\n"
            "    Timeout = 30000\n"
            "    Verbose = False\n"
            "    Flags = []\n"
            "  end\n"
            "end\n");
}

TEST_F(VclFormFile, RoundTripKeepsThePublishedState) {
  TTestForm source(nullptr);
  Fill(source);
  const std::string text = WriteComponentRes(&source);
  TTestForm target(nullptr);
  ReadComponentRes(text, &target);
  EXPECT_EQ(target.Name(), "Form1");
  EXPECT_EQ(target.Caption(), source.Caption());
  ASSERT_EQ(target.ComponentCount(), 1);
  const TTestComponent& a = *Client(source);
  const TTestComponent& b = *Client(target);
  EXPECT_EQ(b.Name(), "Client1");
  EXPECT_EQ(b.Count(), a.Count());
  EXPECT_EQ(b.Timeout(), a.Timeout());
  EXPECT_EQ(b.Enabled(), a.Enabled());
  EXPECT_EQ(b.Verbose(), a.Verbose());
  EXPECT_EQ(b.Title(), a.Title());
  EXPECT_EQ(b.URL(), "http://user@host/");
  EXPECT_EQ(b.Password(), "");
  EXPECT_EQ(b.Flags(), a.Flags());
  EXPECT_TRUE(*b.Lines() == *a.Lines());
  EXPECT_TRUE(b.OnDone() == TNotifyEvent(&target, &TTestForm::ClientDone));
  EXPECT_TRUE(b.OnFail() == TNotifyEvent(&target, &TTestForm::ClientFail));
  EXPECT_EQ(WriteComponentRes(&target), text);
}

TEST_F(VclFormFile, ReadingSetsInFileOrderWhileLoadingThenCallsLoaded) {
  TTestForm form(nullptr);
  ReadComponentRes(
      "object Form1: TTestForm\n"
      "  object Client1: TTestComponent\n"
      "    Password = 'hunter2'\n"
      "    Count = 10\n"
      "    Title = 'x'\n"
      "    count = 11\n"
      "  end\n"
      "end\n",
      &form);
  TTestComponent& c = *Client(form);
  EXPECT_EQ(c.setterLog,
            (std::vector<std::string>{"Password loading reading", "Count loading reading",
                                      "Title loading reading", "Count loading reading"}));
  EXPECT_EQ(c.Password(), "hunter2");  // secrets are read although never written
  EXPECT_EQ(c.Count(), 11);
  EXPECT_EQ(c.loadedCalls, 1);
  EXPECT_FALSE(c.ComponentState().Contains(csLoading));
  EXPECT_FALSE(c.ComponentState().Contains(csReading));
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));
}

TEST_F(VclFormFile, ReadsIntoAnExistingComponentOfTheSameName) {
  TTestForm form(nullptr);
  auto* existing = new TTestComponent(&form);
  existing->SetName("Client1");
  ReadComponentRes(
      "object Form1: TTestForm\n object Client1: TTestComponent\n Count = 3\n end\nend", &form);
  ASSERT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(existing->Count(), 3);
}

struct TMalformed {
  const char* what;
  std::string text;
  int line;
  const char* messagePart;
};

TEST_F(VclFormFile, MalformedInputIsRefusedWithItsLineAndChangesNothing) {
  const std::string head =
      "object Form1: TTestForm\n  object Client1: TTestComponent\n    Count = 5\n";
  const std::string tail = "  end\nend\n";
  const TMalformed cases[] = {
      {"empty text", "", 1, "empty"},
      {"no object", "Count = 1\n", 1, "'object' expected"},
      {"wrong root class", "object Form1: TTestComponent\nend\n", 1, "not a TTestForm"},
      {"unknown class", "object Form1: TTestForm\n  object Client1: TNoSuchClass\n  end\nend\n", 2,
       "TNoSuchClass is not registered"},
      {"unknown property", head + "    Colour = 1\n" + tail, 4, "no property Colour"},
      {"integer for a string", head + "    Title = 5\n" + tail, 4, "quoted string"},
      {"string for an integer", head + "    Timeout = '5'\n" + tail, 4, "an integer"},
      {"integer out of range", head + "    Timeout = 2147483648\n" + tail, 4, "32-bit range"},
      {"bad boolean", head + "    Enabled = Yes\n" + tail, 4, "True or False"},
      {"unknown set member", head + "    Flags = [tfAlpha, tfDelta]\n" + tail, 4, "tfDelta"},
      {"unterminated set", head + "    Flags = [tfAlpha\n" + tail, 5, "',' or ']' expected"},
      {"unknown method", head + "    OnDone = Nowhere\n" + tail, 4, "no method Nowhere"},
      {"list without .Strings", head + "    Lines = ('a')\n" + tail, 4, "Lines.Strings"},
      {".Strings on a string", head + "    Title.Strings = ('a')\n" + tail, 4, "not a string list"},
      {"bad list item", head + "    Lines.Strings = (\n      'a'\n      b)\n" + tail, 6,
       "a string or ')'"},
      {"unterminated string", head + "    Title = 'abc\n" + tail, 4, "unterminated string"},
      {"character code above 255", head + "    Title = #256\n" + tail, 4, "above 255"},
      {"missing '='", head + "    Title 'x'\n" + tail, 4, "'=' expected"},
      {"missing end", head + "  end\n", 5, "'end' of the object on line 1"},
      {"text after the root", head + tail + "junk\n", 6, "after the end"},
      {"nested too deep", head + "    object X: TTestComponent\n    end\n" + tail, 4, "nested"},
      {"duplicate names", head + "  end\n  object client1: TTestComponent\n" + tail, 5,
       "appears twice"},
      {"stray character", head + "    Count = 5;\n" + tail, 4, "unexpected ';'"},
      {"control byte", head + "    Count = 5\x01\n" + tail, 4, "byte #1"},
  };
  for (const TMalformed& c : cases) {
    TTestForm form(nullptr);
    form.SetCaption("kept");
    try {
      ReadComponentRes(c.text, &form);
      ADD_FAILURE() << c.what << ": no EReadError";
    } catch (const EReadError& e) {
      const std::string prefix = "Line " + std::to_string(c.line) + ": ";
      EXPECT_EQ(e.Message().rfind(prefix, 0), 0u) << c.what << ": " << e.Message();
      EXPECT_NE(e.Message().find(c.messagePart), std::string::npos)
          << c.what << ": " << e.Message();
    }
    EXPECT_EQ(form.ComponentCount(), 0) << c.what;
    EXPECT_EQ(form.Caption(), "kept") << c.what;
    EXPECT_EQ(form.Name(), "") << c.what;
  }
}

TEST_F(VclFormFile, SetterFailureIsReportedWithItsLine) {
  TTestForm form(nullptr);
  try {
    ReadComponentRes(
        "object Form1: TTestForm\n  object Client1: TTestComponent\n    Title = 'refuse'\n  "
        "end\nend\n",
        &form);
    FAIL() << "no EReadError";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Line 3: setting Title failed: Title refused");
  }
  ASSERT_EQ(form.ComponentCount(), 1);
  EXPECT_FALSE(Client(form)->ComponentState().Contains(csReading));
  EXPECT_FALSE(Client(form)->ComponentState().Contains(csLoading));
}

TEST_F(VclFormFile, UnregisteredRootCannotBeWritten) {
  TForm plain(nullptr);
  EXPECT_THROW(WriteComponentRes(&plain), EClassNotFound);
}

// Random bytes, and every truncation and single-byte change of a valid text, either read or
// raise EReadError; nothing else escapes.
TEST_F(VclFormFile, ArbitraryInputNeverCrashes) {
  TTestForm source(nullptr);
  Fill(source);
  const std::string valid = WriteComponentRes(&source);
  std::vector<std::string> inputs;
  for (size_t n = 0; n <= valid.size(); ++n) inputs.push_back(valid.substr(0, n));
  std::mt19937 random(20261218);
  const std::string alphabet = "object end:=[](),.-+'#$0123456789 \r\nTCountFlagsLines\x01\xff";
  for (int i = 0; i < 2000; ++i) {
    std::string mutated = valid;
    mutated[random() % mutated.size()] = alphabet[random() % alphabet.size()];
    inputs.push_back(mutated);
    std::string noise(random() % 64, '\0');
    for (char& ch : noise) ch = alphabet[random() % alphabet.size()];
    inputs.push_back("object Form1: TTestForm\n" + noise);
    for (char& ch : noise) ch = static_cast<char>(random());
    inputs.push_back(noise);
  }
  int accepted = 0;
  for (const std::string& input : inputs) {
    TTestForm form(nullptr);
    try {
      ReadComponentRes(input, &form);
      ++accepted;
    } catch (const EReadError&) {
    }
  }
  EXPECT_GT(accepted, 0);  // the untouched text at least
}

}  // namespace
